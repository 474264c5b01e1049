#include "numberformat.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace tabrimo
{
namespace
{
std::string_view kBuiltins[] = {
    "General", "0", "0.00", "#,##0", "#,##0.00", "", "", "", "", "0%", "0.00%", "0.00E+00", "# ?/?", "# ?\?/?\?",
    "yyyy/m/d", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "yyyy/m/d h:mm",
    "", "", "", "", // 23-26
    "yyyy\"年\"m\"月\"", "m\"月\"d\"日\"", "m\"月\"d\"日\"", "m-d-yy", "yyyy\"年\"m\"月\"d\"日\"", "h\"时\"mm\"分\"",
    "h\"时\"mm\"分\"ss\"秒\"", "上午/下午h\"时\"mm\"分\"", "上午/下午h\"时\"mm\"分\"ss\"秒\"", "yyyy\"年\"m\"月\"",
    "#,##0 ;(#,##0)", "#,##0 ;[Red](#,##0)", "#,##0.00;(#,##0.00)", "#,##0.00;[Red](#,##0.00)", // 37-40
    "", "", "", "", // 41-44
    "mm:ss", "[h]:mm:ss", "mmss.0", "##0.0E+0", "@", // 45-49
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
    if (!date1904 && days < 60)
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
    return dt;
}

std::string twoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

const char *const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kMonthLong[] = {"January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"};
const char *const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kDayLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const kDayChinese[] = {"日", "一", "二", "三", "四", "五", "六"};

std::string formatDate(double value, std::string_view code, bool date1904)
{
    // Sub-second digits shown after "s." decide the rounding.
    int subDigits = 0;
    for (std::size_t i = 0; i + 1 < code.size(); ++i)
        if ((code[i] == 's' || code[i] == 'S') && code[i + 1] == '.') {
            std::size_t j = i + 2;
            while (j < code.size() && code[j] == '0')
                ++j, ++subDigits;
            break;
        }
    const bool hasAmPm = code.find("AM/PM") != std::string_view::npos || code.find("am/pm") != std::string_view::npos
        || code.find("A/P") != std::string_view::npos || code.find("上午/下午") != std::string_view::npos;
    const DateTime dt = toDateTime(value, date1904, subDigits);

    std::string out;
    bool lastWasHour = false; // an hour mark holds across literals until a minute uses it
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
            out.push_back(code[i + 1]);
            i += 2;
            continue;
        }
        if (c == '_' || c == '*') {
            if (c == '_')
                out.push_back(' ');
            i += 2;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(']', i);
            const std::string_view inner = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H')) {
                out += inner.size() >= 2 ? twoDigits(static_cast<int>(dt.totalHours)) : std::to_string(static_cast<long long>(dt.totalHours));
                lastWasHour = true;
            } else if (!inner.empty() && (inner[0] == 'm' || inner[0] == 'M')) {
                out += std::to_string(static_cast<long long>(std::floor(value * 1440.0 + 1e-9)));
            } else if (!inner.empty() && (inner[0] == 's' || inner[0] == 'S')) {
                out += std::to_string(static_cast<long long>(std::floor(value * 86400.0 + 0.5)));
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
            out += dt.hour < 12 ? "A" : "P";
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
        while (i + n < code.size() && ((code[i + n] >= 'A' && code[i + n] <= 'Z') ? code[i + n] + 32 : code[i + n]) == lc)
            ++n;
        switch (lc) {
        case 'y':
        case 'e':
            out += n <= 2 && lc == 'y' ? twoDigits(dt.year % 100) : std::to_string(dt.year);
            break;
        case 'm': {
            // Minutes right after hours or right before seconds; months otherwise.
            std::size_t j = i + n;
            while (j < code.size() && (code[j] == ':' || code[j] == ' ' || code[j] == '"'))
                ++j;
            const bool beforeSeconds = j < code.size() && (code[j] == 's' || code[j] == 'S');
            if ((lastWasHour || beforeSeconds) && n <= 2) {
                out += n == 2 ? twoDigits(dt.minute) : std::to_string(dt.minute);
                lastWasHour = false;
            } else if (n == 1) {
                out += std::to_string(dt.month);
            } else if (n == 2) {
                out += twoDigits(dt.month);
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
                out += std::to_string(dt.day);
            else if (n == 2)
                out += twoDigits(dt.day);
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
            out += n >= 2 ? twoDigits(h) : std::to_string(h);
            lastWasHour = true;
            i += n;
            continue;
        }
        case 's': {
            out += n >= 2 ? twoDigits(dt.second) : std::to_string(dt.second);
            if (i + n < code.size() && code[i + n] == '.' && subDigits > 0) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.*f", subDigits, dt.subsecond);
                out += buf + 1; // ".5"
                i += 1 + subDigits;
            }
            break;
        }
        case 'b': // Buddhist year
            out += std::to_string(dt.year + 543);
            break;
        default:
            out.append(code.substr(i, n));
        }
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

std::string groupThousands(const std::string &digits)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[i]);
        const std::size_t left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            out.push_back(',');
    }
    return out;
}

// A numeric section: literals around one run of digit placeholders.
std::string formatNumeric(double value, std::string_view code)
{
    std::string prefix, suffix;
    std::string intMarks, decMarks; // the placeholders (0 # ?) before and after the point
    int percent = 0, scale = 0;
    bool thousands = false, seenPoint = false, exponent = false, expPlus = false;
    int expDigits = 0;
    bool inNumber = false, afterNumber = false;
    std::string *lit = &prefix;
    auto literal = [&]() -> std::string & {
        if (inNumber && !afterNumber) {
            afterNumber = true;
            lit = &suffix;
        }
        return *lit;
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            literal().append(code.substr(i + 1, end - i - 1));
            i = end;
            continue;
        }
        if (c == '\\' && i + 1 < code.size()) {
            literal().push_back(code[++i]);
            continue;
        }
        if (c == '_') {
            literal().push_back(' ');
            ++i;
            continue;
        }
        if (c == '*') {
            ++i;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(']', i);
            const std::string_view inner = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
            if (inner.size() > 1 && inner[0] == '$') {
                const std::size_t dash = inner.find('-');
                literal().append(inner.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
            }
            i = close == std::string_view::npos ? code.size() : close;
            continue;
        }
        if (!afterNumber && (c == '0' || c == '#' || c == '?')) {
            inNumber = true;
            (seenPoint ? decMarks : intMarks).push_back(c);
            continue;
        }
        if (!afterNumber && c == '.' && !seenPoint) {
            inNumber = true;
            seenPoint = true;
            continue;
        }
        if (inNumber && !afterNumber && c == ',') {
            // A comma among digits groups thousands; trailing commas divide by 1000.
            const std::size_t j = i + 1;
            if (j < code.size() && (code[j] == '0' || code[j] == '#' || code[j] == '?'))
                thousands = true;
            else
                ++scale;
            continue;
        }
        if (inNumber && !afterNumber && (c == 'E' || c == 'e') && i + 1 < code.size()
            && (code[i + 1] == '+' || code[i + 1] == '-')) {
            exponent = true;
            expPlus = code[i + 1] == '+';
            i += 2;
            while (i < code.size() && (code[i] == '0' || code[i] == '#'))
                ++expDigits, ++i;
            --i;
            afterNumber = true;
            lit = &suffix;
            continue;
        }
        if (c == '%')
            ++percent;
        literal().push_back(c);
    }
    if (intMarks.empty() && decMarks.empty())
        return prefix + suffix;

    const auto count = [](const std::string &marks, char c) {
        return static_cast<int>(std::count(marks.begin(), marks.end(), c));
    };
    const int intZeros = count(intMarks, '0');
    const int intSpaces = count(intMarks, '?');
    const int intDigits = static_cast<int>(intMarks.size());
    const int decDigits = static_cast<int>(decMarks.size());

    double v = std::fabs(value);
    for (int p = 0; p < percent; ++p)
        v *= 100.0;
    for (int k = 0; k < scale; ++k)
        v /= 1000.0;

    // The decimals: required zeros stay, optional ones go, or turn into spaces under "?".
    auto shapeDecimals = [&](std::string decPart) {
        while (!decPart.empty() && decPart.back() == '0' && decMarks[decPart.size() - 1] != '0') {
            const char mark = decMarks[decPart.size() - 1];
            decPart.pop_back();
            if (mark == '?') {
                std::string spaces(1, ' ');
                std::size_t n = decPart.size();
                while (n > 0 && decPart.back() == '0' && decMarks[n - 1] == '?')
                    decPart.pop_back(), spaces.push_back(' '), --n;
                return decPart + spaces;
            }
        }
        return decPart;
    };

    std::string body;
    if (exponent) {
        int exp = 0;
        if (v != 0) {
            exp = static_cast<int>(std::floor(std::log10(v)));
            // Engineering-style formats (##0.0E+0) step the exponent by the integer digits.
            if (intDigits > 1 && intZeros < intDigits)
                exp = static_cast<int>(std::floor(static_cast<double>(exp) / intDigits)) * intDigits;
            else if (intZeros > 1)
                exp -= intZeros - 1;
        }
        std::string m = fixedHalfUp(v / std::pow(10.0, exp), decDigits);
        if (std::strtod(m.c_str(), nullptr) >= std::pow(10.0, std::max(1, intDigits)) && v != 0) {
            ++exp;
            m = fixedHalfUp(v / std::pow(10.0, exp), decDigits);
        }
        const std::size_t dot = m.find('.');
        if (dot != std::string::npos) {
            const std::string dec = shapeDecimals(m.substr(dot + 1));
            m = m.substr(0, dot) + (dec.empty() ? "" : "." + dec);
        }
        std::string e = std::to_string(std::abs(exp));
        while (static_cast<int>(e.size()) < expDigits)
            e.insert(e.begin(), '0');
        body = m + "E" + (exp < 0 ? "-" : (expPlus ? "+" : "")) + e;
    } else {
        const std::string s = fixedHalfUp(v, decDigits);
        std::string intPart = s, decPart;
        const std::size_t dot = s.find('.');
        if (dot != std::string::npos) {
            intPart = s.substr(0, dot);
            decPart = s.substr(dot + 1);
        }
        decPart = shapeDecimals(decPart);
        if (intPart == "0" && intZeros == 0)
            intPart.clear();
        while (static_cast<int>(intPart.size()) < intZeros)
            intPart.insert(intPart.begin(), '0');
        const int digits = static_cast<int>(intPart.size());
        if (thousands)
            intPart = groupThousands(intPart);
        // "?" holds a digit's place with a space, commas included.
        const int places = intZeros + intSpaces;
        if (places > digits) {
            const int width = thousands ? places + (places - 1) / 3 : places;
            if (width > static_cast<int>(intPart.size()))
                intPart.insert(0, static_cast<std::size_t>(width) - intPart.size(), ' ');
        }
        body = intPart;
        if (seenPoint)
            body += "." + decPart;
    }
    return prefix + body + suffix;
}
} // namespace

std::string_view builtinNumberFormat(int id)
{
    if (id < 0 || id >= static_cast<int>(std::size(kBuiltins)))
        return {};
    return kBuiltins[id];
}

std::string formatGeneral(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return "#NUM!";
    if (value == 0)
        return "0";
    const double a = std::fabs(value);
    char buf[64];
    if (a >= 1e15 || a < 1e-9) {
        std::snprintf(buf, sizeof buf, "%.14E", value);
        std::string s = buf;
        const std::size_t e = s.find('E');
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        if (mant.find('.') != std::string::npos) {
            while (mant.back() == '0')
                mant.pop_back();
            if (mant.back() == '.')
                mant.pop_back();
        }
        const char sign = exp[0];
        std::string digits = exp.substr(1);
        while (digits.size() > 2 && digits[0] == '0')
            digits.erase(0, 1);
        return mant + "E" + sign + digits;
    }
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    if (s.find('e') != std::string::npos) {
        // %g chose an exponent for a number we show plainly: print fixed instead.
        std::snprintf(buf, sizeof buf, "%.20f", value);
        s = buf;
        int sig = 0;
        std::size_t cut = s.size();
        bool started = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] >= '1' && s[i] <= '9')
                started = true;
            if (started && s[i] >= '0' && s[i] <= '9' && ++sig == 15) {
                cut = i + 1;
                break;
            }
        }
        s.resize(cut);
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0')
                s.pop_back();
            if (s.back() == '.')
                s.pop_back();
        }
    }
    return s;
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
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M'
                                      || inner[0] == 's' || inner[0] == 'S'))
                return true;
            i = close;
            continue;
        }
        if (c == ';')
            return false; // decide on the first section
        switch (c) {
        case 'y': case 'Y': case 'd': case 'D': case 'h': case 'H': case 's': case 'S': case 'm': case 'M':
            return !startsWithCi(code, i, "General") || false;
        case 'e': case 'E':
            if (i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-'))
                return false;
            return true;
        default:
            break;
        }
        if (code.compare(i, 13, "上午/下午") == 0 || startsWithCi(code, i, "aaa"))
            return true;
    }
    return false;
}

std::string formatCellNumber(double value, std::string_view code, bool date1904)
{
    if (code.empty() || startsWithCi(code, 0, "General") || code == "@")
        return formatGeneral(value);
    const std::vector<std::string_view> parts = sections(code);
    std::string_view section = parts[0];
    bool negativeSection = false;
    if (value < 0 && parts.size() >= 2) {
        section = parts[1];
        negativeSection = true;
    } else if (value == 0 && parts.size() >= 3) {
        section = parts[2];
    }
    if (startsWithCi(section, 0, "General"))
        return (value < 0 && negativeSection ? "" : "") + formatGeneral(negativeSection ? std::fabs(value) : value);
    if (isDateFormat(section)) {
        // Before 1900 or after 9999 the application shows #####; the number itself is more use.
        if (!(value >= 0 && value < 2958466.0))
            return formatGeneral(value);
        return formatDate(value, section, date1904);
    }
    std::string text = formatNumeric(value, section);
    // A lone section shows the minus sign itself; a negative section brings its own.
    if (value < 0 && !negativeSection) {
        bool allZero = true;
        for (const char c : text)
            if (c >= '1' && c <= '9')
                allZero = false;
        if (!allZero)
            text.insert(text.begin(), '-');
    }
    return text;
}
} // namespace tabrimo
