#pragma once

#include <string>

namespace tabrimo::bench
{
// How the text cells of a generated workbook are written.
enum class TextCells
{
    Pooled,   // shared strings drawn from a pool of 200,000: many cells repeat
    Distinct, // a shared string of its own for nearly every cell, as real lists of names,
              // addresses and ID numbers make a big shared-string part
    Inline,   // the same distinct texts written in the cells (t="inlineStr"), as some writers do
};

// Writes a deterministic .xlsx of `rows` data rows (plus a title row) and `columns` columns:
// texts, plain numbers, amounts and dates with a number format, as spreadsheet applications
// write them.
void writeXlsx(const std::string &path, int rows, int columns, TextCells texts = TextCells::Pooled);
} // namespace tabrimo::bench
