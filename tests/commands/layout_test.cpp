/*
 * Checks computeLayout against fixed pixel figures at the 765 by 580 design size. It also checks
 * that a smaller request is raised to that minimum and that maximizing lifts the result tabs and
 * status lines. Last, it checks the helpers that glue an addition editor to the main window's left
 * edge and a macro bar under a tall window.
 */
#include <gtest/gtest.h>

#include "commands/layout.h"

using namespace tabrimo;

TEST(Layout, DesignSizeFigures)
{
    const MainLayout l = computeLayout({765, 580});
    EXPECT_EQ(l.queryTabs, (Rect{8, 69, 372, 205}));
    EXPECT_EQ(l.sourceTabs, (Rect{380, 69, 372, 205}));
    EXPECT_EQ(l.resultTabs, (Rect{8, 290, 745, 182}));
    EXPECT_EQ(l.status.top, 275);
    EXPECT_EQ(l.controlPanel.top, 472);
    EXPECT_EQ(l.queryBoxes.left, 6); // 8 + (372 - 376) / 2
    EXPECT_EQ(l.documentLists, l.resultTabs);
}

TEST(Layout, MinimumSizeFirst)
{
    const MainLayout l = computeLayout({600, 400});
    EXPECT_EQ(l.width, 765);
    EXPECT_EQ(l.height, 580);
    EXPECT_EQ(l.resultTabs, computeLayout({765, 580}).resultTabs);
}

TEST(Layout, MaximizedResultArea)
{
    LayoutInput in{765, 580};
    in.maximized = true;
    const MainLayout l = computeLayout(in);
    EXPECT_EQ(l.resultTabs.top, 69);
    EXPECT_EQ(l.resultTabs.height, 394);
    EXPECT_EQ(l.status.top, 53);
    EXPECT_EQ(l.status2.top, 53);
}

TEST(Layout, Docking)
{
    Rect main{100, 40, 900, 600}, editor{0, 0, 215, 555};
    dockAdditionEditor(main, editor, 1024);
    // The main window yields the editor's 215 pixels of the 1024-wide screen and starts where the
    // editor ends: 1024 - 215 = 809.
    EXPECT_EQ(main.width, 809);
    EXPECT_EQ(editor.left, 0);
    EXPECT_EQ(main.left, 215);
    EXPECT_EQ(editor.top, 40);
    EXPECT_EQ(editor.height, 600);

    // Moving the main window drags the editor glued to its left edge.
    main.left = 400;
    main.top = 60;
    followMainWindow(main, editor);
    // The editor keeps its width and stays flush against the main window: 400 - 215 = 185.
    EXPECT_EQ(editor.left, 185);
    EXPECT_EQ(editor.top, 60);

    Rect tall{0, 0, 765, 900}, bar{0, 0, 485, 40};
    dockMacroBar(tall, bar, 768);
    EXPECT_EQ(tall.height, 703);
    EXPECT_EQ(bar.top, 703);
    EXPECT_EQ(bar.width, 765);
}
