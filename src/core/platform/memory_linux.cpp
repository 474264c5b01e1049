#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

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

void restartWithHugePageHeaps(char **argv)
{
    constexpr const char *kSetting = "glibc.malloc.hugetlb=1";
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    // Whoever set the heaps' page size already (to anything) has the last word.
    if ((tunables && std::strstr(tunables, "glibc.malloc.hugetlb=")) || std::getenv("TABRIMO_RESTARTED"))
        return;
    const std::string all = tunables && *tunables ? std::string(tunables) + ":" + kSetting : std::string(kSetting);
    setenv("GLIBC_TUNABLES", all.c_str(), 1);
    setenv("TABRIMO_RESTARTED", "1", 1); // never twice, whatever the library makes of it
    // By its own path, not /proc/self/exe, so that the process keeps its name.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    self[n] = '\0';
    execv(self, argv);
}
} // namespace tabrimo
