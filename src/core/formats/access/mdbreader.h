#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads the user tables of an Access database (.mdb of Access 97 to 2003, .accdb of Access 2007
// and later): each table a sheet, its field names in row 0 and its records below, in the order
// the database's catalogue lists them. A damaged database is refused with a message saying
// what is wrong, an encrypted or password-protected one as such.
ReadResult readAccess(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
