/*
 * Handles the group menus' commands and the typing of cells. Each command first resolves the
 * group's current table. An edit of a query table then scans that table's first three rows, so its
 * participation box and the query fit-widths flag follow whether it holds content.
 */
#include "commands/tablecommands.h"

#include <algorithm>

#include "model/tableops.h"

namespace tabrimo
{
bool groupMenuAvailable(const Workspace &ws)
{
    return !ws.busy();
}

void clearCommand(Workspace &ws, Ui &ui, Group group)
{
    ws.resolveCurrentTable(group);
    clearGroup(ws, ui, group);
}

void fitColumnsCommand(Workspace &ws, Ui &ui, Group group)
{
    autoFitColumns(ws.resolveCurrentTable(group), ui);
    if (group == Group::Query)
        ws.queryFitColumnsEnabled = false;
}

void queryCellEdited(Workspace &ws, Ui &ui, int number)
{
    const Table &t = ws.query().table(number);
    // A table with fewer than three rows is scanned whole; an empty one leaves content false,
    // unticking the box.
    const int rows = std::min(t.rowCount(), 3);
    bool content = false;
    for (int r = 0; r < rows && !content; ++r) {
        for (int c = 0; c < t.columnCount(); ++c)
            if (!t.text(r, c).empty()) {
                content = true;
                break;
            }
        ui.yield();
    }
    ws.queryFitColumnsEnabled = content;
    CheckBox &box = ws.query().box(number);
    box.enabled = content;
    box.checked = content;
}

bool editCell(Workspace &ws, Ui &ui, Group group, int number, int row, int col, std::string_view text)
{
    if (ws.runInProgress)
        return false;
    Table &t = ws.group(group).table(number);
    // writeCell is tried only after both editability checks pass, and its failure also refuses the
    // edit.
    if (!t.isEditable() || t.cellReadOnly(row, col) || !t.writeCell(row, col, text))
        return false;
    if (group == Group::Query)
        queryCellEdited(ws, ui, number);
    return true;
}
} // namespace tabrimo
