#pragma once

#include "model/workspace.h"

namespace tabrimo
{
// Sorts the data rows (below the header rows) of a result table by one column: direction 0
// descending, 1 ascending. Texts compare by their GB18030 bytes (common Chinese characters then
// follow pinyin), numbers (`numeric`) by value with a tolerance of 1e-7. Rows with equal keys
// keep their order; only the texts move, colours stay at their row positions.
void sortResultTable(Table &table, int column, int direction, bool numeric);

// A double-click on a title cell of result table `number`: the last column sorts by number,
// others by text; a new column sorts descending, the same column again reverses.
void resultTitleDoubleClicked(Workspace &ws, int number, int column);
} // namespace tabrimo
