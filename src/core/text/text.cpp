#include "text/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tabrimo
{
namespace
{
// U+3000 IDEOGRAPHIC SPACE in UTF-8.
constexpr unsigned char kWide0 = 0xE3, kWide1 = 0x80, kWide2 = 0x80;

bool isWideSpaceAt(std::string_view t, std::size_t i)
{
    return i + 2 < t.size() + 0 && static_cast<unsigned char>(t[i]) == kWide0
        && static_cast<unsigned char>(t[i + 1]) == kWide1 && static_cast<unsigned char>(t[i + 2]) == kWide2;
}
} // namespace

bool hasSpaces(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ')
            return true;
        if (c == kWide0 && isWideSpaceAt(text, i))
            return true;
    }
    return false;
}

std::string stripSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            ++i;
        } else if (c == kWide0 && isWideSpaceAt(text, i)) {
            i += 3;
        } else {
            out.push_back(static_cast<char>(c));
            ++i;
        }
    }
    return out;
}

bool isBlank(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ')
            ++i;
        else if (c == kWide0 && isWideSpaceAt(text, i))
            i += 3;
        else
            return false;
    }
    return true;
}

bool containsWhole(std::string_view text, std::string_view part)
{
    auto continuation = [&](std::size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        if (!continuation(at) && !continuation(at + part.size()))
            return true;
    return false;
}

std::size_t doubleByteLength(std::string_view text)
{
    std::size_t n = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            n += 1;
        else if ((c & 0xC0) != 0x80) // a lead byte starts one non-ASCII character
            n += 2;
    }
    return n;
}

std::string formatNumber(std::int64_t value)
{
    return std::to_string(value);
}

std::string formatNumber(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "0";
    if (value == std::floor(value)) {
        if (std::fabs(value) < 1e15)
            return std::to_string(static_cast<long long>(value));
        // Big whole numbers stay plain digits: the shortest text that reads back as the same
        // number, never an exponent.
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.13g", value);
    std::string s = buf;
    // %g drops trailing zeros already, but keeps an exponent form for tiny/huge values.
    return s;
}

std::string formatFixed(std::string_view number, int decimals)
{
    // Worked on the decimal digits themselves, so that a number of any size keeps every digit
    // it was typed with: no detour through a binary double and no 64-bit integer to overflow.
    std::size_t b = 0, e = number.size();
    while (b < e && (number[b] == ' ' || number[b] == '\t'))
        ++b;
    while (e > b && (number[e - 1] == ' ' || number[e - 1] == '\t'))
        --e;
    std::string_view t = number.substr(b, e - b);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    std::string digits;
    long long point = 0; // digits before the decimal point
    bool seenPoint = false;
    std::size_t i = 0;
    for (; i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.'); ++i) {
        if (t[i] == '.') {
            seenPoint = true;
            continue;
        }
        digits.push_back(t[i]);
        if (!seenPoint)
            ++point;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        long long exponent = 0;
        bool negativeExponent = false;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            negativeExponent = t[i++] == '-';
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            exponent = std::min<long long>(exponent * 10 + (t[i] - '0'), 100000);
        point += negativeExponent ? -exponent : exponent;
    }
    decimals = std::max(0, decimals);
    // Digits of the integer part and `decimals` fraction digits, rounded half away from zero.
    const long long keep = point + decimals;
    std::string kept;
    if (keep > 0) {
        kept = digits.substr(
            0, static_cast<std::size_t>(std::min<long long>(keep, static_cast<long long>(digits.size()))));
        kept.append(static_cast<std::size_t>(keep - static_cast<long long>(kept.size())), '0');
    }
    const bool roundUp = keep >= 0 && static_cast<std::size_t>(keep) < digits.size()
        && digits[static_cast<std::size_t>(keep)] >= '5';
    if (roundUp) {
        std::size_t k = kept.size();
        while (k > 0 && kept[k - 1] == '9')
            kept[--k] = '0';
        if (k == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[k - 1];
    }
    const std::size_t fraction = static_cast<std::size_t>(decimals);
    if (kept.size() < fraction + 1)
        kept.insert(0, fraction + 1 - kept.size(), '0');
    std::string whole = kept.substr(0, kept.size() - fraction);
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
    std::string out = whole;
    if (fraction > 0)
        out += "." + kept.substr(kept.size() - fraction);
    if (negative && out.find_first_not_of("0.") != std::string::npos)
        out.insert(out.begin(), '-');
    return out;
}

double leadingNumber(std::string_view text, bool *ok)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        std::size_t expDigits = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            end = j;
    }
    const std::string number(text.substr(start, end - start));
    if (ok)
        *ok = true;
    return std::strtod(number.c_str(), nullptr);
}

bool readsAsNumber(std::string_view text, double *value)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    const std::string s(text.substr(b, e - b));
    if (s.empty())
        return false;
    char *end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || std::isnan(v) || std::isinf(v))
        return false;
    // strtod takes hex and "inf"; a cell does not.
    for (const char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    if (value)
        *value = v;
    return true;
}

long long leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    bool any = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        any = true;
        if (v < 100000000000000000LL)
            v = v * 10 + (text[i] - '0');
        ++i;
    }
    if (!any)
        return 0;
    return negative ? -v : v;
}

std::string colourName(Rgb colour)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", colour & 0xFFFFFFu);
    return buf;
}
} // namespace tabrimo
