#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QObject>
#include <QStringList>

#include "windowactions.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace tabrimo
{
class TableModel;

// One group of the main window (需提取, 被提取 or the results): its tab control of ten tables with
// their menus, cell edits, keys and drops, and for the upper two the box above it (the title
// row and the participation boxes) and the file name under it. It shows its part of the
// workspace and acts through the window. The window places its widgets.
class GroupPanel : public QObject
{
    Q_OBJECT

public:
    GroupPanel(Group group, WindowActions &window, QWidget *parent);

    QTabWidget *tabs() const { return m_tabs; }
    QTableView *view(int number) const { return m_views[number - 1]; }
    TableModel *model(int number) const { return m_models[number - 1]; }
    QWidget *boxPanel() const { return m_boxPanel; }  // null for the results
    QLabel *fileLabel() const { return m_fileLabel; } // null for the results

    // The popup menu a right-click on one of its tables opens, or null while it is refused.
    QMenu *createMenu(QWidget *parent);
    // Files dropped on the tab control, as the paths of the drop: the first is imported.
    void dropPaths(const QStringList &paths);
    void mirror();

    // What the window does itself: 增添 (the addition editor beside it), the macro bar under
    // it, and the table's commands it carries out (换肤, 插入多行).
    std::function<void()> onAdditionButton;
    std::function<void(bool shown)> onMacroBar;
    std::function<void(CommandId)> onWindowCommand;
    // A skin chosen by name from the menu's 选择皮肤.
    std::function<void(int)> onSkinChosen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBoxPanel(QWidget *parent);
    void buildTabs(QWidget *parent);
    void mirrorTable(int number);

    const Group m_group;
    WindowActions &m_window;
    SelectionMirror m_selection;
    QTabWidget *m_tabs = nullptr;
    std::array<QTableView *, kTablesPerGroup> m_views{};
    std::array<TableModel *, kTablesPerGroup> m_models{};
    std::array<QCheckBox *, kTablesPerGroup> m_boxes{};
    std::array<std::uint64_t, kTablesPerGroup> m_widthRevision{};
    bool m_applyingWidths = false;
    QWidget *m_boxPanel = nullptr;
    QLabel *m_fileLabel = nullptr;
    QLabel *m_title = nullptr;               // 需提取: carries the mode tint
    QPushButton *m_addition = nullptr;       // 需提取: 增添
    QCheckBox *m_includeAdditions = nullptr; // 需提取: 含增添
    QCheckBox *m_macro = nullptr;            // 被提取: 表包含宏
};
} // namespace tabrimo
