#pragma once

// What the parts of the main window (the three group panels, the control panel, the document
// lists) need of it, and how a part shows its part of the workspace.

#include <functional>

#include <QString>

#include "commands/commandtable.h"
#include "model/ui.h"
#include "model/workspace.h"
#include "qtui.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace tabrimo
{
class TableModel;

// The workspace to show, and the gate to act through: a part acts only by asking the window,
// whose every event goes through the gate.
class WindowActions
{
public:
    virtual ~WindowActions() = default;
    virtual const Workspace &workspace() const = 0;
    virtual Ui &ui() = 0;
    virtual int skin() const = 0;
    // A change the part's controls make (a typed header, a ticked box): refused while work holds
    // the tables (the status line then says which).
    virtual void change(const std::function<void(Workspace &)> &command) = 0;
    // A command of the table; the group is the one whose menu, table or list it came from.
    virtual void invoke(CommandId id, Group group) = 0;
    // What a view shows (widths, current tab, cursor, selection) written back to the workspace,
    // without showing the workspace again.
    virtual void follow(const std::function<void(Workspace &)> &write) = 0;
    // 取消 and Esc: the work under way stops at its next safe point.
    virtual void cancelWork() = 0;
};

// A view's cursor and selection kept in step with its table's: what the person selects becomes
// the table's (commands read it there), and what a command selects is shown.
class SelectionMirror
{
public:
    explicit SelectionMirror(WindowActions &window)
        : m_window(window)
    {
    }
    using TableOf = std::function<Table &(Workspace &)>;
    void follow(QTableView *view, TableModel *model, const TableOf &tableOf);
    void show(QTableView *view, TableModel *model);

private:
    WindowActions &m_window;
    bool m_showing = false;
};

// A label, edit box or check box as the workspace has it; colours other than black are the
// program's own, made readable on the skin.
void showLabel(QLabel *widget, const Label &label, int skin);
void showEdit(QLineEdit *widget, const EditBox &edit);
void showBox(QCheckBox *widget, const CheckBox &box, bool built = true);
} // namespace tabrimo
