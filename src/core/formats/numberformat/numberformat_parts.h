#pragma once

// What the files of the number format share among themselves: a format code parsed into
// sections and tokens, and the pieces that show a number, a date or a fraction under one.
// Not part of numberformat.h: the rest of the program sees only finished texts.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tabrimo::numfmt
{
// The helpers called for every character of a code live here inline, so that the date and
// number files, which walk codes once per cell, keep them as cheap as in one file.
inline bool startsWithCi(std::string_view s, std::size_t i, std::string_view word)
{
    if (i + word.size() > s.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char a = s[i + k], b = word[k];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// The length of the UTF-8 character starting at s[i] (1 for a broken byte): fill and space marks
// and escapes take a whole character, never a part of one.
inline std::size_t charLength(std::string_view s, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size())
        n = 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// One piece of a number format section.
struct Token
{
    enum Kind
    {
        Literal,     // shown as it stands
        Placeholder, // 0 # ?
        Point,
        Comma,
        Exponent, // E+ or E-; `text` holds the sign
        Slash,
        Percent,
        At,      // the text of a text cell
        General, // the General format inside a section ("[Blue]General", General" pcs")
    } kind;
    std::string text; // the literal, or the placeholder character
};

enum class Compare
{
    None,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
};

struct Condition
{
    Compare op = Compare::None;
    double operand = 0;

    bool holds(double v) const
    {
        switch (op) {
        case Compare::Less: return v < operand;
        case Compare::LessEqual: return v <= operand;
        case Compare::Greater: return v > operand;
        case Compare::GreaterEqual: return v >= operand;
        case Compare::Equal: return v == operand;
        case Compare::NotEqual: return v != operand;
        case Compare::None: return true;
        }
        return true;
    }
};

// How a numeric section shows its number, worked out once per format by layOut.
struct NumericLayout
{
    int percents = 0;
    int fractionSlash = -1;    // the token of a fraction's slash
    bool literalsOnly = false; // no placeholder: the section's text is `prefix`
    std::string prefix, suffix;
    std::vector<Token> whole, decimals, exponentMarks;
    bool hasPoint = false, thousands = false, exponent = false;
    std::string expSign;
    int scale = 0; // thousands divided by
    int decimalCount = 0, wholeCount = 0, wholeZeros = 0, exponentDigits = 0;
};

// A section with what its brackets say: condition, Chinese numerals, and its pieces.
struct Section
{
    std::string_view code;
    Condition condition;
    int dbNum = 0; // [DBNum1] lower-case Chinese numerals, [DBNum2] upper-case (大写), [DBNum3] full-width
    std::vector<Token> tokens;
    // What kind of section, decided once when it is parsed.
    bool general = false; // General among literals, or a text section given a number
    bool text = false;    // literals and @ only: the section for text
    bool date = false;
    NumericLayout layout; // for the other sections
};

inline bool isPlaceholder(const Token &t)
{
    return t.kind == Token::Placeholder;
}

// Splits a format code into its ;-separated sections, honouring quotes, escapes and brackets.
std::vector<std::string_view> sections(std::string_view code);
// The tokens and brackets of one section; its kind and layout are left to the caller.
Section parseSection(std::string_view code);
// What a numeric section's tokens say, worked out once per format: where the number stands
// among the literals, its whole, decimal and exponent placeholders, scaling and grouping.
NumericLayout layOut(const std::vector<Token> &tokens);

// v (not negative) with `decimals` places, rounded half away from zero on its 15 significant
// digits, as the application rounds what it shows (printf would round 2.5 to 2).
std::string fixedHalfUp(double v, int decimals);
// The whole part of a number into its placeholders, right to left: surplus digits go in front
// of the first placeholder, a missing digit is "0" under 0, a space under ?, nothing under #.
// Literals among the placeholders stay where they are; with `thousands` the digits are grouped.
std::string placeWholeDigits(const std::vector<Token> &tokens, std::string digits, bool thousands);
// Chinese numerals for [DBNum1] (一二三) and [DBNum2] (壹贰叁), digit by digit.
std::string chineseDigitByDigit(std::string_view digits, int dbNum);
// A whole number read out with units: 123 -> 一百二十三, 10 -> 十, 100005 -> 十万〇五.
std::string chineseWithUnits(std::string_view digits, int dbNum);
// Rewrites the ASCII digits of a formatted number in Chinese numerals: the whole part with
// units, digits after a point one by one.
std::string chineseNumerals(const std::string &shown, int dbNum);

// A numeric section: literals around (and among) digit placeholders, percent, thousands and
// scaling commas, an exponent, or a fraction.
std::string formatNumeric(double value, const Section &sec);
// A section with a fraction: [whole part] separator numerator "/" denominator. The numerator
// is the run of placeholders nearest before the slash, the denominator the run (or the fixed
// number) nearest after it; literals between them and the slash stay there. The whole part is
// every placeholder before the numerator, with the literals among them.
std::string formatFraction(double v, const std::vector<Token> &tokens, std::size_t slash);
// A date or time section (its code as written) for a serial number; dbNum as the section says.
std::string formatDate(double value, std::string_view code, bool date1904, int dbNum);
} // namespace tabrimo::numfmt
