// The main window shows the workspace: every widget mirrors its part of it after each command.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "additioneditor.h"
#include "clickablelabel.h"
#include "commands/additions.h"
#include "commands/batch.h"
#include "commands/deepextract.h"
#include "commands/editing.h"
#include "commands/export.h"
#include "commands/gate.h"
#include "commands/import.h"
#include "commands/layout.h"
#include "commands/matchsettings.h"
#include "commands/messages.h"
#include "commands/run.h"
#include "commands/shell.h"
#include "commands/skins.h"
#include "commands/sorting.h"
#include "commands/tablecommands.h"
#include "mainwindow.h"
#include "matchoptionsdialog.h"
#include "skins.h"
#include "tablemodel.h"
#include "tableview.h"

namespace tabrimo
{
namespace
{
QString colourStyle(Rgb c, int skin)
{
    return QStringLiteral("color: %1;").arg(readableColour(skin, QColor(toQString(colourName(c)))).name());
}

void showLabel(QLabel *widget, const Label &label, int skin)
{
    const QString text = toQString(label.text);
    if (widget->text() != text)
        widget->setText(text);
    widget->setEnabled(label.enabled);
    widget->setVisible(label.visible);
    // Black is the text colour the skin chooses; other colours are the program's own.
    const QString style = label.enabled && label.textColour != colours::black ? colourStyle(label.textColour, skin)
                                                                              : QString();
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

void showEdit(QLineEdit *widget, const EditBox &edit)
{
    const QString text = toQString(edit.text);
    if (widget->text() != text)
        widget->setText(text);
    widget->setEnabled(edit.enabled);
    widget->setReadOnly(edit.readOnly);
}

void showBox(QCheckBox *widget, const CheckBox &box, bool built = true)
{
    if (!box.caption.empty())
        widget->setText(toQString(box.caption));
    widget->setChecked(box.checked);
    widget->setEnabled(built && box.enabled);
}
} // namespace

// The view shows exactly the table's cursor and selection: a reset model loses the view's
// highlight while the table keeps both, and a command may change them without the view.
void MainWindow::showSelection(QTableView *view, TableModel *model)
{
    const Table &t = model->table();
    QItemSelectionModel *sm = view->selectionModel();
    const int headers = t.headerRowCount();
    QItemSelection wanted;
    if (t.selectionTop() >= 0 && t.selectionBottom() >= headers && t.selectionRight() >= 0) {
        const int top = std::max(t.selectionTop(), headers) - headers;
        const int bottom = t.selectionBottom() - headers;
        wanted.select(model->index(top, std::max(0, t.selectionLeft())), model->index(bottom, t.selectionRight()));
    }
    const QModelIndex current = t.cursorRow() >= headers && t.cursorColumn() >= 0
        ? model->index(t.cursorRow() - headers, t.cursorColumn())
        : QModelIndex();
    QItemSelection shown = sm->selection();
    auto bounds = [](const QItemSelection &sel) {
        QRect box;
        for (const QItemSelectionRange &r : sel)
            box |= QRect(QPoint(r.left(), r.top()), QPoint(r.right(), r.bottom()));
        return box;
    };
    if (bounds(shown) == bounds(wanted) && sm->currentIndex() == current)
        return;
    m_showingSelection = true;
    sm->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    sm->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_showingSelection = false;
}

void MainWindow::refreshTable(Group group, int number)
{
    GroupWidgets &gw = m_groups[static_cast<int>(group)];
    TableModel *model = gw.models[number - 1];
    QTableView *view = gw.views[number - 1];
    const Table &t = model->table();
    model->refresh();
    showSelection(view, model);
    if (gw.widthRevision[number - 1] != t.revision()) {
        gw.widthRevision[number - 1] = t.revision();
        m_applyingWidths = true;
        QHeaderView *header = view->horizontalHeader();
        for (int c = 0; c < t.columnCount(); ++c)
            if (header->sectionSize(c) != t.columnWidth(c))
                header->resizeSection(c, t.columnWidth(c));
        m_applyingWidths = false;
    }
    const QString style = QStringLiteral("QTableView { gridline-color: %1; color: %2; }")
                              .arg(model->gridColour().name(), toQString(colourName(t.textColour())));
    if (view->styleSheet() != style)
        view->setStyleSheet(style);
}

void MainWindow::refresh()
{
    const QString title = toQString(m_ws.windowTitle);
    if (windowTitle() != title)
        setWindowTitle(title);

    for (Group g : {Group::Query, Group::Source, Group::Result}) {
        GroupWidgets &gw = m_groups[static_cast<int>(g)];
        const TableGroup &grp = m_ws.group(g);
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            const QString name = toQString(grp.tabNames[n - 1]);
            if (gw.tabs->tabText(n - 1) != name)
                gw.tabs->setTabText(n - 1, name);
            refreshTable(g, n);
            if (g != Group::Result)
                showBox(gw.boxes[n - 1], grp.box(n));
        }
        if (grp.currentTab >= 0 && grp.currentTab < kTablesPerGroup && gw.tabs->currentIndex() != grp.currentTab)
            gw.tabs->setCurrentIndex(grp.currentTab);
    }

    showLabel(m_queryTitle, m_ws.queryGroupTitle, m_skin);
    showLabel(m_queryFileLabel, m_ws.queryFileLabel, m_skin);
    showLabel(m_sourceFileLabel, m_ws.sourceFileLabel, m_skin);
    showLabel(m_status, m_ws.statusLine, m_skin);
    if (m_ws.busy() && !m_ws.busyNote.empty())
        m_status->setText(toQString(m_ws.busyNote));
    // A status line that names a folder opens it on a click, and looks like it.
    const bool link = !m_ws.statusLine.link.empty() && !m_ws.busy();
    if (link != m_status->testAttribute(Qt::WA_SetCursor)) {
        if (link)
            m_status->setCursor(Qt::PointingHandCursor);
        else
            m_status->unsetCursor();
        m_status->setToolTip(link ? QString::fromUtf8(messages::kOpenFolderTip) : QString());
        QFont font = m_status->font();
        font.setUnderline(link);
        m_status->setFont(font);
    }
    showLabel(m_status2, m_ws.statusLine2, m_skin);
    showLabel(m_resultToggle, m_ws.resultToggle, m_skin);

    const MatchSettings &s = m_ws.settings;
    showEdit(m_condition1, s.condition1);
    showEdit(m_condition2, s.condition2);
    showLabel(m_condition1Title, s.condition1Title, m_skin);
    showLabel(m_condition2Title, s.condition2Title, m_skin);
    showLabel(m_operator1, s.operator1, m_skin);
    showLabel(m_operator2, s.operator2, m_skin);
    showLabel(m_conjunction, s.conjunction, m_skin);
    const QString options = toQString(s.options.describe());
    int on = 0;
    QString offered;
    for (const MatchOptionEntry &e : kMatchOptions) {
        if (e.role == OptionRole::Exports)
            continue;
        on += int(s.options.*e.member);
        offered += (offered.isEmpty() ? QString() : QStringLiteral("、")) + QString::fromUtf8(e.caption);
    }
    m_matchOptionsState->setText(on == 0 ? QStringLiteral("未开启") : QStringLiteral("已开启 %1 项").arg(on));
    m_matchOptionsState->setToolTip(options);
    m_matchOptions->setToolTip(
        options.isEmpty() ? QStringLiteral("比对时可以：") + offered : QStringLiteral("已开启：") + options);

    // Controls whose commands are not part of this build stay visible but disabled.
    showBox(m_allEqual, s.allEqual);
    showBox(m_includeAdditions, m_ws.includeAdditionsBox);
    showBox(m_macro, m_ws.macroBox);
    showBox(m_multiDocument, m_ws.multiDocumentBox);
    auto showButton = [](QPushButton *b, const Button &state, bool built) {
        b->setText(toQString(state.caption));
        b->setEnabled(built && state.enabled);
    };
    // While work holds the tables, the buttons that would change them look as they act: off.
    const bool free = !m_ws.busy();
    showButton(m_compareExtract, m_ws.compareExtractButton, free);
    showButton(m_deepExtract, m_ws.deepExtractButton, free);
    showButton(m_help, m_ws.helpButton, true);
    showButton(m_autoCompare, m_ws.autoCompareButton, free);
    showButton(m_documentList, m_ws.documentListButton, free);
    m_documentLists->setVisible(m_ws.documentListsShown);
    tabs(Group::Result)->setVisible(!m_ws.documentListsShown);
    for (TableModel *model : {m_queryDocumentsModel, m_sourceDocumentsModel})
        model->refresh();
    for (QTableView *view : {m_queryDocumentsView, m_sourceDocumentsView})
        view->setColumnWidth(0, 40);
    showButton(m_addition, m_ws.additionButton, true);
    if (m_additionEditor)
        m_additionEditor->refresh();
}
} // namespace tabrimo
