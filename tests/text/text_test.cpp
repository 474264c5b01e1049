#include <gtest/gtest.h>

#include "text/text.h"

using namespace tabrimo;

TEST(Text, StripsAsciiAndFullWidthSpacesOnly)
{
    EXPECT_EQ(stripSpaces(" 姓 名　"), "姓名");
    EXPECT_EQ(stripSpaces("a\tb\r\nc"), "a\tb\r\nc");
    EXPECT_TRUE(isBlank("  　 "));
    EXPECT_TRUE(isBlank(""));
    EXPECT_FALSE(isBlank(" \t"));
    // A lone lead byte of the wide space at the end is not a space.
    EXPECT_EQ(stripSpaces("x\xE3\x80"), "x\xE3\x80");
}

TEST(Text, DoubleByteLengthCountsTwoForNonAscii)
{
    EXPECT_EQ(doubleByteLength("ab"), 2u);
    EXPECT_EQ(doubleByteLength("张三"), 4u);
    EXPECT_EQ(doubleByteLength("a张"), 3u);
}

TEST(Text, NumbersReadAndWrite)
{
    EXPECT_EQ(formatNumber(12.0), "12");
    EXPECT_EQ(formatNumber(0.1 + 0.2), "0.3");
    EXPECT_EQ(formatNumber(static_cast<std::int64_t>(-7)), "-7");
    EXPECT_DOUBLE_EQ(leadingNumber("3.5kg"), 3.5);
    bool ok = true;
    EXPECT_DOUBLE_EQ(leadingNumber("abc", &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(leadingInteger(" 12abc"), 12);
    EXPECT_EQ(leadingInteger("x"), 0);
    double v = 0;
    EXPECT_TRUE(readsAsNumber(" 1e3 ", &v));
    EXPECT_DOUBLE_EQ(v, 1000.0);
    EXPECT_FALSE(readsAsNumber("0x10"));
    EXPECT_FALSE(readsAsNumber("12a"));
}

TEST(Text, ContainsWholeCharactersOnly)
{
    EXPECT_TRUE(containsWhole("中文", "文"));
    EXPECT_TRUE(containsWhole("abc", ""));
    EXPECT_FALSE(containsWhole("中文", "\xAD\xE6"));        // the tail of 中 and the head of 文
    EXPECT_FALSE(containsWhole("中\xAD\xE6x", "\xAD\xE6")); // starts inside 中
    EXPECT_TRUE(containsWhole("a12b", "12"));
    EXPECT_FALSE(containsWhole("AB", "ab"));
}
