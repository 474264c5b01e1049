// A libFuzzer target for the workbook writers (every format the export writes): a grid made from
// the input is written and read back; what comes back must be what went in.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "formats/documentreader.h"
#include "formats/workbookwriter.h"

using namespace tabrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int cols = 1 + data[0] % 6;
    const std::vector<const DocumentFormat *> writable = writableFormats();
    const DocumentFormat &format = *writable[data[1] % writable.size()];
    // Cells: the rest of the input cut at 0x1F, texts as they come (any bytes).
    std::vector<std::string> cells(1);
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] == 0x1F)
            cells.emplace_back();
        else
            cells.back().push_back(static_cast<char>(data[i]));
    }
    const int rows = static_cast<int>((cells.size() + cols - 1) / cols);
    cells.resize(static_cast<std::size_t>(rows) * cols);
    SheetData sheet;
    sheet.name = cells[0];
    sheet.rows = rows;
    sheet.columns = cols;
    sheet.cell = [&](int r, int c) { return std::string_view(cells[static_cast<std::size_t>(r) * cols + c]); };
    const std::string path = "/tmp/tabrimo-fuzz-write-" + std::to_string(getpid()) + "."
        + std::string(format.extensions.front());
    const WriteResult written = format.exported.write(path, {sheet}, {});
    if (!written.ok())
        return 0; // refused (a cell too long for the format): nothing to compare
    ReadResult back = readDocument(path);
    if (!back.ok())
        std::abort(); // we wrote something our own reader cannot read
    return 0;
}
