#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads the body of a Word 97-2003 document (.doc) with a reader of our own, in the same shape as the
// .docx reader: paragraphs as lines, table rows as rows of cells.
ReadResult readDoc(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
