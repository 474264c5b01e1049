#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrimo
{
// Which dialog asks: each starts in the folder it was last left in.
enum class FileDialogKind
{
    Import,
    Additions,
    Export,
    BatchDocuments,
};

struct FileDialogOptions
{
    std::string title;
    std::string filter;           // "name (*.ext)|*.ext"
    std::string defaultExtension; // ".txt"
    std::string fileName;         // proposed name
    FileDialogKind kind = FileDialogKind::Import;
};

// Everything a command needs from the person in front of it: messages, dialogs, the clipboard,
// measuring text, and a chance for the window to breathe during long work. The window
// implements it with Qt, tests with a scripted fake.
class Ui
{
public:
    virtual ~Ui() = default;

    // A modal message box with an OK button.
    virtual void message(std::string_view title, std::string_view text) = 0;

    // Width in pixels of `text` drawn in the given font.
    virtual int textWidth(std::string_view text, const std::string &fontName, int fontSize) = 0;

    // An open-file dialog; nothing when the user cancels.
    virtual std::optional<std::string> openFile(const FileDialogOptions &options) = 0;
    // A multi-select open dialog; the chosen paths in the dialog's order, none when cancelled.
    virtual std::vector<std::string> openFiles(const FileDialogOptions &options) = 0;
    // A folder browser; empty when cancelled.
    virtual std::string chooseFolder(std::string_view title) = 0;
    // A save-file dialog proposing options.fileName (a full path); nothing when cancelled. It
    // does not ask about replacing a file: the command asks.
    virtual std::optional<std::string> saveFile(const FileDialogOptions &options) = 0;
    // A yes/no question; true for yes.
    virtual bool question(std::string_view title, std::string_view text) = 0;
    // A question with buttons of its own, the last the one Esc or closing the box gives: the
    // index of the button chosen.
    virtual int choose(std::string_view title, std::string_view text, const std::vector<std::string> &buttons) = 0;
    // Opens a file with the application the system associates with it; false when that failed.
    virtual bool openWithDefaultApp(const std::string &path) = 0;

    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(std::string_view text) = 0;

    // Called freely from long loops; hands over to processEvents() about every 20 ms so event
    // processing never dominates the loop.
    void yield()
    {
        if (m_throttled && (++m_calls & 0x3F) != 1)
            return;
        yieldNow();
    }
    // For loops that wait rather than work (one round every few milliseconds): the window still
    // gets its turn about every 20 ms.
    void yieldNow()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_throttled && now - m_lastYield < std::chrono::milliseconds(20))
            return;
        m_lastYield = now;
        processEvents();
    }

    // Progress of long work, 0 to 1; a negative value ends it. Only whole-percent changes reach
    // the window. Returns whether to go on: false once the person has asked to cancel.
    bool progress(double fraction)
    {
        if (fraction < 0) {
            if (m_progressShown) {
                m_progressShown = false;
                showProgress(-1);
            }
            return !m_cancelRequested;
        }
        const int percent = static_cast<int>(std::min(1.0, fraction) * 100);
        if (!m_progressShown || percent != m_lastPercent) {
            m_progressShown = true;
            m_lastPercent = percent;
            showProgress(percent);
        }
        yield();
        return !m_cancelRequested;
    }

    // A waiting loop's turn (the reading helper, a writer): the window handles its events;
    // false once the person has asked to cancel.
    bool keepGoing()
    {
        yieldNow();
        return !m_cancelRequested;
    }

    // 取消 beside the progress bar (or Esc): long work stops at its next safe point.
    void requestCancel() { m_cancelRequested = true; }
    bool cancelRequested() const { return m_cancelRequested; }
    // Every command starts uncancelled.
    void clearCancel() { m_cancelRequested = false; }

protected:
    // Let the window repaint from the workspace and handle pending input.
    virtual void processEvents() = 0;
    // Shows a progress bar at `percent`; -1 hides it.
    virtual void showProgress(int /*percent*/) { }
    // A scripted Ui may hand over at every yield, to act in the middle of long work.
    void setYieldThrottled(bool throttled) { m_throttled = throttled; }

private:
    bool m_throttled = true;
    bool m_cancelRequested = false;
    bool m_progressShown = false;
    int m_lastPercent = -1;
    unsigned m_calls = 0;
    std::chrono::steady_clock::time_point m_lastYield = std::chrono::steady_clock::now();
};
} // namespace tabrimo
