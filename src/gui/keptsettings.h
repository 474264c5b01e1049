#pragma once

#include <memory>

#include <QByteArray>
#include <QSettings>
#include <QString>

#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// What the window keeps from one session to the next, in the platform's own place (QSettings:
// the registry under HKEY_CURRENT_USER\Software\Tabrimo on Windows, ~/.config/Tabrimo/Tabrimo.conf
// elsewhere): the skin, the window's frame, the match options, the headers and operators last
// used, the batch folder, the recently imported documents and the folder each file dialog was
// last left in. Nothing kept, the program starts as it always did.
class KeptSettings
{
public:
    // For the tests: the settings in a file of their own instead of the platform's place; an
    // empty path goes back to that place. Takes effect for settings opened afterwards.
    static void useFile(const QString &path);

    KeptSettings();

    int skin(int fallback) const;
    void setSkin(int skin);
    QByteArray frame() const; // QWidget::saveGeometry()'s, empty when none is kept
    void setFrame(const QByteArray &frame);
    // The folder a dialog of `kind` was last left in, empty when none; the batch's folder
    // dialog has its own.
    QString folder(FileDialogKind kind) const;
    QString batchFolderDialogFolder() const;
    void setFolder(FileDialogKind kind, const QString &folder);
    void setBatchFolderDialogFolder(const QString &folder);

    // The workspace's share: the match options, the headers and operators, the batch folder and
    // the recent imports.
    void keepWorkspace(const Workspace &ws);
    // Sets them in a fresh workspace as a person would, by the panel's rules: a kept second
    // header only where the first offers one, an operator only where the panel takes it.
    void restoreWorkspace(Workspace &ws) const;

    // 恢复默认设置: forgets everything kept.
    void clear();

private:
    std::unique_ptr<QSettings> m_settings;
};
} // namespace tabrimo
