#include "mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

#include "additioneditor.h"
#include "clickablelabel.h"
#include "commands/editing.h"
#include "commands/export.h"
#include "commands/matchsettings.h"
#include "commands/shell.h"
#include "commands/skins.h"
#include "commands/undo.h"
#include "controlpanel.h"
#include "documentlists.h"
#include "grouppanel.h"
#include "skins.h"

namespace tabrimo
{

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
    m_ui.setParentWidget(this);
    m_ui.setRefresh([this] { refresh(); });
    m_ui.setKeptSettings(&m_kept);

    // Every control is placed by the window's layout rules (applyLayout), not by a Qt layout.
    for (Group g : {Group::Query, Group::Source, Group::Result}) {
        GroupPanel *panel = new GroupPanel(g, *this, this);
        panel->onAdditionButton = [this] { toggleAdditionEditor(); };
        panel->onMacroBar = [this](bool shown) { showMacroBar(shown); };
        panel->onWindowCommand = [this](CommandId id) { runWindowCommand(id); };
        panel->onSkinChosen = [this](int skin) { run([this, skin](Workspace &) { setSkin(skin); }); };
        m_groups[static_cast<int>(g)] = panel;
    }
    auto *status = new ClickableLabel(QString(), this);
    // It takes no focus and shows a hand only while it names a folder (after a batch).
    status->setFocusPolicy(Qt::NoFocus);
    status->setHoverUnderline(false);
    status->unsetCursor();
    connect(status, &ClickableLabel::released, this, [this] { run(CommandId::OpenStatusLink); });
    m_status = status;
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
    m_documentLists = new DocumentLists(*this, this);
    m_controlPanel = new ControlPanel(*this, this);
    // The control panel stays where it is until the next resize.
    m_controlPanel->onResultAreaToggled = [this] { applyLayout(false); };

    // The commands' keys, anywhere in the window. 导入 goes to the table group with the focus,
    // else the one under the pointer, else the query side.
    for (const CommandId id : commandsWithKeys())
        for (const QKeySequence &keys : keySequences(command(id).keys)) {
            auto *shortcut = new QShortcut(keys, this);
            shortcut->setObjectName(QStringLiteral("key_") + keys.toString());
            connect(shortcut, &QShortcut::activated, this, [this, id] {
                run(id,
                    id == CommandId::Import       ? groupForImport()
                        : id == CommandId::Export ? Group::Result
                                                  : Group::Query);
            });
        }

    // The start skin (the one kept from the last session, if any) and the translucency switch
    // come before everything else is shown.
    m_skin = m_kept.skin(kStartSkin);
    setTranslucent(this, true);
    applySkin(m_skin);
    resize(765, 582);
    setMinimumSize(765, 580);
    if (!restoreGeometry(m_kept.frame()))
        fitFirstFrame();
    // What the last session left: the match settings, headers, batch folder, recent imports.
    run([this](Workspace &ws) { m_kept.restoreWorkspace(ws); });
    refresh();
}

void MainWindow::fitFirstFrame()
{
    const QScreen *on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!on)
        return;
    const QRect free = on->availableGeometry();
    const QSize size(
        std::max(minimumWidth(), free.width() * 9 / 10), std::max(minimumHeight(), free.height() * 9 / 10));
    resize(size);
    move(free.center() - QPoint(size.width() / 2, size.height() / 2));
}

void MainWindow::restoreDefaults()
{
    m_kept.clear();
    run([](Workspace &ws) {
        applyKeptMatchSettings(ws, {});
        ws.batchFolder.clear();
        ws.recentImports.clear();
    });
    setSkin(kStartSkin);
    fitFirstFrame();
    m_kept.clear(); // the skin just set is the default, not a choice to keep
}

MainWindow::~MainWindow()
{
    // The views read the workspace's tables until they are gone: they go first.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

void MainWindow::changeSkin(Workspace &ws)
{
    setSkin(chooseSkin(ws.random));
}

void MainWindow::setSkin(int skin)
{
    setTranslucent(this, true);
    m_skin = skin;
    m_kept.setSkin(skin);
    applySkin(m_skin);
    refresh(); // the program's own text colours follow the skin
}

// "插入多行": the small dialog "输入要插入的行数"; Enter is the same as 确定, closing it by its
// frame inserts nothing.
void MainWindow::askRowsToInsert(Workspace &ws)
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
        editUndoably(ws, Group::Query, [&] { insertRowsCommand(ws, m_ui, toStd(edit->text())); });
}

void MainWindow::run(const std::function<void(Workspace &)> &command, Access access)
{
    if (m_gate.run(access, command) == CommandOutcome::Refused)
        QApplication::beep();
    refresh();
}

void MainWindow::run(CommandId id, Group group)
{
    if (tabrimo::invoke(m_gate, m_ui, id, group) == CommandOutcome::Refused)
        QApplication::beep();
    refresh();
}

void MainWindow::runWindowCommand(CommandId id)
{
    if (id == CommandId::ChangeSkin)
        run([this](Workspace &ws) { changeSkin(ws); }, command(id).access);
    else if (id == CommandId::InsertRows)
        run([this](Workspace &ws) { askRowsToInsert(ws); }, command(id).access);
    else if (id == CommandId::RestoreDefaults && !m_ws.busy())
        restoreDefaults();
}

void MainWindow::dropPaths(Group g, const QStringList &paths)
{
    group(g).dropPaths(paths);
}

Group MainWindow::groupForImport() const
{
    auto holds = [this](Group g, QWidget *w) {
        const GroupPanel &p = group(g);
        return w
            && ((p.tabs() && (p.tabs() == w || p.tabs()->isAncestorOf(w)))
                || (p.boxPanel() && (p.boxPanel() == w || p.boxPanel()->isAncestorOf(w))));
    };
    // The focus first (a person at the keyboard means the table being worked in), then the
    // pointer.
    for (QWidget *w : {QApplication::focusWidget(), QApplication::widgetAt(QCursor::pos())})
        for (const Group g : {Group::Query, Group::Source})
            if (holds(g, w))
                return g;
    return Group::Query;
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

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Running work (a run, import, export or batch) still holds the tables; closing under it
    // would pull them away.
    if (m_ws.busy()) {
        event->ignore();
        return;
    }
    // Results never exported: a last look (导出 / 不导出直接退出 / 取消).
    bool allowed = true;
    if (m_gate.run(Access::Changes, [this, &allowed](Workspace &ws) { allowed = closingAllowed(ws, m_ui); })
        == CommandOutcome::Refused)
        allowed = false;
    refresh();
    if (!allowed) {
        event->ignore();
        return;
    }
    // What this session leaves for the next.
    m_kept.setFrame(saveGeometry());
    m_kept.keepWorkspace(m_ws);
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
