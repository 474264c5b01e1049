#include "platform/memory.h"

namespace tabrimo
{
// Windows backs memory with large pages only for programs holding the right to lock memory,
// which a user's program does not have: both are left to the system's defaults.
void adviseLargeBlock(void *, std::size_t) { }

void restartWithHugePageHeaps(char **) { }
} // namespace tabrimo
