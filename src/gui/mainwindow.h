#pragma once

#include <array>
#include <functional>

#include <QStringList>
#include <QWidget>

#include "commands/commandtable.h"
#include "commands/gate.h"
#include "keptsettings.h"
#include "model/workspace.h"
#include "qtui.h"
#include "windowactions.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tabrimo
{
class AdditionEditor;
class ControlPanel;
class DocumentLists;
class GroupPanel;

// The main window shows the Workspace through its parts (three group panels, the control panel,
// the document lists) and forwards every event to a command through the gate; after each
// command (and while long ones yield) it shows the workspace again. It keeps no state a command
// reads. It places the parts, shows the status line and the progress of long work, and docks
// the addition editor and the macro bar.
class MainWindow : public QWidget, public WindowActions
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window reads its workspace freely; it changes it only through the gate.
    const Workspace &workspace() const override { return m_ws; }
    Gate &gate() { return m_gate; }
    Ui &ui() override { return m_ui; }
    int skin() const override { return m_skin; }

    // Shows the workspace as it stands.
    void refresh();

    // 增添 and the editor's 隐藏: show or hide the addition editor beside the window.
    void toggleAdditionEditor();
    // Files dropped on the query or source tab control.
    void dropPaths(Group group, const QStringList &paths);
    // The macro-name bar under the window, shown while 表包含宏 is ticked.
    void showMacroBar(bool show);
    // 换肤 with a chosen skin (1..33).
    void setSkin(int skin);
    // The window's first frame on a screen: 90 % of it, centred, no smaller than 765 × 582.
    void fitFirstFrame();
    // 恢复默认设置: everything kept forgotten, the skin, frame and panel as at the first start.
    void restoreDefaults();
    const KeptSettings &kept() const { return m_kept; }

    void change(const std::function<void(Workspace &)> &command) override { run(command); }
    // Where Ctrl+O imports: the query or source group with the focus, else under the pointer.
    Group groupForImport() const;
    void invoke(CommandId id, Group group) override { run(id, group); }
    void follow(const std::function<void(Workspace &)> &write) override { m_gate.run(Access::Follows, write); }
    void cancelWork() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    GroupPanel &group(Group g) const { return *m_groups[static_cast<int>(g)]; }
    void applyLayout(bool moveControlPanel);
    void dockCompanions();
    void placeEditor(int left, int top, int frameHeight);
    void changeSkin(Workspace &ws);
    void askRowsToInsert(Workspace &ws);
    // The table's commands the window carries out itself (换肤, 插入多行).
    void runWindowCommand(CommandId id);
    // Every event that acts goes through here, and so through the busy gate; the command gets the
    // only writable workspace there is. A function of its own is what the window's controls
    // change (a typed header, a ticked box): a change, refused while work holds the tables.
    void run(const std::function<void(Workspace &)> &command, Access access = Access::Changes);
    // A command of the table, with the access it declares; the group is the one whose menu,
    // table or list it came from.
    void run(CommandId id, Group group = Group::Query);

    KeptSettings m_kept;
    QtUi m_ui;
    Gate m_gate{m_ui};
    const Workspace &m_ws = m_gate.workspace();
    std::array<GroupPanel *, 3> m_groups{};
    ControlPanel *m_controlPanel = nullptr;
    DocumentLists *m_documentLists = nullptr;
    bool m_guarded = false;
    static constexpr int kStartSkin = 13;
    int m_skin = kStartSkin;

    QLabel *m_status = nullptr;
    QLabel *m_status2 = nullptr;
    bool m_docking = false;
    int m_heightGivenToMacroBar = 0; // what the window gave up to keep the macro bar on screen
    QRect m_frameBeforeEditor;       // the window's frame before the addition editor opened
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    AdditionEditor *m_additionEditor = nullptr;
    QWidget *m_macroBar = nullptr;
    QLineEdit *m_macroNames = nullptr;
};
} // namespace tabrimo
