#pragma once

#include <cstddef>
#include <vector>

namespace tabrimo
{
// Asks the system to back a large block with huge pages where it can. A million-row grid
// touches some 40,000 fresh pages; on a virtual machine each first touch is a costly trap, and
// huge pages cut their number five hundredfold. A hint only: nothing changes if it is refused.
void adviseLargeBlock(void *data, std::size_t bytes);

// A million-row document's texts are millions of small allocations in fresh memory, and on a
// virtual machine every first touch of a page is a costly trap. The C library's allocator backs
// its heaps with huge pages only when told so before the process starts: this starts the
// process once more (same arguments) with that setting, unless it has it already (as the
// reading helper has when the program that starts it has). Returns only when it did not restart
// (already set, or the restart failed); nothing changes where the library does not know the
// setting. Call first thing in main, before any thread is started.
void restartWithHugePageHeaps(char **argv);

// Sets room aside for `count` cells, with the hint above for grids of many megabytes.
template<typename Cell>
void reserveCells(std::vector<Cell> &cells, std::size_t count)
{
    cells.reserve(count);
    adviseLargeBlock(cells.data(), cells.capacity() * sizeof(Cell));
}
} // namespace tabrimo
