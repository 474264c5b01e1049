#pragma once

#include <string>
#include <vector>

#include "commands/headlessui.h"

namespace tabrimo::testing
{
// A scripted stand-in for the window: the headless Ui (messages kept, text measured at
// `charWidth` pixels a byte) with dialogs answered from lists and a clipboard the test sees.
class FakeUi : public HeadlessUi
{
public:
    std::string clipboard;
    int eventRounds = 0;
    // Answers of the next open-file dialogs, in order; an empty optional cancels.
    std::vector<std::optional<std::string>> openAnswers;
    std::vector<FileDialogOptions> openDialogs;
    std::vector<std::optional<std::string>> saveAnswers;
    std::vector<FileDialogOptions> saveDialogs;
    std::vector<bool> questionAnswers; // next answers; "no" when none is left
    std::vector<Message> questions;
    std::vector<int> chooseAnswers;                // next buttons chosen; the last button when none is left
    std::vector<std::vector<std::string>> choices; // the buttons each choice offered
    std::vector<std::string> opened;               // files handed to their default application
    std::vector<std::vector<std::string>> openFilesAnswers;
    std::vector<std::string> folderAnswers; // next folder browser answers; "" cancels
    std::vector<std::string> folderTitles;

    std::optional<std::string> openFile(const FileDialogOptions &options) override
    {
        openDialogs.push_back(options);
        if (openAnswers.empty())
            return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.erase(openAnswers.begin());
        return answer;
    }
    std::vector<std::string> openFiles(const FileDialogOptions &options) override
    {
        openDialogs.push_back(options);
        if (openFilesAnswers.empty())
            return {};
        auto answer = openFilesAnswers.front();
        openFilesAnswers.erase(openFilesAnswers.begin());
        return answer;
    }
    std::string chooseFolder(std::string_view title) override
    {
        folderTitles.emplace_back(title);
        if (folderAnswers.empty())
            return {};
        auto answer = folderAnswers.front();
        folderAnswers.erase(folderAnswers.begin());
        return answer;
    }
    std::optional<std::string> saveFile(const FileDialogOptions &options) override
    {
        saveDialogs.push_back(options);
        if (saveAnswers.empty())
            return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.erase(saveAnswers.begin());
        return answer;
    }
    bool question(std::string_view title, std::string_view text) override
    {
        questions.push_back({std::string(title), std::string(text)});
        if (questionAnswers.empty())
            return false;
        const bool answer = questionAnswers.front();
        questionAnswers.erase(questionAnswers.begin());
        return answer;
    }
    int choose(std::string_view title, std::string_view text, const std::vector<std::string> &buttons) override
    {
        questions.push_back({std::string(title), std::string(text)});
        choices.push_back(buttons);
        if (chooseAnswers.empty())
            return static_cast<int>(buttons.size()) - 1;
        const int answer = chooseAnswers.front();
        chooseAnswers.erase(chooseAnswers.begin());
        return answer;
    }
    bool openWithDefaultApp(const std::string &path) override
    {
        opened.push_back(path);
        return openSucceeds;
    }
    bool openSucceeds = true; // false: the system has no application for the file
    std::string clipboardText() override { return clipboard; }
    void setClipboardText(std::string_view text) override { clipboard = text; }

    std::vector<int> progressShown; // every percent shown, -1 when the bar went away

protected:
    void processEvents() override { ++eventRounds; }
    void showProgress(int percent) override { progressShown.push_back(percent); }
};
} // namespace tabrimo::testing
