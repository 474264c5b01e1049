#pragma once

#include <string_view>

#include "commands/messages.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{

// "粘贴" on a query table: the clipboard's lines from the cursor row, the table ending where the
// pasted block ends.
void pasteCommand(Workspace &ws, Ui &ui);
// "复制" on a result table, and Ctrl+C on any table: the selection to the clipboard.
void copyCommand(Workspace &ws, Ui &ui, Group group);
// "插入行": one row before the cursor row (appended without a cursor).
void insertRowCommand(Workspace &ws);
// "插入多行", with the text typed into the dialog "输入要插入的行数".
void insertRowsCommand(Workspace &ws, Ui &ui, std::string_view typed);
// "插入列": one column before the cursor column.
void insertColumnCommand(Workspace &ws);
// "整行删除" (query, source): the selected rows.
void deleteSelectedRowsCommand(Workspace &ws, Ui &ui, Group group);
// "整列删除" (query, source) and "删除选定列" (result): the selected columns.
void deleteSelectedColumnsCommand(Workspace &ws, Ui &ui, Group group);
// "删除选定行" (result): the selection's rows but its last, then the cursor's row.
void deleteResultRowsCommand(Workspace &ws, Ui &ui);
// The Delete key: empties the selected cells that may be edited.
void clearSelectedCells(Workspace &ws, Ui &ui, Group group);
} // namespace tabrimo
