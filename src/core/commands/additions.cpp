/*
 * Keeps the addition list, which is CRLF-separated text in the workspace, and places its editor
 * beside the main window. Entries come from the input box or from a decoded text file, and adding
 * a file's lines tidies the list so no blank lines remain. Showing the editor records how far the
 * main window moved and shrank, and hiding it gives that room back; hiding is allowed only while
 * the list is empty.
 */
#include "commands/additions.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "commands/messages.h"
#include "platform/files.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tabrimo
{
namespace
{
// A file's own line breaks (and its last one) doubled up with the one we append: one is enough.
void collapseDoubledLineBreaks(std::string &text)
{
    std::size_t at;
    // Each run of two or more line breaks becomes one, so blank lines vanish: "a\r\n\r\n\r\nb"
    // gives "a\r\nb".
    while ((at = text.find("\r\n\r\n")) != std::string::npos) {
        std::size_t end = at + 4;
        while (text.compare(end, 2, "\r\n") == 0)
            end += 2;
        text.replace(at, end - at, "\r\n");
    }
}
} // namespace

bool addAdditionEntry(Workspace &ws, Ui &ui, std::string_view input)
{
    if (input.empty()) {
        ui.message(messages::kTitle, kEmptyAdditionMessage);
        return false;
    }
    ws.additionsText += stripSpaces(std::string(input) + "\r\n");
    return true;
}

std::optional<std::string> readAdditionFile(const std::string &path)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is not a bad read; only a failed read returns nothing.
    if (in.bad())
        return std::nullopt;
    return decodeText(bytes);
}

void addAdditionLines(Workspace &ws, std::string_view text)
{
    // A text already ending in a line break gets a second one here, which the collapse below
    // removes.
    ws.additionsText += stripSpaces(toCrLf(std::string(text))) + "\r\n";
    collapseDoubledLineBreaks(ws.additionsText);
}

bool importAdditions(Workspace &ws, Ui &ui)
{
    const auto path = ui.openFile(
        {"欲打开的文件", "txt文件 (*.txt)|*.txt", ".txt", "添加项文件", FileDialogKind::Additions});
    if (!path) {
        collapseDoubledLineBreaks(ws.additionsText); // no file: the list is still tidied
        return true;
    }
    const std::optional<std::string> text = readAdditionFile(*path);
    if (!text) {
        ui.message(messages::kTitle, messages::additionFileUnreadable(*path));
        return false;
    }
    addAdditionLines(ws, *text); // tidies the list as it adds
    return true;
}

void clearAdditions(Workspace &ws)
{
    ws.additionsText.clear();
}

bool additionHideEnabled(const Workspace &ws)
{
    return ws.additionsText.empty();
}

int editorLeftOnScreen(int mainLeft, int mainWidth, int editorLeft, int editorWidth, int screenLeft, int screenWidth)
{
    const int screenRight = screenLeft + screenWidth;
    // The order of preference is the current place if it fits, then left of the main window, then
    // right of it, else clamped. With screen 0 and 1920 wide, main at 100 and 1500 wide, and
    // editor 300 wide at -200, the first two fail, and 100+1500+300=1900 fits, giving 1600.
    if (editorLeft >= screenLeft && editorLeft + editorWidth <= screenRight)
        return editorLeft;
    if (mainLeft - editorWidth >= screenLeft)
        return mainLeft - editorWidth;
    if (mainLeft + mainWidth + editorWidth <= screenRight)
        return mainLeft + mainWidth;
    return std::max(screenLeft, std::min(editorLeft, screenRight - editorWidth));
}

void toggleAdditionEditor(Workspace &ws, WindowRect &main, WindowRect &editor, int screenWidth)
{
    const double room = screenWidth - editor.width;
    if (ws.additionEditorVisible) {
        // Hiding is refused while the list holds text.
        if (!ws.additionsText.empty())
            return;
        ws.additionEditorVisible = false;
        if (ws.roomGivenLeft != 0 || ws.roomGivenWidth != 0) {
            // The room the window gave up comes back, on the screen.
            main.left = std::max(0, main.left - ws.roomGivenLeft);
            main.width = std::min(screenWidth - main.left, main.width + ws.roomGivenWidth);
            ws.roomGivenLeft = ws.roomGivenWidth = 0;
        } else if (std::fabs(main.width - room) < 1e-7) {
            main.left = 0;
            main.width = screenWidth;
        }
        return;
    }
    const WindowRect before = main;
    editor.top = main.top;
    editor.height = main.height;
    // With screen 1920, editor 300 and main at 0 and 1920 wide, room is 1620. The main window
    // moves to 300 and is 1620 wide. The recorded 300 and 300 let hiding restore 0 and 1920.
    if (main.width - room > 1e-7) {
        editor.left = 0;
        main.width = static_cast<int>(room);
        main.left = editor.left + editor.width;
    }
    if (room - main.width > 1e-7)
        editor.left = main.left - editor.width;
    ws.additionEditorVisible = true;
    ws.roomGivenLeft = main.left - before.left;
    ws.roomGivenWidth = before.width - main.width;
}
} // namespace tabrimo
