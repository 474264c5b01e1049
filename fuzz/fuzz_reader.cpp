// A libFuzzer target for the readers: the input is written to a file of the kind the environment
// names (TABRIMO_FUZZ_EXTENSION, one of `tabrimo-cli formats`) and read as the import reads it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "formats/documentreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = [] {
        const char *ext = std::getenv("TABRIMO_FUZZ_EXTENSION");
        const std::string p = "/tmp/tabrimo-fuzz-" + std::to_string(getpid()) + "." + (ext ? ext : "");
        if (!ext || !tabrimo::formatOf(p)) {
            std::fprintf(stderr, "TABRIMO_FUZZ_EXTENSION must name a format of `tabrimo-cli formats`\n");
            std::abort();
        }
        return p;
    }();
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    tabrimo::ReadOptions options;
    // Small limits keep each run quick; the limits themselves are what is tested.
    options.maxCells = 2'000'000;
    options.maxPartBytes = 64u << 20;
    options.leadingColumns = size % 2;
    tabrimo::ReadResult r = tabrimo::readDocument(path, options);
    if (r.ok())
        for (tabrimo::Sheet &s : r.document.sheets)
            (void)s.takeCells();
    return 0;
}
