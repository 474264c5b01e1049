#pragma once

#include <functional>

#include "model/workspace.h"

namespace tabrimo
{
// 撤销 and 重做 of the edits a person makes to the tables (typing, paste, insert, delete, clear,
// sort, fit widths): each edit keeps the state of its table group from before. An import, a run,
// deep extraction or a batch is not undone; it leaves the steps of the groups it did not touch
// as they were, and those of the groups it changed no longer apply.
//
// Runs `edit` on `group`, keeping the group's state before it as a step to undo (none when the
// edit changed nothing, or when the group is too big to copy: EditHistory's bounds).
void editUndoably(Workspace &ws, Group group, const std::function<void()> &edit);
// Goes back over the latest step that still applies (true), or does nothing (false).
bool undoEdit(Workspace &ws);
// Goes forward over the latest step undone, while nothing changed the tables since.
bool redoEdit(Workspace &ws);
} // namespace tabrimo
