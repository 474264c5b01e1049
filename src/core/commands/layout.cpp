/*
 * Works out where the main window's controls go for a given size, and docks the addition editor
 * and the macro-name bar beside or under the main window. computeLayout reads design sizes from
 * LayoutInput and returns a MainLayout whose rectangles derive from one another, so their order
 * matters. Fractions are cut toward zero at each step. The docking functions change the rectangles
 * passed in. toggleResultArea only flips flags and texts in the Workspace.
 */
#include "commands/layout.h"

#include <algorithm>

#include "model/workspace.h"

namespace tabrimo
{
void toggleResultArea(Workspace &ws)
{
    // Each call reverses the previous one. While maximized, the second status line stands in for
    // the first and for both file labels.
    const bool maximize = !ws.resultMaximized;
    ws.resultMaximized = maximize;
    // The label names the action a click will take next, not the current state.
    ws.resultToggle.text = maximize ? "还原" : "最大化";
    ws.statusLine.visible = !maximize;
    ws.queryFileLabel.visible = !maximize;
    ws.sourceFileLabel.visible = !maximize;
    ws.statusLine2.visible = maximize;
}

namespace
{
// Real arithmetic, then cut toward zero to whole pixels.
int px(double v)
{
    // A cast truncates toward zero, so -2.5 becomes -2, not -3.
    return static_cast<int>(v);
}
} // namespace

MainLayout computeLayout(const LayoutInput &in)
{
    MainLayout l;
    // Sizes below 765 x 580 are raised to it, so every result below assumes at least that room.
    l.width = std::max(in.width, 765);
    l.height = std::max(in.height, 580);
    const double W = l.width, H = l.height;
    const int boxH = in.checkBoxGroupHeight, labelH = in.fileLabelHeight, statusH = in.statusHeight;

    l.queryBoxes.top = 0;
    l.queryBoxes.height = boxH;
    l.queryBoxes.width = in.checkBoxGroupWidth;

    // With the defaults (765 x 580, boxes 53, label 16, status 16), this gives left 8, top 69,
    // width px(372.5) = 372 and height px(255.5 - 50) = 205. The source tabs then start at 8 + 372
    // = 380.
    l.queryTabs = {8, boxH + labelH, px(W / 2 - 10), px((H - boxH - statusH) / 2 - 50)};
    l.sourceTabs = {
        l.queryTabs.left + l.queryTabs.width, boxH + labelH, px(W / 2 - 10), px((H - boxH - statusH) / 2 - 50)};

    int statusTop;
    if (!in.maximized) {
        // With the defaults, the results start at 205 + 16 + 53 + 16 = 290 and are px(255.5 - 73)
        // = 182 high. The control panel then takes 472 to 545.
        l.resultTabs.top = l.queryTabs.height + statusH + boxH + labelH;
        l.resultTabs.height = px((H - boxH - statusH) / 2 - in.controlPanelHeight);
        // 290 - 16 + 1 = 275, so the 16-high status line overlaps the result tabs' top edge by one
        // pixel.
        statusTop = l.resultTabs.top - statusH + 1;
    } else {
        l.resultTabs.top = l.queryTabs.top;
        // With the defaults, 2 * 205 - 16 = 394 high from top 69, reaching where the unmaximized
        // result area ends.
        l.resultTabs.height = 2 * l.queryTabs.height - statusH;
        statusTop = l.queryBoxes.top + l.queryBoxes.height; // where 导入的需文件名 stands
    }
    l.resultTabs.left = l.queryTabs.left;
    l.resultTabs.width = px(W - 20);

    l.status = {l.resultTabs.left, statusTop, l.resultTabs.width, statusH};
    // This centres the 376-wide boxes over a 372-wide tab control: px(8 + (-4) / 2.0) = 6.
    l.queryBoxes.left = px(l.queryTabs.left + (l.queryTabs.width - l.queryBoxes.width) / 2.0);
    l.queryFileLabel = {l.queryTabs.left, l.queryBoxes.top + l.queryBoxes.height, l.queryTabs.width - 10, labelH};
    // The second status line takes the file labels' row. That is the same top (53 by default) the
    // maximized status line gets.
    l.status2 = {l.status.left, l.queryFileLabel.top, l.status.width, statusH};
    l.sourceFileLabel = {l.sourceTabs.left, l.queryBoxes.top + l.queryBoxes.height, l.sourceTabs.width - 10, labelH};
    l.sourceBoxes = {px(l.sourceTabs.left + (l.sourceTabs.width - in.checkBoxGroupWidth) / 2.0), l.queryBoxes.top,
        in.checkBoxGroupWidth, boxH};
    l.controlPanel = {
        l.resultTabs.left, l.resultTabs.top + l.resultTabs.height, l.resultTabs.width, in.controlPanelHeight};
    // The document lists get exactly the result area's rectangle.
    l.documentLists = l.resultTabs;
    return l;
}

void dockAdditionEditor(Rect &main, Rect &editor, int screenWidth)
{
    // For example, on a 1920 screen with a 300-wide editor, room is 1620.
    const int room = screenWidth - editor.width;
    // A 1700-wide main window is cut to 1620 and placed at 300, right of the editor at 0.
    if (main.width > room) {
        editor.left = 0;
        main.width = room;
    } else if (main.width < room) {
        // A 1200-wide main window puts the editor at (1920 - 1200 - 300) / 2 = 210 and the main
        // window at 510, centring the pair.
        editor.left = (screenWidth - main.width - editor.width) / 2;
    } else {
        // Here neither rectangle changes, not even the editor's top and height.
        return;
    }
    main.left = editor.left + editor.width;
    editor.height = main.height;
    editor.top = main.top;
}

void followMainWindow(const Rect &main, Rect &editor)
{
    // If the main window's right edge has gone past two editor widths beyond the editor's left,
    // the editor moves to the main window's left.
    if (main.left + main.width > editor.left + 2 * editor.width) {
        editor.left = main.left - editor.width;
        editor.top = main.top;
    } else if (main.left < editor.left - editor.width) {
        editor.top = main.top;
        editor.left = main.left + main.width;
    }
}

void dockMacroBar(Rect &main, Rect &bar, int screenHeight)
{
    // The main window keeps its top and only loses height, so the bar placed beneath it fits above
    // the 25-pixel margin.
    if (main.height > screenHeight - bar.height - 25)
        main.height = screenHeight - bar.height - 25;
    bar.left = main.left;
    bar.width = main.width;
    bar.top = main.top + main.height;
}
} // namespace tabrimo
