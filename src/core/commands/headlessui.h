#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/ui.h"

namespace tabrimo
{
// The Ui of everything that runs without a window: the command line, the benchmarks, and (as the
// base of their scripted Ui) the tests. Messages are kept, and written to `echo` when one is set;
// text is measured at `charWidth` pixels a byte (宋体 9 pt: an "A" is 8 pixels wide); dialogs
// take the answers set here.
class HeadlessUi : public Ui
{
public:
    struct Message
    {
        std::string title;
        std::string text;
    };
    std::vector<Message> messages;
    std::ostream *echo = nullptr;
    int charWidth = 8;
    std::string outputFolder;    // what the folder browser answers
    bool replaceExisting = true; // the answer to every question

    void message(std::string_view title, std::string_view text) override
    {
        messages.push_back({std::string(title), std::string(text)});
        if (!echo)
            return;
        std::string shown;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                shown.push_back(text[i]);
        *echo << title << ": " << shown << "\n";
    }
    int textWidth(std::string_view text, const std::string &, int) override
    {
        return charWidth * static_cast<int>(text.size());
    }
    std::optional<std::string> openFile(const FileDialogOptions &) override { return std::nullopt; }
    std::vector<std::string> openFiles(const FileDialogOptions &) override { return {}; }
    std::string chooseFolder(std::string_view) override { return outputFolder; }
    std::optional<std::string> saveFile(const FileDialogOptions &options) override
    {
        return options.fileName; // the proposed name
    }
    bool question(std::string_view, std::string_view) override { return replaceExisting; }
    // Nobody to choose: the last button, the one that leaves things as they are.
    int choose(std::string_view, std::string_view, const std::vector<std::string> &buttons) override
    {
        return static_cast<int>(buttons.size()) - 1;
    }
    bool openWithDefaultApp(const std::string &) override { return false; }
    std::string clipboardText() override { return m_clipboard; }
    void setClipboardText(std::string_view text) override { m_clipboard = text; }

protected:
    void processEvents() override { }

private:
    std::string m_clipboard;
};
} // namespace tabrimo
