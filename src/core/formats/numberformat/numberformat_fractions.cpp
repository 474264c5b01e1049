#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "formats/numberformat/numberformat.h"
#include "formats/numberformat/numberformat_parts.h"

namespace tabrimo::numfmt
{
namespace
{
// The fraction the application shows for `x` (0 <= x < 1) with a denominator below `limit`:
// the last convergent of x's continued fraction that fits (the one before it when the last
// overshoots), which is not always the closest fraction (0.3 with one digit is 1/3, not 2/7).
void excelFraction(double x, long long limit, long long &num, long long &den)
{
    const long long most = limit - 1;
    long long p2 = 0, p1 = 1, p = 0, q2 = 1, q1 = 0, q = 0;
    double b = x;
    while (q1 < most) {
        const double a = std::floor(b);
        p = static_cast<long long>(a) * p1 + p2;
        q = static_cast<long long>(a) * q1 + q2;
        if (b - a < 0.00000005 || q > most)
            break;
        b = 1 / (b - a);
        p2 = p1, p1 = p;
        q2 = q1, q1 = q;
    }
    if (q > most) {
        if (q1 > most || q1 == 0)
            p = p2, q = q2;
        else
            p = p1, q = q1;
    }
    num = p, den = q > 0 ? q : 1;
}

std::string padLeft(const std::vector<Token> &marks, const std::string &digits)
{
    std::string out = digits;
    int places = 0;
    for (const Token &t : marks)
        if (isPlaceholder(t))
            ++places;
    for (int k = static_cast<int>(digits.size()); k < places; ++k) {
        const char m = marks[static_cast<std::size_t>(places - 1 - k)].text[0];
        if (m == '0')
            out.insert(out.begin(), '0');
        else if (m == '?')
            out.insert(out.begin(), ' ');
    }
    return out;
}

// A denominator: leading zeros under 0, then spaces under ? to the full width.
std::string padRight(const std::vector<Token> &marks, const std::string &digits)
{
    std::string out = digits;
    int places = 0, zeros = 0;
    for (const Token &t : marks)
        if (isPlaceholder(t)) {
            ++places;
            zeros += t.text == "0" ? 1 : 0;
        }
    if (static_cast<int>(out.size()) < zeros)
        out.insert(0, static_cast<std::size_t>(zeros) - out.size(), '0');
    for (int k = static_cast<int>(out.size()); k < places; ++k)
        if (marks[static_cast<std::size_t>(k)].text[0] == '?')
            out.push_back(' ');
    return out;
}

// Where a fraction's pieces stand among a section's tokens, and the literals around them.
struct FractionLayout
{
    std::size_t numStart = 0, numEnd = 0;      // the numerator's placeholders
    std::size_t denStart = 0, denEnd = 0;      // the denominator's placeholders or fixed digits
    std::size_t wholeFirst = 0, wholeLast = 0; // [wholeFirst, wholeLast): the whole part's
    bool hasWhole = false;
    std::string fixedDen; // the digits of a fixed denominator (# ?/8), empty for placeholders
    std::string preSlash, postSlash, separator, prefix, suffix;
};

std::string fractionText(const Token &t)
{
    return t.kind == Token::Comma ? std::string(",") : t.text;
}

// The denominator: the run of placeholders or the fixed number nearest after the slash, with
// the literals between. Returns what follows fixed denominator digits in their literal.
std::string findDenominator(const std::vector<Token> &tokens, std::size_t slash, FractionLayout &l)
{
    std::size_t denStart = slash + 1;
    while (denStart < tokens.size() && !isPlaceholder(tokens[denStart])) {
        const std::string &t = tokens[denStart].text;
        if (tokens[denStart].kind == Token::Literal && !t.empty() && t[0] >= '1' && t[0] <= '9')
            break;
        l.postSlash += fractionText(tokens[denStart]);
        ++denStart;
    }
    std::size_t denEnd = denStart;
    std::string denTail;
    if (denStart < tokens.size() && tokens[denStart].kind == Token::Literal) {
        const std::string &t = tokens[denStart].text;
        std::size_t n = 0;
        while (n < t.size() && t[n] >= '0' && t[n] <= '9')
            ++n;
        l.fixedDen = t.substr(0, n);
        denTail = t.substr(n);
        denEnd = denStart + 1;
        // A 0 in a fixed denominator (?/10, ??/100) is part of the number, not a placeholder.
        while (denTail.empty() && denEnd < tokens.size()
            && ((tokens[denEnd].kind == Token::Placeholder && tokens[denEnd].text == "0")
                || (tokens[denEnd].kind == Token::Literal && !tokens[denEnd].text.empty()
                    && tokens[denEnd].text[0] >= '0' && tokens[denEnd].text[0] <= '9'))) {
            const std::string &more = tokens[denEnd].text;
            std::size_t k = 0;
            while (k < more.size() && more[k] >= '0' && more[k] <= '9')
                ++k;
            l.fixedDen += more.substr(0, k);
            denTail = more.substr(k);
            ++denEnd;
        }
    } else {
        while (denEnd < tokens.size() && isPlaceholder(tokens[denEnd]))
            ++denEnd;
    }
    l.denStart = denStart;
    l.denEnd = denEnd;
    return denTail;
}

FractionLayout fractionLayout(const std::vector<Token> &tokens, std::size_t slash)
{
    FractionLayout l;
    std::size_t numEnd = slash;
    while (numEnd > 0 && !isPlaceholder(tokens[numEnd - 1]))
        --numEnd;
    std::size_t numStart = numEnd;
    while (numStart > 0 && isPlaceholder(tokens[numStart - 1]))
        --numStart;
    l.numStart = numStart, l.numEnd = numEnd;
    for (std::size_t k = numEnd; k < slash; ++k)
        l.preSlash += fractionText(tokens[k]);
    const std::string denTail = findDenominator(tokens, slash, l);
    l.wholeFirst = numStart, l.wholeLast = numStart;
    for (std::size_t k = 0; k < numStart; ++k)
        if (isPlaceholder(tokens[k])) {
            if (l.wholeFirst == numStart)
                l.wholeFirst = k;
            l.wholeLast = k + 1;
        }
    l.hasWhole = l.wholeFirst < numStart;
    for (std::size_t k = 0; k < (l.hasWhole ? l.wholeFirst : numStart); ++k)
        if (tokens[k].kind != Token::Slash)
            l.prefix += fractionText(tokens[k]);
    if (l.hasWhole)
        for (std::size_t k = l.wholeLast; k < numStart; ++k)
            l.separator += fractionText(tokens[k]);
    l.suffix = denTail;
    for (std::size_t k = l.denEnd; k < tokens.size(); ++k)
        l.suffix += tokens[k].kind == Token::Slash ? std::string("/") : fractionText(tokens[k]);
    return l;
}

// v as whole part (when the format shows one), numerator and denominator: over the fixed
// denominator, or the application's fraction with at most `denPlaces` digits below.
void splitFraction(
    double v, const FractionLayout &l, std::size_t denPlaces, double &whole, long long &num, long long &den)
{
    whole = l.hasWhole ? std::floor(v) : 0;
    const double part = v - whole;
    num = 0, den = 1;
    if (!l.fixedDen.empty()) {
        den = std::max(1LL, std::atoll(l.fixedDen.c_str()));
        num = std::llround(part * static_cast<double>(den));
    } else {
        long long limit = 1;
        for (std::size_t k = 0; k < denPlaces && limit < 100000; ++k)
            limit *= 10;
        excelFraction(part - std::floor(part), limit, num, den);
        num += static_cast<long long>(std::floor(part)) * den;
    }
    if (l.hasWhole && num == den) {
        whole += 1;
        num = 0;
    }
}
} // namespace

// A section with a fraction: [whole part] separator numerator "/" denominator. The numerator
// is the run of placeholders nearest before the slash, the denominator the run (or the fixed
// number) nearest after it; literals between them and the slash stay there. The whole part is
// every placeholder before the numerator, with the literals among them.
std::string formatFraction(double v, const std::vector<Token> &tokens, std::size_t slash)
{
    // Beyond the whole numbers a double holds exactly there is no fraction to show.
    if (!(v < 1e15))
        return formatGeneral(v);
    const FractionLayout l = fractionLayout(tokens, slash);
    const std::string &fixedDen = l.fixedDen;
    const std::vector<Token> numMarks(tokens.begin() + static_cast<std::ptrdiff_t>(l.numStart),
        tokens.begin() + static_cast<std::ptrdiff_t>(l.numEnd));
    const std::vector<Token> denMarks(tokens.begin() + static_cast<std::ptrdiff_t>(l.denStart),
        tokens.begin() + static_cast<std::ptrdiff_t>(fixedDen.empty() ? l.denEnd : l.denStart));
    double whole = 0;
    long long num = 0, den = 1;
    splitFraction(v, l, denMarks.size(), whole, num, den);
    auto has = [](const std::vector<Token> &marks, const char *mark) {
        return std::any_of(marks.begin(), marks.end(), [mark](const Token &t) { return t.text == mark; });
    };
    // A zero numerator still shows (as 0/1) where a 0 placeholder asks for it.
    const bool showZeroFraction = has(numMarks, "0");
    if (num == 0 && showZeroFraction)
        den = 1;

    std::string out = l.prefix;
    if (l.hasWhole) {
        const std::vector<Token> wholeMarks(tokens.begin() + static_cast<std::ptrdiff_t>(l.wholeFirst),
            tokens.begin() + static_cast<std::ptrdiff_t>(l.wholeLast));
        const bool blankFraction = num == 0 && !showZeroFraction;
        // A zero whole part shows as 0 beside a blank fraction, under a 0 placeholder, and
        // under ? when the fraction is 0/1; otherwise it is left out.
        std::string digits = fixedHalfUp(whole, 0);
        if (whole == 0 && !blankFraction && !has(wholeMarks, "0") && !(num == 0 && has(wholeMarks, "?")))
            digits.clear();
        out += placeWholeDigits(wholeMarks, digits, false);
        if (blankFraction) {
            // A whole number: the fraction's place is blank where ? holds it, gone otherwise.
            const std::size_t width = l.separator.size() + numMarks.size() + l.preSlash.size() + 1 + l.postSlash.size()
                + (fixedDen.empty() ? denMarks.size() : fixedDen.size());
            const bool spaced = has(wholeMarks, "?") || has(numMarks, "?") || has(denMarks, "?");
            return out + (spaced ? std::string(width, ' ') : std::string()) + l.suffix;
        }
        // Without a whole number the separator goes; under ? it keeps its place as spaces.
        if (!digits.empty())
            out += l.separator;
        else if (has(wholeMarks, "?") || has(numMarks, "?"))
            out += std::string(l.separator.size(), ' ');
    }
    out += padLeft(numMarks, std::to_string(num)) + l.preSlash + "/" + l.postSlash
        + (fixedDen.empty() ? padRight(denMarks, std::to_string(den)) : fixedDen);
    return out + l.suffix;
}
} // namespace tabrimo::numfmt
