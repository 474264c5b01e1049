#include "formats/xls/xlsreader.h"

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "formats/cfb/compoundfile.h"
#include "formats/littleendian.h"
#include "formats/numberformat/numberformat.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
enum Record : std::uint16_t
{
    kEof = 0x000A,
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kCodePage = 0x0042,
    kFont = 0x0031,
    kFormat = 0x041E,
    kFormatBiff5 = 0x001E,
    kXf = 0x00E0,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kBoolErr = 0x0205,
    kFormula = 0x0006,
    kString = 0x0207,
    kBof = 0x0809,
    kMergedCells = 0x00E5,
    kDimensions = 0x0200,
    kRow = 0x0208,
};

// No record of a BIFF5 or BIFF8 stream holds more data than this; a longer one is damage.
constexpr std::size_t kMaxRecordData = 8224;

using le::f64;
using le::u16;
using le::u32;

double rkValue(std::uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100.0 : v;
}

struct RecordView
{
    std::uint16_t type;
    const std::uint8_t *data;
    std::size_t size;
};

// Walks the records of the workbook stream.
class Records
{
public:
    explicit Records(const std::vector<std::uint8_t> &stream)
        : m_s(stream)
    {
    }
    void seek(std::size_t offset) { m_pos = offset; }
    std::size_t position() const { return m_pos; }
    bool next(RecordView &r)
    {
        if (m_pos + 4 > m_s.size()) {
            m_damaged = m_damaged || m_pos < m_s.size();
            return false;
        }
        r.type = u16(&m_s[m_pos]);
        r.size = u16(&m_s[m_pos + 2]);
        // A record that runs past the stream, or longer than any record is, is where the stream
        // was damaged: what follows cannot be trusted.
        if (m_pos + 4 + r.size > m_s.size() || (m_checked && r.size > kMaxRecordData)) {
            m_damaged = true;
            return false;
        }
        r.data = &m_s[m_pos + 4];
        m_pos += 4 + r.size;
        return true;
    }
    // The CONTINUE records right after the current position, without consuming other records.
    bool peekContinue(RecordView &r) const
    {
        if (m_pos + 4 > m_s.size() || u16(&m_s[m_pos]) != kContinue)
            return false;
        const std::size_t size = u16(&m_s[m_pos + 2]);
        if (m_pos + 4 + size > m_s.size() || (m_checked && size > kMaxRecordData))
            return false;
        r = {kContinue, &m_s[m_pos + 4], size};
        return true;
    }

    // Whether a record was cut off or impossibly long; Excel 2.x to 4.0 streams are not checked.
    bool damaged() const { return m_damaged; }
    void check(bool on) { m_checked = on; }

private:
    const std::vector<std::uint8_t> &m_s;
    std::size_t m_pos = 0;
    bool m_damaged = false;
    bool m_checked = false;
};

// Reads across a record and its CONTINUE records, for the shared string table.
class SpanReader
{
public:
    void add(const std::uint8_t *data, std::size_t size) { m_parts.push_back({data, size}); }
    bool atPartStart() const { return m_offset == 0 && m_part > 0; }
    bool empty() const { return m_part >= m_parts.size(); }
    bool byte(std::uint8_t &b)
    {
        normalise();
        if (empty())
            return false;
        b = m_parts[m_part].first[m_offset++];
        return true;
    }
    bool skip(std::size_t n)
    {
        while (n > 0) {
            normalise();
            if (empty())
                return false;
            const std::size_t here = std::min(n, m_parts[m_part].second - m_offset);
            m_offset += here;
            n -= here;
        }
        return true;
    }
    // Starts the next part when the current one is used up; true when that happened.
    bool normalise()
    {
        bool moved = false;
        while (!empty() && m_offset >= m_parts[m_part].second) {
            ++m_part;
            m_offset = 0;
            moved = true;
        }
        return moved;
    }

private:
    std::vector<std::pair<const std::uint8_t *, std::size_t>> m_parts;
    std::size_t m_part = 0;
    std::size_t m_offset = 0;
};

// One UTF-16 unit; a high surrogate waits for its partner.
void appendUtf16(std::string &out, std::uint16_t unit, std::uint16_t &pendingHigh)
{
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh = unit;
        return;
    }
    std::uint32_t cp = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!pendingHigh)
            return;
        cp = 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00);
    }
    pendingHigh = 0;
    appendUtf8(out, cp);
}

// One XLUnicodeRichExtendedString of the shared string table; characters may continue in the
// next CONTINUE record, which then starts with a fresh flags byte.
bool readSstString(SpanReader &in, std::string &out)
{
    std::uint8_t lo, hi, flags;
    if (!in.byte(lo) || !in.byte(hi) || !in.byte(flags))
        return false;
    const std::size_t count = lo | (hi << 8);
    std::size_t runs = 0, ext = 0;
    if (flags & 0x08) {
        std::uint8_t a, b;
        if (!in.byte(a) || !in.byte(b))
            return false;
        runs = a | (b << 8);
    }
    if (flags & 0x04) {
        std::uint8_t b[4];
        for (auto &x : b)
            if (!in.byte(x))
                return false;
        ext = u32(b);
    }
    bool wide = flags & 0x01;
    std::uint16_t pending = 0;
    out.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (in.normalise()) {
            std::uint8_t f;
            if (!in.byte(f))
                return false;
            wide = f & 0x01;
        }
        std::uint8_t a, b = 0;
        if (!in.byte(a) || (wide && !in.byte(b)))
            return false;
        appendUtf16(out, static_cast<std::uint16_t>(a | (b << 8)), pending);
    }
    return in.skip(runs * 4 + ext);
}

// An XLUnicodeString inside one record: cch (2 bytes, or 1 when `shortCount`), flags, chars.
std::string unicodeString(
    const std::uint8_t *p, std::size_t size, bool shortCount, bool biff8, const std::string &codepage)
{
    std::size_t pos = 0;
    if (size < (shortCount ? 1u : 2u))
        return {};
    const std::size_t count = shortCount ? p[0] : u16(p);
    pos = shortCount ? 1 : 2;
    if (!biff8) {
        const std::size_t n = std::min(count, size - pos);
        const std::string_view raw(reinterpret_cast<const char *>(p + pos), n);
        if (auto text = convertToUtf8(raw, codepage.c_str()))
            return *text;
        // Bytes the code page does not know: read them as Latin-1, which takes any byte; a cell
        // never carries broken UTF-8.
        return convertToUtf8(raw, "ISO-8859-1").value_or(std::string());
    }
    if (pos >= size)
        return {};
    const std::uint8_t flags = p[pos++];
    if (flags & 0x08)
        pos += 2;
    if (flags & 0x04)
        pos += 4;
    std::string out;
    std::uint16_t pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (flags & 0x01) {
            if (pos + 2 > size)
                break;
            appendUtf16(out, u16(p + pos), pending);
            pos += 2;
        } else {
            if (pos + 1 > size)
                break;
            appendUtf16(out, p[pos], pending);
            pos += 1;
        }
    }
    return out;
}

const char *errorText(std::uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
    }
}

struct SheetEntry
{
    std::string name;
    std::uint32_t offset;
    std::uint8_t type; // 0 worksheet, 2 chart, 6 VB module
};

// The workbook stream by either of its names (BIFF8 "Workbook", BIFF5 "Book"); Ok with nothing
// read when there is neither.
CompoundFile::ReadStatus readWorkbookStream(
    const CompoundFile &ole, std::size_t limit, std::vector<std::uint8_t> &out, bool &biff8)
{
    out.clear();
    std::string why;
    for (const char *name : {"Workbook", "Book"}) {
        biff8 = name[0] == 'W';
        const CompoundFile::Entry *in = ole.find(name);
        if (!in || in->storage)
            continue;
        const CompoundFile::ReadStatus status = ole.read(*in, limit, out, why);
        if (status != CompoundFile::ReadStatus::Ok || !out.empty())
            return status;
    }
    return CompoundFile::ReadStatus::Ok;
}
// What the records before and among an old worksheet's cells say about showing them.
struct OldBiffSettings
{
    std::vector<std::string> formats;
    std::vector<int> xfFormat;
    bool date1904 = false;
    std::string codepage = "CP1252";

    std::string shown(double value, int xf) const
    {
        if (xf >= 0 && static_cast<std::size_t>(xf) < xfFormat.size()) {
            const int f = xfFormat[xf];
            if (f >= 0 && static_cast<std::size_t>(f) < formats.size() && !formats[f].empty()
                && formats[f] != "General")
                return formatCellNumber(value, formats[f], date1904);
        }
        return formatGeneral(value);
    }
    // BIFF2 cells carry their number format in their own attribute bytes, not through an XF.
    std::string shownBiff2(double value, const std::uint8_t *attributes) const
    {
        const int f = attributes[1] & 0x3F;
        if (static_cast<std::size_t>(f) < formats.size() && !formats[f].empty() && formats[f] != "General")
            return formatCellNumber(value, formats[f], date1904);
        return formatGeneral(value);
    }
};

// Takes in a date system, code page, FORMAT or XF record; false for any other record.
bool takeOldBiffSetting(const RecordView &r, OldBiffSettings &st)
{
    switch (r.type) {
    case kDateMode: st.date1904 = r.size >= 2 && u16(r.data) == 1; return true;
    case kCodePage:
        if (r.size >= 2)
            st.codepage = codePageName(u16(r.data));
        return true;
    case 0x041E: // BIFF4 FORMAT: two unused bytes, then a byte string
        if (r.size >= 3)
            st.formats.push_back(unicodeString(r.data + 2, r.size - 2, true, false, st.codepage));
        return true;
    case 0x001E: // BIFF2-3 FORMAT
        if (r.size >= 1)
            st.formats.push_back(unicodeString(r.data, r.size, true, false, st.codepage));
        return true;
    case 0x0443: // BIFF4 XF
    case 0x0243: // BIFF3 XF
        if (r.size >= 2)
            st.xfFormat.push_back(r.data[1]);
        return true;
    default: return false;
    }
}

// The text of an old worksheet's cell record, empty for other records; a formula whose result
// is text sets `formulaRow` and `formulaCol` for the STRING record after it.
std::string oldBiffCellText(const RecordView &r, const OldBiffSettings &st, const ReadOptions &options, int row,
    int col, int xf, int &formulaRow, int &formulaCol)
{
    switch (r.type) {
    case 0x0002: // BIFF2 INTEGER: row, column, three attribute bytes, an unsigned 16-bit value
        if (r.size >= 9)
            return st.shownBiff2(u16(r.data + 7), r.data + 4);
        break;
    case 0x0003: // BIFF2 NUMBER
        if (r.size >= 15)
            return st.shownBiff2(f64(r.data + 7), r.data + 4);
        break;
    case 0x0004: // BIFF2 LABEL: a byte string
        if (r.size >= 8)
            return unicodeString(r.data + 7, r.size - 7, true, false, st.codepage);
        break;
    case 0x0005: // BIFF2 BOOLERR
        if (r.size >= 9)
            return r.data[8] ? errorText(r.data[7]) : (r.data[7] ? "TRUE" : "FALSE");
        break;
    case 0x0006: // BIFF2 FORMULA: the cached result after the attributes
        if (r.size >= 15) {
            const std::uint8_t *v = r.data + 7;
            if (u16(v + 6) != 0xFFFF)
                return st.shownBiff2(f64(v), r.data + 4);
            else if (v[0] == 1)
                return v[2] ? "TRUE" : "FALSE";
            else if (v[0] == 2)
                return errorText(v[2]);
            else if (v[0] == 0 && row < options.maxRows && col < options.maxColumns)
                formulaRow = row, formulaCol = col;
        }
        break;
    case kNumber:
        if (r.size >= 14)
            return st.shown(f64(r.data + 6), xf);
        break;
    case kRk:
        if (r.size >= 10)
            return st.shown(rkValue(u32(r.data + 6)), xf);
        break;
    case kLabel:
        if (r.size >= 8)
            return unicodeString(r.data + 6, r.size - 6, false, false, st.codepage);
        break;
    case kBoolErr:
        if (r.size >= 8)
            return r.data[7] ? errorText(r.data[6]) : (r.data[6] ? "TRUE" : "FALSE");
        break;
    case 0x0406: // BIFF4 FORMULA
    case 0x0206: // BIFF3 FORMULA
        if (r.size >= 14) {
            const std::uint8_t *v = r.data + 6;
            if (u16(v + 6) != 0xFFFF)
                return st.shown(f64(v), xf);
            else if (v[0] == 0 && row < options.maxRows && col < options.maxColumns)
                formulaRow = row, formulaCol = col;
            else if (v[0] == 1)
                return v[2] ? "TRUE" : "FALSE";
            else if (v[0] == 2)
                return errorText(v[2]);
        }
        break;
    default: break;
    }
    return {};
}

// One worksheet of Excel 2.x to 4.0: formats and cells in a single stream.
ReadResult readOldBiff(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    if (size > options.maxPartBytes)
        return ReadResult::failure("工作簿数据过大");
    in.seekg(0);
    std::vector<std::uint8_t> stream(size);
    in.read(reinterpret_cast<char *>(stream.data()), static_cast<std::streamsize>(size));
    Records records(stream);
    RecordView r;
    OldBiffSettings st;
    Sheet sheet(options.leadingColumns);
    sheet.name = paths::stem(path);
    int formulaRow = -1, formulaCol = -1;
    while (records.next(r) && r.type != kEof) {
        const int row = r.size >= 2 ? u16(r.data) : 0;
        const int col = r.size >= 4 ? u16(r.data + 2) : 0;
        const int xf = r.size >= 6 ? u16(r.data + 4) : 0;
        // (Only cell records begin with a row and a column: FORMAT, XF and the others do not, and
        // must never be skipped for what their first bytes would mean as a position.)
        if (r.type == kFilePass)
            return ReadResult::failure("工作簿已加密（受密码保护），无法读取");
        if (takeOldBiffSetting(r, st))
            continue;
        // The text result of the formula before it: a byte string in BIFF2, longer after.
        const bool biff2String = r.type == 0x0007;
        if (biff2String || r.type == kString) {
            if (formulaRow >= 0 && (!biff2String || r.size >= 1)) {
                if (sheet.cellsWith(formulaRow, formulaCol) > options.maxCells)
                    return ReadResult::failure("工作表过大");
                sheet.set(formulaRow, formulaCol, unicodeString(r.data, r.size, biff2String, false, st.codepage));
                formulaRow = -1;
            }
            continue;
        }
        const std::string text = oldBiffCellText(r, st, options, row, col, xf, formulaRow, formulaCol);
        if (!text.empty() && row < options.maxRows && col < options.maxColumns) {
            if (sheet.cellsWith(row, col) > options.maxCells)
                return ReadResult::failure("工作表过大");
            sheet.set(row, col, text);
        }
    }
    ReadResult result;
    result.document.sheets.push_back(std::move(sheet));
    return result;
}

// What the workbook globals say: the sheets, their strings and how numbers are shown.
struct Globals
{
    bool biff8 = true;
    bool date1904 = false;
    std::string codepage = "CP1252";
    std::map<int, std::string> formats;
    std::vector<int> xfFormat;
    std::vector<SheetEntry> sheets;
    std::vector<CellText> sst;
    std::vector<std::string> damage; // what of the globals could not be read
};

// The shared string table from its SST record and the CONTINUE records after it; false when a
// string is longer than a cell may be. `complete` says whether every string it declares was there.
bool readSst(
    Records &records, const RecordView &r, const ReadOptions &options, std::vector<CellText> &sst, bool &complete)
{
    SpanReader in;
    in.add(r.data + 8, r.size - 8);
    RecordView c;
    // (next() takes the record peekContinue() found: both judge a record alike.)
    while (records.peekContinue(c) && records.next(c))
        in.add(c.data, c.size);
    const std::uint32_t unique = u32(r.data + 4);
    sst.reserve(std::min<std::uint32_t>(unique, 4'000'000));
    std::string s;
    for (std::uint32_t i = 0; i < unique && readSstString(in, s); ++i) {
        if (s.size() > options.maxCellBytes)
            return false;
        sst.emplace_back(s);
    }
    complete = sst.size() == unique;
    return true;
}

// The workbook globals, from the BOF record at the start of the stream to their EOF; why they
// cannot be read, or nothing.
std::string readGlobals(Records &records, const ReadOptions &options, Globals &g)
{
    RecordView r;
    if (!records.next(r) || r.type != kBof || r.size < 4)
        return "文件中没有可读的工作簿数据";
    if (u16(r.data) == 0x0500)
        g.biff8 = false;
    else if (u16(r.data) == 0x0600)
        g.biff8 = true;
    bool codepageStated = false;
    bool ended = false;
    while (records.next(r) && !(ended = r.type == kEof)) {
        switch (r.type) {
        case kFilePass: return "工作簿已加密（受密码保护），无法读取";
        case kDateMode: g.date1904 = r.size >= 2 && u16(r.data) == 1; break;
        case kCodePage:
            if (r.size >= 2) {
                g.codepage = codePageName(u16(r.data));
                codepageStated = true;
            }
            break;
        case kFont:
            // Without a CODEPAGE record the fonts' character set tells the code page.
            if (!codepageStated && !g.biff8 && r.size >= 13)
                if (const int cp = codePageOfCharset(r.data[12])) {
                    g.codepage = codePageName(cp);
                    codepageStated = true;
                }
            break;
        case kFormat:
        case kFormatBiff5:
            if (r.size >= 3)
                g.formats[u16(r.data)] = statedNumberFormat(
                    u16(r.data), unicodeString(r.data + 2, r.size - 2, !g.biff8, g.biff8, g.codepage));
            break;
        case kXf:
            if (r.size >= 4)
                g.xfFormat.push_back(u16(r.data + 2));
            break;
        case kBoundSheet:
            if (r.size >= 7) {
                SheetEntry e;
                e.offset = u32(r.data);
                e.type = r.data[5];
                e.name = unicodeString(r.data + 6, r.size - 6, true, g.biff8, g.codepage);
                g.sheets.push_back(std::move(e));
            }
            break;
        case kSst:
            if (r.size >= 8) {
                bool complete = true;
                if (!readSst(records, r, options, g.sst, complete))
                    return "单元格内容过长";
                if (!complete)
                    g.damage.push_back("共享字符串表已损坏：应有 " + std::to_string(u32(r.data + 4))
                        + " 个字符串，只读出 " + std::to_string(g.sst.size()) + " 个，其余单元格为空");
            }
            break;
        default: break;
        }
    }
    // Without the globals' end nothing says where the sheets are or what they hold.
    if (!ended)
        return "文件已损坏：工作簿的全局数据不完整";
    return {};
}

// The text result of a formula, from the STRING record after it: a long result goes on in
// CONTINUE records, as shared strings do: each starts with a fresh flags byte in BIFF8, plain
// bytes before.
std::string formulaString(Records &records, const RecordView &r, bool biff8, const std::string &codepage)
{
    std::string text;
    RecordView c;
    if (biff8) {
        SpanReader in;
        in.add(r.data, r.size);
        while (records.peekContinue(c) && records.next(c))
            in.add(c.data, c.size);
        if (!readSstString(in, text))
            text = unicodeString(r.data, r.size, false, biff8, codepage);
    } else {
        std::vector<std::uint8_t> joined(r.data, r.data + r.size);
        while (records.peekContinue(c) && records.next(c))
            joined.insert(joined.end(), c.data, c.data + c.size);
        text = unicodeString(joined.data(), joined.size(), false, biff8, codepage);
    }
    return text;
}

// Where a sheet's records stop making sense: what was read before stays, what follows is lost.
std::string sheetDamage(const Sheet &sheet, int rowsRead)
{
    if (rowsRead <= 0)
        return "工作表“" + sheet.name + "”已损坏，未能读出";
    return "工作表“" + sheet.name + "”第 " + std::to_string(rowsRead) + " 行之后已损坏，未能读出";
}

bool isCellRecord(std::uint16_t type)
{
    switch (type) {
    case kNumber:
    case kRk:
    case kMulRk:
    case kLabelSst:
    case kLabel:
    case kRString:
    case kBoolErr:
    case kFormula:
    case kRow:
    case kDimensions: return true;
    default: return false;
    }
}

// Reads the cells of one worksheet substream into a sheet, record by record; the state the
// records share (a formula waiting for its string, the merged ranges, the stated bounds) lives
// here.
class SheetCellReader
{
public:
    SheetCellReader(const Globals &g, const std::vector<std::string> &xfCodes, const ReadOptions &options, Sheet &sheet)
        : m_g(g)
        , m_xfCodes(xfCodes)
        , m_options(options)
        , m_sheet(sheet)
    {
    }

    // The cells up to the substream's EOF; why they cannot be read, or nothing; `damage` as for
    // readSheetCells.
    std::string read(Records &records, std::string &damage)
    {
        RecordView r;
        bool ended = false;
        std::uint16_t previous = kBof;
        while (m_failure.empty() && !m_broken && records.next(r) && !(ended = r.type == kEof)) {
            const std::uint16_t before = previous;
            previous = r.type;
            if (r.type == kBof) {
                // An embedded substream (a chart on the sheet): skip to its end.
                while (records.next(r) && r.type != kEof) { }
                continue;
            }
            // Nothing of a cell goes on in a CONTINUE: one there is a record boundary gone wrong.
            if (r.type == kContinue && isCellRecord(before)) {
                m_broken = true;
                break;
            }
            if (r.type == kDimensions)
                readDimensions(r);
            else if (r.size >= 6 || r.type == kString)
                readCell(records, r);
        }
        if (m_failure.empty())
            for (const auto &m : m_merged)
                m_sheet.clearMergedArea(m[0], m[1], m[2], m[3]);
        if (m_failure.empty() && (m_broken || !ended))
            damage = sheetDamage(m_sheet, m_rowsRead);
        return m_failure;
    }

private:
    void readDimensions(const RecordView &r)
    {
        const bool wide = m_g.biff8 && r.size >= 14;
        if (!wide && r.size < 10)
            return;
        const std::uint32_t firstRow = wide ? u32(r.data) : u16(r.data);
        const std::uint32_t lastRow = wide ? u32(r.data + 4) : u16(r.data + 2);
        const std::uint16_t firstCol = u16(r.data + (wide ? 8 : 4)), lastCol = u16(r.data + (wide ? 10 : 6));
        // Some writers leave it empty (all zero): then it states nothing.
        if (lastRow > 0 || lastCol > 0)
            m_bounds = std::array<std::uint32_t, 4>{firstRow, lastRow, firstCol, lastCol};
    }

    void readCell(Records &records, const RecordView &r)
    {
        const int row = r.size >= 2 ? u16(r.data) : 0;
        const int col = r.size >= 4 ? u16(r.data + 2) : 0;
        const std::uint16_t xf = r.size >= 6 ? u16(r.data + 4) : 0;
        switch (r.type) {
        case kNumber:
            if (r.size >= 14)
                put(row, col, shown(f64(r.data + 6), xf));
            break;
        case kRk:
            if (r.size >= 10)
                put(row, col, shown(rkValue(u32(r.data + 6)), xf));
            break;
        case kMulRk:
            if (outside(row, col + static_cast<int>((r.size - 6) / 6) - 1))
                m_broken = true;
            for (std::size_t p = 4, c = col; !m_broken && p + 6 <= r.size - 2; p += 6, ++c)
                put(row, static_cast<int>(c), shown(rkValue(u32(r.data + p + 2)), u16(r.data + p)));
            break;
        case kLabelSst:
            if (r.size >= 10) {
                const std::uint32_t index = u32(r.data + 6);
                if (index < m_g.sst.size())
                    put(row, col, m_g.sst[index].view());
                else if (m_g.damage.empty()) // a string the table should hold and does not
                    m_broken = true;
            }
            break;
        case kLabel:
        case kRString: put(row, col, unicodeString(r.data + 6, r.size - 6, false, m_g.biff8, m_g.codepage)); break;
        case kBoolErr:
            if (r.size >= 8)
                put(row, col, r.data[7] ? errorText(r.data[6]) : (r.data[6] ? "TRUE" : "FALSE"));
            break;
        case kFormula: readFormula(r, row, col, xf); break;
        case kString:
            if (m_formulaRow >= 0) {
                const std::string text = formulaString(records, r, m_g.biff8, m_g.codepage);
                if (text.size() > m_options.maxCellBytes)
                    m_failure = "单元格内容过长";
                else
                    put(m_formulaRow, m_formulaCol, text);
                m_formulaRow = -1;
            }
            break;
        case kMergedCells:
            for (std::size_t k = 0, n = u16(r.data); k < n && 2 + 8 * (k + 1) <= r.size; ++k) {
                const std::uint8_t *m = r.data + 2 + 8 * k;
                m_merged.push_back({u16(m), u16(m + 4), u16(m + 2), u16(m + 6)});
            }
            break;
        default: break;
        }
    }

    void readFormula(const RecordView &r, int row, int col, std::uint16_t xf)
    {
        if (r.size < 14)
            return;
        const std::uint8_t *v = r.data + 6;
        if (u16(v + 6) != 0xFFFF) {
            put(row, col, shown(f64(v), xf));
        } else if (v[0] == 0) { // the text follows in a STRING record
            m_formulaRow = row;
            m_formulaCol = col;
        } else if (v[0] == 1) {
            put(row, col, v[2] ? "TRUE" : "FALSE");
        } else if (v[0] == 2) {
            put(row, col, errorText(v[2]));
        }
    }

    std::string shown(double value, std::uint16_t xf) const
    {
        if (xf < m_xfCodes.size() && !m_xfCodes[xf].empty() && m_xfCodes[xf] != "General")
            return formatCellNumber(value, m_xfCodes[xf], m_g.date1904);
        return formatGeneral(value);
    }

    bool outside(int row, int col) const
    {
        // Only past the end: writers get the first row and column wrong (PHPExcel states column 1
        // for a sheet that starts in column 0), and Excel reads such files.
        return m_bounds
            && (static_cast<std::uint32_t>(row) >= (*m_bounds)[1] || static_cast<std::uint32_t>(col) >= (*m_bounds)[3]);
    }

    void put(int row, int col, std::string_view text)
    {
        if (outside(row, col)) {
            m_broken = true;
            return;
        }
        m_rowsRead = std::max(m_rowsRead, row + 1);
        if (text.empty())
            return;
        if (row >= m_options.maxRows || col >= m_options.maxColumns
            || m_sheet.cellsWith(row, col) > m_options.maxCells) {
            m_failure = "工作表“" + m_sheet.name + "”过大";
            return;
        }
        m_sheet.set(row, col, text);
    }

    const Globals &m_g;
    const std::vector<std::string> &m_xfCodes;
    const ReadOptions &m_options;
    Sheet &m_sheet;
    int m_formulaRow = -1, m_formulaCol = -1; // a string result follows in a STRING record
    std::string m_failure;
    std::vector<std::array<int, 4>> m_merged; // first row, first column, last row, last column
    int m_rowsRead = 0;
    bool m_broken = false;
    // The bounds DIMENSIONS states: rows [first, last), columns [first, last); none when absent.
    std::optional<std::array<std::uint32_t, 4>> m_bounds;
};

// The cells of a worksheet substream, after its BOF record, into `sheet`; why they cannot be
// read, or nothing. `xfCodes` holds the number format of every XF. Where the records stop making
// sense (one cut off or impossibly long, no EOF, a cell outside the sheet's stated bounds, a
// string that is not in the table, a CONTINUE after a cell) reading stops and `damage` says so.
std::string readSheetCells(Records &records, const Globals &g, const std::vector<std::string> &xfCodes,
    const ReadOptions &options, Sheet &sheet, std::string &damage)
{
    return SheetCellReader(g, xfCodes, options, sheet).read(records, damage);
}
} // namespace

ReadResult readXls(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    {
        // Excel 2.x to 4.0 worksheets are a bare record stream, no container.
        std::ifstream in(pathFromUtf8(path), std::ios::binary);
        unsigned char head[2] = {};
        in.read(reinterpret_cast<char *>(head), 2);
        if (in && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04))
            return readOldBiff(path, options, observer);
    }
    const CompoundFile ole(path);
    if (ole.unreadable())
        return ReadResult::failure(ole.error());
    std::vector<std::uint8_t> stream;
    Globals g;
    const CompoundFile::ReadStatus status = ole.ok() ? readWorkbookStream(ole, options.maxPartBytes, stream, g.biff8)
                                                     : CompoundFile::ReadStatus::Damaged;
    if (status == CompoundFile::ReadStatus::Damaged)
        return ReadResult::failure("文件不是有效的 Excel 97-2003 工作簿（容器已损坏）");
    if (status == CompoundFile::ReadStatus::TooBig)
        return ReadResult::failure("工作簿数据过大");
    if (stream.size() < 8)
        return ReadResult::failure("文件中没有可读的工作簿数据");

    Records records(stream);
    records.check(true);
    if (std::string why = readGlobals(records, options, g); !why.empty())
        return ReadResult::failure(why);
    const std::vector<SheetEntry> &sheets = g.sheets;
    if (sheets.empty())
        return ReadResult::failure("工作簿中没有工作表");

    std::vector<std::string> xfCodes;
    xfCodes.reserve(g.xfFormat.size());
    for (const int id : g.xfFormat) {
        const auto f = g.formats.find(id);
        xfCodes.push_back(f != g.formats.end() ? f->second : std::string(builtinNumberFormat(id)));
    }

    ReadResult result;
    Document &doc = result.document;
    doc.damage = g.damage;
    doc.sheetsLeftOut = std::max(0, static_cast<int>(sheets.size()) - options.maxSheets);
    RecordView r;
    for (std::size_t i = 0; i < sheets.size() && static_cast<int>(i) < options.maxSheets; ++i) {
        Sheet sheet(options.leadingColumns);
        sheet.name = sheets[i].name;
        if (sheets[i].type != 0) {
            sheet.chart = true;
            doc.sheets.push_back(std::move(sheet));
            continue;
        }
        // A worksheet whose stated place holds no BOF cannot be found.
        records.seek(sheets[i].offset);
        if (sheets[i].offset >= stream.size() || !records.next(r) || r.type != kBof) {
            doc.damage.push_back(sheetDamage(sheet, 0));
            doc.sheets.push_back(std::move(sheet));
            continue;
        }
        std::string damage;
        if (std::string failure = readSheetCells(records, g, xfCodes, options, sheet, damage); !failure.empty())
            return ReadResult::failure(failure);
        if (!damage.empty())
            doc.damage.push_back(damage);
        doc.sheets.push_back(std::move(sheet));
    }
    return result;
}
} // namespace tabrimo
