#pragma once

#include <string>
#include <string_view>

#include "formats/sheet.h"

namespace tabrimo
{
enum class DocumentKind
{
    Workbook, // .xls .xlsx .xlsm .ods, and .csv/.txt, which load like a one-sheet workbook
    Word,     // .doc .docx
    Database, // .mdb .accdb
    Unknown,
};

// The kind a file name's extension names, letters in any case.
DocumentKind documentKind(std::string_view path);

// The file name filter the open dialogs offer: every kind this build reads.
std::string importFileFilter();

// Reads a document of any supported kind, checking that its content is what its extension says.
ReadResult readDocument(const std::string &path, const ReadLimits &limits = {});
} // namespace tabrimo
