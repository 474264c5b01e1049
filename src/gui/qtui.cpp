#include "qtui.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>

namespace tabrimo
{
QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

QtUi::QtUi(std::function<void()> refresh)
    : m_refresh(std::move(refresh))
{
}

void QtUi::message(std::string_view title, std::string_view text)
{
    if (m_refresh)
        m_refresh();
    QString body = toQString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, toQString(title), body, QMessageBox::Ok, m_parent);
    box.exec();
}

int QtUi::textWidth(std::string_view text, const std::string &fontName, int fontSize)
{
    QFont font(toQString(fontName));
    if (fontSize > 0)
        font.setPointSize(fontSize);
    return QFontMetrics(font).horizontalAdvance(toQString(text));
}

std::optional<std::string> QtUi::openFile(const FileDialogOptions &options)
{
    // "name (*.ext)|*.ext" pairs become Qt's "name (*.ext)" filters.
    QStringList filters;
    const QStringList parts = toQString(options.filter).split(QLatin1Char('|'));
    for (int i = 0; i < parts.size(); i += 2)
        filters << parts[i];
    QFileDialog dialog(m_parent, toQString(options.title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(toQString(options.defaultExtension).remove(0, options.defaultExtension.rfind('.') == 0 ? 1 : 0));
    dialog.selectFile(toQString(options.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toStd(dialog.selectedFiles().first());
}

std::optional<std::string> QtUi::saveFile(const FileDialogOptions &options)
{
    QStringList filters;
    const QStringList parts = toQString(options.filter).split(QLatin1Char('|'));
    for (int i = 0; i < parts.size(); i += 2)
        filters << parts[i];
    QFileDialog dialog(m_parent, toQString(options.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the export asks itself
    dialog.setNameFilters(filters);
    const QString proposed = toQString(options.fileName);
    for (const QString &f : filters)
        if (f.contains(QStringLiteral("*.") + QFileInfo(proposed).suffix() + QLatin1Char(')')))
            dialog.selectNameFilter(f);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toStd(dialog.selectedFiles().first());
}

std::vector<std::string> QtUi::openFiles(const FileDialogOptions &options)
{
    QStringList filters;
    const QStringList parts = toQString(options.filter).split(QLatin1Char('|'));
    for (int i = 0; i < parts.size(); i += 2)
        filters << parts[i];
    QFileDialog dialog(m_parent, toQString(options.title));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    std::vector<std::string> out;
    if (dialog.exec() == QDialog::Accepted)
        for (const QString &f : dialog.selectedFiles())
            out.push_back(toStd(f));
    return out;
}

std::string QtUi::chooseFolder(std::string_view title)
{
    QFileDialog dialog(m_parent, toQString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return toStd(dialog.selectedFiles().first().trimmed());
}

bool QtUi::question(std::string_view title, std::string_view text)
{
    if (m_refresh)
        m_refresh();
    QString body = toQString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QMessageBox::question(m_parent, toQString(title), body, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

bool QtUi::openWithDefaultApp(const std::string &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(toQString(path)));
}

std::string QtUi::clipboardText()
{
    return toStd(QApplication::clipboard()->text());
}

void QtUi::setClipboardText(std::string_view text)
{
    QApplication::clipboard()->setText(toQString(text));
}

void QtUi::processEvents()
{
    if (m_refresh)
        m_refresh();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 15);
}
} // namespace tabrimo
