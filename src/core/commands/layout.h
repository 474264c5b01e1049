#pragma once

namespace tabrimo
{
class Workspace;

// The 最大化 / 还原 label: the result area covers the upper tables, the second status line
// taking the place of the first, or everything goes back.
void toggleResultArea(Workspace &ws);

struct Rect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect &o) const = default;
};

// The sizes the rules read from the controls (their design heights and widths).
struct LayoutInput
{
    int width = 765;              // W
    int height = 580;             // H
    bool maximized = false;       // the result area covers the upper tables ("还原" shown)
    int checkBoxGroupHeight = 53; // a group's title and participation boxes
    int checkBoxGroupWidth = 376; // the same, for both groups
    int fileLabelHeight = 16;     // 导入的需文件名 / 导入的被文件名
    int statusHeight = 16;        // the status line
    int controlPanelHeight = 73;  // the control panel
};

// Where the window's controls go for a size (the tables fill their tab controls, the controls
// are centred in their panel and the document lists share theirs, by Qt's own layouts), in real arithmetic truncated
// toward zero at every step, as the window's rules say.
struct MainLayout
{
    int width = 0; // the size after the minimum of 765 x 580
    int height = 0;
    Rect queryTabs, sourceTabs, resultTabs;
    Rect status, status2;
    Rect queryBoxes, sourceBoxes;
    Rect queryFileLabel, sourceFileLabel;
    Rect controlPanel;
    Rect documentLists;
};

MainLayout computeLayout(const LayoutInput &in);

// Docking the addition editor (width E) to the left of the main window on a screen SW wide:
// updates the main window's left and width and the editor's rectangle. Nothing happens when the
// main window is exactly SW - E wide.
void dockAdditionEditor(Rect &main, Rect &editor, int screenWidth);
// Re-docking the editor when the main window moves.
void followMainWindow(const Rect &main, Rect &editor);
// The macro-name bar under the main window; the main window shrinks to leave room for it on a
// screen SH high.
void dockMacroBar(Rect &main, Rect &bar, int screenHeight);
} // namespace tabrimo
