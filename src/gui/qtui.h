#pragma once

#include <functional>

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "model/ui.h"

class QFileDialog;

namespace tabrimo
{
class KeptSettings;

// The Ui of the real window: Qt message boxes, font metrics and the system clipboard. While a
// command runs, processEvents() first lets the window show the workspace as it stands.
class QtUi : public Ui
{
public:
    explicit QtUi(std::function<void()> refresh = {});

    void setParentWidget(QWidget *parent) { m_parent = parent; }
    void setRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    void setProgressView(std::function<void(int)> show) { m_showProgress = std::move(show); }
    // Where each file dialog starts: the folder it was last left in (kept there).
    void setKeptSettings(KeptSettings *kept) { m_kept = kept; }

    void message(std::string_view title, std::string_view text) override;
    int textWidth(std::string_view text, const std::string &fontName, int fontSize) override;
    std::optional<std::string> openFile(const FileDialogOptions &options) override;
    std::optional<std::string> saveFile(const FileDialogOptions &options) override;
    std::vector<std::string> openFiles(const FileDialogOptions &options) override;
    std::string chooseFolder(std::string_view title) override;
    bool question(std::string_view title, std::string_view text) override;
    int choose(std::string_view title, std::string_view text, const std::vector<std::string> &buttons) override;
    bool openWithDefaultApp(const std::string &path) override;
    std::string clipboardText() override;
    void setClipboardText(std::string_view text) override;

protected:
    void processEvents() override;
    void showProgress(int percent) override
    {
        if (m_showProgress)
            m_showProgress(percent);
    }

private:
    // A dialog of `kind` starts in the folder it was last left in; else, on Windows, in the
    // person's documents (the program's own folder is no place for them).
    void startIn(QFileDialog &dialog, FileDialogKind kind) const;
    void remember(FileDialogKind kind, const QString &chosen);

    KeptSettings *m_kept = nullptr;
    std::function<void()> m_refresh;
    std::function<void(int)> m_showProgress;
    QPointer<QWidget> m_parent;
};

QString toQString(std::string_view text);
// The key sequences of a command's keys ("Ctrl+O"); Enter is both the main and the keypad one.
QList<QKeySequence> keySequences(std::string_view keys);
std::string toStd(const QString &text);
} // namespace tabrimo
