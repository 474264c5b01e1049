/*
 * Puts the program's Ui on screen with Qt: message boxes, yes/no and multi-button questions, file
 * and folder dialogs, font measuring, the system clipboard and event pumping during long commands.
 * Each box-showing method and processEvents first calls the optional refresh callback, so the
 * window shows the workspace as it stands before anything blocks. File dialogs share one path:
 * nameFilters turns the model's "label|patterns" text into Qt filters, startIn opens the dialog in
 * the folder KeptSettings holds for its kind, and after an accepted choice remember stores the
 * chosen file's folder back there. Without KeptSettings, nothing is recalled or stored.
 */
#include "qtui.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include "keptsettings.h"
#include "platform/files.h"

namespace tabrimo
{
QString toQString(std::string_view text)
{
    // The size is passed explicitly because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QList<QKeySequence> keySequences(std::string_view keys)
{
    QList<QKeySequence> out;
    if (keys.empty())
        return out;
    QString text = toQString(keys);
    // Qt names the main key "Return" and the keypad key "Enter", so "Ctrl+Enter" yields two
    // sequences: "Ctrl+Return" first, then "Ctrl+Enter". The 5 removed characters are "Enter".
    if (text.endsWith(QStringLiteral("Enter"))) {
        out << QKeySequence(text.left(text.size() - 5) + QStringLiteral("Return"));
        out << QKeySequence(text);
    } else {
        out << QKeySequence(text);
    }
    return out;
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

namespace
{
// "label|*.a;*.b" pairs become Qt's "label (*.a *.b)" filters; a label that already ends in its
// patterns is kept as it is. The patterns must close the filter text: Qt reads them from there.
QStringList nameFilters(const std::string &filter)
{
    QStringList filters;
    const QStringList parts = toQString(filter).split(QLatin1Char('|'));
    // Parts are read in pairs, label then patterns; a trailing label with no pattern part becomes
    // a filter of its own, unchanged.
    for (int i = 0; i < parts.size(); i += 2) {
        QString label = parts[i].trimmed();
        const QString patterns = i + 1 < parts.size()
            ? QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
            : QString();
        // For example, "Text|*.txt;*.csv" gives "Text (*.txt *.csv)", while "Text (*.txt)|*.txt"
        // stays "Text (*.txt)" because the label already ends in "(*.txt)".
        if (!patterns.isEmpty() && !label.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            label += QStringLiteral(" (") + patterns + QLatin1Char(')');
        filters << label;
    }
    return filters;
}
} // namespace

// The refresh callback may be empty; every caller of m_refresh checks it first.
QtUi::QtUi(std::function<void()> refresh)
    : m_refresh(std::move(refresh))
{
}

void QtUi::message(std::string_view title, std::string_view text)
{
    if (m_refresh)
        m_refresh();
    QString body = toQString(text);
    // Windows line breaks are reduced to "\n" so the box does not show stray carriage returns.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, toQString(title), body, QMessageBox::Ok, m_parent);
    // The Ok button carries the program's Chinese caption instead of Qt's translated one.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

int QtUi::textWidth(std::string_view text, const std::string &fontName, int fontSize)
{
    QFont font(toQString(fontName));
    // A size of zero or less keeps the QFont default point size.
    if (fontSize > 0)
        font.setPointSize(fontSize);
    return QFontMetrics(font).horizontalAdvance(toQString(text));
}

namespace
{
// A dialog starts in `kept` when that folder is still there; else, on Windows, in the person's
// documents (the program's own folder is no place for them).
void startInFolder(QFileDialog &dialog, const QString &kept)
{
    // A kept folder that has since been removed or renamed is ignored. Outside Windows, the dialog
    // then keeps Qt's own starting folder.
    if (!kept.isEmpty() && QFileInfo(kept).isDir()) {
        dialog.setDirectory(kept);
        return;
    }
#ifdef Q_OS_WIN
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#endif
}
} // namespace

void QtUi::startIn(QFileDialog &dialog, FileDialogKind kind) const
{
    startInFolder(dialog, m_kept ? m_kept->folder(kind) : QString());
}

void QtUi::remember(FileDialogKind kind, const QString &chosen)
{
    // The folder of the chosen file is stored, not the file itself.
    if (m_kept)
        m_kept->setFolder(kind, QFileInfo(chosen).absolutePath());
}

std::optional<std::string> QtUi::openFile(const FileDialogOptions &options)
{
    // "name (*.ext)|*.ext" pairs become Qt's "name (*.ext)" filters.
    const QStringList filters = nameFilters(options.filter);
    QFileDialog dialog(m_parent, toQString(options.title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(
        toQString(options.defaultExtension).remove(0, options.defaultExtension.rfind('.') == 0 ? 1 : 0));
    startIn(dialog, options.kind);
    // Selecting the proposed name comes after startIn, so a bare name opens inside the starting
    // folder.
    dialog.selectFile(toQString(options.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    remember(options.kind, dialog.selectedFiles().first());
    return toStd(dialog.selectedFiles().first());
}

std::optional<std::string> QtUi::saveFile(const FileDialogOptions &options)
{
    const QStringList filters = nameFilters(options.filter);
    QFileDialog dialog(m_parent, toQString(options.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the export asks itself
    dialog.setNameFilters(filters);
    const QString proposed = toQString(options.fileName);
    // The filter of the proposed name's extension, so that the folder's files of that kind show.
    const QString wanted = QStringLiteral("*.") + QFileInfo(proposed).suffix().toLower();
    for (const QString &f : filters) {
        const qsizetype open = f.lastIndexOf(QLatin1Char('('));
        // The patterns are the text between the last '(' and the closing ')': "Excel (*.xls
        // *.xlsx)" gives "*.xls" and "*.xlsx".
        if (open >= 0 && f.mid(open + 1).chopped(1).split(QLatin1Char(' ')).contains(wanted)) {
            dialog.selectNameFilter(f);
            break;
        }
    }
    // A proposal with a folder of its own (the documents') goes there; a bare name goes where
    // this dialog was last left.
    if (QFileInfo(proposed).isRelative())
        startIn(dialog, options.kind);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    remember(options.kind, dialog.selectedFiles().first());
    return toStd(dialog.selectedFiles().first());
}

std::vector<std::string> QtUi::openFiles(const FileDialogOptions &options)
{
    const QStringList filters = nameFilters(options.filter);
    QFileDialog dialog(m_parent, toQString(options.title));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    startIn(dialog, options.kind);
    std::vector<std::string> out;
    if (dialog.exec() == QDialog::Accepted)
        for (const QString &f : dialog.selectedFiles())
            out.push_back(toStd(f));
    if (!out.empty())
        remember(options.kind, dialog.selectedFiles().first());
    return out;
}

std::string QtUi::chooseFolder(std::string_view title)
{
    QFileDialog dialog(m_parent, toQString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The batch's folder dialog starts in the folder last chosen.
    startInFolder(dialog, m_kept ? m_kept->batchFolderDialogFolder() : QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().first().trimmed();
    if (m_kept)
        m_kept->setBatchFolderDialogFolder(QFileInfo(chosen).absoluteFilePath());
    return toStd(chosen);
}

bool QtUi::question(std::string_view title, std::string_view text)
{
    if (m_refresh)
        m_refresh();
    QString body = toQString(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Question, toQString(title), body, QMessageBox::Yes | QMessageBox::No, m_parent);
    // No is the default, so pressing Enter declines.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    return box.exec() == QMessageBox::Yes;
}

int QtUi::choose(std::string_view title, std::string_view text, const std::vector<std::string> &buttons)
{
    if (m_refresh)
        m_refresh();
    QMessageBox box(QMessageBox::Question, toQString(title), toQString(text), QMessageBox::NoButton, m_parent);
    std::vector<QPushButton *> made;
    // The first button takes the accept role, the last the reject role, and any between them the
    // destructive role. A single button is both first and last and gets the reject role.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        made.push_back(box.addButton(toQString(buttons[i]),
            i + 1 == buttons.size() ? QMessageBox::RejectRole
                                    : (i == 0 ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole)));
    if (!made.empty()) {
        box.setDefaultButton(made.front());
        // Esc presses the last button, and Enter presses the first.
        box.setEscapeButton(made.back());
    }
    box.exec();
    const auto chosen = std::find(made.begin(), made.end(), box.clickedButton());
    // Closing the box without clicking one of our buttons counts as the last button: with three
    // buttons that returns 2. With no buttons the result is -1.
    return chosen == made.end() ? static_cast<int>(buttons.size()) - 1 : static_cast<int>(chosen - made.begin());
}

bool QtUi::openWithDefaultApp(const std::string &path)
{
    return openWithDefaultApplication(path);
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
    // Events run for at most 15 ms per call, so a long command stays responsive without giving up
    // much time.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 15);
}
} // namespace tabrimo
