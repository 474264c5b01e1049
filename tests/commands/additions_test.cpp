#include <gtest/gtest.h>

#include "commands/additions.h"
#include "fakeui.h"
#include "text/encoding.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
const std::string kData = TABRIMO_TEST_DATA;
}

TEST(Additions, TypedEntriesLoseBlanks)
{
    Workspace ws;
    FakeUi ui;
    EXPECT_TRUE(addAdditionEntry(ws, ui, "a b"));
    EXPECT_TRUE(addAdditionEntry(ws, ui, "中　文"));
    EXPECT_EQ(ws.additionsText, "ab\r\n中文\r\n");
    EXPECT_FALSE(additionHideEnabled(ws));
    EXPECT_TRUE(addAdditionEntry(ws, ui, "  ")); // blanks only are not empty: an empty line
    EXPECT_EQ(ws.additionsText, "ab\r\n中文\r\n\r\n");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(addAdditionEntry(ws, ui, ""));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "温馨提示！");
    EXPECT_EQ(ui.messages[0].text, "添加内容为空，不能进行！");
    clearAdditions(ws);
    EXPECT_TRUE(additionHideEnabled(ws));
}

TEST(Additions, ImportReadsEveryEncodingAndLineBreak)
{
    for (const char *file : {"utf8-crlf.txt", "utf8-bom-lf.txt", "gbk-cr.txt", "utf16le-bom.txt", "utf16be-bom.txt"}) {
        Workspace ws;
        FakeUi ui;
        ui.openAnswers.push_back(kData + "/additions/" + file);
        importAdditions(ws, ui);
        EXPECT_TRUE(ui.messages.empty()) << file;
        // An empty line between two entries collapses instead of joining them.
        EXPECT_EQ(ws.additionsText, "甲\r\n乙丙\r\n丁\r\n") << file;
        ASSERT_EQ(ui.openDialogs.size(), 1u);
        EXPECT_EQ(ui.openDialogs[0].title, "欲打开的文件");
        EXPECT_EQ(ui.openDialogs[0].filter, "txt文件 (*.txt)|*.txt");
        EXPECT_EQ(ui.openDialogs[0].defaultExtension, ".txt");
        EXPECT_EQ(ui.openDialogs[0].fileName, "添加项文件");
    }
}

TEST(Additions, ImportAppendsAndCancelOnlyTidies)
{
    Workspace ws;
    FakeUi ui;
    ws.additionsText = "x\r\n\r\n";
    importAdditions(ws, ui); // cancelled
    EXPECT_EQ(ws.additionsText, "x\r\n");
    ui.openAnswers.push_back(kData + "/additions/utf8-crlf.txt");
    importAdditions(ws, ui);
    EXPECT_EQ(ws.additionsText, "x\r\n甲\r\n乙丙\r\n丁\r\n");
}

TEST(Additions, UnreadableFileLeavesListAlone)
{
    Workspace ws;
    FakeUi ui;
    ws.additionsText = "x\r\n";
    ui.openAnswers.push_back(kData + "/additions/no-such-file.txt");
    importAdditions(ws, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ws.additionsText, "x\r\n");
}

TEST(Additions, EditorPlacement)
{
    struct Case
    {
        WindowRect main;
        int expectedMainLeft, expectedMainWidth, expectedEditorLeft;
    } cases[] = {
        {{100, 50, 900, 600}, 215, 809, 0},    // too wide: the main window makes room
        {{100, 50, 600, 600}, 100, 600, -115}, // narrower: the editor sits at its left, partly off screen
        {{215, 50, 809, 600}, 215, 809, 215},  // exactly the room left: the editor keeps its place
    };
    for (const auto &c : cases) {
        Workspace ws;
        WindowRect main = c.main;
        WindowRect editor{215, 0, 215, 555};
        toggleAdditionEditor(ws, main, editor, 1024);
        EXPECT_TRUE(ws.additionEditorVisible);
        EXPECT_EQ(main.left, c.expectedMainLeft);
        EXPECT_EQ(main.width, c.expectedMainWidth);
        EXPECT_EQ(editor.left, c.expectedEditorLeft);
        EXPECT_EQ(editor.top, 50);
        EXPECT_EQ(editor.height, 600);
    }
}

// Closing the editor gives the window back the room it gave up, wherever it stood.
TEST(Additions, EditorGivesBackTheRoomItTook)
{
    Workspace ws;
    WindowRect main{100, 50, 900, 600}, editor{215, 0, 215, 555};
    toggleAdditionEditor(ws, main, editor, 1024);
    ASSERT_EQ(main.left, 215);
    ASSERT_EQ(main.width, 809);
    toggleAdditionEditor(ws, main, editor, 1024);
    EXPECT_FALSE(ws.additionEditorVisible);
    EXPECT_EQ(main.left, 100);
    EXPECT_EQ(main.width, 900);
    // A window that had room enough gave nothing up and keeps its place.
    WindowRect narrow{100, 50, 600, 600};
    toggleAdditionEditor(ws, narrow, editor, 1024);
    toggleAdditionEditor(ws, narrow, editor, 1024);
    EXPECT_EQ(narrow.left, 100);
    EXPECT_EQ(narrow.width, 600);
}

TEST(Additions, EditorStaysOnTheScreen)
{
    struct Case
    {
        int mainLeft, mainWidth, editorLeft, expected;
    } cases[] = {
        {400, 765, 122, 122}, // placed by the rules and on screen: kept
        {0, 765, -278, 765},  // no room on the left: to the right of the window
        {100, 765, -178, 865}, {300, 1000, 22, 22},
        {100, 1200, -178, 0}, // room on neither side: at the screen's edge, over the window
    };
    for (const auto &c : cases)
        EXPECT_EQ(editorLeftOnScreen(c.mainLeft, c.mainWidth, c.editorLeft, 278, 0, 1366), c.expected) << c.mainLeft;
    // A screen that does not start at 0 (a second monitor, a panel on the left).
    EXPECT_EQ(editorLeftOnScreen(1400, 765, 1122, 278, 1366, 1920), 1400 + 765);
}

TEST(Additions, EditorHidesOnlyWhenListEmpty)
{
    Workspace ws;
    WindowRect main{215, 0, 809, 600}, editor{0, 0, 215, 555};
    ws.additionEditorVisible = true;
    ws.additionsText = "a\r\n";
    toggleAdditionEditor(ws, main, editor, 1024);
    EXPECT_TRUE(ws.additionEditorVisible);
    clearAdditions(ws);
    toggleAdditionEditor(ws, main, editor, 1024);
    EXPECT_FALSE(ws.additionEditorVisible);
    EXPECT_EQ(main.left, 0); // it had made room: it takes the whole width back
    EXPECT_EQ(main.width, 1024);
}

TEST(Encoding, DecodesAndRejects)
{
    EXPECT_EQ(decodeText("abc"), "abc");
    EXPECT_EQ(decodeText("\xC4\xE3\xBA\xC3"), "你好"); // GBK
    EXPECT_FALSE(isValidUtf8("\xE4\xB8"));
    EXPECT_FALSE(isValidUtf8("\xC0\x80")); // overlong
    EXPECT_EQ(toCrLf("a\rb\nc\r\nd"), "a\r\nb\r\nc\r\nd");
}
