#pragma once

// The commands a person invokes from a menu, the panel or the keyboard, each declared once with
// its caption and what it does to the workspace (its Access, for the gate). The window builds its
// menus and buttons from these entries and runs them through the gate by id; the command line
// runs its comparisons under the same access.

#include <string>
#include <string_view>
#include <vector>

#include "commands/gate.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
enum class CommandId
{
    Import,              // 导入 (query or source menu)
    Paste,               // 粘贴
    FitColumns,          // 调整列宽
    InsertRow,           // 插入行
    InsertRows,          // 插入多行: the window asks how many first
    InsertColumn,        // 插入列
    DeleteRows,          // 整行删除
    DeleteColumns,       // 整列删除
    DeleteResultRows,    // 删除选定行
    DeleteResultColumns, // 删除选定列
    Clear,               // 清除
    ClearCells,          // Delete: the selected cells' texts
    ChangeSkin,          // 换肤: the skin is the window's own
    Export,              // 导出
    ExportAndOpen,       // 导出并打开
    Copy,                // 复制 from a query or source table
    CopyResults,         // 复制 from a result table (what a run writes)
    CompareExtract,      // 比对提取
    DeepExtract,         // 深入提取
    Batch,               // 自动比对
    Help,                // 帮助更新
    OpenStatusLink,      // the status line's folder
    ToggleResultArea,    // 最大化 / 还原
    AddDocuments,        // 添加文件 (a document list)
    DeleteDocuments,     // 删除选定文件
    ClearDocuments,      // 清空列表
    ImportAdditions,     // 导入 (the addition editor)
    ClearAdditions,      // 清空 (the addition editor)
    RestoreDefaults,     // 恢复默认设置: what the window keeps between sessions is its own
    Undo,                // 撤销
    Redo,                // 重做
};

struct Command
{
    CommandId id;
    std::string_view caption;
    Access access;
    // What it does, given the group whose menu, table or list it came from; empty for the two
    // the window carries out itself (换肤, 插入多行).
    void (*act)(Workspace &ws, Ui &ui, Group group);
    // The key that invokes it anywhere in the window ("Ctrl+O"), shown in its menu item and the
    // help; none for most.
    std::string_view keys = {};
    // An edit of the group's tables a person can undo (commands/undo.h).
    bool undoable = false;
};

const Command &command(CommandId id);
// The commands that have keys, in the table's order: the window binds them, the help lists them.
std::vector<CommandId> commandsWithKeys();
// "F1 帮助更新；Ctrl+O 导入；…": the commands that have keys, for the help.
std::string keysText();

// Runs a command of the table through the gate.
CommandOutcome invoke(Gate &gate, Ui &ui, CommandId id, Group group = Group::Query);
} // namespace tabrimo
