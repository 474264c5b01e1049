#pragma once

// Operations on tables and groups that the run and the user's commands share.

#include <string_view>

#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// Empties all ten tables of a group and puts its tab names, participation boxes and labels back
// as they were at start.
void clearGroup(Workspace &ws, Ui &ui, Group group);

// The widest a fitted column becomes: a long text is cut off rather than pushing the rest out.
inline constexpr int kMaxFittedWidth = 400;

// Sets every column's width from the measured widths of the texts in the table's first ten
// rows, in the table's font.
void autoFitColumns(Table &table, Ui &ui);

// Puts the sequence column "临时序号" in front of a source table: row j holds prefix + j, the
// column magenta, centred and read-only.
void addSequenceColumn(Table &table, std::string_view prefix);
// The same into an empty column 0 that is already there.
void fillSequenceColumn(Table &table, std::string_view prefix);
} // namespace tabrimo
