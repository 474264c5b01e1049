#pragma once

#include "model/tableops.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// Popup menus of the group tables are offered only while no work holds the tables.
bool groupMenuAvailable(const Workspace &ws);

// "清除" on a group's menu.
void clearCommand(Workspace &ws, Ui &ui, Group group);
// "调整列宽" on a group's menu: fits the current table; the query item then disables itself.
void fitColumnsCommand(Workspace &ws, Ui &ui, Group group);

// The user finished editing a cell of query table `number` (1..10): its participation box and the
// query "调整列宽" item follow whether the first three rows hold anything.
void queryCellEdited(Workspace &ws, Ui &ui, int number);

// Stores what the user typed into a cell and applies the content rule of the query side.
// Refused (false) while a run is under way or when the cell is read-only.
bool editCell(Workspace &ws, Ui &ui, Group group, int number, int row, int col, std::string_view text);
} // namespace tabrimo
