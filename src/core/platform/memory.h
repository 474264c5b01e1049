#pragma once

#include <cstddef>
#include <vector>

#include "text/celltext.h"

namespace tabrimo
{
// Asks the system to back a large block with huge pages where it can. A million-row grid
// touches some 40,000 fresh pages; on a virtual machine each first touch is a costly trap, and
// huge pages cut their number five hundredfold. A hint only: nothing changes if it is refused.
void adviseLargeBlock(void *data, std::size_t bytes);

// Sets room aside for `count` cells, with the hint above for grids of many megabytes.
inline void reserveCells(std::vector<CellText> &cells, std::size_t count)
{
    cells.reserve(count);
    adviseLargeBlock(cells.data(), cells.capacity() * sizeof(CellText));
}
} // namespace tabrimo
