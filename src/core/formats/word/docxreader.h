#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Reads the body of a Word document (.docx) as rows: a paragraph is one row holding its text
// (TABs kept, to be split later as a paste would), a table row is one row with one cell per table
// cell. Rows are returned as one sheet; `Document::wordRows` marks which rows are paragraphs.
ReadResult readDocx(const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
} // namespace tabrimo
