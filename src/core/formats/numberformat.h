#pragma once

#include <string>
#include <string_view>

namespace tabrimo
{
// The text a spreadsheet application shows for a number in a cell with the given number format
// code (the zh-CN rendering of the built-in formats). Dates count days from 1899-12-30, or from
// 1904-01-01 in the 1904 date system.
std::string formatCellNumber(double value, std::string_view formatCode, bool date1904 = false);

// General: up to 15 significant digits, no trailing zeros, scientific for very large or small.
std::string formatGeneral(double value);

// The code of a built-in number format id, or empty for an id with none (shown as General).
std::string_view builtinNumberFormat(int id);

// Whether the format code shows dates or times.
bool isDateFormat(std::string_view formatCode);
} // namespace tabrimo
