/*
 * Stores and reads the window's per-user state through one QSettings, opened either in the
 * platform's default place or in an INI file named by useFile before construction. Each getter
 * pairs with a setter over a fixed key under "window/" or "folders/". keepWorkspace and
 * restoreWorkspace write and read the workspace's share under "match/", "options/", "batch/" and
 * "recent/". Both walk kMatchOptions for the option keys, so the two directions stay in step.
 * clear empties that store.
 */
#include "keptsettings.h"

#include <QStringList>

#include "commands/comparejob.h"
#include "commands/matchsettings.h"
#include "model/matchoptions.h"
#include "qtui.h"

namespace tabrimo
{
namespace
{
// A function-local static path shared by every KeptSettings constructed afterwards.
QString &fileInUse()
{
    static QString path;
    return path;
}

QString folderKey(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::Import: return QStringLiteral("folders/import");
    case FileDialogKind::Additions: return QStringLiteral("folders/additions");
    case FileDialogKind::Export: return QStringLiteral("folders/export");
    case FileDialogKind::BatchDocuments: return QStringLiteral("folders/batchDocuments");
    }
    // Reached only for a kind outside the four cases above, such as a value cast from another
    // integer.
    return QStringLiteral("folders/other");
}

} // namespace

void KeptSettings::useFile(const QString &path)
{
    fileInUse() = path;
}

// The store is chosen once, at construction: a later useFile leaves existing objects on the store
// they opened.
KeptSettings::KeptSettings()
    : m_settings(fileInUse().isEmpty()
            ? std::make_unique<QSettings>(QStringLiteral("Tabrimo"), QStringLiteral("Tabrimo"))
            : std::make_unique<QSettings>(fileInUse(), QSettings::IniFormat))
{
}

int KeptSettings::skin(int fallback) const
{
    const int n = m_settings->value(QStringLiteral("window/skin"), fallback).toInt();
    // A kept value outside 1..33 gives the fallback: a kept 40 or 0 returns fallback, and a kept 7
    // returns 7. A non-numeric value reads as 0 and also falls back.
    return n >= 1 && n <= 33 ? n : fallback;
}

void KeptSettings::setSkin(int skin)
{
    m_settings->setValue(QStringLiteral("window/skin"), skin);
}

QByteArray KeptSettings::frame() const
{
    return m_settings->value(QStringLiteral("window/frame")).toByteArray();
}

void KeptSettings::setFrame(const QByteArray &frame)
{
    m_settings->setValue(QStringLiteral("window/frame"), frame);
}

QString KeptSettings::folder(FileDialogKind kind) const
{
    return m_settings->value(folderKey(kind)).toString();
}

QString KeptSettings::batchFolderDialogFolder() const
{
    return m_settings->value(QStringLiteral("folders/batchFolder")).toString();
}

void KeptSettings::setFolder(FileDialogKind kind, const QString &folder)
{
    m_settings->setValue(folderKey(kind), folder);
}

void KeptSettings::setBatchFolderDialogFolder(const QString &folder)
{
    m_settings->setValue(QStringLiteral("folders/batchFolder"), folder);
}

void KeptSettings::keepWorkspace(const Workspace &ws)
{
    QSettings &s = *m_settings;
    const MatchSettings &m = ws.settings;
    s.setValue(QStringLiteral("match/header1"), toQString(m.condition1.text));
    s.setValue(QStringLiteral("match/header2"), toQString(m.condition2.text));
    s.setValue(QStringLiteral("match/operator1"), toQString(operatorText(m.op1)));
    s.setValue(QStringLiteral("match/operator2"), toQString(operatorText(m.op2)));
    s.setValue(QStringLiteral("match/or"), m.join == Conjunction::Or);
    // Each flag is written as a bool under "options/" plus its jsonKey, the same key
    // restoreWorkspace reads.
    for (const MatchOptionEntry &e : kMatchOptions)
        s.setValue(QStringLiteral("options/") + QLatin1String(e.jsonKey), m.options.*e.member);
    s.setValue(QStringLiteral("options/threshold"), m.options.thresholdPermille);
    s.setValue(QStringLiteral("batch/folder"), toQString(ws.batchFolder));
    QStringList recent;
    for (const std::string &path : ws.recentImports)
        recent << toQString(path);
    s.setValue(QStringLiteral("recent/imports"), recent);
}

void KeptSettings::restoreWorkspace(Workspace &ws) const
{
    const QSettings &s = *m_settings;
    const auto text = [&](const char *key) { return toStd(s.value(QLatin1String(key)).toString()); };
    // A kept operator1 marks a kept match section. Without it the match settings stay as they are,
    // and only the batch folder and recent imports are read.
    if (s.contains(QStringLiteral("match/operator1"))) {
        KeptMatchSettings kept;
        kept.header1 = text("match/header1");
        kept.header2 = text("match/header2");
        // An unknown or missing operator name becomes Equal.
        kept.op1 = operatorNamed(text("match/operator1")).value_or(MatchOperator::Equal);
        kept.op2 = operatorNamed(text("match/operator2")).value_or(MatchOperator::Equal);
        kept.join = s.value(QStringLiteral("match/or")).toBool() ? Conjunction::Or : Conjunction::And;
        for (const MatchOptionEntry &e : kMatchOptions)
            kept.options.*e.member = s.value(QStringLiteral("options/") + QLatin1String(e.jsonKey), false).toBool();
        // A missing threshold keeps KeptMatchSettings' own initial value.
        kept.options.thresholdPermille
            = s.value(QStringLiteral("options/threshold"), kept.options.thresholdPermille).toInt();
        applyKeptMatchSettings(ws, kept);
    }
    ws.batchFolder = text("batch/folder");
    // The list is rebuilt rather than merged. Empty entries are skipped, and reading stops adding
    // paths once kRecentImports are held.
    ws.recentImports.clear();
    for (const QString &path : s.value(QStringLiteral("recent/imports")).toStringList())
        if (!path.isEmpty() && ws.recentImports.size() < Workspace::kRecentImports)
            ws.recentImports.push_back(toStd(path));
}

void KeptSettings::clear()
{
    m_settings->clear();
}
} // namespace tabrimo
