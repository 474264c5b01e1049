#pragma once

#include <string>
#include <vector>

#include "ui.h"

namespace tabrimo::testing
{
// A scripted stand-in for the window: records every message, measures every character of a
// text as `charWidth` pixels and keeps a clipboard of its own.
class FakeUi : public Ui
{
public:
    struct Message
    {
        std::string title;
        std::string text;
    };

    int charWidth = 8;
    std::vector<Message> messages;
    std::string clipboard;
    int eventRounds = 0;
    // Answers of the next open-file dialogs, in order; an empty optional cancels.
    std::vector<std::optional<std::string>> openAnswers;
    std::vector<FileDialogOptions> openDialogs;

    void message(std::string_view title, std::string_view text) override
    {
        messages.push_back({std::string(title), std::string(text)});
    }
    int textWidth(std::string_view text, const std::string &, int) override
    {
        return charWidth * static_cast<int>(text.size());
    }
    std::optional<std::string> openFile(const FileDialogOptions &options) override
    {
        openDialogs.push_back(options);
        if (openAnswers.empty())
            return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.erase(openAnswers.begin());
        return answer;
    }
    std::string clipboardText() override { return clipboard; }
    void setClipboardText(std::string_view text) override { clipboard = text; }

protected:
    void processEvents() override { ++eventRounds; }
};
} // namespace tabrimo::testing
