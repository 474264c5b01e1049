#pragma once

#include <string>
#include <string_view>

namespace tabrimo
{
// The text a spreadsheet application shows for a number in a cell with the given number format
// code (the zh-CN rendering of the built-in formats). Dates count days from 1899-12-30, or from
// 1904-01-01 in the 1904 date system.
std::string formatCellNumber(double value, std::string_view formatCode, bool date1904 = false);

// General as a cell of the standard width shows it: at most 11 characters (12 with a minus),
// rounded into them, or with an exponent (123456700000 -> 1.23457E+11).
std::string formatGeneral(double value);

// The text of a text cell under its number format: the format's text section (the fourth, or a
// lone section with @) around it; the text itself when the format has none.
std::string formatCellText(std::string_view text, std::string_view formatCode);

// The code of a built-in number format id, or empty for an id with none (shown as General).
std::string_view builtinNumberFormat(int id);
// The code a file states for format `id`, with the one known erratum of the file format
// standard mended: it spells built-in 47 "mmss.0", which writers that follow it store, while
// Excel shows that format as mm:ss.0.
std::string statedNumberFormat(int id, std::string code);

// Whether the format code shows dates or times.
bool isDateFormat(std::string_view formatCode);
} // namespace tabrimo
