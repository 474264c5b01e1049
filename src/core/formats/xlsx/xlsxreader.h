#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads an Office Open XML workbook (.xlsx, .xlsm; Transitional or Strict) as its sheets' cell
// texts, numbers shown through their number formats, formulas by their cached results.
ReadResult readXlsx(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
