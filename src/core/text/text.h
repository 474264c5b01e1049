#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabrimo
{
// Every text inside the program is UTF-8. These helpers carry the comparison rules that the
// whole program shares: blanks are ASCII spaces and ideographic (full-width) spaces.

// The text with every ASCII space and every full-width space (U+3000) removed.
std::string stripSpaces(std::string_view text);
// True when the text has a blank to strip; lets callers skip a copy in the common case.
bool hasSpaces(std::string_view text);
// A text is blank when nothing is left of it once its spaces are stripped.
bool isBlank(std::string_view text);

// Whether `text` contains `part` as a run of whole characters: a match never starts or ends
// inside a multi-byte character. An empty part is contained in every text.
bool containsWhole(std::string_view text, std::string_view part);

// Width as the legacy code page counts it: 1 for ASCII, 2 for any other character.
std::size_t doubleByteLength(std::string_view text);

// A number as the program writes it into a cell: integers plainly, fractions with up to
// 13 significant digits and no trailing zeros.
std::string formatNumber(double value);
std::string formatNumber(std::int64_t value);
// A number as typed (digits, a point, an exponent; as readsAsNumber accepts it) with exactly
// `decimals` fraction digits, rounded half away from zero, in plain digits whatever its size.
std::string formatFixed(std::string_view number, int decimals);

// The leading numeric part of a text (optional blanks, sign, digits, point, exponent);
// 0 when it has none. `ok` tells whether any number was read.
double leadingNumber(std::string_view text, bool *ok = nullptr);
// True when the whole text (blanks around it allowed) reads as a number.
bool readsAsNumber(std::string_view text, double *value = nullptr);
// The leading integer of a text, 0 when it has none (as an input box is read).
long long leadingInteger(std::string_view text);

// RGB colour as 0xRRGGBB.
using Rgb = std::uint32_t;
constexpr Rgb rgb(int r, int g, int b)
{
    return (static_cast<Rgb>(r) << 16) | (static_cast<Rgb>(g) << 8) | static_cast<Rgb>(b);
}
namespace colours
{
constexpr Rgb black = rgb(0, 0, 0);
constexpr Rgb white = rgb(255, 255, 255);
constexpr Rgb red = rgb(255, 0, 0);
constexpr Rgb blue = rgb(0, 0, 255);
constexpr Rgb magenta = rgb(255, 0, 255);
constexpr Rgb green = rgb(0, 128, 0);
constexpr Rgb teal = rgb(0, 128, 128);
// The text of result rows found by 相似匹配 and not as they are; no other rule uses it.
constexpr Rgb similarMatch = rgb(192, 80, 0);
} // namespace colours
std::string colourName(Rgb colour); // "#rrggbb"
} // namespace tabrimo
