#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/messages.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{

// Enter in the editor's input box: the input, blanks removed, becomes one more line of the list.
// An empty input is refused with a message. True when a line was added.
bool addAdditionEntry(Workspace &ws, Ui &ui, std::string_view input);
// "导入": the lines of a text file, in whatever encoding it has, join the list. False when the
// chosen file could not be read (the user has been told).
bool importAdditions(Workspace &ws, Ui &ui);
// The lines of a text file, in whatever encoding it has; nothing when it cannot be read.
std::optional<std::string> readAdditionFile(const std::string &path);
// Lines of text join the list, blanks removed, one line break between lines.
void addAdditionLines(Workspace &ws, std::string_view text);
// "清空"
void clearAdditions(Workspace &ws);
// "隐藏" is offered only while the list is empty.
bool additionHideEnabled(const Workspace &ws);

// Window geometry for placing the editor beside the main window.
struct WindowRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Keeps the editor, placed by the rules beside the main window, on the screen's available area
// [screenLeft, screenLeft + screenWidth): when there is no room on the main window's left it goes
// to its right; only when there is room on neither side does it overlap the window.
int editorLeftOnScreen(int mainLeft, int mainWidth, int editorLeft, int editorWidth, int screenLeft, int screenWidth);

// "增添" and "隐藏": shows the editor at the main window's left edge, making room on a narrow
// screen, or hides it while the list is empty. Updates both rectangles and the visible flag.
void toggleAdditionEditor(Workspace &ws, WindowRect &main, WindowRect &editor, int screenWidth);
} // namespace tabrimo
