#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads an OpenDocument spreadsheet (.ods): each cell's shown text, which the file stores
// already formatted.
ReadResult readOds(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
