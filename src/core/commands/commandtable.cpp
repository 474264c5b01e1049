/*
 * Keeps one constant table of command entries, one per CommandId and placed at the position equal
 * to the id's value, and serves lookups, key lists and invocation from it. A compile-time check
 * makes each position hold its own id and the table end at Redo, so command() can index the array
 * directly. invoke runs an entry through the gate under the entry's access. Entries without an act
 * do nothing there, and undoable entries run inside editUndoably. keysText builds the help's key
 * list from commandsWithKeys, which walks the same table.
 */
#include "commands/commandtable.h"

#include <array>

#include "commands/additions.h"
#include "commands/batch.h"
#include "commands/deepextract.h"
#include "commands/editing.h"
#include "commands/export.h"
#include "commands/import.h"
#include "commands/layout.h"
#include "commands/run.h"
#include "commands/shell.h"
#include "commands/tablecommands.h"
#include "commands/undo.h"

namespace tabrimo
{
namespace
{
// Source maps to Side::Source, and every other group, Result included, maps to Side::Query.
constexpr Side sideOf(Group g)
{
    return g == Group::Source ? Side::Source : Side::Query;
}

// In the order of CommandId.
constexpr std::array<Command, 31> kCommands{{
    {CommandId::Import, "导入", Access::Changes,
        [](Workspace &ws, Ui &ui, Group g) { importCommand(ws, ui, sideOf(g)); }, "Ctrl+O"},
    {CommandId::Paste, "粘贴", Access::Changes, [](Workspace &ws, Ui &ui, Group) { pasteCommand(ws, ui); }, {}, true},
    {CommandId::FitColumns, "调整列宽", Access::Changes, fitColumnsCommand, {}, true},
    {CommandId::InsertRow, "插入行", Access::Changes, [](Workspace &ws, Ui &, Group) { insertRowCommand(ws); }, {},
        true},
    {CommandId::InsertRows, "插入多行", Access::Changes, nullptr, {}, true},
    {CommandId::InsertColumn, "插入列", Access::Changes, [](Workspace &ws, Ui &, Group) { insertColumnCommand(ws); },
        {}, true},
    {CommandId::DeleteRows, "整行删除", Access::Changes, deleteSelectedRowsCommand, {}, true},
    {CommandId::DeleteColumns, "整列删除", Access::Changes, deleteSelectedColumnsCommand, {}, true},
    {CommandId::DeleteResultRows, "删除选定行", Access::Changes,
        [](Workspace &ws, Ui &ui, Group) { deleteResultRowsCommand(ws, ui); }, {}, true},
    {CommandId::DeleteResultColumns, "删除选定列", Access::Changes,
        [](Workspace &ws, Ui &ui, Group) { deleteSelectedColumnsCommand(ws, ui, Group::Result); }, {}, true},
    {CommandId::Clear, "清除", Access::Changes, clearCommand, {}, true},
    {CommandId::ClearCells, "删除", Access::Changes, clearSelectedCells, {}, true},
    // The skin is the window's; the generator it draws from is the workspace's.
    {CommandId::ChangeSkin, "换肤", Access::Changes, nullptr},
    {CommandId::Export, "导出", Access::Changes, [](Workspace &ws, Ui &ui, Group) { exportResults(ws, ui); }, "Ctrl+E"},
    {CommandId::ExportAndOpen, "导出并打开", Access::Changes,
        [](Workspace &ws, Ui &ui, Group) { exportAndOpen(ws, ui); }},
    // Copying reads; only the result tables are what a run writes.
    {CommandId::Copy, "复制", Access::Looks, copyCommand},
    {CommandId::CopyResults, "复制", Access::Changes,
        [](Workspace &ws, Ui &ui, Group) { copyCommand(ws, ui, Group::Result); }},
    {CommandId::CompareExtract, "比对提取", Access::Changes,
        [](Workspace &ws, Ui &ui, Group) { compareExtractClicked(ws, ui); }, "Ctrl+Enter"},
    {CommandId::DeepExtract, "深入提取", Access::Changes, [](Workspace &ws, Ui &ui, Group) { deepExtract(ws, ui); }},
    {CommandId::Batch, "自动比对", Access::Changes, [](Workspace &ws, Ui &ui, Group) { runBatch(ws, ui); }},
    {CommandId::Help, "帮助更新", Access::Looks, [](Workspace &ws, Ui &ui, Group) { helpCommand(ws, ui); }, "F1"},
    {CommandId::OpenStatusLink, "打开文件夹", Access::Looks,
        [](Workspace &ws, Ui &ui, Group) { openStatusLink(ws, ui); }},
    {CommandId::ToggleResultArea, "最大化", Access::Follows, [](Workspace &ws, Ui &, Group) { toggleResultArea(ws); }},
    {CommandId::AddDocuments, "添加文件", Access::Changes,
        [](Workspace &ws, Ui &ui, Group g) { addDocuments(ws, ui, sideOf(g)); }},
    {CommandId::DeleteDocuments, "删除选定文件", Access::Changes,
        [](Workspace &ws, Ui &ui, Group g) { deleteSelectedDocuments(ws, ui, sideOf(g)); }},
    {CommandId::ClearDocuments, "清空列表", Access::Changes,
        [](Workspace &ws, Ui &, Group g) { clearDocuments(ws, sideOf(g)); }},
    {CommandId::ImportAdditions, "导入", Access::Changes,
        [](Workspace &ws, Ui &ui, Group) { importAdditions(ws, ui); }},
    {CommandId::ClearAdditions, "清空", Access::Changes, [](Workspace &ws, Ui &, Group) { clearAdditions(ws); }},
    {CommandId::RestoreDefaults, "恢复默认设置", Access::Changes, nullptr},
    {CommandId::Undo, "撤销", Access::Changes, [](Workspace &ws, Ui &, Group) { undoEdit(ws); }, "Ctrl+Z"},
    {CommandId::Redo, "重做", Access::Changes, [](Workspace &ws, Ui &, Group) { redoEdit(ws); }, "Ctrl+Y"},
}};

// Evaluated at compile time: the entry at position i must carry the id whose underlying value is
// i, so moving or dropping an entry stops the build.
constexpr bool inIdOrder()
{
    for (std::size_t i = 0; i < kCommands.size(); ++i)
        if (static_cast<std::size_t>(kCommands[i].id) != i)
            return false;
    return true;
}
// The in-order check ties each position to its id, and the back() test ties the table's end to
// Redo, so the 31 entries line up with Import through Redo.
static_assert(inIdOrder() && kCommands.back().id == CommandId::Redo, "one entry per command, in id order");
} // namespace

const Command &command(CommandId id)
{
    // The id's value is the index, with no bounds check, so only ids that have an entry may be
    // passed.
    return kCommands[static_cast<std::size_t>(id)];
}

// Table order is id order, so the result is Import, Export, CompareExtract, Help, Undo, Redo: the
// entries with a non-empty keys field.
std::vector<CommandId> commandsWithKeys()
{
    std::vector<CommandId> out;
    for (const Command &c : kCommands)
        if (!c.keys.empty())
            out.push_back(c.id);
    return out;
}

std::string keysText()
{
    std::string out;
    // The separator "；" goes only before the second and later entries, because the first is
    // appended while out is still empty. This gives "Ctrl+O 导入；Ctrl+E 导出；Ctrl+Enter 比对提取；…". With
    // no keyed commands the text is empty.
    for (const CommandId id : commandsWithKeys())
        out += (out.empty() ? "" : "；") + std::string(command(id).keys) + " " + std::string(command(id).caption);
    return out;
}

CommandOutcome invoke(Gate &gate, Ui &ui, CommandId id, Group group)
{
    const Command &c = command(id);
    // The gate decides from the entry's access whether and how the body runs, and its outcome is
    // returned unchanged.
    return gate.run(c.access, [&](Workspace &ws) {
        // Entries with a null act (插入多行, 换肤, 恢复默认设置) pass through the gate but change nothing
        // here.
        if (!c.act)
            return;
        // An undoable act runs inside editUndoably for the same group it acts on, so its edit to
        // that group's tables can be undone. Other acts are called directly.
        if (c.undoable)
            editUndoably(ws, group, [&] { c.act(ws, ui, group); });
        else
            c.act(ws, ui, group);
    });
}
} // namespace tabrimo
