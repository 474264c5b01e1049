#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads a BIFF8 or BIFF5 workbook (.xls: Excel 97-2003 and 95) from its OLE2 container, cell
// records, shared strings, number formats and cell formats included, so that numbers and dates
// show as the spreadsheet shows them.
ReadResult readXls(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
