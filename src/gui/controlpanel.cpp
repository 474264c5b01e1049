/*
 * Builds the match controls in a grid and keeps them in step with the workspace. Input goes one
 * way: each edit, click or tick becomes a change on the workspace or a command invoked through
 * WindowActions. Display goes the other way: mirror reads the match settings and the buttons'
 * states from the workspace and writes them into the widgets, so captions, operator texts and
 * enabled states are kept in the workspace rather than here. The Enter handler of 提取条件1 uses the
 * 比对提取 button that addButtons creates, so the constructor runs both builders before the panel can
 * receive input.
 */
#include "controlpanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "clickablelabel.h"
#include "commands/batch.h"
#include "commands/matchsettings.h"
#include "matchoptionsdialog.h"

namespace tabrimo
{
// The grid sits between two stretches in an outer row, so the controls stay centred at any panel
// width.
ControlPanel::ControlPanel(WindowActions &window, QWidget *parent)
    : QGroupBox(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("controlPanel"));
    auto *outerLayout = new QHBoxLayout(this);
    outerLayout->setContentsMargins(4, 2, 4, 2);
    auto *panel = new QWidget(this); // its controls, centred
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    addConditions(grid, panel);
    addButtons(grid, panel);

    outerLayout->addStretch();
    outerLayout->addWidget(panel);
    outerLayout->addStretch();
}

// The two conditions with their operators, the conjunction and 所有等同 (columns 0 to 2).
void ControlPanel::addConditions(QGridLayout *grid, QWidget *panel)
{
    // The title labels start empty; mirror fills them from the settings for the current skin.
    m_condition1Title = new QLabel(panel);
    m_condition1 = new QLineEdit(panel);
    m_condition1->setObjectName(QStringLiteral("condition1"));
    m_condition1->setFixedWidth(98);
    m_condition1->setToolTip(QStringLiteral("所有查找选项的必备条件项！"));
    // textEdited fires only for the user's typing, not for text set by code, so showing the
    // settings in mirror does not send them back as edits.
    connect(m_condition1, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_window.change([&](Workspace &ws) { condition1Changed(ws, toStd(t)); }); });
    // Enter in 提取条件1 is a click on 比对提取.
    connect(m_condition1, &QLineEdit::returnPressed, this, [this] {
        // Enter acts as the button's click, and does nothing while the button is off.
        if (m_compareExtract->isEnabled())
            m_compareExtract->click();
    });
    grid->addWidget(m_condition1Title, 0, 0);
    grid->addWidget(m_condition1, 1, 0);

    m_allEqual = new QCheckBox(panel);
    m_allEqual->setObjectName(QStringLiteral("allEqual"));
    m_allEqual->setToolTip(QStringLiteral("查找被提取文档中等同于需提取文档的所有项！"));
    // The operator and conjunction labels start empty; their texts come from the settings in
    // mirror.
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
    // These react on pressed, so a mouse click acts on the button going down; ClickableLabel emits
    // pressed for Space and Enter as well.
    connect(m_operator1, &ClickableLabel::pressed, this,
        [this] { m_window.change([](Workspace &ws) { operator1Clicked(ws); }); });
    connect(m_operator2, &ClickableLabel::pressed, this,
        [this] { m_window.change([](Workspace &ws) { operator2Clicked(ws); }); });
    connect(m_conjunction, &ClickableLabel::pressed, this,
        [this] { m_window.change([](Workspace &ws) { conjunctionClicked(ws); }); });
    // A mouse click recolours the query side; the keyboard only flips the tick.
    m_allEqual->installEventFilter(this);
    // Filters run before the box's own handler, which emits clicked on the release, so the flag is
    // already set here. It is cleared at once so that a later keyboard toggle is not taken for a
    // mouse click.
    connect(m_allEqual, &QCheckBox::clicked, this, [this](bool checked) {
        const bool byMouse = m_allEqualByMouse;
        m_allEqualByMouse = false;
        m_window.change([&](Workspace &ws) {
            if (byMouse)
                allEqualClicked(ws);
            else
                ws.settings.allEqual.checked = checked;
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
    m_condition2->setToolTip(
        QStringLiteral("等同内容查找的第2个条件！\n只在等同内容查找时有效，\n且与原表内容列的先后无关！"));
    connect(m_condition2, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_window.change([&](Workspace &ws) { ws.settings.condition2.text = toStd(t); }); });
    grid->addWidget(m_condition2Title, 0, 2);
    grid->addWidget(m_condition2, 1, 2);
}

// 比对提取 and 深入提取, the batch's controls, 最大化 and 匹配选项 (columns 3 to 8).
void ControlPanel::addButtons(QGridLayout *grid, QWidget *panel)
{
    // The tooltip carries the shortcut keys from the command table, so it changes along with them.
    m_compareExtract = new QPushButton(panel);
    m_compareExtract->setObjectName(QStringLiteral("按钮_比对提取"));
    m_compareExtract->setToolTip(QStringLiteral("按选择的条件进行比对提取！（")
        + toQString(command(CommandId::CompareExtract).keys) + QStringLiteral("）"));
    connect(m_compareExtract, &QPushButton::clicked, this,
        [this] { m_window.invoke(CommandId::CompareExtract, Group::Query); });
    m_deepExtract = new QPushButton(panel);
    m_deepExtract->setObjectName(QStringLiteral("按钮_深入提取"));
    m_deepExtract->setToolTip(QStringLiteral("将提取的结果复制到被提取文档表格中\n便于您进入深入提取！"));
    connect(
        m_deepExtract, &QPushButton::clicked, this, [this] { m_window.invoke(CommandId::DeepExtract, Group::Result); });
    grid->addWidget(m_compareExtract, 0, 3);
    grid->addWidget(m_deepExtract, 1, 3);

    auto *divider = new QFrame(panel); // between the run's controls and the batch's
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    // The divider spans both rows of column 4.
    grid->addWidget(divider, 0, 4, 2, 1);

    m_multiDocument = new QCheckBox(panel);
    m_multiDocument->setObjectName(QStringLiteral("multiDocument"));
    // clicked carries the new tick state, which is handed to the workspace as it stands.
    connect(m_multiDocument, &QCheckBox::clicked, this,
        [this](bool ticked) { m_window.change([&](Workspace &ws) { multiDocumentToggled(ws, ticked); }); });
    m_documentList = new QPushButton(panel);
    m_documentList->setObjectName(QStringLiteral("documentLists"));
    connect(m_documentList, &QPushButton::clicked, this,
        [this] { m_window.change([](Workspace &ws) { documentListButtonClicked(ws); }); });
    grid->addWidget(m_multiDocument, 0, 5);
    grid->addWidget(m_documentList, 1, 5);
    m_autoCompare = new QPushButton(panel);
    m_autoCompare->setObjectName(QStringLiteral("autoCompare"));
    connect(m_autoCompare, &QPushButton::clicked, this, [this] { m_window.invoke(CommandId::Batch, Group::Query); });
    m_help = new QPushButton(panel);
    m_help->setToolTip(
        QStringLiteral("程序简要说明！（") + toQString(command(CommandId::Help).keys) + QStringLiteral("）"));
    connect(m_help, &QPushButton::clicked, this, [this] { m_window.invoke(CommandId::Help, Group::Query); });
    grid->addWidget(m_autoCompare, 0, 6);
    grid->addWidget(m_help, 1, 6);

    grid->addWidget(new QLabel(QStringLiteral("结果表格"), panel), 0, 7);
    m_resultToggle = new ClickableLabel(QString(), panel);
    m_resultToggle->setObjectName(QStringLiteral("resultToggle"));
    m_resultToggle->setToolTip(QStringLiteral("单击让结果表格占满上方的表格区域，再次单击还原"));
    // On released, which ClickableLabel sends only when the mouse is let go over the label, so
    // dragging off it cancels. The callback is optional and checked before the call; it lets the
    // window lay its parts out again.
    connect(m_resultToggle, &ClickableLabel::released, this, [this] {
        m_window.invoke(CommandId::ToggleResultArea, Group::Result);
        if (onResultAreaToggled)
            onResultAreaToggled();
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
}

// A left-button release marks the next clicked as coming from the mouse, and a key press clears
// that mark. The event is always passed on to the base filter, so the check box still handles it.
bool ControlPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_allEqual && event->type() == QEvent::MouseButtonRelease)
        m_allEqualByMouse = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    else if (watched == m_allEqual && event->type() == QEvent::KeyPress)
        m_allEqualByMouse = false;
    return QGroupBox::eventFilter(watched, event);
}

// The dialog is modal and edits the options it was given; the workspace changes only on
// 确定/Accepted, so cancelling leaves the settings as they were.
void ControlPanel::openMatchOptions()
{
    // Options are settings of the run: not to be changed while one holds the tables.
    if (m_window.workspace().busy()) {
        m_window.change([](Workspace &) {}); // refused: the status line says what holds the tables
        return;
    }
    // Starts from the current options, with the top-level window as parent so the dialog is
    // centred over it.
    MatchOptionsDialog dialog(m_window.workspace().settings.options, window());
    if (dialog.exec() == QDialog::Accepted) {
        const MatchOptions chosen = dialog.options();
        m_window.change([&](Workspace &ws) { ws.settings.options = chosen; });
    }
}

// Reads the workspace without changing it; called after changes so that every control shows the
// current settings and button states.
void ControlPanel::mirror()
{
    const Workspace &ws = m_window.workspace();
    const int skin = m_window.skin();
    const MatchSettings &s = ws.settings;
    showEdit(m_condition1, s.condition1);
    showEdit(m_condition2, s.condition2);
    showLabel(m_condition1Title, s.condition1Title, skin);
    showLabel(m_condition2Title, s.condition2Title, skin);
    showLabel(m_operator1, s.operator1, skin);
    showLabel(m_operator2, s.operator2, skin);
    showLabel(m_conjunction, s.conjunction, skin);
    showLabel(m_resultToggle, ws.resultToggle, skin);
    const QString options = toQString(s.options.describe());
    int on = 0;
    QString offered;
    // Counts the options that are on and lists the captions of all offered ones, leaving out those
    // with the Exports role. With two such options on, the state line reads "已开启 2 项", and the
    // offered captions are joined with "、".
    for (const MatchOptionEntry &e : kMatchOptions) {
        if (e.role == OptionRole::Exports)
            continue;
        on += int(s.options.*e.member);
        offered += (offered.isEmpty() ? QString() : QStringLiteral("、")) + QString::fromUtf8(e.caption);
    }
    m_matchOptionsState->setText(on == 0 ? QStringLiteral("未开启") : QStringLiteral("已开启 %1 项").arg(on));
    m_matchOptionsState->setToolTip(options);
    // With nothing described the tooltip offers the options, otherwise it names the ones that are
    // on.
    m_matchOptions->setToolTip(
        options.isEmpty() ? QStringLiteral("比对时可以：") + offered : QStringLiteral("已开启：") + options);

    showBox(m_allEqual, s.allEqual);
    showBox(m_multiDocument, ws.multiDocumentBox);
    // A button is enabled only when the workspace enables it and `built` is true; 帮助 passes true,
    // so it stays usable while work holds the tables.
    auto showButton = [](QPushButton *b, const Button &state, bool built) {
        b->setText(toQString(state.caption));
        b->setEnabled(built && state.enabled);
    };
    // While work holds the tables, the buttons that would change them look as they act: off.
    const bool free = !ws.busy();
    showButton(m_compareExtract, ws.compareExtractButton, free);
    showButton(m_deepExtract, ws.deepExtractButton, free);
    showButton(m_help, ws.helpButton, true);
    showButton(m_autoCompare, ws.autoCompareButton, free);
    showButton(m_documentList, ws.documentListButton, free);
}
} // namespace tabrimo
