#pragma once

#include <string>

namespace tabrimo::bench
{
// Writes a deterministic .xlsx of `rows` data rows (plus a title row) and `columns` columns:
// shared strings, plain numbers and dates with a number format, as spreadsheet applications
// write them.
void writeXlsx(const std::string &path, int rows, int columns);
} // namespace tabrimo::bench
