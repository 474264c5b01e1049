#pragma once

#include <array>
#include <functional>

#include <QStringList>
#include <QWidget>

#include "commands/commandtable.h"
#include "commands/gate.h"
#include "model/workspace.h"
#include "qtui.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

namespace tabrimo
{
class AdditionEditor;
class ClickableLabel;
class TableModel;

// The main window shows the Workspace and forwards every event to a command; after each command
// (and while long ones yield) it shows the workspace again. It keeps no state a command reads.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window reads its workspace freely; it changes it only through the gate.
    const Workspace &workspace() const { return m_ws; }
    Gate &gate() { return m_gate; }
    Ui &ui() { return m_ui; }

    // Shows the workspace as it stands.
    void refresh();

    QTabWidget *tabs(Group group) const { return m_groups[static_cast<int>(group)].tabs; }
    QTableView *tableView(Group group, int number) const { return m_groups[static_cast<int>(group)].views[number - 1]; }
    TableModel *tableModel(Group group, int number) const
    {
        return m_groups[static_cast<int>(group)].models[number - 1];
    }

    // 增添 and the editor's 隐藏: show or hide the addition editor beside the window.
    void toggleAdditionEditor();
    // Files dropped on the query or source tab control.
    void dropPaths(Group group, const QStringList &paths);
    // The macro-name bar under the window, shown while 表包含宏 is ticked.
    void showMacroBar(bool show);
    int skin() const { return m_skin; }
    // 换肤 with a chosen skin (1..33).
    void setSkin(int skin);

    // The popup menu a right-click on a table of the group opens, or null while it is refused.
    QMenu *createGroupMenu(Group group);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    struct GroupWidgets
    {
        QTabWidget *tabs = nullptr;
        std::array<QTableView *, kTablesPerGroup> views{};
        std::array<TableModel *, kTablesPerGroup> models{};
        std::array<QCheckBox *, kTablesPerGroup> boxes{};
        std::array<std::uint64_t, kTablesPerGroup> widthRevision{};
    };

    void buildSidePanel(Group group);
    void applyLayout(bool moveControlPanel);
    void dockCompanions();
    void placeEditor(int left, int top, int frameHeight);
    QWidget *buildControlPanel();
    QWidget *buildDocumentLists();
    void changeSkin(Workspace &ws);
    void askRowsToInsert(Workspace &ws);
    // Which table of the workspace a view shows.
    using TableOf = std::function<Table &(Workspace &)>;
    // The view's cursor and selection become the table's, as commands read them.
    void followSelection(QTableView *view, TableModel *model, const TableOf &tableOf);
    void showSelection(QTableView *view, TableModel *model);
    QTabWidget *buildTabs(Group group);
    void attachHoverTips();
    // Every event that acts goes through here, and so through the busy gate; the command gets the
    // only writable workspace there is. A function of its own is what the window's controls
    // change (a typed header, a ticked box): a change, refused while work holds the tables.
    void run(const std::function<void(Workspace &)> &command, Access access = Access::Changes);
    // A command of the table, with the access it declares; the group is the one whose menu,
    // table or list it came from.
    void run(CommandId id, Group group = Group::Query);
    // The table's commands the window carries out itself (换肤, 插入多行).
    void run(CommandId id, const std::function<void(Workspace &)> &command)
    {
        run(command, tabrimo::command(id).access);
    }
    // What a view shows (widths, current tab, cursor, selection) written back to the workspace:
    // through the gate, and without showing the workspace again (the view already shows it).
    void follow(const std::function<void(Workspace &)> &write) { m_gate.run(Access::Follows, write); }
    void openMatchOptions();
    void refreshTable(Group group, int number);
    // 取消 and Esc: the work under way stops at its next safe point.
    void cancelWork();

    QtUi m_ui;
    Gate m_gate{m_ui};
    const Workspace &m_ws = m_gate.workspace();
    std::array<GroupWidgets, 3> m_groups;
    bool m_applyingWidths = false;
    bool m_showingSelection = false;
    bool m_allEqualByMouse = false;
    bool m_guarded = false;
    int m_skin = 13;

    QLabel *m_queryTitle = nullptr;
    QLabel *m_queryFileLabel = nullptr;
    QLabel *m_sourceFileLabel = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_status2 = nullptr;
    QLineEdit *m_condition1 = nullptr;
    QLineEdit *m_condition2 = nullptr;
    QLabel *m_condition1Title = nullptr;
    QLabel *m_condition2Title = nullptr;
    ClickableLabel *m_operator1 = nullptr;
    ClickableLabel *m_operator2 = nullptr;
    ClickableLabel *m_conjunction = nullptr;
    QCheckBox *m_allEqual = nullptr;
    QCheckBox *m_includeAdditions = nullptr;
    QCheckBox *m_macro = nullptr;
    QCheckBox *m_multiDocument = nullptr;
    QPushButton *m_addition = nullptr;
    QPushButton *m_compareExtract = nullptr;
    QPushButton *m_deepExtract = nullptr;
    QPushButton *m_help = nullptr;
    QPushButton *m_autoCompare = nullptr;
    QPushButton *m_documentList = nullptr;
    ClickableLabel *m_resultToggle = nullptr;
    ClickableLabel *m_matchOptions = nullptr; // 匹配选项: opens the options dialog
    QLabel *m_matchOptionsState = nullptr;    // whether any option is on
    QWidget *m_queryBoxes = nullptr;
    QWidget *m_sourceBoxes = nullptr;
    QWidget *m_controlPanel = nullptr;
    bool m_docking = false;
    int m_heightGivenToMacroBar = 0; // what the window gave up to keep the macro bar on screen
    QRect m_frameBeforeEditor;       // the window's frame before the addition editor opened
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    AdditionEditor *m_additionEditor = nullptr;
    QWidget *m_documentLists = nullptr;
    QTableView *m_queryDocumentsView = nullptr;
    QTableView *m_sourceDocumentsView = nullptr;
    TableModel *m_queryDocumentsModel = nullptr;
    TableModel *m_sourceDocumentsModel = nullptr;
    QWidget *m_macroBar = nullptr;
    QLineEdit *m_macroNames = nullptr;
};
} // namespace tabrimo
