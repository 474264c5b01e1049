#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ui.h"

namespace tabrimo::bench
{
// A Ui for benchmarks: no windows, every question answered yes, dialogs answered from `folder`
// and `output`.
class QuietUi : public Ui
{
public:
    std::string folder;
    std::string output;

    void message(std::string_view, std::string_view) override {}
    int textWidth(std::string_view text, const std::string &, int) override { return 7 * static_cast<int>(text.size()); }
    std::optional<std::string> openFile(const FileDialogOptions &) override { return std::nullopt; }
    std::vector<std::string> openFiles(const FileDialogOptions &) override { return {}; }
    std::string chooseFolder(std::string_view) override { return folder; }
    std::optional<std::string> saveFile(const FileDialogOptions &) override
    {
        return output.empty() ? std::nullopt : std::optional<std::string>(output);
    }
    bool question(std::string_view, std::string_view) override { return true; }
    bool openWithDefaultApp(const std::string &) override { return false; }
    std::string clipboardText() override { return {}; }
    void setClipboardText(std::string_view) override {}

protected:
    void processEvents() override {}
};
} // namespace tabrimo::bench
