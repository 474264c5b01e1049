#include "formats/numberformat/numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "formats/numberformat/numberformat_parts.h"
#include "platform/threadlocal.h"

namespace tabrimo
{
namespace numfmt
{
// Splits a format code into its ;-separated sections, honouring quotes, escapes and brackets.
std::vector<std::string_view> sections(std::string_view code)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\\' || c == '_' || c == '*')
            ++i;
        else if (c == '[') {
            const std::size_t close = code.find(']', i);
            if (close != std::string_view::npos)
                i = close;
        } else if (c == ';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(code.substr(start));
    return out;
}
} // namespace numfmt

using namespace numfmt;

namespace
{
std::string_view kBuiltins[] = {
    "General", "0", "0.00", "#,##0", "#,##0.00", "", "", "", "", "0%", "0.00%", "0.00E+00", "# ?/?", "# ?\?/?\?",
    "yyyy/m/d", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "yyyy/m/d h:mm", "",
    "", "", "", // 23-26
    "yyyy\"年\"m\"月\"", "m\"月\"d\"日\"", "m\"月\"d\"日\"", "m-d-yy", "yyyy\"年\"m\"月\"d\"日\"", "h\"时\"mm\"分\"",
    "h\"时\"mm\"分\"ss\"秒\"", "上午/下午h\"时\"mm\"分\"", "上午/下午h\"时\"mm\"分\"ss\"秒\"", "yyyy\"年\"m\"月\"",
    "#,##0 ;(#,##0)", "#,##0 ;[Red](#,##0)", "#,##0.00;(#,##0.00)", "#,##0.00;[Red](#,##0.00)", // 37-40
    "", "", "", "",                                                                             // 41-44
    "mm:ss", "[h]:mm:ss", "mm:ss.0", "##0.0E+0", "@", // 45-49 (ECMA-376 writes 47 as "mmss.0"; Excel shows mm:ss.0)
    "yyyy\"年\"m\"月\"", "m\"月\"d\"日\"", "yyyy\"年\"m\"月\"", "m\"月\"d\"日\"", "m\"月\"d\"日\"",
    "上午/下午h\"时\"mm\"分\"", "上午/下午h\"时\"mm\"分\"ss\"秒\"", "yyyy\"年\"m\"月\"", "m\"月\"d\"日\"", // 50-58
};
} // namespace

std::string_view builtinNumberFormat(int id)
{
    if (id < 0 || id >= static_cast<int>(std::size(kBuiltins)))
        return {};
    return kBuiltins[id];
}

namespace
{
// General shows what the application holds for display: the number's 15 significant digits,
// rounded half up from there (316569.90625 shows as 316569.9063, 1490290.5025 as 1490290.503),
// where printf would round the binary value half to even.
std::string toFixed(double v, int decimals)
{
    const std::string digits = fixedHalfUp(std::fabs(v), decimals);
    return v < 0 ? "-" + digits : digits;
}

std::string toExponential(double v, int decimals)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14);
    *res.ptr = '\0';
    std::string digits;
    const char *p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    int exp = p < res.ptr ? std::atoi(p + 1) : 0;
    const std::size_t keep = static_cast<std::size_t>(std::max(0, decimals)) + 1;
    if (keep < digits.size()) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            std::size_t i = keep;
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i > 0)
                ++digits[i - 1];
            else {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++exp;
            }
        }
    }
    digits.resize(keep, '0');
    std::string out = v < 0 ? "-" : "";
    out += digits.substr(0, 1);
    if (keep > 1)
        out += "." + digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    return out + e;
}

// `precision` significant digits, plain unless the exponent is below -6 or not below the
// precision.
std::string toPrecision(double v, int precision)
{
    std::string e = toExponential(v, precision - 1);
    // The rounding may have moved the exponent (9.99... -> 1.00e+1): read it back.
    const int shown = std::atoi(e.c_str() + e.find('e') + 1);
    if (shown < -6 || shown >= precision)
        return e;
    return toFixed(v, std::max(0, precision - 1 - shown));
}

// Trailing zeros of the decimals go, and a bare point; in "1.50000e+11" those of the mantissa.
std::string stripZeros(std::string s)
{
    const std::size_t e = s.find_first_of("eE");
    std::string mantissa = s.substr(0, e), exponent = e == std::string::npos ? std::string() : s.substr(e);
    if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0')
            mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.')
            mantissa.pop_back();
    }
    if (!exponent.empty()) {
        // E+11, E-05: a sign and at least two digits.
        const char sign = exponent.size() > 1 && (exponent[1] == '-' || exponent[1] == '+') ? exponent[1] : '+';
        std::string digits = exponent.substr(exponent.size() > 1 && (exponent[1] == '-' || exponent[1] == '+') ? 2 : 1);
        while (digits.size() > 2 && digits[0] == '0')
            digits.erase(0, 1);
        while (digits.size() < 2)
            digits.insert(digits.begin(), '0');
        exponent = std::string("E") + sign + digits;
    }
    return mantissa + exponent;
}
} // namespace

std::string statedNumberFormat(int id, std::string code)
{
    if (id == 47 && code == "mmss.0")
        return "mm:ss.0";
    return code;
}

std::string formatGeneral(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "#NUM!";
    if (value == 0)
        return "0";
    // What a cell of the standard width shows: at most 11 characters (12 with a minus sign);
    // longer numbers are rounded into them, or shown with an exponent.
    const std::size_t width = value < 0 ? 12 : 11;
    const int exp = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    std::string out;
    if (exp >= -4 && exp <= -1) {
        out = toPrecision(value, 10 + exp);
    } else if (std::abs(exp) <= 9) {
        out = stripZeros(toFixed(value, 12));
        if (out.size() > width) {
            out = toPrecision(value, 10);
            if (out.size() > width)
                out = toExponential(value, 5);
        }
    } else if (exp == 10) {
        out = toFixed(value, 0);
    } else {
        out = stripZeros(toPrecision(value, 11));
        if (out.size() > width || out == "0" || out == "-0")
            out = toPrecision(value, 6);
    }
    return stripZeros(out);
}

bool isDateFormat(std::string_view code)
{
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '\\' || c == '_' || c == '*') {
            ++i;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(']', i);
            if (close == std::string_view::npos)
                return false;
            const std::string_view inner = code.substr(i + 1, close - i - 1);
            if (!inner.empty()
                && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' || inner[0] == 's'
                    || inner[0] == 'S'))
                return true;
            i = close;
            continue;
        }
        if (c == ';')
            return false; // decide on the first section
        if (startsWithCi(code, i, "General")) {
            i += 6;
            continue;
        }
        switch (c) {
        case 'y':
        case 'Y':
        case 'd':
        case 'D':
        case 'h':
        case 'H':
        case 's':
        case 'S':
        case 'm':
        case 'M': return !startsWithCi(code, i, "General") || false;
        case 'e':
        case 'E':
            if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-'))
                return false;
            return true;
        case 'g':
        case 'G':
        case 'b':
        case 'B': return true; // era names and Buddhist years
        case '0':
        case '#':
        case '?': return false; // digit placeholders: a number
        default: break;
        }
        if (code.compare(i, 13, "上午/下午") == 0 || startsWithCi(code, i, "aaa"))
            return true;
    }
    return false;
}

namespace
{
// The sections of a format code for numbers (the first three; a fourth is for text), parsed
// once per code: the cells of a column share their format, and a million of them would
// otherwise parse it a million times.
const std::vector<Section> &numberSections(std::string_view code)
{
    thread_local ThreadLocal<std::unordered_map<std::string, std::vector<Section>>> cache;
    std::unordered_map<std::string, std::vector<Section>> &parsed = cache.get();
    if (const auto hit = parsed.find(std::string(code)); hit != parsed.end())
        return hit->second;
    if (parsed.size() >= 4096)
        parsed.clear(); // a file with endless distinct formats costs parsing, not memory
    // The sections view the map's own copy of the code, which stays where it is.
    const auto added = parsed.emplace(std::string(code), std::vector<Section>()).first;
    std::vector<Section> &parts = added->second;
    for (std::string_view part : sections(added->first)) {
        Section sec = parseSection(part);
        const auto is = [&sec](Token::Kind kind) {
            return std::any_of(sec.tokens.begin(), sec.tokens.end(), [kind](const Token &t) { return t.kind == kind; });
        };
        const bool textOnly = std::all_of(sec.tokens.begin(), sec.tokens.end(),
            [](const Token &t) { return t.kind == Token::Literal || t.kind == Token::At; });
        sec.text = textOnly && is(Token::At);
        sec.general = is(Token::General) || sec.text;
        sec.date = !sec.general && isDateFormat(sec.code);
        if (!sec.general && !sec.date)
            sec.layout = layOut(sec.tokens);
        parts.push_back(std::move(sec));
        if (parts.size() == 3)
            break;
    }
    return parts;
}
} // namespace

std::string formatCellNumber(double value, std::string_view code, bool date1904)
{
    // Not a number, or an infinity (a damaged file may store one): no format applies.
    if (code.empty() || code == "@" || code == "General" || !std::isfinite(value))
        return formatGeneral(value);
    const std::vector<Section> &parts = numberSections(code);
    // A text section after the number sections is for text only: with "m/d;@" a negative
    // number takes the first section, sign and all.
    std::size_t count = parts.size();
    if (count >= 2 && parts[count - 1].text)
        --count;

    // Which section: by the conditions in brackets when there are any, else positive (and
    // zero) / negative / zero. A section chosen as the negative one shows the number without
    // its sign (the section writes its own); so do sections chosen by a condition, but the first.
    std::size_t chosen = 0;
    bool showMinus = true;
    const bool conditional = parts[0].condition.op != Compare::None
        || (count > 1 && parts[1].condition.op != Compare::None);
    if (conditional) {
        if (parts[0].condition.holds(value)) {
            chosen = 0;
        } else if (count > 1 && parts[1].condition.holds(value)) {
            chosen = 1;
            showMinus = false;
        } else {
            chosen = count > 2 ? 2 : count - 1;
            showMinus = false;
        }
        // The default conditions of the usual layout: [>0];[<0];... keep the sign rule.
        if (parts[0].condition.op == Compare::None && chosen == 0)
            showMinus = true;
    } else if (value < 0 && count >= 2) {
        chosen = 1;
        showMinus = false;
    } else if (value == 0 && count >= 3) {
        chosen = 2;
    }
    const Section &sec = parts[chosen];
    if (sec.tokens.empty())
        return {}; // "0;;" hides what falls in the empty section
    const bool negative = value < 0 && showMinus;

    std::string text;
    if (sec.general) {
        // General (or a text section given a number) in the section's literals.
        const std::string number = formatGeneral(negative || !showMinus ? std::fabs(value) : value);
        for (const Token &t : sec.tokens)
            text += t.kind == Token::General || t.kind == Token::At ? number : t.text;
        if (negative)
            text.insert(text.begin(), '-');
        return sec.dbNum ? chineseNumerals(text, sec.dbNum) : text;
    }
    if (sec.date) {
        // Before 1900 or after 9999 there is no date to show: the application fills the cell
        // with #, which is what a person sees and copies.
        if (!(value >= 0 && value < 2958466.0))
            return "#######";
        return formatDate(value, sec.code, date1904, sec.dbNum);
    }
    text = formatNumeric(value, sec);
    if (negative) {
        // No minus for a number that shows as all zeros.
        const bool allZero = std::none_of(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
        if (!allZero)
            text.insert(text.begin(), '-');
    }
    return sec.dbNum ? chineseNumerals(text, sec.dbNum) : text;
}

std::string formatCellText(std::string_view text, std::string_view code)
{
    const std::vector<std::string_view> parts = sections(code);
    // The fourth section is the text one; a lone section with @ applies to text as well.
    std::string_view part;
    if (parts.size() >= 4)
        part = parts[3];
    else if (parts.size() == 1 && code.find('@') != std::string_view::npos)
        part = parts[0];
    else
        return std::string(text);
    const Section sec = parseSection(part);
    std::string out;
    for (const Token &t : sec.tokens)
        out += t.kind == Token::At ? std::string(text) : t.kind == Token::Literal ? t.text : std::string();
    return out;
}
} // namespace tabrimo
