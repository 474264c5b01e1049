// The main window's control panel under the result tables: conditions, operators, run buttons, the batch's controls and
// the match options.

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
        [this](const QString &t) { run([&](Workspace &ws) { condition1Changed(ws, toStd(t)); }); });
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
    m_conjunction->setObjectName(QStringLiteral("conjunction"));
    m_operator2 = new ClickableLabel(QString(), panel);
    m_operator2->setObjectName(QStringLiteral("operator2"));
    // What a click on each does, since they look like text.
    const QString operatorTip = QStringLiteral("单击切换比对方式：等同 → 包含 → 不含 → 不等");
    m_operator1->setToolTip(operatorTip);
    m_operator2->setToolTip(operatorTip);
    m_conjunction->setToolTip(QStringLiteral("单击切换两个条件的关系：and（同时满足）或 or（满足其一）"));
    connect(
        m_operator1, &ClickableLabel::pressed, this, [this] { run([this](Workspace &ws) { operator1Clicked(ws); }); });
    connect(
        m_operator2, &ClickableLabel::pressed, this, [this] { run([this](Workspace &ws) { operator2Clicked(ws); }); });
    connect(m_conjunction, &ClickableLabel::pressed, this,
        [this] { run([this](Workspace &ws) { conjunctionClicked(ws); }); });
    // A mouse click recolours the query side; the keyboard only flips the tick.
    m_allEqual->installEventFilter(this);
    connect(m_allEqual, &QCheckBox::clicked, this, [this](bool checked) {
        run([&](Workspace &ws) {
            if (m_allEqualByMouse)
                allEqualClicked(ws);
            else
                ws.settings.allEqual.checked = checked;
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
        [this](const QString &t) { run([&](Workspace &ws) { ws.settings.condition2.text = toStd(t); }); });
    grid->addWidget(m_condition2Title, 0, 2);
    grid->addWidget(m_condition2, 1, 2);

    m_compareExtract = new QPushButton(panel);
    m_compareExtract->setObjectName(QStringLiteral("按钮_比对提取"));
    connect(m_compareExtract, &QPushButton::clicked, this, [this] { run(CommandId::CompareExtract); });
    m_deepExtract = new QPushButton(panel);
    m_deepExtract->setObjectName(QStringLiteral("按钮_深入提取"));
    connect(m_deepExtract, &QPushButton::clicked, this, [this] { run(CommandId::DeepExtract); });
    grid->addWidget(m_compareExtract, 0, 3);
    grid->addWidget(m_deepExtract, 1, 3);

    auto *divider = new QFrame(panel); // between the run's controls and the batch's
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    grid->addWidget(divider, 0, 4, 2, 1);

    m_multiDocument = new QCheckBox(panel);
    m_multiDocument->setObjectName(QStringLiteral("multiDocument"));
    connect(m_multiDocument, &QCheckBox::clicked, this,
        [this](bool ticked) { run([&](Workspace &ws) { multiDocumentToggled(ws, ticked); }); });
    m_documentList = new QPushButton(panel);
    m_documentList->setObjectName(QStringLiteral("documentLists"));
    connect(m_documentList, &QPushButton::clicked, this,
        [this] { run([this](Workspace &ws) { documentListButtonClicked(ws); }); });
    grid->addWidget(m_multiDocument, 0, 5);
    grid->addWidget(m_documentList, 1, 5);
    m_autoCompare = new QPushButton(panel);
    m_autoCompare->setObjectName(QStringLiteral("autoCompare"));
    connect(m_autoCompare, &QPushButton::clicked, this, [this] { run(CommandId::Batch); });
    m_help = new QPushButton(panel);
    connect(m_help, &QPushButton::clicked, this, [this] { run(CommandId::Help); });
    grid->addWidget(m_autoCompare, 0, 6);
    grid->addWidget(m_help, 1, 6);

    grid->addWidget(new QLabel(QStringLiteral("结果表格"), panel), 0, 7);
    m_resultToggle = new ClickableLabel(QString(), panel);
    m_resultToggle->setObjectName(QStringLiteral("resultToggle"));
    m_resultToggle->setToolTip(QStringLiteral("单击让结果表格占满上方的表格区域，再次单击还原"));
    connect(m_resultToggle, &ClickableLabel::released, this, [this] {
        run(CommandId::ToggleResultArea);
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

void MainWindow::openMatchOptions()
{
    // Options are settings of the run: not to be changed while one holds the tables.
    if (m_ws.busy()) {
        run([](Workspace &) {}); // refused: the status line says what holds the tables
        return;
    }
    MatchOptionsDialog dialog(m_ws.settings.options, this);
    if (dialog.exec() == QDialog::Accepted) {
        const MatchOptions chosen = dialog.options();
        run([&](Workspace &ws) { ws.settings.options = chosen; });
    }
}
} // namespace tabrimo
