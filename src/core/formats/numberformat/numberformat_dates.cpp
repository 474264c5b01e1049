#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "formats/numberformat/numberformat_parts.h"

namespace tabrimo::numfmt
{
namespace
{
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

// What decides a date code's fields before they are written.
struct DateMarks
{
    int subDigits = 0; // sub-second digits shown, which decide the rounding
    bool hasAmPm = false;
    bool hasEra = false;
};

DateMarks dateMarks(std::string_view code)
{
    DateMarks marks;
    // Sub-second digits shown after "s." (or "h." / "m.") decide the rounding.
    int &subDigits = marks.subDigits;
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
    marks.hasAmPm = code.find("上午/下午") != std::string_view::npos;
    for (std::size_t i = 0; i < code.size(); ++i) {
        marks.hasAmPm = marks.hasAmPm || startsWithCi(code, i, "AM/PM") || startsWithCi(code, i, "A/P");
        marks.hasEra = marks.hasEra || code[i] == 'g' || code[i] == 'G';
    }
    // Under a Japanese locale ([$-411], [$¥-ja-JP]…) e is the year of the era, era name or not.
    marks.hasEra = marks.hasEra || japaneseLocale(code);
    return marks;
}

// Writes a date code's pieces for one serial number, left to right; each step takes the piece
// at `i` and moves past it, or returns false when the piece is not of its kind.
struct DateWriter
{
    std::string_view code;
    double value;
    const DateTime &dt;
    const Era &era;
    const DateMarks &marks;
    int dbNum;
    std::string out{};
    bool lastWasHour = false; // an hour mark holds across literals until a minute uses it
    bool lastWasTime = false; // a time field: ".000" after it shows fractions of a second

    // A numeric field; in Chinese numerals under [DBNum1..3] (a year digit by digit).
    std::string field(const std::string &digits, bool digitByDigit = false) const
    {
        if (!dbNum)
            return digits;
        if (dbNum == 3)
            return chineseNumerals(digits, 3);
        return digitByDigit ? chineseDigitByDigit(digits, dbNum) : chineseWithUnits(digits, dbNum);
    }

    // Quoted text, an escaped character, or the space of _ and the nothing of *.
    bool literal(std::size_t &i)
    {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            out.append(code.substr(i + 1, end - i - 1));
            i = end + 1;
            return true;
        }
        if (c == '\\' && i + 1 < code.size()) {
            const std::size_t n = charLength(code, i + 1);
            out.append(code.substr(i + 1, n));
            i += 1 + n;
            return true;
        }
        if ((c == '_' || c == '*') && i + 1 < code.size()) {
            if (c == '_')
                out.push_back(' ');
            i += 1 + charLength(code, i + 1);
            return true;
        }
        return false;
    }

    bool subsecond(std::size_t &i)
    {
        if (!(code[i] == '.' && lastWasTime && marks.subDigits > 0 && i + 1 < code.size() && code[i + 1] == '0'))
            return false;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.*f", marks.subDigits, dt.subsecond);
        out += buf + 1; // ".5"
        i += 1;
        while (i < code.size() && code[i] == '0')
            ++i;
        lastWasTime = false;
        return true;
    }

    // Elapsed hours, minutes or seconds ([h], [mm], [ss]) or a currency ([$€-407]).
    bool bracket(std::size_t &i)
    {
        if (code[i] != '[')
            return false;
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
        return true;
    }

    bool amPm(std::size_t &i)
    {
        if (startsWithCi(code, i, "AM/PM")) {
            out += dt.hour < 12 ? "AM" : "PM";
            i += 5;
            return true;
        }
        if (startsWithCi(code, i, "A/P")) {
            out += dt.hour < 12 ? code[i] : code[i + 2]; // a/p stays small, A/P capital
            i += 3;
            return true;
        }
        if (code.compare(i, 13, "上午/下午") == 0) {
            out += dt.hour < 12 ? "上午" : "下午";
            i += 13;
            return true;
        }
        return false;
    }

    // Minutes right after hours or right before seconds; months otherwise. True for minutes.
    bool monthOrMinute(std::size_t i, std::size_t n)
    {
        std::size_t j = i + n;
        while (j < code.size() && (code[j] == ':' || code[j] == ' ' || code[j] == '"'))
            ++j;
        const bool beforeSeconds = j < code.size() && (code[j] == 's' || code[j] == 'S');
        if ((lastWasHour || beforeSeconds) && n <= 2) {
            out += field(n == 2 ? twoDigits(dt.minute) : std::to_string(dt.minute));
            lastWasHour = false;
            return true;
        }
        if (n == 1)
            out += field(std::to_string(dt.month));
        else if (n == 2)
            out += field(twoDigits(dt.month));
        else if (n == 3)
            out += kMonthShort[dt.month - 1];
        else if (n == 5)
            out.push_back(kMonthLong[dt.month - 1][0]);
        else
            out += kMonthLong[dt.month - 1];
        return false;
    }

    // A run of one field letter (yyyy, mm, ddd...), or any other character as it stands.
    void letters(std::size_t &i)
    {
        const char c = code[i];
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
            out += field(std::to_string(marks.hasEra ? era.year : dt.year), !marks.hasEra);
            break;
        case 'g': out += n == 1 ? era.letter : n == 2 ? era.shortName : era.name; break;
        case 'm': timeField = monthOrMinute(i, n); break;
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
            if (marks.hasAmPm) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += field(n >= 2 ? twoDigits(h) : std::to_string(h));
            lastWasHour = true;
            lastWasTime = true;
            i += n;
            return;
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
            return;
        }
        }
        lastWasTime = timeField;
        i += n;
    }
};
} // namespace

std::string formatDate(double value, std::string_view code, bool date1904, int dbNum)
{
    const DateMarks marks = dateMarks(code);
    const DateTime dt = toDateTime(value, date1904, marks.subDigits);
    const Era era = japaneseEra(dt);
    DateWriter w{code, value, dt, era, marks, dbNum};
    for (std::size_t i = 0; i < code.size();)
        if (!w.literal(i) && !w.subsecond(i) && !w.bracket(i) && !w.amPm(i))
            w.letters(i);
    return std::move(w.out);
}
} // namespace tabrimo::numfmt
