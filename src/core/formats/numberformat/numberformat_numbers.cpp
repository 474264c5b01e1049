#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "formats/numberformat/numberformat.h"
#include "formats/numberformat/numberformat_parts.h"

namespace tabrimo::numfmt
{
// v (not negative) with `decimals` places, rounded half away from zero on its 15 significant
// digits, as the application rounds what it shows (printf would round 2.5 to 2).
std::string fixedHalfUp(double v, int decimals)
{
    if (v == 0)
        v = 0;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14);
    *res.ptr = '\0';
    std::string digits;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
    // digits = d0 d1 ... d14, value = 0.d0d1... * 10^(exp + 1)
    int intLen = exp + 1;
    const int keep = intLen + decimals;
    if (keep < 0)
        digits = "0", intLen = 1;
    else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0)
                ++digits[i];
            else {
                digits.insert(digits.begin(), '1');
                ++intLen;
            }
        }
    }
    // Place the point.
    std::string intPart, decPart;
    if (intLen <= 0) {
        intPart = "0";
        decPart = std::string(-intLen, '0') + digits;
    } else {
        if (static_cast<int>(digits.size()) < intLen)
            digits.append(intLen - digits.size(), '0');
        intPart = digits.substr(0, intLen);
        decPart = digits.substr(intLen);
    }
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size() - 1));
    if (static_cast<int>(decPart.size()) < decimals)
        decPart.append(decimals - decPart.size(), '0');
    decPart.resize(decimals);
    return decimals > 0 ? intPart + "." + decPart : intPart;
}

namespace
{
Condition parseCondition(std::string_view inner)
{
    Condition c;
    std::size_t i = 0;
    if (inner.substr(0, 2) == "<=")
        c.op = Compare::LessEqual, i = 2;
    else if (inner.substr(0, 2) == ">=")
        c.op = Compare::GreaterEqual, i = 2;
    else if (inner.substr(0, 2) == "<>")
        c.op = Compare::NotEqual, i = 2;
    else if (inner[0] == '<')
        c.op = Compare::Less, i = 1;
    else if (inner[0] == '>')
        c.op = Compare::Greater, i = 1;
    else if (inner[0] == '=')
        c.op = Compare::Equal, i = 1;
    const std::string number(inner.substr(i));
    char *end = nullptr;
    c.operand = std::strtod(number.c_str(), &end);
    if (end == number.c_str())
        c.op = Compare::None;
    return c;
}

// Chinese numerals for [DBNum1] (一二三) and [DBNum2] (壹贰叁).
const char *const kLowerDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const char *const kUpperDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
const char *const kLowerUnits[] = {"", "十", "百", "千"};
const char *const kUpperUnits[] = {"", "拾", "佰", "仟"};
} // namespace

Section parseSection(std::string_view code)
{
    Section sec;
    sec.code = code;
    auto literal = [&](std::string_view text) {
        if (!sec.tokens.empty() && sec.tokens.back().kind == Token::Literal)
            sec.tokens.back().text.append(text);
        else
            sec.tokens.push_back({Token::Literal, std::string(text)});
    };
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            literal(code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\' && i + 1 < code.size()) {
            literal(code.substr(i + 1, charLength(code, i + 1)));
            i += 1 + charLength(code, i + 1);
        } else if (c == '_' && i + 1 < code.size()) {
            literal(" "); // the width of the next character: one space in a cell's text
            i += 1 + charLength(code, i + 1);
        } else if (c == '*' && i + 1 < code.size()) {
            i += 1 + charLength(code, i + 1); // fills a column's width: nothing in a text
        } else if (c == '[') {
            const std::size_t close = code.find(']', i);
            const std::string_view inner = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!inner.empty() && (inner[0] == '<' || inner[0] == '>' || inner[0] == '='))
                sec.condition = parseCondition(inner);
            else if (startsWithCi(inner, 0, "DBNum") && inner.size() > 5)
                sec.dbNum = inner[5] - '0';
            else if (inner.size() > 1 && inner[0] == '$') {
                const std::size_t dash = inner.find('-');
                literal(inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
            }
            // colours ([Red], [Color10]) change nothing in the text
            i = close == std::string_view::npos ? code.size() : close + 1;
        } else if (startsWithCi(code, i, "General")) {
            sec.tokens.push_back({Token::General, {}});
            i += 7;
        } else if (c == '0' || c == '#' || c == '?') {
            sec.tokens.push_back({Token::Placeholder, std::string(1, c)});
            ++i;
        } else if (c == '.') {
            const bool first = std::none_of(sec.tokens.begin(), sec.tokens.end(),
                [](const Token &t) { return t.kind == Token::Point || t.kind == Token::Exponent; });
            if (first)
                sec.tokens.push_back({Token::Point, {}});
            else
                literal(".");
            ++i;
        } else if (c == ',') {
            sec.tokens.push_back({Token::Comma, {}});
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
            sec.tokens.push_back({Token::Exponent, std::string(1, code[i + 1])});
            i += 2;
        } else if (c == '/') {
            sec.tokens.push_back({Token::Slash, {}});
            ++i;
        } else if (c == '%') {
            sec.tokens.push_back({Token::Percent, "%"});
            ++i;
        } else if (c == '@') {
            sec.tokens.push_back({Token::At, {}});
            ++i;
        } else {
            const std::size_t n = charLength(code, i);
            literal(code.substr(i, n));
            i += n;
        }
    }
    return sec;
}

std::string chineseDigitByDigit(std::string_view digits, int dbNum)
{
    std::string out;
    for (const char d : digits)
        out += d >= '0' && d <= '9' ? (dbNum == 2 ? kUpperDigits : kLowerDigits)[d - '0'] : std::string(1, d);
    return out;
}

// A whole number read out with units: 123 -> 一百二十三, 10 -> 十, 100005 -> 十万〇五.
std::string chineseWithUnits(std::string_view digits, int dbNum)
{
    const bool upper = dbNum == 2;
    const char *const *names = upper ? kUpperDigits : kLowerDigits;
    const char *const *units = upper ? kUpperUnits : kLowerUnits;
    const char *const bigUnits[] = {"", "万", "亿", "万亿"};
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos)
        return names[0];
    digits.remove_prefix(first);
    if (digits.size() > 16)
        return chineseDigitByDigit(digits, dbNum);
    std::string out;
    bool pendingZero = false;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        const int d = digits[static_cast<std::size_t>(i)] - '0';
        const int pos = n - 1 - i; // place value exponent
        if (d == 0) {
            pendingZero = true;
        } else {
            if (pendingZero)
                out += names[0];
            pendingZero = false;
            // "十" alone for 10..19 at the front, in the lower-case numerals
            if (!(d == 1 && pos % 4 == 1 && out.empty() && !upper))
                out += names[d];
            out += units[pos % 4];
        }
        if (pos % 4 == 0 && pos > 0) {
            // close a group of four: its big unit when anything of it was said
            const int groupStart = std::max(0, i - 3);
            bool any = false;
            for (int k = groupStart; k <= i; ++k)
                any = any || digits[static_cast<std::size_t>(k)] != '0';
            if (any)
                out += bigUnits[pos / 4];
        }
    }
    return out;
}

// Rewrites the ASCII digits of a formatted number in Chinese numerals: the whole part with
// units, digits after a point one by one.
std::string chineseNumerals(const std::string &shown, int dbNum)
{
    if (dbNum == 3) {
        std::string out;
        for (const char c : shown)
            out += c >= '0' && c <= '9' ? std::string("\xEF\xBC") + static_cast<char>('\x90' + (c - '0'))
                                        : std::string(1, c);
        return out;
    }
    std::string out;
    for (std::size_t i = 0; i < shown.size();) {
        if (shown[i] < '0' || shown[i] > '9') {
            out.push_back(shown[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < shown.size() && shown[j] >= '0' && shown[j] <= '9')
            ++j;
        const bool afterPoint = i > 0 && shown[i - 1] == '.';
        out += afterPoint ? chineseDigitByDigit(shown.substr(i, j - i), dbNum)
                          : chineseWithUnits(shown.substr(i, j - i), dbNum);
        i = j;
    }
    return out;
}

// The whole part of a number into its placeholders, right to left: surplus digits go in front
// of the first placeholder, a missing digit is "0" under 0, a space under ?, nothing under #.
// Literals among the placeholders stay where they are; with `thousands` the digits are grouped.
std::string placeWholeDigits(const std::vector<Token> &tokens, std::string digits, bool thousands)
{
    std::vector<std::string> pieces; // built right to left
    int placed = 0;                  // places filled so far (digits and ? spaces), for grouping
    auto put = [&](char d) {
        // Grouping separates every three places; among the spaces of ? it is a space too.
        if (thousands && placed > 0 && placed % 3 == 0)
            pieces.emplace_back(d == ' ' ? " " : ",");
        pieces.emplace_back(1, d);
        ++placed;
    };
    int firstPlaceholder = -1;
    for (int k = 0; k < static_cast<int>(tokens.size()) && firstPlaceholder < 0; ++k)
        if (isPlaceholder(tokens[static_cast<std::size_t>(k)]))
            firstPlaceholder = k;
    for (int k = static_cast<int>(tokens.size()) - 1; k >= 0; --k) {
        const Token &t = tokens[static_cast<std::size_t>(k)];
        if (t.kind == Token::Literal || t.kind == Token::Percent) {
            pieces.push_back(t.text);
            continue;
        }
        if (!isPlaceholder(t))
            continue;
        if (!digits.empty()) {
            put(digits.back());
            digits.pop_back();
        } else if (t.text == "0") {
            put('0');
        } else if (t.text == "?") {
            put(' ');
        }
        if (k == firstPlaceholder)
            while (!digits.empty()) {
                put(digits.back());
                digits.pop_back();
            }
    }
    std::string out;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        out += *it;
    return out;
}

namespace
{
// The digits after the point into their placeholders, left to right: trailing zeros stay under
// 0, go under #, and turn into spaces under ?.
std::string placeDecimalDigits(const std::vector<Token> &tokens, const std::string &digits)
{
    std::vector<char> marks;
    for (const Token &t : tokens)
        if (isPlaceholder(t))
            marks.push_back(t.text[0]);
    int keep = -1; // the last position whose digit is shown as a digit
    for (int k = 0; k < static_cast<int>(marks.size()); ++k)
        if (k < static_cast<int>(digits.size())
            && (digits[static_cast<std::size_t>(k)] != '0' || marks[static_cast<std::size_t>(k)] == '0'))
            keep = k;
    std::string out;
    int k = 0;
    for (const Token &t : tokens) {
        if (t.kind == Token::Literal || t.kind == Token::Percent) {
            out += t.text;
            continue;
        }
        if (!isPlaceholder(t))
            continue;
        if (k <= keep)
            out.push_back(k < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(k)] : '0');
        else if (t.text == "?")
            out.push_back(' ');
        ++k;
    }
    return out;
}

// The token of a fraction's slash: a slash with a numerator's placeholder before it and a
// denominator (placeholders or a fixed number) after it, in a section without a point; -1 for
// no fraction.
int fractionSlash(const std::vector<Token> &tokens, bool hasPoint)
{
    const auto slash = std::find_if(
        tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Slash; });
    if (slash == tokens.end() || hasPoint)
        return -1;
    const std::size_t at = static_cast<std::size_t>(slash - tokens.begin());
    const bool numerator = std::any_of(tokens.begin(), slash, isPlaceholder);
    bool denominator = false;
    for (std::size_t k = at + 1; k < tokens.size() && !denominator; ++k)
        denominator = isPlaceholder(tokens[k])
            || (tokens[k].kind == Token::Literal && tokens[k].text[0] >= '1' && tokens[k].text[0] <= '9');
    return numerator && denominator ? static_cast<int>(at) : -1;
}

bool shownAsText(const Token &t)
{
    return t.kind == Token::Literal || t.kind == Token::Percent || t.kind == Token::Slash || t.kind == Token::At;
}

std::string layoutText(const Token &t)
{
    return t.kind == Token::Slash ? std::string("/") : t.text;
}

// The tokens from the number's first placeholder or point to its last one, into the whole,
// decimal and exponent parts they stand in; commas among them group or scale.
void sortNumberTokens(const std::vector<Token> &tokens, int first, int last, NumericLayout &l)
{
    int part = 0; // 0 whole, 1 decimals, 2 exponent
    for (int j = first; j <= last; ++j) {
        const Token &t = tokens[static_cast<std::size_t>(j)];
        if (t.kind == Token::Point && part == 0) {
            part = 1;
        } else if (t.kind == Token::Exponent) {
            part = 2;
            l.exponent = true;
            l.expSign = t.text;
        } else if (t.kind == Token::Comma) {
            // Between placeholders it groups thousands; before the point it scales.
            const bool followedByDigit = j + 1 <= last && isPlaceholder(tokens[static_cast<std::size_t>(j + 1)]);
            if (part == 0 && followedByDigit)
                l.thousands = true;
            else if (part == 0)
                ++l.scale;
        } else if (isPlaceholder(t) || shownAsText(t)) {
            (part == 0          ? l.whole
                    : part == 1 ? l.decimals
                                : l.exponentMarks)
                .push_back(t.kind == Token::Slash ? Token{Token::Literal, "/"} : t);
        }
    }
}
} // namespace

// What a numeric section's tokens say, worked out once per format: where the number stands
// among the literals, its whole, decimal and exponent placeholders, scaling and grouping.
NumericLayout layOut(const std::vector<Token> &tokens)
{
    NumericLayout l;
    l.percents = static_cast<int>(
        std::count_if(tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Percent; }));
    l.hasPoint = std::any_of(tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Point; });
    l.fractionSlash = fractionSlash(tokens, l.hasPoint);
    if (l.fractionSlash >= 0)
        return l;

    // Where the number is: from its first placeholder or point to its last one.
    int first = -1, last = -1;
    for (int k = 0; k < static_cast<int>(tokens.size()); ++k) {
        const Token &t = tokens[static_cast<std::size_t>(k)];
        if (isPlaceholder(t) || t.kind == Token::Point || t.kind == Token::Exponent) {
            if (first < 0)
                first = k;
            last = k;
        }
    }
    if (first < 0) {
        l.literalsOnly = true;
        for (const Token &t : tokens)
            if (shownAsText(t))
                l.prefix += layoutText(t);
        return l;
    }
    // A comma away from the placeholders is a comma of the text.
    auto asText = [&](const Token &t) { return t.kind == Token::Comma ? std::string(",") : layoutText(t); };
    for (int k = 0; k < first; ++k)
        if (shownAsText(tokens[static_cast<std::size_t>(k)])
            || tokens[static_cast<std::size_t>(k)].kind == Token::Comma)
            l.prefix += asText(tokens[static_cast<std::size_t>(k)]);
    // Commas right after the number divide by 1000 each; a comma among the placeholders groups.
    int k = last + 1;
    for (; k < static_cast<int>(tokens.size()) && tokens[static_cast<std::size_t>(k)].kind == Token::Comma; ++k)
        ++l.scale;
    for (; k < static_cast<int>(tokens.size()); ++k)
        if (shownAsText(tokens[static_cast<std::size_t>(k)])
            || tokens[static_cast<std::size_t>(k)].kind == Token::Comma)
            l.suffix += asText(tokens[static_cast<std::size_t>(k)]);

    sortNumberTokens(tokens, first, last, l);
    l.decimalCount = static_cast<int>(std::count_if(l.decimals.begin(), l.decimals.end(), isPlaceholder));
    l.wholeCount = static_cast<int>(std::count_if(l.whole.begin(), l.whole.end(), isPlaceholder));
    l.wholeZeros = static_cast<int>(std::count_if(
        l.whole.begin(), l.whole.end(), [](const Token &t) { return isPlaceholder(t) && t.text == "0"; }));
    l.exponentDigits = static_cast<int>(std::count_if(l.exponentMarks.begin(), l.exponentMarks.end(), isPlaceholder));
    return l;
}

// A numeric section: literals around (and among) digit placeholders, percent, thousands and
// scaling commas, an exponent, or a fraction.
std::string formatNumeric(double value, const Section &sec)
{
    const NumericLayout &l = sec.layout;
    double v = std::fabs(value);
    for (int p = 0; p < l.percents; ++p)
        v *= 100.0;
    if (!std::isfinite(v))
        return formatGeneral(v); // a percentage of a huge number overflows: #NUM!
    if (l.fractionSlash >= 0)
        return formatFraction(v, sec.tokens, static_cast<std::size_t>(l.fractionSlash));
    if (l.literalsOnly)
        return l.prefix;
    for (int s = 0; s < l.scale; ++s)
        v /= 1000.0;

    std::string body;
    auto splitFixed = [](const std::string &s, std::string &w, std::string &d) {
        const std::size_t dot = s.find('.');
        w = dot == std::string::npos ? s : s.substr(0, dot);
        d = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    };
    std::string w, d;
    if (l.exponent) {
        int exp = 0;
        if (v != 0) {
            exp = static_cast<int>(std::floor(std::log10(v)));
            // Engineering-style formats (##0.0E+0) step the exponent by the whole placeholders.
            if (l.wholeCount > 1 && l.wholeZeros < l.wholeCount)
                exp = static_cast<int>(std::floor(static_cast<double>(exp) / l.wholeCount)) * l.wholeCount;
            else if (l.wholeZeros > 1)
                exp -= l.wholeZeros - 1;
        }
        std::string m = fixedHalfUp(v / std::pow(10.0, exp), l.decimalCount);
        if (v != 0 && std::strtod(m.c_str(), nullptr) >= std::pow(10.0, std::max(1, l.wholeCount))) {
            ++exp;
            m = fixedHalfUp(v / std::pow(10.0, exp), l.decimalCount);
        }
        splitFixed(m, w, d);
        if (w == "0" && l.wholeZeros == 0)
            w.clear();
        body = placeWholeDigits(l.whole, w, l.thousands);
        if (l.hasPoint)
            body += "." + placeDecimalDigits(l.decimals, d);
        std::string e = std::to_string(std::abs(exp));
        while (static_cast<int>(e.size()) < l.exponentDigits)
            e.insert(e.begin(), '0');
        body += "E" + std::string(exp < 0 ? "-" : (l.expSign == "+" ? "+" : "")) + e;
    } else {
        splitFixed(fixedHalfUp(v, l.decimalCount), w, d);
        if (w == "0" && l.wholeZeros == 0)
            w.clear();
        body = placeWholeDigits(l.whole, w, l.thousands);
        if (l.hasPoint)
            body += "." + placeDecimalDigits(l.decimals, d);
    }
    return l.prefix + body + l.suffix;
}
} // namespace tabrimo::numfmt
