#include "engine/keyfolding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "text/encoding.h"

namespace tabrimo
{
namespace
{
bool isOtherWhitespace(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85 || c == 0xA0
        || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0xFEFF;
}

struct CaseRun
{
    char32_t first, last;
    int step, offset;
};

// Every capital of the Basic Multilingual Plane outside CJK that has a small letter.
constexpr CaseRun kCaseRuns[] = {
#include "engine/casetable.inc"
};

struct Range
{
    char32_t first, last;
};

// Unicode's general category P: ASCII and full-width punctuation, CJK brackets and quotes alike.
constexpr Range kPunctuation[] = {
#include "engine/punctuationtable.inc"
};

// The run of a sorted table that holds c, if any holds it: the first whose last code point is c
// or above.
template<typename Run, std::size_t N>
const Run *runAt(const Run (&runs)[N], char32_t c)
{
    const Run *run = std::lower_bound(
        std::begin(runs), std::end(runs), c, [](const Run &r, char32_t v) { return r.last < v; });
    return run != std::end(runs) && c >= run->first ? run : nullptr;
}

// ASCII's punctuation from the same table, so the common characters need no search.
constexpr std::array<bool, 0x80> kAsciiPunctuation = [] {
    std::array<bool, 0x80> is{};
    for (const Range &r : kPunctuation)
        for (char32_t c = r.first; c <= r.last && c < 0x80; ++c)
            is[c] = true;
    return is;
}();

bool isPunctuation(char32_t c)
{
    return c < 0x80 ? kAsciiPunctuation[c] : runAt(kPunctuation, c) != nullptr;
}

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    const CaseRun *run = runAt(kCaseRuns, c);
    if (!run || (c - run->first) % static_cast<char32_t>(run->step) != 0)
        return c;
    return static_cast<char32_t>(static_cast<int>(c) + run->offset);
}

bool allDigits(std::string_view s)
{
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}
} // namespace

bool canonicalNumber(std::string_view text, std::string &out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    bool percent = false;
    std::string_view body = text.substr(i);
    if (!body.empty() && body.back() == '%') {
        percent = true;
        body.remove_suffix(1);
    }
    const std::size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return false;
    if (!allDigits(fraction))
        return false;
    std::string digits;
    if (whole.find(',') != std::string_view::npos) {
        // Separators only between whole groups of three, the first group one to three digits.
        std::size_t start = 0;
        bool first = true;
        while (true) {
            const std::size_t comma = whole.find(',', start);
            const std::string_view group = whole.substr(
                start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (!allDigits(group) || (first ? group.empty() || group.size() > 3 : group.size() != 3))
                return false;
            digits += group;
            first = false;
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
    } else {
        if (!allDigits(whole))
            return false;
        digits = whole;
    }
    std::string frac(fraction);
    if (percent) {
        // Two places to the left: the digits of the whole part feed the fraction.
        while (digits.size() < 2)
            digits.insert(digits.begin(), '0');
        frac = digits.substr(digits.size() - 2) + frac;
        digits.resize(digits.size() - 2);
    }
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (digits.empty())
        digits = "0";
    out.clear();
    if (negative && !(digits == "0" && frac.empty()))
        out.push_back('-');
    out += digits;
    if (!frac.empty())
        out += "." + frac;
    return true;
}

KeyFolder::KeyFolder(const MatchOptions &options)
    : m_options(options)
    , m_active(options.folds())
{
}

namespace
{
// A text that reads as a number becomes its canonical form (in `buffer`); false when it is
// not a number.
bool readAsNumber(std::string_view &text, std::string &buffer)
{
    if (text.empty())
        return false;
    const char first = text.front();
    if (!((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.'))
        return false;
    std::string number;
    if (!canonicalNumber(text, number))
        return false;
    if (number != text) {
        buffer = std::move(number);
        text = buffer;
    }
    return true;
}

// `text` without its punctuation, into `out`; false (and `out` untouched) when it has none.
bool withoutPunctuation(std::string_view text, std::string &out)
{
    std::size_t i = 0, length = 1;
    for (; i < text.size(); i += length) {
        length = 1;
        const char32_t c = decodeUtf8At(text, i, length);
        if (isPunctuation(c) && !(length == 1 && c >= 0x80))
            break;
    }
    if (i == text.size())
        return false;
    std::string kept(text.substr(0, i));
    for (; i < text.size(); i += length) {
        length = 1;
        const char32_t c = decodeUtf8At(text, i, length);
        if (!isPunctuation(c) || (length == 1 && c >= 0x80))
            kept.append(text.substr(i, length));
    }
    out = std::move(kept);
    return true;
}
} // namespace

// In this order:
//   忽略所有空白      TAB, line breaks, NO-BREAK SPACE and the other Unicode spaces removed;
//   忽略标点          every character of Unicode's category P removed (ASCII and full-width,
//                     CJK brackets and quotes); with 数字按数值比较 only from texts that do not
//                     read as a number, after that reading;
//   全角半角视为相同  U+FF01–U+FF5E as their ASCII counterparts (。 and 、 stay themselves);
//   忽略大小写        Latin (also full-width), Greek and Cyrillic capitals as small letters;
//   数字按数值比较    a text that reads as a decimal number as its canonical form.
std::string_view KeyFolder::fold(std::string_view text, std::string &buffer) const
{
    if (!m_active)
        return text;
    // Punctuation goes in the first pass unless numbers compare by value: then "1,234.5" must
    // reach the number reading whole, and only what is not a number loses its punctuation.
    const bool punctuationFirst = m_options.ignorePunctuation && !m_options.numeric;
    // Most texts come through unchanged: look before building a copy.
    bool changes = false;
    for (std::size_t i = 0; i < text.size() && !changes;) {
        std::size_t length = 1;
        const char32_t c = decodeUtf8At(text, i, length);
        changes = (m_options.ignoreWhitespace && isOtherWhitespace(c))
            || (m_options.foldWidth && c >= 0xFF01 && c <= 0xFF5E) || (m_options.ignoreCase && foldCase(c) != c)
            || (punctuationFirst && isPunctuation(c));
        i += length;
    }
    std::string_view result = text;
    if (changes) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = 1;
            char32_t c = decodeUtf8At(text, i, length);
            if (length == 1 && c >= 0x80) { // a broken byte is kept as it is
                out.push_back(text[i]);
                ++i;
                continue;
            }
            i += length;
            if ((m_options.ignoreWhitespace && isOtherWhitespace(c)) || (punctuationFirst && isPunctuation(c)))
                continue;
            if (m_options.foldWidth && c >= 0xFF01 && c <= 0xFF5E)
                c -= 0xFEE0;
            if (m_options.ignoreCase)
                c = foldCase(c);
            appendUtf8(out, c);
        }
        buffer = std::move(out);
        result = buffer;
    }
    if (m_options.numeric && !readAsNumber(result, buffer) && m_options.ignorePunctuation) {
        // What was not a number may be one without its punctuation: "(0123)" reads as 123.
        std::string kept;
        if (withoutPunctuation(result, kept)) {
            buffer = std::move(kept);
            result = buffer;
            readAsNumber(result, buffer);
        }
    }
    return result;
}
} // namespace tabrimo
