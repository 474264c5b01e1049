#include "mainwindow.h"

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
#include "engine/deepextract.h"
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

const char *groupMenuTitle(Group g)
{
    switch (g) {
    case Group::Query: return "需要提取";
    case Group::Source: return "被提取";
    default: return "提取结果";
    }
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    m_ui.setParentWidget(this);
    m_ui.setRefresh([this] { refresh(); });

    // Every control is placed by the window's layout rules (applyLayout), not by a Qt layout.
    buildSidePanel(Group::Query);
    buildSidePanel(Group::Source);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status2 = new QLabel(this);
    m_status2->setObjectName(QStringLiteral("statusLine2"));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("取消"));
    m_cancel->setToolTip(QStringLiteral("停止正在进行的导入、比对、导出或批量比对（Esc）"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelWork(); });
    m_ui.setProgressView([this](int percent) {
        m_progress->setVisible(percent >= 0);
        m_cancel->setVisible(percent >= 0);
        if (percent >= 0)
            m_progress->setValue(percent);
    });
    buildTabs(Group::Result);
    m_documentLists = buildDocumentLists();
    m_controlPanel = buildControlPanel();

    attachHoverTips();
    // The start skin and the translucency switch come before everything else is shown.
    setTranslucent(this, true);
    applySkin(m_skin);
    resize(765, 582);
    setMinimumSize(765, 580);
    refresh();
}

MainWindow::~MainWindow()
{
    // The views read the workspace's tables until they are gone: they go first.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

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
        connect(m_addition, &QPushButton::clicked, this, [this] { toggleAdditionEditor(); });
        connect(m_includeAdditions, &QCheckBox::clicked, this,
            [this](bool checked) { run([&] { m_ws.includeAdditionsBox.checked = checked; }); });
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
            run([&] { m_ws.macroBox.checked = checked; });
            showMacroBar(m_ws.macroBox.checked);
        });
    }
    grid->addLayout(titleRow, 0, 0);
    auto *boxRow = new QHBoxLayout;
    boxRow->addWidget(new QLabel(QStringLiteral("参与比对的表"), box));
    GroupWidgets &gw = m_groups[static_cast<int>(group)];
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        auto *check = new QCheckBox(box);
        check->setObjectName(QStringLiteral("%1%2").arg(isQuery ? "选择框_需" : "选择框_被").arg(n));
        gw.boxes[n - 1] = check;
        connect(check, &QCheckBox::clicked, this,
            [this, group, n](bool checked) { run([&] { m_ws.group(group).box(n).checked = checked; }); });
        boxRow->addWidget(check);
    }
    boxRow->addStretch();
    grid->addLayout(boxRow, 1, 0);
    QLabel *&fileLabel = isQuery ? m_queryFileLabel : m_sourceFileLabel;
    fileLabel = new QLabel(this);
    buildTabs(group);
}

QTabWidget *MainWindow::buildTabs(Group group)
{
    GroupWidgets &gw = m_groups[static_cast<int>(group)];
    gw.tabs = new QTabWidget(this);
    gw.tabs->setDocumentMode(false);
    gw.tabs->setUsesScrollButtons(true);
    const QColor grid = group == Group::Result ? QColor(0, 128, 0) : QColor(0, 128, 128);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        auto *view = new GroupTableView(gw.tabs);
        if (group != Group::Result)
            view->setEmptyHint(QStringLiteral("右键→导入，或把文档拖到这里"));
        Table &table = m_ws.group(group).table(n);
        // The view draws in the table's font, the font column fitting measures with.
        QFont font(toQString(table.fontName()));
        font.setPointSize(table.fontSize());
        view->setFont(font);
        auto *model = new TableModel(table, view);
        model->setGridColour(grid);
        model->setEditHandler([this, group, n](int row, int col, const QString &text) {
            bool accepted = false;
            run([&] { accepted = editCell(m_ws, m_ui, group, n, row, col, toStd(text)); });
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
            if (QMenu *menu = createGroupMenu(group)) {
                menu->exec(view->viewport()->mapToGlobal(pos));
                delete menu;
            }
        });
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this, group, n](int col, int, int size) {
            if (!m_applyingWidths)
                m_ws.group(group).table(n).setColumnWidth(col, size);
        });
        followSelection(view, model);
        view->installEventFilter(this);
        if (group == Group::Result)
            connect(view->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
                [this, n](int column) { run([&] { resultTitleDoubleClicked(m_ws, n, column); }); });
        gw.views[n - 1] = view;
        gw.models[n - 1] = model;
        gw.tabs->addTab(view, QString());
    }
    connect(
        gw.tabs, &QTabWidget::currentChanged, this, [this, group](int index) { m_ws.group(group).currentTab = index; });
    if (group != Group::Result) {
        gw.tabs->setAcceptDrops(true);
        gw.tabs->installEventFilter(this);
    }
    return gw.tabs;
}

void MainWindow::followSelection(QTableView *view, TableModel *model)
{
    // The table keeps its own cursor and selection: commands read them.
    connect(
        view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, model](const QModelIndex &current) {
            if (!m_showingSelection && current.isValid())
                model->table().setCursor(model->tableRow(current.row()), current.column());
        });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, model, view] {
        if (m_showingSelection)
            return;
        // The bounding box of the selected ranges (not of every selected cell: a whole sheet
        // may be selected).
        const QItemSelection selection = view->selectionModel()->selection();
        if (selection.isEmpty()) {
            model->table().clearSelection();
            return;
        }
        int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
        for (const QItemSelectionRange &r : selection) {
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
            left = std::min(left, r.left());
            right = std::max(right, r.right());
        }
        model->table().selectRange({model->tableRow(top), left, model->tableRow(bottom), right});
    });
}

QWidget *MainWindow::buildDocumentLists()
{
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
        auto *view = new QTableView(panel);
        auto *model = new TableModel(documentList(m_ws, which), view);
        view->setModel(model);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->setDefaultSectionSize(Table::kDefaultRowHeight);
        view->horizontalHeader()->setStretchLastSection(true);
        followSelection(view, model);
        const Side list = which;
        connect(view, &QTableView::clicked, this, [this, model, list](const QModelIndex &index) {
            if (index.column() == 0)
                run([&] { toggleDocument(m_ws, list, model->tableRow(index.row())); });
        });
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, list](const QPoint &pos) {
            QMenu menu(QStringLiteral("添加文档"), this);
            connect(menu.addAction(QStringLiteral("添加文件")), &QAction::triggered, this,
                [this, list] { run([&] { addDocuments(m_ws, m_ui, list); }); });
            menu.addSeparator();
            connect(menu.addAction(QStringLiteral("删除选定文件")), &QAction::triggered, this,
                [this, list] { run([&] { deleteSelectedDocuments(m_ws, m_ui, list); }); });
            menu.addSeparator();
            connect(menu.addAction(QStringLiteral("清空列表")), &QAction::triggered, this,
                [this, list] { run([&] { clearDocuments(m_ws, list); }); });
            menu.exec(view->viewport()->mapToGlobal(pos));
        });
        column->addWidget(view, 1);
        layout->addLayout(column, 1);
        (which == Side::Query ? m_queryDocumentsView : m_sourceDocumentsView) = view;
        (which == Side::Query ? m_queryDocumentsModel : m_sourceDocumentsModel) = model;
    }
    panel->hide();
    return panel;
}

QWidget *MainWindow::buildControlPanel()
{
    auto *outer = new QGroupBox(this); // the control panel under the result tables
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(4, 2, 4, 2);
    auto *panel = new QWidget(outer); // its controls, centred
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    m_condition1Title = new QLabel(panel);
    m_condition1 = new QLineEdit(panel);
    m_condition1->setObjectName(QStringLiteral("condition1"));
    m_condition1->setFixedWidth(98);
    connect(m_condition1, &QLineEdit::textEdited, this,
        [this](const QString &t) { run([&] { condition1Changed(m_ws, toStd(t)); }); });
    // Enter in 提取条件1 is a click on 比对提取.
    connect(m_condition1, &QLineEdit::returnPressed, this, [this] {
        if (m_compareExtract->isEnabled())
            m_compareExtract->click();
    });
    grid->addWidget(m_condition1Title, 0, 0);
    grid->addWidget(m_condition1, 1, 0);

    m_allEqual = new QCheckBox(panel);
    m_allEqual->setObjectName(QStringLiteral("allEqual"));
    m_operator1 = new ClickableLabel(QString(), panel);
    m_operator1->setObjectName(QStringLiteral("operator1"));
    m_conjunction = new ClickableLabel(QString(), panel);
    m_operator2 = new ClickableLabel(QString(), panel);
    connect(m_operator1, &ClickableLabel::pressed, this, [this] { run([this] { operator1Clicked(m_ws); }); });
    connect(m_operator2, &ClickableLabel::pressed, this, [this] { run([this] { operator2Clicked(m_ws); }); });
    connect(m_conjunction, &ClickableLabel::pressed, this, [this] { run([this] { conjunctionClicked(m_ws); }); });
    // A mouse click recolours the query side; the keyboard only flips the tick.
    m_allEqual->installEventFilter(this);
    connect(m_allEqual, &QCheckBox::clicked, this, [this](bool checked) {
        run([&] {
            if (m_allEqualByMouse)
                allEqualClicked(m_ws);
            else
                m_ws.settings.allEqual.checked = checked;
            m_allEqualByMouse = false;
        });
    });
    auto *ops = new QHBoxLayout;
    ops->setSpacing(4);
    ops->addWidget(m_operator1);
    ops->addWidget(m_conjunction);
    ops->addWidget(m_operator2);
    grid->addWidget(m_allEqual, 0, 1);
    grid->addLayout(ops, 1, 1);

    m_condition2Title = new QLabel(panel);
    m_condition2 = new QLineEdit(panel);
    m_condition2->setFixedWidth(98);
    connect(m_condition2, &QLineEdit::textEdited, this,
        [this](const QString &t) { run([&] { m_ws.settings.condition2.text = toStd(t); }); });
    grid->addWidget(m_condition2Title, 0, 2);
    grid->addWidget(m_condition2, 1, 2);

    m_compareExtract = new QPushButton(panel);
    m_compareExtract->setObjectName(QStringLiteral("按钮_比对提取"));
    connect(
        m_compareExtract, &QPushButton::clicked, this, [this] { run([this] { compareExtractClicked(m_ws, m_ui); }); });
    m_deepExtract = new QPushButton(panel);
    connect(m_deepExtract, &QPushButton::clicked, this, [this] { run([this] { deepExtract(m_ws, m_ui); }); });
    grid->addWidget(m_compareExtract, 0, 3);
    grid->addWidget(m_deepExtract, 1, 3);

    auto *divider = new QFrame(panel); // between the run's controls and the batch's
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    grid->addWidget(divider, 0, 4, 2, 1);

    m_multiDocument = new QCheckBox(panel);
    m_multiDocument->setObjectName(QStringLiteral("multiDocument"));
    connect(m_multiDocument, &QCheckBox::clicked, this,
        [this](bool ticked) { run([&] { multiDocumentToggled(m_ws, ticked); }); });
    m_documentList = new QPushButton(panel);
    m_documentList->setObjectName(QStringLiteral("documentLists"));
    connect(m_documentList, &QPushButton::clicked, this, [this] { run([this] { documentListButtonClicked(m_ws); }); });
    grid->addWidget(m_multiDocument, 0, 5);
    grid->addWidget(m_documentList, 1, 5);
    m_autoCompare = new QPushButton(panel);
    m_autoCompare->setObjectName(QStringLiteral("autoCompare"));
    connect(m_autoCompare, &QPushButton::clicked, this, [this] { run([this] { runBatch(m_ws, m_ui); }); });
    m_help = new QPushButton(panel);
    connect(m_help, &QPushButton::clicked, this, [this] { run([this] { helpCommand(m_ws, m_ui); }, Access::Looks); });
    grid->addWidget(m_autoCompare, 0, 6);
    grid->addWidget(m_help, 1, 6);

    grid->addWidget(new QLabel(QStringLiteral("结果表格"), panel), 0, 7);
    m_resultToggle = new ClickableLabel(QString(), panel);
    m_resultToggle->setObjectName(QStringLiteral("resultToggle"));
    connect(m_resultToggle, &ClickableLabel::released, this, [this] {
        run([this] { toggleResultArea(m_ws); }, Access::Looks);
        applyLayout(false); // the control panel stays where it is until the next resize
    });
    grid->addWidget(m_resultToggle, 1, 7);

    // 匹配选项, with a line under it saying whether any option is on: they change results and
    // would otherwise not be seen.
    m_matchOptions = new ClickableLabel(QStringLiteral("匹配选项"), panel);
    m_matchOptions->setObjectName(QStringLiteral("matchOptions"));
    connect(m_matchOptions, &ClickableLabel::released, this, [this] { openMatchOptions(); });
    m_matchOptionsState = new QLabel(panel);
    m_matchOptionsState->setObjectName(QStringLiteral("matchOptionsState"));
    grid->addWidget(m_matchOptions, 0, 8);
    grid->addWidget(m_matchOptionsState, 1, 8);

    outerLayout->addStretch();
    outerLayout->addWidget(panel);
    outerLayout->addStretch();
    return outer;
}

void MainWindow::attachHoverTips()
{
    tabs(Group::Query)->setToolTip(QStringLiteral("支持文件拖入"));
    tabs(Group::Source)->setToolTip(QStringLiteral("支持文件拖入"));
    tabs(Group::Result)->setToolTip(QStringLiteral("双击表格头进行排序"));
    m_deepExtract->setToolTip(QStringLiteral("将提取的结果复制到被提取文档表格中\n便于您进入深入提取！"));
    m_compareExtract->setToolTip(QStringLiteral("按选择的条件进行比对提取！"));
    m_allEqual->setToolTip(QStringLiteral("查找被提取文档中等同于需提取文档的所有项！"));
    m_condition2->setToolTip(
        QStringLiteral("等同内容查找的第2个条件！\n只在等同内容查找时有效，\n且与原表内容列的先后无关！"));
    m_condition1->setToolTip(QStringLiteral("所有查找选项的必备条件项！"));
    static const char *const numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        m_groups[static_cast<int>(Group::Query)].boxes[n - 1]->setToolTip(
            QStringLiteral("对应需提取表") + numbers[n - 1]);
        m_groups[static_cast<int>(Group::Source)].boxes[n - 1]->setToolTip(
            QStringLiteral("对应被提取表") + numbers[n - 1]);
    }
    m_macro->setToolTip(QStringLiteral("如果导入Excel中含有\"宏\"，则选中此项，\n并在窗口下方的框中填入\"宏\"名称！"));
    m_addition->setToolTip(QStringLiteral("打开等同内容查找时增添需查找内容对话框！其它选项查找时无效！"));
    m_includeAdditions->setToolTip(QStringLiteral("等内容查找时增添需查找内容！其它选项查找时无效！"));
    m_help->setToolTip(QStringLiteral("程序简要说明！"));
}

QMenu *MainWindow::createGroupMenu(Group group)
{
    if (!groupMenuAvailable(m_ws))
        return nullptr;
    auto *menu = new QMenu(QString::fromUtf8(groupMenuTitle(group)), this);
    auto item = [&](const char *text, std::function<void()> command) {
        QAction *action = menu->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        return action;
    };
    const auto fit = [this, group] { fitColumnsCommand(m_ws, m_ui, group); };
    const auto clear = [this, group] { clearCommand(m_ws, m_ui, group); };
    const auto skin = [this] { changeSkin(); };
    switch (group) {
    case Group::Query:
        item("导入", [this] { importCommand(m_ws, m_ui, Side::Query); });
        item("粘贴", [this] { pasteCommand(m_ws, m_ui); });
        menu->addSeparator();
        item("调整列宽", fit)->setEnabled(m_ws.queryFitColumnsEnabled);
        menu->addSeparator();
        item("插入行", [this] { insertRowCommand(m_ws); });
        menu->addSeparator();
        item("插入多行", [this] { askRowsToInsert(); });
        menu->addSeparator();
        item("插入列", [this] { insertColumnCommand(m_ws); });
        menu->addSeparator();
        item("整行删除", [this] { deleteSelectedRowsCommand(m_ws, m_ui, Group::Query); });
        menu->addSeparator();
        item("整列删除", [this] { deleteSelectedColumnsCommand(m_ws, m_ui, Group::Query); });
        menu->addSeparator();
        item("清除", clear);
        menu->addSeparator();
        item("换肤", skin);
        break;
    case Group::Source:
        item("导入", [this] { importCommand(m_ws, m_ui, Side::Source); });
        menu->addSeparator();
        item("整行删除", [this] { deleteSelectedRowsCommand(m_ws, m_ui, Group::Source); });
        menu->addSeparator();
        item("整列删除", [this] { deleteSelectedColumnsCommand(m_ws, m_ui, Group::Source); });
        menu->addSeparator();
        item("调整列宽", fit)->setEnabled(m_ws.sourceFitColumnsEnabled);
        menu->addSeparator();
        item("清除", clear);
        menu->addSeparator();
        item("换肤", skin);
        break;
    case Group::Result:
        item("导出", [this] { exportResults(m_ws, m_ui); });
        item("导出并打开", [this] { exportAndOpen(m_ws, m_ui); });
        menu->addSeparator();
        item("调整列宽", fit);
        menu->addSeparator();
        item("删除选定行", [this] { deleteResultRowsCommand(m_ws, m_ui); });
        item("删除选定列", [this] { deleteSelectedColumnsCommand(m_ws, m_ui, Group::Result); });
        menu->addSeparator();
        item("复制", [this] { copyCommand(m_ws, m_ui, Group::Result); });
        menu->addSeparator();
        item("清除", clear);
        menu->addSeparator();
        item("换肤", skin);
        break;
    }
    return menu;
}

void MainWindow::applyLayout(bool moveControlPanel)
{
    LayoutInput in;
    in.width = width();
    in.height = height();
    in.maximized = m_ws.resultToggle.text != "最大化";
    // The rules read the heights the controls really have in the current font.
    in.checkBoxGroupHeight = std::max(53, m_queryBoxes->sizeHint().height());
    // The boxes are as wide as the tab controls they stand over (the design's 376 pixels
    // overlap the neighbour in this font).
    in.checkBoxGroupWidth = std::max(300, width() / 2 - 10);
    in.fileLabelHeight = std::max(16, m_queryFileLabel->sizeHint().height());
    in.statusHeight = std::max(16, m_status->sizeHint().height());
    in.controlPanelHeight = std::max(73, m_controlPanel->sizeHint().height());
    const MainLayout l = computeLayout(in);
    auto place = [](QWidget *w, const Rect &r) { w->setGeometry(r.left, r.top, r.width, r.height); };
    place(tabs(Group::Query), l.queryTabs);
    place(tabs(Group::Source), l.sourceTabs);
    place(tabs(Group::Result), l.resultTabs);
    place(m_documentLists, l.documentLists);
    place(m_status, l.status);
    place(m_status2, l.status2);
    // The progress of long work stands at the right end of the status line.
    const Rect &line = in.maximized ? l.status2 : l.status;
    const int cancelWidth = std::max(48, m_cancel->sizeHint().width());
    m_cancel->setGeometry(line.left + line.width - cancelWidth, line.top, cancelWidth, line.height);
    m_progress->setGeometry(line.left + line.width - cancelWidth - 184, line.top, 180, line.height);
    m_progress->raise();
    m_cancel->raise();
    place(m_queryBoxes, l.queryBoxes);
    place(m_sourceBoxes, l.sourceBoxes);
    place(m_queryFileLabel, l.queryFileLabel);
    place(m_sourceFileLabel, l.sourceFileLabel);
    if (moveControlPanel)
        place(m_controlPanel, l.controlPanel);
    const bool maximized = in.maximized;
    tabs(Group::Query)->setVisible(!maximized);
    tabs(Group::Source)->setVisible(!maximized);
    tabs(Group::Result)->setVisible(!m_ws.documentListsShown);
    m_documentLists->setVisible(m_ws.documentListsShown);
    for (QTableView *view : {m_queryDocumentsView, m_sourceDocumentsView})
        view->setColumnWidth(1, std::max(50, view->width() - 45));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Some window managers ignore the minimum size: the window puts it back itself.
    if (width() < minimumWidth() || height() < minimumHeight()) {
        resize(std::max(width(), minimumWidth()), std::max(height(), minimumHeight()));
        return;
    }
    applyLayout(true);
    dockCompanions();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_docking)
        return;
    const QRect frame = frameGeometry();
    const Rect main{frame.left(), frame.top(), frame.width(), frame.height()};
    if (m_additionEditor && m_additionEditor->isVisible()) {
        const QRect g = m_additionEditor->frameGeometry();
        Rect editor{g.left(), g.top(), g.width(), g.height()};
        followMainWindow(main, editor);
        if (screen()) {
            const QRect area = screen()->availableGeometry();
            editor.left = editorLeftOnScreen(
                main.left, main.width, editor.left, editor.width, area.left(), area.width());
        }
        m_additionEditor->move(editor.left, editor.top);
        m_additionEditor->raise();
    }
    if (m_macroBar && m_macroBar->isVisible())
        m_macroBar->setGeometry(main.left, main.top + main.height, main.width, m_macroBar->height());
}

// Keeps the addition editor at the window's left and the macro-name bar under it on a resize.
void MainWindow::dockCompanions()
{
    if (m_docking)
        return;
    m_docking = true;
    const QRect screenRect = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect frame = frameGeometry();
    Rect main{frame.left(), frame.top(), frame.width(), frame.height()};
    if (m_additionEditor && m_additionEditor->isVisible()) {
        const QRect g = m_additionEditor->frameGeometry();
        Rect editor{g.left(), g.top(), g.width(), g.height()};
        dockAdditionEditor(main, editor, screenRect.width());
        m_additionEditor->setGeometry(editor.left, editor.top, m_additionEditor->width(), editor.height);
        m_additionEditor->raise();
    }
    if (m_macroBar && m_macroBar->isVisible()) {
        const QRect g = m_macroBar->frameGeometry();
        Rect bar{g.left(), g.top(), g.width(), g.height()};
        dockMacroBar(main, bar, screenRect.height());
        m_macroBar->setGeometry(bar.left, bar.top, bar.width, m_macroBar->height());
    }
    if (main.left != frame.left() || main.width != frame.width() || main.height != frame.height()) {
        move(main.left, main.top);
        resize(std::max(minimumWidth(), main.width - (frame.width() - width())),
            std::max(minimumHeight(), main.height - (frame.height() - height())));
    }
    m_docking = false;
}

void MainWindow::changeSkin()
{
    setSkin(chooseSkin(m_ws.random));
}

void MainWindow::setSkin(int skin)
{
    setTranslucent(this, true);
    m_skin = skin;
    applySkin(m_skin);
    refresh(); // the program's own text colours follow the skin
}

// "插入多行": the small dialog "输入要插入的行数"; Enter is the same as 确定, closing it by its
// frame inserts nothing.
void MainWindow::askRowsToInsert()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("输入要插入的行数"));
    dialog.resize(229, 86);
    auto *layout = new QHBoxLayout(&dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setToolTip(QStringLiteral("请输入一个大于0的整数！"));
    edit->setPlaceholderText(QStringLiteral("请输入一个大于0的整数！"));
    // Wide enough for the whole placeholder: the design's 229 pixels cut it off in this font.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + 24);
    auto *ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->setDefault(true);
    layout->addWidget(edit, 1);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    edit->setFocus();
    if (dialog.exec() == QDialog::Accepted)
        insertRowsCommand(m_ws, m_ui, toStd(edit->text()));
}

void MainWindow::openMatchOptions()
{
    // Options are settings of the run: not to be changed while one holds the tables.
    if (m_ws.busy()) {
        QApplication::beep();
        return;
    }
    MatchOptionsDialog dialog(m_ws.settings.options, this);
    if (dialog.exec() == QDialog::Accepted) {
        const MatchOptions chosen = dialog.options();
        run([&] { m_ws.settings.options = chosen; });
    }
}

void MainWindow::run(const std::function<void()> &command, Access access)
{
    if (runCommand(m_ws, m_ui, access, command) == CommandOutcome::Refused)
        QApplication::beep();
    refresh();
}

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
    const int on = int(s.options.ignoreCase) + int(s.options.foldWidth) + int(s.options.ignoreWhitespace)
        + int(s.options.numeric) + int(s.options.similar);
    m_matchOptionsState->setText(on == 0 ? QStringLiteral("未开启") : QStringLiteral("已开启 %1 项").arg(on));
    m_matchOptionsState->setToolTip(options);
    m_matchOptions->setToolTip(options.isEmpty()
            ? QStringLiteral("比对时忽略大小写、全角半角、空白，数字按数值或相似匹配")
            : QStringLiteral("已开启：") + options);

    // Controls whose commands are not part of this build stay visible but disabled.
    showBox(m_allEqual, s.allEqual);
    showBox(m_includeAdditions, m_ws.includeAdditionsBox);
    showBox(m_macro, m_ws.macroBox);
    showBox(m_multiDocument, m_ws.multiDocumentBox);
    auto showButton = [](QPushButton *b, const Button &state, bool built) {
        b->setText(toQString(state.caption));
        b->setEnabled(built && state.enabled);
    };
    showButton(m_compareExtract, m_ws.compareExtractButton, true);
    showButton(m_deepExtract, m_ws.deepExtractButton, true);
    showButton(m_help, m_ws.helpButton, true);
    showButton(m_autoCompare, m_ws.autoCompareButton, true);
    showButton(m_documentList, m_ws.documentListButton, true);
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

void MainWindow::showMacroBar(bool show)
{
    if (!show) {
        if (m_macroBar)
            m_macroBar->hide();
        return;
    }
    if (!m_macroBar) {
        m_macroBar = new QWidget(this, Qt::Tool);
        m_macroBar->setWindowTitle(QStringLiteral("宏名称"));
        auto *layout = new QHBoxLayout(m_macroBar);
        layout->setContentsMargins(10, 4, 15, 4);
        m_macroNames = new QLineEdit(m_macroBar);
        m_macroNames->setPlaceholderText(QStringLiteral("请在此框中填入Excel文档包含的宏名，并以“逗号”间隔！"));
        m_macroNames->setToolTip(QStringLiteral("请在此框中填入Excel文档包含的宏名，并以“逗号”间隔！"));
        m_macroBar->setToolTip(QStringLiteral("如果不能看到填入框请切换软件皮肤！"));
        layout->addWidget(m_macroNames);
        connect(m_macroNames, &QLineEdit::textEdited, this, [this](const QString &t) { m_ws.macroNames = toStd(t); });
    }
    const QRect frame = frameGeometry();
    m_macroBar->setGeometry(frame.left(), frame.bottom() + 1, frame.width(), 40);
    m_macroBar->show();
    // On its first appearance too the window makes room for the bar on the screen.
    dockCompanions();
}

void MainWindow::toggleAdditionEditor()
{
    if (!m_additionEditor) {
        m_additionEditor = new AdditionEditor(m_ws, m_ui, this);
        connect(m_additionEditor, &AdditionEditor::toggleRequested, this, [this] { toggleAdditionEditor(); });
    }
    const QRect frame = frameGeometry();
    WindowRect main{frame.left(), frame.top(), frame.width(), frame.height()};
    const QRect editorFrame = m_additionEditor->frameGeometry();
    WindowRect editor{editorFrame.left(), editorFrame.top(), editorFrame.width(), editorFrame.height()};
    const QRect screenRect = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    tabrimo::toggleAdditionEditor(m_ws, main, editor, screenRect.width());
    if (!m_ws.additionEditorVisible) {
        m_additionEditor->hide();
    } else {
        editor.left = editorLeftOnScreen(
            main.left, main.width, editor.left, editor.width, screenRect.left(), screenRect.width());
        m_additionEditor->setGeometry(editor.left, editor.top, m_additionEditor->width(), editor.height);
        m_additionEditor->show();
        m_additionEditor->raise();
    }
    move(main.left, main.top);
    resize(std::max(minimumWidth(), main.width - (frame.width() - width())), height());
    refresh();
}

void MainWindow::dropPaths(Group group, const QStringList &paths)
{
    std::vector<std::string> files;
    for (const QString &p : paths)
        files.push_back(toStd(p));
    const Side side = group == Group::Query ? Side::Query : Side::Source;
    run([&] { dropFiles(m_ws, m_ui, side, files); });
}

void MainWindow::cancelWork()
{
    if (m_ws.busy())
        m_ui.requestCancel();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_ws.busy()) {
        cancelWork();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_ws.busy()) {
        cancelWork();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        for (Group g : {Group::Query, Group::Source, Group::Result}) {
            if (!tabs(g)->isAncestorOf(qobject_cast<QWidget *>(watched)))
                continue;
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Copy)) {
                // Copying reads; only the result tables are what a run writes.
                run([&] { copyCommand(m_ws, m_ui, g); }, g == Group::Result ? Access::Changes : Access::Looks);
                return true;
            }
            if (key->matches(QKeySequence::Paste) && g == Group::Query) {
                run([&] { pasteCommand(m_ws, m_ui); });
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                run([&] { clearSelectedCells(m_ws, m_ui, g); });
                return true;
            }
        }
    }
    for (Group g : {Group::Query, Group::Source}) {
        if (watched != tabs(g))
            continue;
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDropEvent *>(event);
            if (m_ws.busy()) {
                drag->ignore(); // the pointer says no drop while work holds the tables
                return true;
            }
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            QStringList paths;
            for (const QUrl &url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            drop->acceptProposedAction();
            if (!paths.isEmpty())
                dropPaths(g, paths);
            return true;
        }
    }
    if (watched == m_allEqual && event->type() == QEvent::MouseButtonRelease)
        m_allEqualByMouse = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    else if (watched == m_allEqual && event->type() == QEvent::KeyPress)
        m_allEqualByMouse = false;
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Running work (a run, import, export or batch) still holds the tables; closing under it
    // would pull them away.
    if (m_ws.busy()) {
        event->ignore();
        return;
    }
    removeScratchFiles();
    delete m_additionEditor;
    m_additionEditor = nullptr;
    delete m_macroBar;
    m_macroBar = nullptr;
    QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_guarded) {
        // The guard is the last step of opening the window, once it is on screen.
        m_guarded = true;
        QTimer::singleShot(0, this, [this] { conflictingProgramGuard(m_ui); });
    }
}
} // namespace tabrimo
