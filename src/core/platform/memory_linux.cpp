#include <cstdint>
#include <sys/mman.h>

#include "platform/memory.h"

namespace tabrimo
{
void adviseLargeBlock(void *data, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (!data || bytes < 4 * kHuge)
        return;
    // Only the whole huge pages inside the block: the hint must not reach memory the block
    // shares a page with.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}
} // namespace tabrimo
