#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/sheet.h"
#include "formats/workbookwriter.h"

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
using WorkbookWriterFunction = WriteResult (*)(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress);

// What the export writes in a format, under its first extension.
struct ExportChoice
{
    std::string_view label = {};            // in the save dialog: "*.xls (label)"
    WorkbookWriterFunction write = nullptr; // nullptr: the format is only read
    bool byDefault = false;                 // what a file name without a writable extension gets
};

// One format the program reads, and perhaps writes: everything that knows about it is here. The
// open and save dialogs' filters, the choice by file name, the choice of reader (also for a
// container whose name does not say what it holds), the export's formats and the command line's
// --output all come from this table.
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
    // What a zip or OLE2 container of this format holds (a part, a stream): a document whose
    // name does not say what it is opens as the first format whose mark its container holds.
    std::vector<std::string_view> marks = {};
    ExportChoice exported = {};
};

// Every format, in the order the dialogs list them.
const std::vector<DocumentFormat> &documentFormats();

// The format a file name's extension names, letters in any case; nullptr for none.
const DocumentFormat *formatOf(std::string_view path);

// The formats the export writes, in the save dialog's order; the one whose extension a path
// ends in (exactly its first extension, any case), nullptr for none; the one a path without such
// an extension gets.
std::vector<const DocumentFormat *> writableFormats();
const DocumentFormat *writableFormatOf(std::string_view path);
const DocumentFormat &defaultExportFormat();
// The save dialog's filter: "*.xls (Excel文档)|*.xls|…".
std::string exportFileFilter();
// The writable extensions, with their points, joined by `separator`: ".xls|.xlsx".
std::string writableExtensions(std::string_view separator);

// The file name filter the open dialogs offer: every format this build reads, then each label.
std::string importFileFilter();

// Reads a document of any supported format, checking that its content is what its extension
// says (a container that holds another format is read as what it holds).
ReadResult readDocument(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
