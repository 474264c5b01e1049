// The main window's group panels: the participation boxes, the tab controls of tables, their menus and drops, and the
// document lists of a batch.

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
// Any group other than Query and Source, which in practice is the results, gets the results title.
const char *groupMenuTitle(Group g)
{
    switch (g) {
    case Group::Query: return "需要提取";
    case Group::Source: return "被提取";
    default: return "提取结果";
    }
}
} // namespace

void MainWindow::buildSidePanel(Group group)
{
    const bool isQuery = group == Group::Query;
    auto *box = new QGroupBox(this); // the group's title and participation boxes
    (isQuery ? m_queryBoxes : m_sourceBoxes) = box;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    auto *titleRow = new QHBoxLayout;
    if (isQuery) {
        m_queryTitle = new QLabel(box);
        titleRow->addWidget(m_queryTitle);
        titleRow->addStretch();
        m_addition = new QPushButton(QStringLiteral("增添"), box);
        m_addition->setObjectName(QStringLiteral("addition"));
        m_addition->setMaximumWidth(60);
        m_includeAdditions = new QCheckBox(box);
        m_includeAdditions->setObjectName(QStringLiteral("includeAdditions"));
        // The button opens or closes the addition editor directly on the window, without going
        // through the workspace.
        connect(m_addition, &QPushButton::clicked, this, [this] { toggleAdditionEditor(); });
        connect(m_includeAdditions, &QCheckBox::clicked, this,
            [this](bool checked) { run([&](Workspace &ws) { ws.includeAdditionsBox.checked = checked; }); });
        titleRow->addWidget(m_addition);
        titleRow->addWidget(m_includeAdditions);
    } else {
        titleRow->addWidget(new QLabel(QStringLiteral("选择框与工作表对应(左同)"), box));
        titleRow->addWidget(new QLabel(QStringLiteral("被提取的文档"), box));
        titleRow->addStretch();
        m_macro = new QCheckBox(box);
        m_macro->setObjectName(QStringLiteral("macro"));
        titleRow->addWidget(m_macro);
        connect(m_macro, &QCheckBox::clicked, this, [this](bool checked) {
            // After the change, the macro bar is shown or hidden from the workspace's own copy of
            // the box, not from the clicked value.
            run([&](Workspace &ws) { ws.macroBox.checked = checked; });
            showMacroBar(m_ws.macroBox.checked);
        });
    }
    grid->addLayout(titleRow, 0, 0);
    auto *boxRow = new QHBoxLayout;
    boxRow->addWidget(new QLabel(QStringLiteral("参与比对的表"), box));
    // Boxes are kept in the group's slot of m_groups, indexed by the Group value, so mirroring can
    // find box n at index n - 1.
    GroupWidgets &gw = m_groups[static_cast<int>(group)];
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        auto *check = new QCheckBox(box);
        check->setObjectName(QStringLiteral("%1%2").arg(isQuery ? "选择框_需" : "选择框_被").arg(n));
        gw.boxes[n - 1] = check;
        connect(check, &QCheckBox::clicked, this,
            [this, group, n](bool checked) { run([&](Workspace &ws) { ws.group(group).box(n).checked = checked; }); });
        boxRow->addWidget(check);
    }
    boxRow->addStretch();
    grid->addLayout(boxRow, 1, 0);
    // The file label is parented to the window, not to the box, and goes to the query or source
    // member by reference.
    QLabel *&fileLabel = isQuery ? m_queryFileLabel : m_sourceFileLabel;
    fileLabel = new QLabel(this);
    // Building the side panel also builds the group's tab control, so the results, which have no
    // side panel, need a separate call to buildTabs.
    buildTabs(group);
}

QTabWidget *MainWindow::buildTabs(Group group)
{
    GroupWidgets &gw = m_groups[static_cast<int>(group)];
    gw.tabs = new QTabWidget(this);
    gw.tabs->setDocumentMode(false);
    gw.tabs->setUsesScrollButtons(true);
    // Result grids are green and query and source grids teal.
    const QColor grid = group == Group::Result ? QColor(0, 128, 0) : QColor(0, 128, 128);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        auto *view = new GroupTableView(gw.tabs);
        if (group != Group::Result)
            view->setEmptyHint(QStringLiteral("右键→导入，或把文档拖到这里"));
        const Table &table = m_ws.group(group).table(n);
        // The view draws in the table's font, the font column fitting measures with.
        QFont font(toQString(table.fontName()));
        font.setPointSize(table.fontSize());
        view->setFont(font);
        auto *model = new TableModel(table, view);
        model->setGridColour(grid);
        // The model calls this when a cell is committed, and the view keeps the edit only if
        // editCell reports it was accepted.
        model->setEditHandler([this, group, n](int row, int col, const QString &text) {
            bool accepted = false;
            run([&](Workspace &ws) { accepted = editCell(ws, m_ui, group, n, row, col, toStd(text)); });
            return accepted;
        });
        view->setModel(model);
        view->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(grid.name()));
        view->setWordWrap(false);
        view->verticalHeader()->setDefaultSectionSize(Table::kDefaultRowHeight);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setDefaultSectionSize(Table::kDefaultColumnWidth);
        view->horizontalHeader()->setHighlightSections(false);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, group, view](const QPoint &pos) {
            // createGroupMenu returns a menu parented to the window. It is deleted right after
            // exec so menus do not pile up on the window.
            if (QMenu *menu = createGroupMenu(group)) {
                menu->exec(view->viewport()->mapToGlobal(pos));
                delete menu;
            } else {
                // The empty run gives the window the chance to report why the menu was refused.
                run([](Workspace &) {}); // refused while work runs: the status line says what holds the tables
            }
        });
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this, group, n](int col, int, int size) {
            // m_applyingWidths is set while stored widths are pushed into the header, so only
            // resizes made by hand are written to the table.
            if (!m_applyingWidths)
                follow([&](Workspace &ws) { ws.group(group).table(n).setColumnWidth(col, size); });
        });
        // The lambda finds this view's table in whatever workspace it is given, so the selection
        // survives any replacement of the table object.
        followSelection(view, model, [group, n](Workspace &ws) -> Table & { return ws.group(group).table(n); });
        view->installEventFilter(this);
        if (group == Group::Result)
            connect(view->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
                [this, n](int column) { run([&](Workspace &ws) { resultTitleDoubleClicked(ws, n, column); }); });
        gw.views[n - 1] = view;
        gw.models[n - 1] = model;
        gw.tabs->addTab(view, QString());
    }
    // Tab switches are recorded through follow, like widths and selections, rather than through
    // run.
    connect(gw.tabs, &QTabWidget::currentChanged, this,
        [this, group](int index) { follow([&](Workspace &ws) { ws.group(group).currentTab = index; }); });
    if (group != Group::Result) {
        gw.tabs->setAcceptDrops(true);
        gw.tabs->installEventFilter(this);
    }
    return gw.tabs;
}

void MainWindow::followSelection(QTableView *view, TableModel *model, const TableOf &tableOf)
{
    // The table keeps its own cursor and selection: commands read them.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this, model, tableOf](const QModelIndex &current) {
            // m_showingSelection is set while the window itself shows the stored cursor and
            // selection, and this check keeps those changes from being written back. The view row
            // is mapped to the table row before storing.
            if (!m_showingSelection && current.isValid())
                follow([&](Workspace &ws) { tableOf(ws).setCursor(model->tableRow(current.row()), current.column()); });
        });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, model, view, tableOf] {
        // The same guard applies to selections the window puts into the view itself.
        if (m_showingSelection)
            return;
        // The bounding box of the selected ranges (not of every selected cell: a whole sheet
        // may be selected).
        const QItemSelection selection = view->selectionModel()->selection();
        if (selection.isEmpty()) {
            follow([&](Workspace &ws) { tableOf(ws).clearSelection(); });
            return;
        }
        // Start values that any range replaces. For example, ranges at rows 2 to 4, column 1 and
        // rows 7 to 8, columns 3 to 5 give top 2, bottom 8, left 1, right 5.
        int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
        for (const QItemSelectionRange &r : selection) {
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
            left = std::min(left, r.left());
            right = std::max(right, r.right());
        }
        // Only the rows go through the model's row mapping. Columns are stored as the view numbers
        // them.
        follow([&](Workspace &ws) {
            tableOf(ws).selectRange({model->tableRow(top), left, model->tableRow(bottom), right});
        });
    });
}

QWidget *MainWindow::buildDocumentLists()
{
    // The panel is returned to the caller to be placed, and stays hidden until mirroring shows it.
    auto *panel = new QGroupBox(this); // the two document lists, in place of the result tabs
    panel->setObjectName(QStringLiteral("documentListsPanel"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    const std::pair<Side, const char *> lists[] = {{Side::Query, "需提取多文档"}, {Side::Source, "被提取多文档"}};
    for (const auto &[which, caption] : lists) {
        auto *column = new QVBoxLayout;
        auto *title = new QLabel(QString::fromUtf8(caption), panel);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *view = new GroupTableView(panel);
        view->setEmptyHint(QStringLiteral("右键→添加文档"), 1);
        view->setObjectName(
            which == Side::Query ? QStringLiteral("queryDocumentList") : QStringLiteral("sourceDocumentList"));
        auto *model = new TableModel(documentList(m_ws, which), view);
        view->setModel(model);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->setDefaultSectionSize(Table::kDefaultRowHeight);
        view->horizontalHeader()->setStretchLastSection(true);
        // A structured binding cannot be captured by a C++17 lambda, so the side is copied first.
        const Side list = which;
        followSelection(view, model, [list](Workspace &ws) -> Table & { return documentList(ws, list); });
        connect(view, &QTableView::clicked, this, [this, model, list](const QModelIndex &index) {
            // Only the tick column toggles a document. Other columns just select its row.
            if (index.column() == 0)
                run([&](Workspace &ws) { toggleDocument(ws, list, model->tableRow(index.row())); });
        });
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, list](const QPoint &pos) {
            // The lists share the group menus' gate, so they refuse a menu whenever the tables
            // would.
            if (!groupMenuAvailable(m_ws)) {
                run([](Workspace &) {}); // refused while work runs: the status line says what holds the lists
                return;
            }
            QMenu menu(QStringLiteral("添加文档"), this);
            connect(menu.addAction(QStringLiteral("添加文件")), &QAction::triggered, this,
                [this, list] { run(CommandId::AddDocuments, groupOf(list)); });
            menu.addSeparator();
            connect(menu.addAction(QStringLiteral("删除选定文件")), &QAction::triggered, this,
                [this, list] { run(CommandId::DeleteDocuments, groupOf(list)); });
            menu.addSeparator();
            connect(menu.addAction(QStringLiteral("清空列表")), &QAction::triggered, this,
                [this, list] { run(CommandId::ClearDocuments, groupOf(list)); });
            menu.exec(view->viewport()->mapToGlobal(pos));
        });
        column->addWidget(view, 1);
        layout->addLayout(column, 1);
        (which == Side::Query ? m_queryDocumentsView : m_sourceDocumentsView) = view;
        (which == Side::Query ? m_queryDocumentsModel : m_sourceDocumentsModel) = model;
    }
    // Starts hidden, so it does not cover the result tabs until the workspace asks for the lists.
    panel->hide();
    return panel;
}

QMenu *MainWindow::createGroupMenu(Group group)
{
    // A null return means the menu is refused. Otherwise the caller owns the menu and deletes it.
    if (!groupMenuAvailable(m_ws))
        return nullptr;
    auto *menu = new QMenu(QString::fromUtf8(groupMenuTitle(group)), this);
    auto item = [&](CommandId id) {
        QAction *action = menu->addAction(QString::fromUtf8(command(id).caption));
        connect(action, &QAction::triggered, this, [this, id, group] {
            // ChangeSkin and InsertRows run window functions: changeSkin and askRowsToInsert.
            // Every other command runs for the group whose table was clicked.
            if (id == CommandId::ChangeSkin)
                run(id, [this](Workspace &ws) { changeSkin(ws); });
            else if (id == CommandId::InsertRows)
                run(id, [this](Workspace &ws) { askRowsToInsert(ws); });
            else
                run(id, group);
        });
        return action;
    };
    const auto items = [&](std::initializer_list<CommandId> ids) {
        for (const CommandId id : ids) {
            // A separator goes before each listed id only when the menu already has entries, so a
            // list that opens the menu starts without one.
            if (menu->actions().size() > 0)
                menu->addSeparator();
            item(id);
        }
    };
    // Only the query menu offers paste and row or column insertion. All three groups end with
    // ChangeSkin.
    switch (group) {
    case Group::Query:
        item(CommandId::Import);
        item(CommandId::Paste);
        menu->addSeparator();
        item(CommandId::FitColumns)->setEnabled(m_ws.queryFitColumnsEnabled);
        items({CommandId::InsertRow, CommandId::InsertRows, CommandId::InsertColumn, CommandId::DeleteRows,
            CommandId::DeleteColumns, CommandId::Clear, CommandId::ChangeSkin});
        break;
    case Group::Source:
        // Import opens the menu, so no separator comes before it, but one comes before each of the
        // two deletes.
        items({CommandId::Import, CommandId::DeleteRows, CommandId::DeleteColumns});
        menu->addSeparator();
        item(CommandId::FitColumns)->setEnabled(m_ws.sourceFitColumnsEnabled);
        items({CommandId::Clear, CommandId::ChangeSkin});
        break;
    case Group::Result:
        item(CommandId::Export);
        item(CommandId::ExportAndOpen);
        items({CommandId::FitColumns});
        menu->addSeparator();
        item(CommandId::DeleteResultRows);
        item(CommandId::DeleteResultColumns);
        items({CommandId::CopyResults, CommandId::Clear, CommandId::ChangeSkin});
        break;
    }
    return menu;
}

void MainWindow::dropPaths(Group group, const QStringList &paths)
{
    std::vector<std::string> files;
    for (const QString &p : paths)
        files.push_back(toStd(p));
    // The results group has no drops, so any group other than Query is the source side here.
    const Side side = group == Group::Query ? Side::Query : Side::Source;
    run([&](Workspace &ws) { dropFiles(ws, m_ui, side, files); });
}
} // namespace tabrimo
