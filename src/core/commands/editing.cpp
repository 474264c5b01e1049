#include "commands/editing.h"

#include "commands/messages.h"
#include "commands/tablecommands.h"
#include "text/text.h"

namespace tabrimo
{
namespace
{
// Lines of clipboard text, as a paste lays them out: a line break at the very end adds no line,
// an empty line between two breaks is a line. Both CR LF and a lone LF end a line.
int lineCount(std::string_view text)
{
    if (text.empty())
        return 0;
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && i + 1 < text.size())
            ++lines;
    return lines;
}

int firstDataRow(const Table &t)
{
    int row = t.headerRowCount();
    while (row < t.rowCount() && t.rowHeight(row) == 0)
        ++row;
    return row;
}

void insertFirstRowAndColumn(Table &t)
{
    // An empty grid grows a header corner first; the header goes again, leaving one ordinary
    // row and column.
    t.insertRow();
    t.setHeaderRowCount(0);
    t.setHeaderColumnCount(0);
    t.deleteRow(0);
}
} // namespace

void pasteCommand(Workspace &ws, Ui &ui)
{
    const int number = ws.resolveCurrentTableNumber(Group::Query);
    Table &t = ws.query().table(number);
    const std::string clip = ui.clipboardText();
    if (clip.empty()) {
        ui.message(messages::kTitle, kEmptyClipboard);
        return;
    }
    const int start = t.cursorRow() >= 0 ? t.cursorRow() : firstDataRow(t);
    t.setRowCount(start + lineCount(clip));
    t.pasteAtCursor(clip);
    ws.queryFitColumnsEnabled = true;
    ws.query().box(number) = CheckBox{ws.query().box(number).caption, true, true};
}

void copyCommand(Workspace &ws, Ui &ui, Group group)
{
    // A look: it takes nothing, not even the current table, which a run writes meanwhile.
    ui.setClipboardText(std::as_const(ws).shownCurrentTable(group).copySelection());
}

void insertRowCommand(Workspace &ws)
{
    Table &t = ws.resolveCurrentTable(Group::Query);
    if (t.rowCount() > 0)
        t.insertRow(std::nullopt, t.cursorRow());
    else
        insertFirstRowAndColumn(t);
}

void insertRowsCommand(Workspace &ws, Ui &ui, std::string_view typed)
{
    long long n = leadingInteger(typed);
    if (n <= 0) {
        ui.message(messages::kTitle, kNoRowsToInsert);
        n = 0;
    }
    if (n == 0)
        return;
    Table &t = ws.resolveCurrentTable(Group::Query);
    if (t.rowCount() == 0) {
        insertFirstRowAndColumn(t);
        return;
    }
    if (n > Table::kMaxRows - t.rowCount()) {
        ui.message(
            messages::kTitle, messages::tooManyRows(std::max(0, Table::kMaxRows - t.rowCount()), Table::kMaxRows));
        return;
    }
    t.insertRows(static_cast<int>(n), t.cursorRow());
}

void insertColumnCommand(Workspace &ws)
{
    Table &t = ws.resolveCurrentTable(Group::Query);
    t.insertColumn(std::nullopt, t.cursorColumn());
}

void deleteSelectedRowsCommand(Workspace &ws, Ui &ui, Group group)
{
    Table &t = ws.resolveCurrentTable(group);
    const int top = t.selectionTop();
    const int n = t.selectionBottom() - top + 1;
    for (int i = 0; i < n; ++i) {
        t.deleteRow(top);
        ui.yield();
    }
}

void deleteSelectedColumnsCommand(Workspace &ws, Ui &ui, Group group)
{
    Table &t = ws.resolveCurrentTable(group);
    int left = t.selectionLeft();
    int n = t.selectionRight() - left + 1;
    // 删除选定列 takes the cursor's column when nothing is selected.
    if (group == Group::Result && left < 0) {
        left = t.cursorColumn();
        n = left >= 0 ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) {
        t.deleteColumn(left);
        ui.yield();
    }
}

void deleteResultRowsCommand(Workspace &ws, Ui &ui)
{
    Table &t = ws.resolveCurrentTable(Group::Result);
    // Exactly the rows the person sees selected; the cursor's row only when nothing is.
    const int top = t.selectionTop();
    if (top < 0) {
        t.deleteRow(t.cursorRow());
        return;
    }
    const int n = t.selectionBottom() - top + 1;
    for (int i = 0; i < n; ++i) {
        t.deleteRow(top);
        ui.yield();
    }
}

void clearSelectedCells(Workspace &ws, Ui &ui, Group group)
{
    const int number = ws.resolveCurrentTableNumber(group);
    Table &t = ws.group(group).table(number);
    if (ws.runInProgress || !t.isEditable() || t.selectionTop() < 0)
        return;
    for (int r = t.selectionTop(); r <= t.selectionBottom(); ++r)
        for (int c = t.selectionLeft(); c <= t.selectionRight(); ++c)
            if (!t.cellReadOnly(r, c))
                t.writeCell(r, c, "");
    if (group == Group::Query)
        queryCellEdited(ws, ui, number);
}
} // namespace tabrimo
