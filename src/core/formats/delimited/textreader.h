#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads a delimited text file (.csv: commas; .txt: TABs, or commas when its first line has no
// TAB) in UTF-8, UTF-16 or GB18030 as one sheet named after the file. Quoted fields may hold
// delimiters, quotes ("") and line breaks.
ReadResult readDelimitedText(
    const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
