#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/converters.h"
#include "text/codepages.h"
#include "text/encoding.h"

using namespace tabrimo;

// What the tables make of a few texts on every system (on Windows there is no iconv to compare
// with, and wine's converter has no GB18030).
TEST(CodePages, ConvertKnownTexts)
{
    struct Case
    {
        const char *encoding;
        std::string bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"GB18030", "\xB1\xE0\xC2\xEB", "编码"},
        {"GB18030", std::string("\x81\x30\x81\x30", 4), "\u0080"}, // four bytes, the first
        {"GB18030", "\x95\x32\x82\x36", "\U00020000"},             // beyond the BMP
        {"GB18030", "\x84\x31\xA4\x39", "\uFFFF"},                 // the last of the BMP
        {"GB18030", "\x84\x31\xA5\x30", std::nullopt},             // after it: nothing
        {"GB18030", "\xB1", std::nullopt},                         // a lead byte alone
        {"gbk", "\xC4\xE3\xBA\xC3\x80", "你好€"},                  // any case of the name
        {"CP936", "\xC4\xE3", "你"}, {"GB2312", "\xB0\xA1", "啊"}, {"BIG5", "\xA4\xA4\xA4\xE5", "中文"},
        {"CP950", "\xA4\xA4", "中"}, {"SHIFT_JIS", "\x93\xFA\x96\x7B\xB1", "日本ｱ"}, {"CP932", "\x87\x40", "①"},
        {"CP949", "\xB0\xA1", "가"}, {"EUC-KR", "\xB0\xA1", "가"}, {"CP874", "\xA1", "ก"},
        {"CP1252", "caf\xE9 \x80", "café €"}, {"CP1252", "\x81", std::nullopt}, {"CP1251", "\xC0\xE1", "Аб"},
        {"CP1258", "A\xEC", "Á"}, // a base and a combining mark become one character
        {"MACINTOSH", "\x8A", "ä"}, {"MAC-CENTRALEUROPE", "\x80", "Ä"}, {"ISO-8859-1", "\xE9", "é"},
        {"UTF-16LE", "\x2D\x4E", "中"}, {"UTF-16BE", std::string("\xD8\x40\xDC\x00", 4), "\U00020000"},
        {"UTF-16LE", std::string("\x00\xD8", 2), std::nullopt}, // half a surrogate pair
    };
    for (const Case &c : cases)
        EXPECT_EQ(convertToUtf8(c.bytes, c.encoding), c.text) << c.encoding << " " << c.bytes;
    EXPECT_TRUE(knownEncoding("GB18030"));
    EXPECT_TRUE(knownEncoding("windows-1252"));
    EXPECT_FALSE(knownEncoding("NO-SUCH-CODE-PAGE"));
}

TEST(CodePages, EncodeKnownTexts)
{
    EXPECT_EQ(Utf8Encoder("GB18030").encode("编码𠀀a"),
        "\xB1\xE0\xC2\xEB\x95\x32\x82\x36"
        "a");
    EXPECT_EQ(Utf8Encoder("CP1252").encode("€中é"), "\x80?\xE9");
    // A broken byte is marked like a character the code page lacks, with whatever follows it.
    EXPECT_EQ(Utf8Encoder("GBK").encode("\xE4\xB8x你"), "?x\xC4\xE3");
    EXPECT_EQ(Utf8Encoder("NO-SUCH-CODE-PAGE").encode("中"), "中");
}

#ifdef __linux__
// The tables against glibc's iconv, which they were taken from (platform/converters_linux.cpp is
// iconv): every byte and every pair of bytes, GB18030's every four-byte sequence, compositions,
// every character of the BMP (all of Unicode for GB18030) encoded, and random texts.
namespace
{
std::string bytesOf(std::initializer_list<unsigned> list)
{
    std::string s;
    for (unsigned b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

std::size_t characters(const std::string &utf8)
{
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string hex(const std::string &s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}
} // namespace

class CodePageAgainstIconv : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(CodePageAgainstIconv, ReadsAndWritesAsIconvDoes)
{
    const std::vector<std::string> &names = GetParam();
    const std::string &name = names.front();
    const codepages::CodePage *page = codepages::find(name);
    ASSERT_NE(page, nullptr);
    int mismatches = 0;
    auto same = [&](const std::string &bytes) {
        const auto ours = page->decode(bytes);
        const auto theirs = systemDecode(bytes, name);
        if (ours != theirs && ++mismatches <= 5)
            ADD_FAILURE() << name << " reads " << hex(bytes) << " as " << (ours ? hex(*ours) : "nothing")
                          << ", iconv as " << (theirs ? hex(*theirs) : "nothing");
        return theirs;
    };
    // Every byte and pair; after a pair that became one character (a composition), every third.
    for (unsigned a = 0; a < 256; ++a) {
        same(bytesOf({a}));
        for (unsigned b = 0; b < 256; ++b) {
            const auto two = same(bytesOf({a, b}));
            if (two && characters(*two) == 1 && page->decode(bytesOf({a})) && page->decode(bytesOf({b})))
                for (unsigned c = 0; c < 256; ++c)
                    same(bytesOf({a, b, c}));
        }
    }
    if (name == "GB18030") {
        for (unsigned a = 0x81; a <= 0xFE; ++a)
            for (unsigned b = 0x30; b <= 0x39; ++b)
                for (unsigned c = 0x81; c <= 0xFE; ++c)
                    for (unsigned d = 0x30; d <= 0x39; ++d)
                        same(bytesOf({a, b, c, d}));
        for (unsigned a = 0x81; a <= 0xFE; a += 5)
            for (unsigned b = 0x30; b <= 0x39; ++b)
                for (unsigned c : {0x00u, 0x30u, 0x39u, 0x40u, 0x7Fu, 0x80u, 0x81u, 0xFEu, 0xFFu})
                    for (unsigned d = 0; d < 256; ++d)
                        same(bytesOf({a, b, c, d}));
    }
    // Every other name means the same code page to iconv and to the tables.
    for (const std::string &other : names)
        for (unsigned a = 0; a < 256; a += 3)
            for (unsigned b = 0; b < 256; b += 5)
                EXPECT_EQ(convertToUtf8(bytesOf({a, b}), other.c_str()), systemDecode(bytesOf({a, b}), other)) << other;

    Utf8Encoder ours(name.c_str());
    const auto theirs = SystemEncoder::open(name);
    ASSERT_TRUE(theirs);
    const char32_t last = name == "GB18030" || name.rfind("UTF", 0) == 0 ? 0x10FFFF : 0xFFFF;
    for (char32_t c = 0; c <= last; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string text;
        appendUtf8(text, c);
        const std::string a = ours.encode(text), b = theirs->encode(text);
        if (a != b && ++mismatches <= 10)
            ADD_FAILURE() << name << " writes U+" << std::hex << static_cast<unsigned>(c) << " as " << hex(a)
                          << ", iconv as " << hex(b);
    }

    // Random texts: bytes that are mostly valid in the code page for reading, and UTF-8 with
    // broken bytes between the characters for writing.
    std::mt19937 random(12345);
    std::vector<std::string> valid;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; b += 7)
            if (systemDecode(bytesOf({a, b}), name))
                valid.push_back(bytesOf({a, b}));
    for (int round = 0; round < 2000 && !valid.empty(); ++round) {
        std::string bytes, utf8;
        const int pieces = static_cast<int>(random() % 12);
        for (int k = 0; k < pieces; ++k) {
            bytes += valid[random() % valid.size()];
            if (random() % 16 == 0)
                bytes.push_back(static_cast<char>(random() % 256));
        }
        same(bytes);
        if (const auto text = systemDecode(bytes, name))
            utf8 = *text;
        if (random() % 3 == 0 && !utf8.empty())
            utf8.insert(random() % utf8.size(), 1, static_cast<char>(0x80 + random() % 0x80));
        EXPECT_EQ(ours.encode(utf8), theirs->encode(utf8)) << name << " " << hex(utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTable, CodePageAgainstIconv, testing::ValuesIn(codepages::names()),
    [](const testing::TestParamInfo<std::vector<std::string>> &info) {
        std::string n;
        for (char c : info.param.front())
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });
#endif
