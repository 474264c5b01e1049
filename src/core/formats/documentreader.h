#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/sheet.h"

namespace tabrimo
{
// What a file starts with.
enum class Signature
{
    Zip,
    Ole2,
    Jet,
    OldBiff, // Excel 2.x to 4.0: a bare record stream
    Other,
    Unreadable,
    Empty,
};

using DocumentReaderFunction = ReadResult (*)(
    const std::string &path, const ReadOptions &options, const ReadObserver &observer);

// One format the program reads: everything that knows about it is here, and the open dialogs'
// filter, the choice by file name and the choice of reader all come from this table.
struct DocumentFormat
{
    std::string_view label;                   // in the open dialogs; formats may share one
    std::vector<std::string_view> extensions; // lower case, without the point
    DocumentKind kind;
    // The reader for what the file starts with; a file that starts with none of these is not this
    // format. Empty: any file (text).
    std::vector<std::pair<Signature, DocumentReaderFunction>> readers;
    DocumentReaderFunction readAny = nullptr; // with no readers: reads whatever the file holds
    std::string_view notThisFormat;           // when the content is not what the name says
};

// Every format, in the order the dialogs list them.
const std::vector<DocumentFormat> &documentFormats();

// The format a file name's extension names, letters in any case; nullptr for none.
const DocumentFormat *formatOf(std::string_view path);

// The file name filter the open dialogs offer: every format this build reads, then each label.
std::string importFileFilter();

// Reads a document of any supported format, checking that its content is what its extension
// says (a container that holds another format is read as what it holds).
ReadResult readDocument(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
