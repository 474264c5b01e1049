/*
 * Builds one group of the main window and keeps it in step with the workspace. The constructor
 * builds the box panel above the tabs for the query and source groups only, then the tab control
 * of kTablesPerGroup table views. Every widget signal (box clicks, cell edits, column resizes, tab
 * changes, menu choices, keys, file drops) goes to the workspace through the shared WindowActions,
 * by change, follow or invoke. mirror() and mirrorTable() copy the workspace back into the
 * widgets. m_applyingWidths and the per-table revision numbers stop widths that mirrorTable
 * applies from being written back.
 */
#include "grouppanel.h"

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include "commands/editing.h"
#include "commands/import.h"
#include "commands/sorting.h"
#include "commands/tablecommands.h"
#include "commands/undo.h"
#include "skins.h"
#include "tablemodel.h"
#include "tableview.h"

namespace tabrimo
{
namespace
{
// Any group other than Query and Source, which in practice is the results, gets the results title.
const char *menuTitle(Group g)
{
    switch (g) {
    case Group::Query: return "需要提取";
    case Group::Source: return "被提取";
    default: return "提取结果";
    }
}
} // namespace

GroupPanel::GroupPanel(Group group, WindowActions &window, QWidget *parent)
    : QObject(parent)
    , m_group(group)
    , m_window(window)
    , m_selection(window)
{
    setObjectName(group == Group::Query ? QStringLiteral("queryGroup")
            : group == Group::Source    ? QStringLiteral("sourceGroup")
                                        : QStringLiteral("resultGroup"));
    // Only the query and source groups have the title row, the participation boxes and the file
    // label, so m_boxPanel and m_fileLabel stay null for the results.
    if (group != Group::Result)
        buildBoxPanel(parent);
    buildTabs(parent);
}

void GroupPanel::buildBoxPanel(QWidget *parent)
{
    const bool isQuery = m_group == Group::Query;
    auto *box = new QGroupBox(parent); // the group's title and participation boxes
    m_boxPanel = box;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    auto *titleRow = new QHBoxLayout;
    if (isQuery) {
        m_title = new QLabel(box);
        titleRow->addWidget(m_title);
        titleRow->addStretch();
        m_addition = new QPushButton(QStringLiteral("增添"), box);
        m_addition->setObjectName(QStringLiteral("addition"));
        m_addition->setMaximumWidth(60);
        m_addition->setToolTip(QStringLiteral("打开等同内容查找时增添需查找内容对话框！其它选项查找时无效！"));
        m_includeAdditions = new QCheckBox(box);
        m_includeAdditions->setObjectName(QStringLiteral("includeAdditions"));
        m_includeAdditions->setToolTip(QStringLiteral("等内容查找时增添需查找内容！其它选项查找时无效！"));
        connect(m_addition, &QPushButton::clicked, this, [this] {
            // The window may leave this callback unset, in which case the button does nothing.
            if (onAdditionButton)
                onAdditionButton();
        });
        connect(m_includeAdditions, &QCheckBox::clicked, this, [this](bool checked) {
            m_window.change([&](Workspace &ws) { ws.includeAdditionsBox.checked = checked; });
        });
        titleRow->addWidget(m_addition);
        titleRow->addWidget(m_includeAdditions);
    } else {
        titleRow->addWidget(new QLabel(QStringLiteral("选择框与工作表对应(左同)"), box));
        titleRow->addWidget(new QLabel(QStringLiteral("被提取的文档"), box));
        titleRow->addStretch();
        m_macro = new QCheckBox(box);
        m_macro->setObjectName(QStringLiteral("macro"));
        m_macro->setToolTip(
            QStringLiteral("如果导入Excel中含有\"宏\"，则选中此项，\n并在窗口下方的框中填入\"宏\"名称！"));
        titleRow->addWidget(m_macro);
        connect(m_macro, &QCheckBox::clicked, this, [this](bool checked) {
            m_window.change([&](Workspace &ws) { ws.macroBox.checked = checked; });
            // The macro bar follows the box's value as the workspace holds it after the change,
            // not the raw clicked value.
            if (onMacroBar)
                onMacroBar(m_window.workspace().macroBox.checked);
        });
    }
    grid->addLayout(titleRow, 0, 0);
    auto *boxRow = new QHBoxLayout;
    boxRow->addWidget(new QLabel(QStringLiteral("参与比对的表"), box));
    // Tooltip numbers are looked up with n - 1, so this table covers tables 1 to 10.
    static const char *const numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        auto *check = new QCheckBox(box);
        // For example, the query group's third box is named 选择框_需3.
        check->setObjectName(QStringLiteral("%1%2").arg(isQuery ? "选择框_需" : "选择框_被").arg(n));
        check->setToolTip((isQuery ? QStringLiteral("对应需提取表") : QStringLiteral("对应被提取表")) + numbers[n - 1]);
        m_boxes[n - 1] = check;
        connect(check, &QCheckBox::clicked, this, [this, n](bool checked) {
            m_window.change([&](Workspace &ws) { ws.group(m_group).box(n).checked = checked; });
        });
        boxRow->addWidget(check);
    }
    boxRow->addStretch();
    grid->addLayout(boxRow, 1, 0);
    // The file label is parented to the outer widget rather than to the box, so the window can
    // place it under the tab control.
    m_fileLabel = new QLabel(parent);
}

void GroupPanel::buildTabs(QWidget *parent)
{
    const QString prefix = m_group == Group::Query ? QStringLiteral("query")
        : m_group == Group::Source                 ? QStringLiteral("source")
                                                   : QStringLiteral("result");
    m_tabs = new QTabWidget(parent);
    m_tabs->setObjectName(prefix + QStringLiteral("Tabs"));
    m_tabs->setDocumentMode(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setToolTip(
        m_group == Group::Result ? QStringLiteral("双击表格头进行排序") : QStringLiteral("支持文件拖入"));
    // Result grids are drawn green and query and source grids teal. mirrorTable reuses this colour
    // through the model when it rebuilds the style sheet.
    const QColor grid = m_group == Group::Result ? QColor(0, 128, 0) : QColor(0, 128, 128);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        auto *view = new GroupTableView(m_tabs);
        view->setObjectName(prefix + QStringLiteral("Table%1").arg(n));
        if (m_group != Group::Result)
            view->setEmptyHint(QStringLiteral("右键→导入，或把文档拖到这里"));
        const Table &table = m_window.workspace().group(m_group).table(n);
        // The view draws in the table's font, the font column fitting measures with.
        QFont font(toQString(table.fontName()));
        font.setPointSize(table.fontSize());
        view->setFont(font);
        auto *model = new TableModel(table, view);
        model->setGridColour(grid);
        // The model calls this when a cell is committed. editCell reports whether the workspace
        // took the text, and the view keeps the edit only when true comes back. editUndoably wraps
        // the edit so it can be undone for this group.
        model->setEditHandler([this, n](int row, int col, const QString &text) {
            bool accepted = false;
            m_window.change([&](Workspace &ws) {
                editUndoably(
                    ws, m_group, [&] { accepted = editCell(ws, m_window.ui(), m_group, n, row, col, toStd(text)); });
            });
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
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &pos) {
            // createMenu hands over a menu with no owner to run it, so it is deleted as soon as
            // exec returns.
            if (QMenu *menu = createMenu(view)) {
                menu->exec(view->viewport()->mapToGlobal(pos));
                delete menu;
            } else {
                m_window.change([](Workspace &) {}); // refused: the status line says what holds the tables
            }
        });
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this, n](int col, int, int size) {
            // While mirrorTable resizes sections to the stored widths, this flag is set, so those
            // resizes are not written back as user changes. Only a resize by hand reaches the
            // table.
            if (!m_applyingWidths)
                m_window.follow([&](Workspace &ws) { ws.group(m_group).table(n).setColumnWidth(col, size); });
        });
        const Group group = m_group;
        // The selection mirror needs a way to find this view's table in whichever workspace it is
        // handed, so the group and tab number are captured by value.
        m_selection.follow(view, model, [group, n](Workspace &ws) -> Table & { return ws.group(group).table(n); });
        // Key presses on the table reach eventFilter before the view, which is how copy, paste,
        // delete and Escape become window commands.
        view->installEventFilter(this);
        // Only result tables sort. A double-click on a column title goes through editUndoably, so
        // the resulting sort can be undone.
        if (m_group == Group::Result)
            connect(view->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this, n](int column) {
                m_window.change([&](Workspace &ws) {
                    editUndoably(ws, Group::Result, [&] { resultTitleDoubleClicked(ws, n, column); });
                });
            });
        m_views[n - 1] = view;
        m_models[n - 1] = model;
        // Tabs are added with empty captions. mirror() fills in the names from the workspace's
        // tabNames.
        m_tabs->addTab(view, QString());
    }
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Qt says -1 when a tab bar empties; the workspace only takes a tab it has.
        if (index >= 0 && index < kTablesPerGroup)
            m_window.follow([&](Workspace &ws) { ws.group(m_group).currentTab = index; });
    });
    // Only the query and source tab controls take drops. Their drag and drop events are handled in
    // eventFilter.
    if (m_group != Group::Result) {
        m_tabs->setAcceptDrops(true);
        m_tabs->installEventFilter(this);
    }
}

QMenu *GroupPanel::createMenu(QWidget *parent)
{
    const Workspace &ws = m_window.workspace();
    // A null return tells the caller the menu is refused. Otherwise the returned menu has this
    // parent and the caller deletes it.
    if (!groupMenuAvailable(ws))
        return nullptr;
    auto *menu = new QMenu(QString::fromUtf8(menuTitle(m_group)), parent);
    // Each entry shows its command's caption and its first key sequence, if any. On trigger, a
    // command with no act of its own goes to onWindowCommand when that is set. All other commands,
    // including those if onWindowCommand is unset, are invoked for this group.
    auto item = [&](CommandId id) {
        QAction *action = menu->addAction(QString::fromUtf8(command(id).caption));
        if (const QList<QKeySequence> keys = keySequences(command(id).keys); !keys.isEmpty()) {
            // Shown beside the caption; the window's own shortcut does the work outside the menu.
            action->setShortcut(keys.front());
            action->setShortcutVisibleInContextMenu(true);
        }
        connect(action, &QAction::triggered, this, [this, id] {
            if (!command(id).act && onWindowCommand)
                onWindowCommand(id);
            else
                m_window.invoke(id, m_group);
        });
        return action;
    };
    // A separator is added before each id whenever the menu already has entries. So { DeleteRows,
    // DeleteColumns } after Import gives separators before both.
    const auto items = [&](std::initializer_list<CommandId> ids) {
        for (const CommandId id : ids) {
            if (!menu->actions().isEmpty())
                menu->addSeparator();
            item(id);
        }
    };
    // 最近导入: the documents imported one at a time, latest first; one no longer there greyed.
    const auto recentImports = [&] {
        QMenu *recent = menu->addMenu(QStringLiteral("最近导入"));
        recent->setObjectName(QStringLiteral("recentImports"));
        const Side side = m_group == Group::Source ? Side::Source : Side::Query;
        // The path is captured by value, so each action keeps its own copy of the path it imports.
        // An entry whose file no longer exists stays listed but is disabled.
        for (const std::string &path : ws.recentImports) {
            QAction *a = recent->addAction(QDir::toNativeSeparators(toQString(path)));
            a->setEnabled(QFileInfo::exists(toQString(path)));
            connect(a, &QAction::triggered, this, [this, side, path] {
                m_window.change([&](Workspace &w) { importDocument(w, m_window.ui(), side, path); });
            });
        }
        // With no recent imports the submenu is still added, but disabled.
        recent->setEnabled(!ws.recentImports.empty());
    };
    // 撤销 and 重做 of the edits to the tables, whichever group they were in.
    const auto undoRedo = [&] {
        menu->addSeparator();
        // Each entry is enabled only while its history stack has something on it.
        item(CommandId::Undo)->setEnabled(!ws.history.undo.empty());
        item(CommandId::Redo)->setEnabled(!ws.history.redo.empty());
    };
    // 换肤 steps to a skin drawn at random; 选择皮肤 names them all, the one shown ticked.
    const auto skins = [&] {
        item(CommandId::ChangeSkin);
        QMenu *byName = menu->addMenu(QStringLiteral("选择皮肤"));
        byName->setObjectName(QStringLiteral("skinsByName"));
        for (int n = 1; n <= kSkinCount; ++n) {
            QAction *a = byName->addAction(QString::number(n) + QLatin1Char(' ') + skinName(n));
            a->setCheckable(true);
            // Skin numbers run from 1 to kSkinCount. The tick marks the skin the window reports
            // now.
            a->setChecked(n == m_window.skin());
            connect(a, &QAction::triggered, this, [this, n] {
                if (onSkinChosen)
                    onSkinChosen(n);
            });
        }
        item(CommandId::RestoreDefaults);
    };
    // The groups share the undo/redo and skin sections at the end but differ above them. Only the
    // query menu offers paste and row or column insertion.
    switch (m_group) {
    case Group::Query:
        item(CommandId::Import);
        recentImports();
        item(CommandId::Paste);
        menu->addSeparator();
        item(CommandId::FitColumns)->setEnabled(ws.queryFitColumnsEnabled);
        items({CommandId::InsertRow, CommandId::InsertRows, CommandId::InsertColumn, CommandId::DeleteRows,
            CommandId::DeleteColumns, CommandId::Clear});
        undoRedo();
        menu->addSeparator();
        skins();
        break;
    case Group::Source:
        item(CommandId::Import);
        recentImports();
        items({CommandId::DeleteRows, CommandId::DeleteColumns});
        menu->addSeparator();
        item(CommandId::FitColumns)->setEnabled(ws.sourceFitColumnsEnabled);
        items({CommandId::Clear});
        undoRedo();
        menu->addSeparator();
        skins();
        break;
    case Group::Result:
        item(CommandId::Export);
        item(CommandId::ExportAndOpen);
        items({CommandId::FitColumns});
        menu->addSeparator();
        item(CommandId::DeleteResultRows);
        item(CommandId::DeleteResultColumns);
        items({CommandId::CopyResults, CommandId::Clear});
        undoRedo();
        menu->addSeparator();
        skins();
        break;
    }
    return menu;
}

// The paths are converted to std::string and given to dropFiles as one list, with the side taken
// from this group.
void GroupPanel::dropPaths(const QStringList &paths)
{
    std::vector<std::string> files;
    for (const QString &p : paths)
        files.push_back(toStd(p));
    // Any group other than Query is treated as the source side here. The results group never gets
    // here, because only the other two tab controls take drops.
    const Side side = m_group == Group::Query ? Side::Query : Side::Source;
    m_window.change([&](Workspace &ws) { dropFiles(ws, m_window.ui(), side, files); });
}

bool GroupPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Busy is read once and holds for the whole event. It decides both the Escape handling and the
    // drag refusal below.
    const bool busy = m_window.workspace().busy();
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape cancels work only while something runs. Otherwise it falls through to the default
        // handling.
        if (key->key() == Qt::Key_Escape && busy) {
            m_window.cancelWork();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            // In the results the copy key copies the results. In the other groups it copies the
            // table's cells.
            m_window.invoke(m_group == Group::Result ? CommandId::CopyResults : CommandId::Copy, m_group);
            return true;
        }
        // Paste is taken only in the query group. Elsewhere the key goes on to the view's default
        // handling.
        if (key->matches(QKeySequence::Paste) && m_group == Group::Query) {
            m_window.invoke(CommandId::Paste, m_group);
            return true;
        }
        // Delete clears the selected cells in every group, including the results.
        if (key->key() == Qt::Key_Delete) {
            m_window.invoke(CommandId::ClearCells, m_group);
            return true;
        }
    }
    // These events come only from the tab control, because it is the only watched object that
    // accepts drops.
    if (watched == m_tabs && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto *drag = static_cast<QDropEvent *>(event);
        if (busy) {
            drag->ignore(); // the pointer says no drop while work holds the tables
            return true;
        }
        // A drag with no URLs is neither accepted nor refused here and goes to the base filter.
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (watched == m_tabs && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        QStringList paths;
        // Only local files become paths, and other URLs are dropped silently. The drop is accepted
        // and consumed even when no local path is left, and then nothing is imported.
        for (const QUrl &url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
        drop->acceptProposedAction();
        if (!paths.isEmpty())
            dropPaths(paths);
        return true;
    }
    // Events not handled above continue to their target as usual.
    return QObject::eventFilter(watched, event);
}

void GroupPanel::mirrorTable(int number)
{
    TableModel *model = m_models[number - 1];
    QTableView *view = m_views[number - 1];
    const Table &t = model->table();
    model->refresh();
    m_selection.show(view, model);
    if (m_group == Group::Result) {
        const Workspace &ws = m_window.workspace();
        const bool arrow = ws.showsSortArrow(number);
        view->horizontalHeader()->setSortIndicatorShown(arrow);
        if (arrow)
            view->horizontalHeader()->setSortIndicator(
                ws.sortColumn, ws.sortedDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    // Widths are pushed to the header only when the table's revision differs from the last one
    // applied. Mirrors that changed nothing in the table leave the columns alone.
    if (m_widthRevision[number - 1] != t.revision()) {
        m_widthRevision[number - 1] = t.revision();
        // The flag stops the resizeSection calls from coming back through sectionResized and being
        // stored as user widths. It must be cleared again once the loop ends.
        m_applyingWidths = true;
        QHeaderView *header = view->horizontalHeader();
        for (int c = 0; c < t.columnCount(); ++c)
            if (header->sectionSize(c) != t.columnWidth(c))
                header->resizeSection(c, t.columnWidth(c));
        m_applyingWidths = false;
    }
    const QString style = QStringLiteral("QTableView { gridline-color: %1; color: %2; }")
                              .arg(model->gridColour().name(), toQString(colourName(t.textColour())));
    // The style sheet is replaced only when the text colour or grid colour has changed, which
    // avoids restyling the view on every mirror.
    if (view->styleSheet() != style)
        view->setStyleSheet(style);
}

void GroupPanel::mirror()
{
    const Workspace &ws = m_window.workspace();
    const TableGroup &grp = ws.group(m_group);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        const QString name = toQString(grp.tabNames[n - 1]);
        if (m_tabs->tabText(n - 1) != name)
            m_tabs->setTabText(n - 1, name);
        mirrorTable(n);
        if (m_group != Group::Result)
            showBox(m_boxes[n - 1], grp.box(n));
    }
    // The workspace's current tab is applied only when it is a valid index and differs from the
    // shown one, so this does not trigger a needless currentChanged round trip.
    if (grp.currentTab >= 0 && grp.currentTab < kTablesPerGroup && m_tabs->currentIndex() != grp.currentTab)
        m_tabs->setCurrentIndex(grp.currentTab);
    // The skin is passed along with each label, which lets showLabel draw the label for the
    // current skin.
    const int skin = m_window.skin();
    switch (m_group) {
    case Group::Query:
        showLabel(m_title, ws.queryGroupTitle, skin);
        showLabel(m_fileLabel, ws.queryFileLabel, skin);
        showBox(m_includeAdditions, ws.includeAdditionsBox);
        m_addition->setText(toQString(ws.additionButton.caption));
        m_addition->setEnabled(ws.additionButton.enabled);
        break;
    case Group::Source:
        showLabel(m_fileLabel, ws.sourceFileLabel, skin);
        showBox(m_macro, ws.macroBox);
        break;
    case Group::Result: break;
    }
}
} // namespace tabrimo
