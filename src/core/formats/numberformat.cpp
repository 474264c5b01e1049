#include "formats/numberformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/threadlocal.h"

namespace tabrimo
{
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

bool startsWithCi(std::string_view s, std::size_t i, std::string_view word)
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

// Date and time parts of a serial number.
struct DateTime
{
    int year = 1900, month = 1, day = 1, weekday = 0; // weekday 0 = Sunday
    int hour = 0, minute = 0, second = 0;
    double subsecond = 0;
    double totalHours = 0;
};

void civilFromDays(long long z, int &y, int &m, int &d)
{
    // days since 1970-01-01 to civil date (Howard Hinnant's algorithm)
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

DateTime toDateTime(double serial, bool date1904, int subsecondDigits)
{
    DateTime dt;
    const double scale = std::pow(10.0, subsecondDigits);
    // Round to the shown precision of seconds, as the application does.
    const double totalUnits = std::round(serial * 86400.0 * scale);
    long long days = static_cast<long long>(std::floor(totalUnits / (86400.0 * scale)));
    double rest = totalUnits - static_cast<double>(days) * 86400.0 * scale;
    const long long secs = static_cast<long long>(rest / scale);
    dt.subsecond = (rest - static_cast<double>(secs) * scale) / scale;
    dt.hour = static_cast<int>(secs / 3600);
    dt.minute = static_cast<int>(secs / 60 % 60);
    dt.second = static_cast<int>(secs % 60);
    dt.totalHours = std::floor(totalUnits / (3600.0 * scale));
    if (date1904) {
        days += 1462; // 1904-01-01 is serial 1462 of the 1900 system
    }
    if (!date1904 && days == 60) {
        // The 1900 system's 29 February 1900, which never was.
        dt.year = 1900, dt.month = 2, dt.day = 29, dt.weekday = 3;
        return dt;
    }
    const bool beforeLeapDay = !date1904 && days < 60;
    if (beforeLeapDay)
        ++days; // before the fictitious leap day the serials run one behind
    if (!date1904 && days == 0 + 1 && serial < 1) {
        dt.year = 1900, dt.month = 1, dt.day = 0; // serial 0 shows as 1900-01-00
        days = 1;
        dt.weekday = 6;
        return dt;
    }
    // Serial 1 (after the shift above for early dates) is 1899-12-31 + 1 = 1900-01-01.
    const long long unixDays = days - 25569; // 25569 = serial of 1970-01-01
    civilFromDays(unixDays, dt.year, dt.month, dt.day);
    dt.weekday = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
    // The application counts its weekdays from the serials, leap day included: serial 1 is a
    // Sunday for it, though 1 January 1900 was a Monday.
    if (beforeLeapDay)
        dt.weekday = (dt.weekday + 6) % 7;
    return dt;
}

std::string twoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

const char *const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kMonthLong[] = {"January", "February", "March", "April", "May", "June", "July", "August", "September",
    "October", "November", "December"};
const char *const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const kDayChinese[] = {"日", "一", "二", "三", "四", "五", "六"};

std::size_t charLength(std::string_view s, std::size_t i);
std::string chineseDigitByDigit(std::string_view digits, int dbNum);
std::string chineseWithUnits(std::string_view digits, int dbNum);
std::string chineseNumerals(const std::string &shown, int dbNum);

// The Japanese era of a date: its letter, short and full name, and the year within it.
struct Era
{
    const char *letter, *shortName, *name;
    int year;
};

Era japaneseEra(const DateTime &dt)
{
    struct Start
    {
        int y, m, d;
        Era era;
    };
    static const Start kStarts[] = {{2019, 5, 1, {"R", "令", "令和", 2019}}, {1989, 1, 8, {"H", "平", "平成", 1989}},
        {1926, 12, 25, {"S", "昭", "昭和", 1926}}, {1912, 7, 30, {"T", "大", "大正", 1912}},
        {1868, 9, 8, {"M", "明", "明治", 1868}}};
    const long key = dt.year * 10000L + dt.month * 100L + dt.day;
    for (const Start &s : kStarts)
        if (key >= s.y * 10000L + s.m * 100L + s.d) {
            Era e = s.era;
            e.year = dt.year - s.y + 1;
            return e;
        }
    return {"", "", "", dt.year};
}

// Whether a format's locale tag ([$-411], [$-0411], [$¥-411], [$-ja-JP]) names Japanese.
bool japaneseLocale(std::string_view code)
{
    for (std::size_t open = code.find("[$"); open != std::string_view::npos; open = code.find("[$", open + 2)) {
        const std::size_t close = code.find(']', open);
        if (close == std::string_view::npos)
            return false;
        const std::string_view inner = code.substr(open + 2, close - open - 2);
        const std::size_t dash = inner.find('-');
        if (dash == std::string_view::npos)
            continue;
        const std::string_view tag = inner.substr(dash + 1);
        if (startsWithCi(tag, 0, "ja"))
            return true;
        unsigned long lcid = 0;
        const auto parsed = std::from_chars(tag.data(), tag.data() + tag.size(), lcid, 16);
        if (parsed.ec == std::errc() && parsed.ptr == tag.data() + tag.size() && (lcid & 0xFFFF) == 0x0411)
            return true;
    }
    return false;
}

std::string formatDate(double value, std::string_view code, bool date1904, int dbNum)
{
    // Sub-second digits shown after "s." (or "h." / "m.") decide the rounding.
    int subDigits = 0;
    for (std::size_t i = 0; i + 1 < code.size(); ++i) {
        const char c = static_cast<char>(code[i] | 0x20);
        if ((c == 's' || c == 'h' || c == 'm') && code[i + 1] == '.') {
            std::size_t j = i + 2;
            while (j < code.size() && code[j] == '0')
                ++j, ++subDigits;
            if (subDigits > 0)
                break;
        }
    }
    // Excel shows at most three; more digits than a double holds would only overflow.
    subDigits = std::min(subDigits, 3);
    bool hasAmPm = code.find("上午/下午") != std::string_view::npos;
    bool hasEra = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        hasAmPm = hasAmPm || startsWithCi(code, i, "AM/PM") || startsWithCi(code, i, "A/P");
        hasEra = hasEra || code[i] == 'g' || code[i] == 'G';
    }
    // Under a Japanese locale ([$-411], [$¥-ja-JP]…) e is the year of the era, era name or not.
    hasEra = hasEra || japaneseLocale(code);
    const DateTime dt = toDateTime(value, date1904, subDigits);
    const Era era = japaneseEra(dt);

    // A numeric field; in Chinese numerals under [DBNum1..3] (a year digit by digit).
    auto field = [dbNum](const std::string &digits, bool digitByDigit = false) {
        if (!dbNum)
            return digits;
        if (dbNum == 3)
            return chineseNumerals(digits, 3);
        return digitByDigit ? chineseDigitByDigit(digits, dbNum) : chineseWithUnits(digits, dbNum);
    };

    std::string out;
    bool lastWasHour = false; // an hour mark holds across literals until a minute uses it
    bool lastWasTime = false; // a time field: ".000" after it shows fractions of a second
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            out.append(code.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < code.size()) {
            const std::size_t n = charLength(code, i + 1);
            out.append(code.substr(i + 1, n));
            i += 1 + n;
            continue;
        }
        if ((c == '_' || c == '*') && i + 1 < code.size()) {
            if (c == '_')
                out.push_back(' ');
            i += 1 + charLength(code, i + 1);
            continue;
        }
        if (c == '.' && lastWasTime && subDigits > 0 && i + 1 < code.size() && code[i + 1] == '0') {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.*f", subDigits, dt.subsecond);
            out += buf + 1; // ".5"
            i += 1;
            while (i < code.size() && code[i] == '0')
                ++i;
            lastWasTime = false;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(']', i);
            const std::string_view inner = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H')) {
                out += inner.size() >= 2 ? twoDigits(static_cast<int>(dt.totalHours))
                                         : std::to_string(static_cast<long long>(dt.totalHours));
                lastWasHour = lastWasTime = true;
            } else if (!inner.empty() && (inner[0] == 'm' || inner[0] == 'M')) {
                out += std::to_string(static_cast<long long>(std::floor(value * 1440.0 + 1e-9)));
                lastWasTime = true;
            } else if (!inner.empty() && (inner[0] == 's' || inner[0] == 'S')) {
                out += std::to_string(static_cast<long long>(std::floor(value * 86400.0 + 0.5)));
                lastWasTime = true;
            } else if (inner.size() > 1 && inner[0] == '$') {
                const std::size_t dash = inner.find('-');
                out.append(inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
            }
            i = close == std::string_view::npos ? code.size() : close + 1;
            continue;
        }
        if (startsWithCi(code, i, "AM/PM")) {
            out += dt.hour < 12 ? "AM" : "PM";
            i += 5;
            continue;
        }
        if (startsWithCi(code, i, "A/P")) {
            out += dt.hour < 12 ? code[i] : code[i + 2]; // a/p stays small, A/P capital
            i += 3;
            continue;
        }
        if (code.compare(i, 13, "上午/下午") == 0) {
            out += dt.hour < 12 ? "上午" : "下午";
            i += 13;
            continue;
        }
        const char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        std::size_t n = 1;
        while (
            i + n < code.size() && ((code[i + n] >= 'A' && code[i + n] <= 'Z') ? code[i + n] + 32 : code[i + n]) == lc)
            ++n;
        bool timeField = false;
        switch (lc) {
        case 'y': out += field(n <= 2 ? twoDigits(dt.year % 100) : std::to_string(dt.year), true); break;
        case 'e':
            // The year of the era where the format names one, the year itself otherwise.
            out += field(std::to_string(hasEra ? era.year : dt.year), !hasEra);
            break;
        case 'g': out += n == 1 ? era.letter : n == 2 ? era.shortName : era.name; break;
        case 'm': {
            // Minutes right after hours or right before seconds; months otherwise.
            std::size_t j = i + n;
            while (j < code.size() && (code[j] == ':' || code[j] == ' ' || code[j] == '"'))
                ++j;
            const bool beforeSeconds = j < code.size() && (code[j] == 's' || code[j] == 'S');
            if ((lastWasHour || beforeSeconds) && n <= 2) {
                out += field(n == 2 ? twoDigits(dt.minute) : std::to_string(dt.minute));
                lastWasHour = false;
                timeField = true;
            } else if (n == 1) {
                out += field(std::to_string(dt.month));
            } else if (n == 2) {
                out += field(twoDigits(dt.month));
            } else if (n == 3) {
                out += kMonthShort[dt.month - 1];
            } else if (n == 5) {
                out.push_back(kMonthLong[dt.month - 1][0]);
            } else {
                out += kMonthLong[dt.month - 1];
            }
            break;
        }
        case 'd':
            if (n == 1)
                out += field(std::to_string(dt.day));
            else if (n == 2)
                out += field(twoDigits(dt.day));
            else if (n == 3)
                out += kDayShort[dt.weekday];
            else
                out += kDayLong[dt.weekday];
            break;
        case 'a':
            if (n >= 3) {
                out += n == 3 ? "" : "星期";
                out += kDayChinese[dt.weekday];
            } else {
                out.append(n, c);
            }
            break;
        case 'h': {
            int h = dt.hour;
            if (hasAmPm) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += field(n >= 2 ? twoDigits(h) : std::to_string(h));
            lastWasHour = true;
            lastWasTime = true;
            i += n;
            continue;
        }
        case 's':
            out += field(n >= 2 ? twoDigits(dt.second) : std::to_string(dt.second));
            timeField = true;
            break;
        case 'b': // Buddhist year
            out += field(std::to_string(dt.year + 543), true);
            break;
        default: {
            const std::size_t len = charLength(code, i);
            out.append(code.substr(i, std::max(n, len)));
            i += std::max(n, len);
            lastWasTime = lastWasTime && (c == ':' || c == ' ');
            continue;
        }
        }
        lastWasTime = timeField;
        i += n;
    }
    return out;
}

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

// The length of the UTF-8 character starting at s[i] (1 for a broken byte): fill and space marks
// and escapes take a whole character, never a part of one.
std::size_t charLength(std::string_view s, std::size_t i)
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

// A section with what its brackets say: condition, Chinese numerals, and its pieces.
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

bool isPlaceholder(const Token &t)
{
    return t.kind == Token::Placeholder;
}

// Chinese numerals for [DBNum1] (一二三) and [DBNum2] (壹贰叁).
const char *const kLowerDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const char *const kUpperDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
const char *const kLowerUnits[] = {"", "十", "百", "千"};
const char *const kUpperUnits[] = {"", "拾", "佰", "仟"};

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

// A section with a fraction: [whole part] separator numerator "/" denominator. The numerator
// is the run of placeholders nearest before the slash, the denominator the run (or the fixed
// number) nearest after it; literals between them and the slash stay there. The whole part is
// every placeholder before the numerator, with the literals among them.
std::string formatFraction(double v, const std::vector<Token> &tokens, std::size_t slash)
{
    // Beyond the whole numbers a double holds exactly there is no fraction to show.
    if (!(v < 1e15))
        return formatGeneral(v);
    auto text = [](const Token &t) { return t.kind == Token::Comma ? std::string(",") : t.text; };
    std::size_t numEnd = slash;
    while (numEnd > 0 && !isPlaceholder(tokens[numEnd - 1]))
        --numEnd;
    std::size_t numStart = numEnd;
    while (numStart > 0 && isPlaceholder(tokens[numStart - 1]))
        --numStart;
    std::string preSlash, postSlash, separator, prefix, suffix;
    for (std::size_t k = numEnd; k < slash; ++k)
        preSlash += text(tokens[k]);
    std::size_t denStart = slash + 1;
    std::string fixedDen;
    while (denStart < tokens.size() && !isPlaceholder(tokens[denStart])) {
        const std::string &t = tokens[denStart].text;
        if (tokens[denStart].kind == Token::Literal && !t.empty() && t[0] >= '1' && t[0] <= '9')
            break;
        postSlash += text(tokens[denStart]);
        ++denStart;
    }
    std::size_t denEnd = denStart;
    std::string denTail; // what follows fixed denominator digits in their literal
    if (denStart < tokens.size() && tokens[denStart].kind == Token::Literal) {
        const std::string &t = tokens[denStart].text;
        std::size_t n = 0;
        while (n < t.size() && t[n] >= '0' && t[n] <= '9')
            ++n;
        fixedDen = t.substr(0, n);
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
            fixedDen += more.substr(0, k);
            denTail = more.substr(k);
            ++denEnd;
        }
    } else {
        while (denEnd < tokens.size() && isPlaceholder(tokens[denEnd]))
            ++denEnd;
    }
    std::size_t wholeFirst = numStart, wholeLast = numStart; // [wholeFirst, wholeLast)
    for (std::size_t k = 0; k < numStart; ++k)
        if (isPlaceholder(tokens[k])) {
            if (wholeFirst == numStart)
                wholeFirst = k;
            wholeLast = k + 1;
        }
    const bool hasWhole = wholeFirst < numStart;
    for (std::size_t k = 0; k < (hasWhole ? wholeFirst : numStart); ++k)
        if (tokens[k].kind != Token::Slash)
            prefix += text(tokens[k]);
    if (hasWhole)
        for (std::size_t k = wholeLast; k < numStart; ++k)
            separator += text(tokens[k]);
    suffix = denTail;
    for (std::size_t k = denEnd; k < tokens.size(); ++k)
        suffix += tokens[k].kind == Token::Slash ? std::string("/") : text(tokens[k]);
    const std::vector<Token> numMarks(
        tokens.begin() + static_cast<std::ptrdiff_t>(numStart), tokens.begin() + static_cast<std::ptrdiff_t>(numEnd));
    const std::vector<Token> denMarks(tokens.begin() + static_cast<std::ptrdiff_t>(denStart),
        tokens.begin() + static_cast<std::ptrdiff_t>(fixedDen.empty() ? denEnd : denStart));

    double whole = hasWhole ? std::floor(v) : 0;
    const double part = v - whole;
    long long num = 0, den = 1;
    if (!fixedDen.empty()) {
        den = std::max(1LL, std::atoll(fixedDen.c_str()));
        num = std::llround(part * static_cast<double>(den));
    } else {
        long long limit = 1;
        for (std::size_t k = 0; k < denMarks.size() && limit < 100000; ++k)
            limit *= 10;
        excelFraction(part - std::floor(part), limit, num, den);
        num += static_cast<long long>(std::floor(part)) * den;
    }
    if (hasWhole && num == den) {
        whole += 1;
        num = 0;
    }
    auto has = [](const std::vector<Token> &marks, const char *mark) {
        return std::any_of(marks.begin(), marks.end(), [mark](const Token &t) { return t.text == mark; });
    };
    // A zero numerator still shows (as 0/1) where a 0 placeholder asks for it.
    const bool showZeroFraction = has(numMarks, "0");
    if (num == 0 && showZeroFraction)
        den = 1;

    std::string out = prefix;
    if (hasWhole) {
        const std::vector<Token> wholeMarks(tokens.begin() + static_cast<std::ptrdiff_t>(wholeFirst),
            tokens.begin() + static_cast<std::ptrdiff_t>(wholeLast));
        const bool blankFraction = num == 0 && !showZeroFraction;
        // A zero whole part shows as 0 beside a blank fraction, under a 0 placeholder, and
        // under ? when the fraction is 0/1; otherwise it is left out.
        std::string digits = fixedHalfUp(whole, 0);
        if (whole == 0 && !blankFraction && !has(wholeMarks, "0") && !(num == 0 && has(wholeMarks, "?")))
            digits.clear();
        out += placeWholeDigits(wholeMarks, digits, false);
        if (blankFraction) {
            // A whole number: the fraction's place is blank where ? holds it, gone otherwise.
            const std::size_t width = separator.size() + numMarks.size() + preSlash.size() + 1 + postSlash.size()
                + (fixedDen.empty() ? denMarks.size() : fixedDen.size());
            const bool spaced = has(wholeMarks, "?") || has(numMarks, "?") || has(denMarks, "?");
            return out + (spaced ? std::string(width, ' ') : std::string()) + suffix;
        }
        // Without a whole number the separator goes; under ? it keeps its place as spaces.
        if (!digits.empty())
            out += separator;
        else if (has(wholeMarks, "?") || has(numMarks, "?"))
            out += std::string(separator.size(), ' ');
    }
    out += padLeft(numMarks, std::to_string(num)) + preSlash + "/" + postSlash
        + (fixedDen.empty() ? padRight(denMarks, std::to_string(den)) : fixedDen);
    return out + suffix;
}

// A numeric section: literals around (and among) digit placeholders, percent, thousands and
// scaling commas, an exponent, or a fraction.
// What a numeric section's tokens say, worked out once per format: where the number stands
// among the literals, its whole, decimal and exponent placeholders, scaling and grouping.
NumericLayout layOut(const std::vector<Token> &tokens)
{
    NumericLayout l;
    l.percents = static_cast<int>(
        std::count_if(tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Percent; }));
    const auto slash = std::find_if(
        tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Slash; });
    l.hasPoint = std::any_of(tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Point; });
    if (slash != tokens.end() && !l.hasPoint) {
        const std::size_t at = static_cast<std::size_t>(slash - tokens.begin());
        const bool numerator = std::any_of(tokens.begin(), slash, isPlaceholder);
        bool denominator = false;
        for (std::size_t k = at + 1; k < tokens.size() && !denominator; ++k)
            denominator = isPlaceholder(tokens[k])
                || (tokens[k].kind == Token::Literal && tokens[k].text[0] >= '1' && tokens[k].text[0] <= '9');
        if (numerator && denominator) {
            l.fractionSlash = static_cast<int>(at);
            return l;
        }
    }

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
    auto shownAsText = [](const Token &t) {
        return t.kind == Token::Literal || t.kind == Token::Percent || t.kind == Token::Slash || t.kind == Token::At;
    };
    auto text = [](const Token &t) { return t.kind == Token::Slash ? std::string("/") : t.text; };
    if (first < 0) {
        l.literalsOnly = true;
        for (const Token &t : tokens)
            if (shownAsText(t))
                l.prefix += text(t);
        return l;
    }
    // A comma away from the placeholders is a comma of the text.
    auto asText = [&](const Token &t) { return t.kind == Token::Comma ? std::string(",") : text(t); };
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
