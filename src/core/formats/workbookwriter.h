#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace tabrimo
{
// One sheet to write: a block of cell texts, read through `cell`, and the colour of its text.
struct SheetData
{
    std::string name;
    int rows = 0;
    int columns = 0;
    // Called for rows of a big sheet on two threads at once: it must only read.
    std::function<std::string_view(int row, int col)> cell;
    Rgb fontColour = colours::black;
};

// Names the office applications accept: at most 31 characters, none of []:*?/\, no apostrophe
// at either end, not empty, unique without regard to case.
std::vector<std::string> validSheetNames(const std::vector<std::string> &names);

// Column widths in character units, fitted to the longest text of each column.
std::vector<double> fittedColumnWidths(const SheetData &sheet);

// Told now and then how far writing has come (0 to 1); false stops it with kWriteCancelled.
using WriteProgress = std::function<bool(double)>;
inline constexpr const char *kWriteCancelled = "导出已取消";

// Writes the sheets as a workbook of text cells (number format "@"). Both return an error
// text, empty on success; they write `path` directly (the caller makes the save atomic).
std::string writeXlsxWorkbook(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress = {});
std::string writeXlsWorkbook(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress = {});

// The limits of the .xls format.
inline constexpr int kXlsMaxRows = 65536;
inline constexpr int kXlsMaxColumns = 256;
} // namespace tabrimo
