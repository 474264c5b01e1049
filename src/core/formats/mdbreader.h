#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads the user tables of an Access database (.mdb, .accdb) through mdbtools' libmdb: each
// table a sheet, its field names in row 0 and its records below.
ReadResult readAccess(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
