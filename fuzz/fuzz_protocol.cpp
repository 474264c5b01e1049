// A libFuzzer target for the program's side of the link to the reading helper: whatever bytes
// come down the pipe, in whatever pieces, the decoder must refuse them or build a document, and
// never read, free or keep memory the bytes point at. The first input byte picks the piece size.

#include <algorithm>
#include <cstdint>

#include "formats/isolation/readerprotocol.h"

using namespace tabrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t step = 1 + data[0] * 37;
    readerprotocol::Decoder decoder;
    decoder.maxCells = 1 << 20;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const std::size_t n = size - 1;
    for (std::size_t at = 0; at < n && !decoder.done(); at += step)
        if (!decoder.feed(bytes + at, std::min(step, n - at)))
            return 0;
    if (decoder.done())
        for (const Sheet &s : decoder.result().document.sheets)
            for (int r = 0; r < s.rowCount(); ++r)
                for (int c = 0; c < s.columnCount(); ++c)
                    if (s.at(r, c).size() > size)
                        __builtin_trap(); // a text longer than the stream came from elsewhere
    return 0;
}
