#include <string>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/system.h"

using namespace tabrimo;

// A console writer hands on whole characters only: the bytes of one cut at the end wait.
TEST(System, WholeUtf8PrefixKeepsACutCharacterBack)
{
    const std::string han = "中", face = "\xF0\x9F\x98\x80", e = "\xC3\xA9";
    const struct
    {
        std::string text;
        std::size_t whole;
    } cases[] = {
        {"", 0}, {"abc\n", 4}, {"a" + han, 4}, {"a" + han.substr(0, 2), 1}, {"a" + han.substr(0, 1), 1},
        {han + face, 7}, {han + face.substr(0, 3), 3}, {face.substr(0, 1), 0}, {"x" + e.substr(0, 1), 1}, {"x" + e, 3},
        {"\x80\x80\x80\x80\x80", 5}, // no lead byte to wait for
    };
    for (const auto &c : cases)
        EXPECT_EQ(wholeUtf8Prefix(c.text), c.whole) << c.text.size();
}

// Paths shown to a person are written the system's way.
TEST(System, ShownPathsUseTheSystemsSeparator)
{
#ifdef _WIN32
    EXPECT_EQ(paths::shownPath("D:/导出结果/提取名单.xlsx"), "D:\\导出结果\\提取名单.xlsx");
#else
    EXPECT_EQ(paths::shownPath("/home/李/导出结果/提取名单.xlsx"), "/home/李/导出结果/提取名单.xlsx");
#endif
}
