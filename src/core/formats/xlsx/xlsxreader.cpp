#include "formats/xlsx/xlsxreader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "formats/numberformat/numberformat.h"
#include "formats/xml/piecewisescan.h"
#include "formats/xml/xmlscanner.h"
#include "formats/zip/zipxml.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
constexpr std::size_t kSmallPart = 64u << 20; // workbook, relationships, styles

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string folderOf(const std::string &part)
{
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

struct Relationship
{
    std::string type;
    std::string target;
};

// _rels files: Id -> (Type, Target).
class RelsHandler : public XmlHandler
{
public:
    std::map<std::string, Relationship> rels;
    void startElement(std::string_view name, const char **a) override
    {
        if (name != "Relationship")
            return;
        const char *id = xmlAttribute(a, "Id");
        const char *type = xmlAttribute(a, "Type");
        const char *target = xmlAttribute(a, "Target");
        if (id && type && target)
            rels[id] = {type, target};
    }
    void endElement(std::string_view) override { }
    void characters(std::string_view) override { }
};

struct SheetEntry
{
    std::string name;
    std::string relId;
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of an escape "_xHHHH_" at text[i], or -1 when none stands there.
long escapeAt(std::string_view text, std::size_t i)
{
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
        return -1;
    long unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = hexDigit(text[k]);
        if (d < 0)
            return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

// Texts in a workbook spell characters XML cannot carry as _xHHHH_ (a UTF-16 code unit:
// _x000D_ a carriage return, _x005F_ an underscore that would otherwise start an escape). A
// "_x" that is no such escape is text.
void decodeEscapes(std::string &text)
{
    if (text.find("_x") == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        long unit = escapeAt(text, i);
        if (unit < 0) {
            out.push_back(text[i++]);
            continue;
        }
        i += 7;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = escapeAt(text, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 7;
            } else {
                unit = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            unit = 0xFFFD;
        }
        if (unit != 0)
            appendUtf8(out, static_cast<std::uint32_t>(unit));
    }
    text = std::move(out);
}

class WorkbookHandler : public XmlHandler
{
public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void startElement(std::string_view name, const char **a) override
    {
        ++m_depth;
        // Only the workbook's own workbookPr decides the date system; the extension elements
        // of later Excel versions (x14:workbookPr, x15:workbookPr inside extLst) reuse the name.
        if (name == "workbookPr" && m_depth == 2) {
            const char *d = xmlAttribute(a, "date1904");
            date1904 = d && (std::strcmp(d, "1") == 0 || std::strcmp(d, "true") == 0);
        } else if (name == "sheet") {
            SheetEntry e;
            if (const char *n = xmlAttribute(a, "name")) {
                e.name = n;
                decodeEscapes(e.name);
            }
            // The relationship id is the prefixed "id" attribute (r:id), not a plain one.
            for (int i = 0; a[i]; i += 2) {
                const std::string_view q = a[i];
                if (q.find(':') != std::string_view::npos && localName(q) == "id")
                    e.relId = a[i + 1];
            }
            sheets.push_back(std::move(e));
        }
    }
    void endElement(std::string_view) override { --m_depth; }
    void characters(std::string_view) override { }

private:
    int m_depth = 0;
};

class StylesHandler : public XmlHandler
{
public:
    std::map<int, std::string> customFormats;
    std::vector<int> xfFormats; // cellXfs index -> numFmtId
    void startElement(std::string_view name, const char **a) override
    {
        if (name == "numFmt") {
            const char *id = xmlAttribute(a, "numFmtId");
            const char *code = xmlAttribute(a, "formatCode");
            if (id && code)
                customFormats[std::atoi(id)] = statedNumberFormat(std::atoi(id), code);
        } else if (name == "cellXfs") {
            m_inCellXfs = true;
        } else if (name == "xf" && m_inCellXfs) {
            const char *id = xmlAttribute(a, "numFmtId");
            xfFormats.push_back(id ? std::atoi(id) : 0);
        }
    }
    void endElement(std::string_view name) override
    {
        if (name == "cellXfs")
            m_inCellXfs = false;
    }
    void characters(std::string_view) override { }

private:
    bool m_inCellXfs = false;
};

// The shared-string table: one text per <si>, its runs joined, phonetic guides left out. A big
// workbook's table is hundreds of megabytes of XML, so it goes through the lean scanner.
class SharedStringsHandler final : public XmlScanHandler
{
public:
    // `piece`: for a run of <si> cut out of the table (see PiecewiseScan).
    explicit SharedStringsHandler(const ReadOptions &options, bool piece = false)
        : m_options(options)
        , m_piece(piece)
    {
    }
    std::vector<CellText> strings;
    // Where the long strings are kept: a big table holds millions, and an allocation each would
    // cost more than reading them. It must outlive `strings`.
    std::unique_ptr<TextArena> texts = std::make_unique<TextArena>();
    void start(std::string_view name, XmlAttributes attributes) override
    {
        if (m_piece && name == "sst") {
            failure = "片段中出现表头";
        } else if (name == "si") {
            m_text.clear();
            m_inSi = true;
        } else if (name == "rPh") {
            ++m_phonetic; // phonetic guides are not part of the shown text
        } else if (name == "t" && m_inSi && m_phonetic == 0) {
            m_inT = true;
        } else if (name == "sst") {
            // The count the file states only reserves, and only within the bounds.
            for (const XmlAttribute &a : attributes)
                if (a.name == "uniqueCount") {
                    const long long stated = std::atoll(std::string(a.value).c_str());
                    if (stated > 0 && static_cast<std::size_t>(stated) <= m_options.maxCells)
                        strings.reserve(static_cast<std::size_t>(stated));
                }
        }
    }
    void end(std::string_view name) override
    {
        if (name == "t")
            m_inT = false;
        else if (name == "rPh")
            --m_phonetic;
        else if (name == "si") {
            decodeEscapes(m_text);
            CellText &text = strings.emplace_back();
            if (CellText::fitsInside(m_text.size()))
                text.assign(m_text);
            else
                text.assignKept(texts->store(m_text));
            m_inSi = false;
        }
    }
    void text(std::string_view text) override
    {
        if (!m_inT)
            return;
        if (m_text.size() + text.size() > m_options.maxCellBytes)
            failure = "单元格内容超过 " + std::to_string(m_options.maxCellBytes >> 20) + " MB";
        else
            m_text.append(text);
    }

private:
    const ReadOptions &m_options;
    bool m_piece;
    std::string m_text;
    bool m_inSi = false;
    bool m_inT = false;
    int m_phonetic = 0;
};

struct StringsPiece : ScannedPiece
{
    std::vector<CellText> strings;
    std::unique_ptr<TextArena> texts; // where the long ones are kept
};

// "B12" -> (11, 1); false when it is no cell reference.
bool parseCellRef(std::string_view ref, int &row, int &col)
{
    std::size_t i = 0;
    long c = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= 100000)
        c = c * 26 + (ref[i++] - 'A' + 1);
    long r = 0;
    const std::size_t digitsStart = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && r <= 100000000)
        r = r * 10 + (ref[i++] - '0');
    if (c == 0 || i == digitsStart || i != ref.size() || r == 0)
        return false;
    row = static_cast<int>(r - 1);
    col = static_cast<int>(c - 1);
    return true;
}

// A whole number of up to 11 digits, written plainly: General shows it as written, so the
// common case of a column of codes and counts needs no conversion. Everything else goes
// through General's own rounding, as in every other reader.
bool showsAsWritten(std::string_view v)
{
    std::size_t i = v.size() > 0 && v[0] == '-' ? 1 : 0;
    const std::size_t digits = v.size() - i;
    if (digits == 0 || digits > 11 || (v[i] == '0' && digits > 1) || v == "-0")
        return false;
    for (; i < v.size(); ++i)
        if (v[i] < '0' || v[i] > '9')
            return false;
    return true;
}

int toInt(std::string_view s)
{
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string_view attributeOf(XmlAttributes attributes, std::string_view name)
{
    for (const XmlAttribute &a : attributes)
        if (a.name == name)
            return a.value;
    return {};
}

long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// "2009-05-07T11:01:02(.5)(Z)", "2009-05-07" or "11:01:02" as a serial number of the workbook's
// date system.
bool isoDateSerial(std::string_view t, bool date1904, double &serial, bool &hasTime)
{
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0;
    double sec = 0;
    hasTime = false;
    auto num = [&](std::size_t at, std::size_t len, int &out) {
        if (at + len > t.size())
            return false;
        const auto r = std::from_chars(t.data() + at, t.data() + at + len, out);
        return r.ec == std::errc() && r.ptr == t.data() + at + len;
    };
    std::size_t timeAt = std::string_view::npos;
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || mo < 1 || mo > 12 || d < 1 || d > 31)
            return false;
        if (t.size() > 10 && (t[10] == 'T' || t[10] == ' '))
            timeAt = 11;
        else if (t.size() > 10)
            return false;
    } else if (t.size() >= 5 && t[2] == ':') {
        timeAt = 0;
    } else {
        return false;
    }
    if (timeAt != std::string_view::npos) {
        if (!num(timeAt, 2, h) || t.size() < timeAt + 5 || t[timeAt + 2] != ':' || !num(timeAt + 3, 2, mi))
            return false;
        if (t.size() > timeAt + 5 && t[timeAt + 5] == ':') {
            std::size_t end = timeAt + 6;
            while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '.'))
                ++end;
            const auto r = std::from_chars(t.data() + timeAt + 6, t.data() + end, sec);
            if (r.ec != std::errc())
                return false;
        }
        hasTime = h || mi || sec > 0;
    }
    long long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    if (timeAt == 0) {
        days = 0; // a time of day alone
    } else if (date1904) {
        days -= daysFromCivil(1904, 1, 1);
    } else {
        days -= daysFromCivil(1899, 12, 30);
        if (days < 61 && days > 0 && timeAt != 0)
            days -= 1; // serials before March 1900 count the leap day 1900 never had
    }
    serial = static_cast<double>(days) + (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
    return true;
}

// The elements of a worksheet the reader acts on; those from Dimension on belong to the sheet
// as a whole, never to a run of rows.
enum class SheetTag
{
    Other,
    C,
    V,
    T,
    RPh,
    Row,
    Dimension,
    SheetData,
    MergeCell,
    MergeCells,
};

// By length first: a big sheet has tens of millions of elements, nearly all c, v, t and is.
inline SheetTag sheetTagOf(std::string_view name)
{
    switch (name.size()) {
    case 1:
        return name[0] == 'c' ? SheetTag::C
            : name[0] == 'v'  ? SheetTag::V
            : name[0] == 't'  ? SheetTag::T
                              : SheetTag::Other;
    case 3: return name == "row" ? SheetTag::Row : name == "rPh" ? SheetTag::RPh : SheetTag::Other;
    case 9:
        return name == "mergeCell" ? SheetTag::MergeCell
            : name == "dimension"  ? SheetTag::Dimension
            : name == "sheetData"  ? SheetTag::SheetData
                                   : SheetTag::Other;
    case 10: return name == "mergeCells" ? SheetTag::MergeCells : SheetTag::Other;
    default: return SheetTag::Other;
    }
}

// A cell a worker found in a piece of rows; its text is in the piece's texts.
struct PieceCell
{
    int row;
    int col;
    std::uint32_t offset;
    std::uint32_t size;
};

// What each day shows under each date style: dates repeat a lot in a column. Kept for all the
// pieces one worker scans.
struct DayTexts
{
    std::vector<bool> dateStyles;
    std::unordered_map<int, std::unordered_map<int, CellText>> memo;
};

struct SheetPiece : ScannedPiece
{
    std::vector<PieceCell> cells;
    std::string texts; // the cells' texts one after another: no allocation per text
    int lastRow = -1, lastCol = -1;
};

class SheetHandler final : public XmlScanHandler
{
public:
    // Cells go to `sheet`, or, with `piece`, to the piece (a run of rows cut out of the sheet,
    // see PiecewiseScan), which then refuses what only the whole sheet can place.
    SheetHandler(Sheet &sheet, const std::vector<CellText> &strings, const std::vector<std::string> &styleFormats,
        bool date1904, const ReadOptions &options, SheetPiece *piece = nullptr, DayTexts *days = nullptr)
        : m_sheet(sheet)
        , m_piece(piece)
        , m_days(days ? *days : m_ownDays)
        , m_strings(strings)
        , m_styleFormats(styleFormats)
        , m_date1904(date1904)
        , m_options(options)
    {
    }

    // Where a piece of rows taken from workers left off.
    void continueAfter(int row, int col)
    {
        m_row = row;
        m_col = col;
    }
    // Takes a piece's cells in, in order, as if they had been scanned here.
    std::string take(SheetPiece &piece)
    {
        int lastRow = -1, lastCol = -1;
        for (const PieceCell &cell : piece.cells) {
            lastRow = std::max(lastRow, cell.row);
            lastCol = std::max(lastCol, cell.col);
        }
        // The sheet only grows, so the piece's far corner is the check each cell would pass.
        if (lastRow >= 0 && !admit(lastRow, lastCol))
            return failure;
        if (lastRow >= 0)
            m_sheet.extendTo(lastRow, lastCol); // at once, so each cell finds its place ready
        for (const PieceCell &cell : piece.cells)
            m_sheet.set(cell.row, cell.col, std::string_view(piece.texts).substr(cell.offset, cell.size));
        continueAfter(piece.lastRow, piece.lastCol);
        return {};
    }
    // Sets room aside for the rows a sheet without a stated size will have, judged by the
    // first `bytesDone` of its `partBytes` that gave the rows read so far. Within the bounds.
    void expectRows(std::size_t bytesDone, std::size_t partBytes)
    {
        if (m_reserved || bytesDone == 0 || m_sheet.rowCount() < 16)
            return;
        m_reserved = true;
        // Later rows take more bytes (longer references), so this errs high; a sheet holds no
        // more rows than the bound, which a million-row sheet comes close to.
        const double rows = std::min(static_cast<double>(m_sheet.rowCount()) * partBytes / bytesDone * 1.02,
            static_cast<double>(m_options.maxRows));
        const int cols = m_sheet.columnCount();
        if (rows * (cols + m_sheet.leadingColumns()) > m_options.maxCells / 2.0)
            return;
        m_sheet.reserve(static_cast<int>(rows), cols);
    }

    // Scans a piece of rows written the plain way nearly every writer writes them (<row>, <c>,
    // <v>, <f> and <is><t>) straight into the piece, without the events of the general scan;
    // false as soon as anything else turns up, leaving the piece to XmlScanner.
    bool scanPlainRows(std::string_view piece)
    {
        XmlCursor xml(piece);
        while (!xml.atEnd()) {
            std::string_view number;
            bool empty = false;
            if (!xml.opens("<row")
                || !xml.attributes(
                    [&](std::string_view key, std::string_view value) {
                        if (key == "r")
                            number = value;
                    },
                    empty)
                || number.empty())
                return false;
            m_row = toInt(number) - 1;
            m_col = -1;
            while (!empty) {
                xml.skipSpaces();
                if (xml.take("</row>"))
                    break;
                if (!scanPlainCell(xml))
                    return false;
            }
            m_piece->lastRow = m_row;
            m_piece->lastCol = m_col;
        }
        return true;
    }

    void start(std::string_view name, XmlAttributes a) override
    {
        const SheetTag tag = sheetTagOf(name);
        if (m_piece && tag >= SheetTag::Dimension) {
            failure = "片段中出现工作表自身的元素";
            return;
        }
        switch (tag) {
        case SheetTag::C:
            if (m_piece && m_row < 0) {
                failure = "片段中有单元格不在行内";
                return;
            }
            m_col = m_col + 1;
            m_style = 0;
            m_type = 'n';
            m_value.clear();
            for (const XmlAttribute &attr : a)
                cellAttribute(attr.name, attr.value);
            m_inCell = true;
            break;
        case SheetTag::V: m_collect = m_inCell; break;
        case SheetTag::T: m_collect = m_inCell && m_type == 'i' && m_phonetic == 0; break;
        case SheetTag::RPh: ++m_phonetic; break;
        case SheetTag::MergeCell: {
            const std::string_view ref = attributeOf(a, "ref");
            const std::size_t colon = ref.find(':');
            int r1, c1, r2, c2;
            if (colon != std::string_view::npos && parseCellRef(ref.substr(0, colon), r1, c1)
                && parseCellRef(ref.substr(colon + 1), r2, c2))
                m_merged.push_back({r1, c1, r2, c2});
            break;
        }
        case SheetTag::Row: {
            const std::string_view r = attributeOf(a, "r");
            if (m_piece && r.empty()) {
                failure = "片段中有行没有行号"; // it counts on the rows before
                return;
            }
            m_row = r.empty() ? m_row + 1 : toInt(r) - 1;
            m_col = -1;
            break;
        }
        case SheetTag::Dimension:
            // A hint for the block's size; a file may claim anything here, so it only reserves
            // within the limits.
            if (const std::string_view s = attributeOf(a, "ref"); !s.empty()) {
                const std::size_t colon = s.find(':');
                int r, c;
                if (colon != std::string_view::npos && parseCellRef(s.substr(colon + 1), r, c)
                    && static_cast<std::size_t>(r + 1) * (c + 1) <= m_options.maxCells / 2) {
                    m_reserved = true;
                    m_sheet.reserve(r + 1, c + 1);
                }
            }
            break;
        default: break;
        }
    }

    void end(std::string_view name) override
    {
        switch (sheetTagOf(name)) {
        case SheetTag::V:
        case SheetTag::T: m_collect = false; break;
        case SheetTag::RPh: --m_phonetic; break;
        case SheetTag::MergeCells:
            // Merged ranges follow the cells: only their top-left cells show.
            for (const auto &m : m_merged)
                m_sheet.clearMergedArea(m[0], m[1], m[2], m[3]);
            break;
        case SheetTag::C:
            m_inCell = false;
            store();
            break;
        case SheetTag::Row:
            if (m_piece) {
                m_piece->lastRow = m_row;
                m_piece->lastCol = m_col;
            }
            break;
        default: break;
        }
    }

    void text(std::string_view text) override
    {
        if (!m_collect)
            return;
        if (m_value.size() + text.size() > m_options.maxCellBytes) {
            failure = "单元格内容超过 " + std::to_string(m_options.maxCellBytes >> 20) + " MB";
            return;
        }
        m_value.append(text);
    }

private:
    // One <c> of a plain row (see scanPlainRows), stored.
    bool scanPlainCell(XmlCursor &xml)
    {
        if (!xml.opens("<c"))
            return false;
        m_col = m_col + 1;
        m_style = 0;
        m_type = 'n';
        m_value.clear();
        bool empty = false;
        if (!xml.attributes([&](std::string_view key, std::string_view value) { cellAttribute(key, value); }, empty))
            return false;
        while (!empty) {
            xml.skipSpaces();
            if (xml.take("</c>"))
                break;
            if (xml.take("<v>")) {
                if (!xml.textUntil("</v>", &m_value))
                    return false;
            } else if (xml.opens("<f")) {
                bool emptyFormula = false;
                if (!xml.attributes([](std::string_view, std::string_view) {}, emptyFormula)
                    || (!emptyFormula && !xml.textUntil("</f>", nullptr)))
                    return false;
            } else if (xml.take("<is>")) {
                xml.skipSpaces();
                bool emptyText = false;
                if (!xml.opens("<t") || !xml.attributes([](std::string_view, std::string_view) {}, emptyText)
                    || emptyText || !xml.textUntil("</t>", m_type == 'i' ? &m_value : nullptr))
                    return false;
                xml.skipSpaces();
                if (!xml.take("</is>"))
                    return false;
            } else {
                return false;
            }
            if (m_value.size() > m_options.maxCellBytes)
                return false;
        }
        store();
        return failure.empty();
    }

    void cellAttribute(std::string_view key, std::string_view value)
    {
        if (key == "r") {
            int r, c;
            if (parseCellRef(value, r, c)) {
                m_row = r;
                m_col = c;
            }
        } else if (key == "s") {
            m_style = toInt(value);
        } else if (key == "t") {
            m_type = value == "s"      ? 's'
                : value == "str"       ? 'f'
                : value == "inlineStr" ? 'i'
                : value == "b"         ? 'b'
                : value == "e"         ? 'e'
                : value == "d"         ? 'd'
                                       : 'n';
        }
    }
    // Whether the sheet may hold a cell at (row, col); else the failure says why.
    bool admit(int row, int col)
    {
        if (m_sheet.cellsWith(row, col) > m_options.maxCells) {
            failure = "工作表过大（超过 " + std::to_string(m_options.maxCells) + " 个单元格）";
            return false;
        }
        return true;
    }
    void put(std::string_view text)
    {
        if (m_piece) {
            m_piece->cells.push_back({m_row, m_col, static_cast<std::uint32_t>(m_piece->texts.size()),
                static_cast<std::uint32_t>(text.size())});
            m_piece->texts.append(text);
        } else if (admit(m_row, m_col))
            m_sheet.set(m_row, m_col, text);
    }

    void store()
    {
        if (m_value.empty() && m_type != 'i')
            return;
        if (m_row < 0 || m_col < 0 || m_row >= m_options.maxRows || m_col >= m_options.maxColumns) {
            failure = "单元格位置超出工作表范围";
            return;
        }
        const std::string *code = m_style >= 0 && static_cast<std::size_t>(m_style) < m_styleFormats.size()
            ? &m_styleFormats[m_style]
            : nullptr;
        const bool general = !code || code->empty() || *code == "General";
        // Text under a format with a text section ("Name: "@) shows through it.
        auto setText = [&](std::string_view text) {
            if (general || code->find('@') == std::string::npos)
                put(text);
            else
                put(formatCellText(text, *code));
        };
        switch (m_type) {
        case 's': {
            long index = -1;
            std::from_chars(m_value.data(), m_value.data() + m_value.size(), index);
            if (index >= 0 && static_cast<std::size_t>(index) < m_strings.size())
                setText(m_strings[index].view());
            return;
        }
        case 'f':
        case 'i':
            decodeEscapes(m_value);
            if (!m_value.empty())
                setText(m_value);
            return;
        case 'e':
            if (!m_value.empty())
                put(m_value);
            return;
        case 'b': put(m_value == "1" || m_value == "true" ? "TRUE" : "FALSE"); return;
        case 'd': {
            // An ISO 8601 date-time (Strict files, newer writers): a date like any other.
            double serial = 0;
            bool hasTime = false;
            if (!isoDateSerial(m_value, m_date1904, serial, hasTime)) {
                put(m_value);
                return;
            }
            put(formatCellNumber(
                serial, general ? (hasTime ? "yyyy/m/d h:mm" : "yyyy/m/d") : std::string_view(*code), m_date1904));
            return;
        }
        default: break;
        }
        if (general && showsAsWritten(m_value)) {
            put(m_value);
            return;
        }
        double number = 0;
        const auto parsed = std::from_chars(m_value.data(), m_value.data() + m_value.size(), number);
        if (parsed.ec != std::errc()) {
            put(m_value);
            return;
        }
        if (general) {
            put(formatGeneral(number));
            return;
        }
        // Dates repeat a lot in a column: remember what each day shows.
        const bool day = number == std::floor(number) && std::fabs(number) < 3e6 && isDateStyle(m_style);
        std::unordered_map<int, CellText> *memo = day ? &m_days.memo[m_style] : nullptr;
        if (memo) {
            if (const auto hit = memo->find(static_cast<int>(number)); hit != memo->end()) {
                put(hit->second.view());
                return;
            }
        }
        const std::string shown = formatCellNumber(number, *code, m_date1904);
        if (memo && memo->size() < 65536)
            memo->emplace(static_cast<int>(number), CellText(shown));
        put(shown);
    }

    Sheet &m_sheet;
    SheetPiece *m_piece;
    DayTexts m_ownDays;
    DayTexts &m_days;
    bool m_reserved = false;
    const std::vector<CellText> &m_strings;
    const std::vector<std::string> &m_styleFormats;
    bool m_date1904;
    const ReadOptions &m_options;
    bool isDateStyle(int style)
    {
        std::vector<bool> &dates = m_days.dateStyles;
        if (dates.empty()) {
            dates.reserve(m_styleFormats.size());
            for (const std::string &code : m_styleFormats)
                dates.push_back(isDateFormat(code));
        }
        return style >= 0 && static_cast<std::size_t>(style) < dates.size() && dates[style];
    }

    std::vector<std::array<int, 4>> m_merged;
    int m_row = -1;
    int m_col = -1;
    int m_style = 0;
    char m_type = 'n';
    bool m_inCell = false;
    bool m_collect = false;
    int m_phonetic = 0;
    std::string m_value;
};

// The workbook part, from the package relationships.
std::string findWorkbookPart(const ZipArchive &zip)
{
    std::string workbookPart = "xl/workbook.xml";
    if (zip.has("_rels/.rels")) {
        RelsHandler rels;
        if (parseXml(zip, "_rels/.rels", kSmallPart, rels).empty())
            for (const auto &[id, rel] : rels.rels)
                if (endsWith(rel.type, "/officeDocument"))
                    workbookPart = resolvePartPath("", rel.target);
    }
    return workbookPart;
}

// The number format of every cell style (xf) of the styles part; why not, or nothing.
std::string readStyleFormats(const ZipArchive &zip, const std::string &part, std::vector<std::string> &styleFormats)
{
    StylesHandler styles;
    std::string error = parseXml(zip, part, kSmallPart, styles);
    if (!error.empty())
        return error;
    for (const int id : styles.xfFormats) {
        const auto custom = styles.customFormats.find(id);
        styleFormats.push_back(
            custom != styles.customFormats.end() ? custom->second : std::string(builtinNumberFormat(id)));
    }
    return {};
}

// The shared strings, scanned in pieces of whole <si> elements; their long texts are kept in
// `stringTexts`. Why not, or nothing.
std::string readSharedStrings(const ZipArchive &zip, const std::string &part, const ReadOptions &options,
    std::vector<CellText> &strings, std::vector<std::unique_ptr<TextArena>> &stringTexts)
{
    SharedStringsHandler shared(options);
    XmlScanner scanner(shared);
    PiecewiseScan how;
    how.record = "si";
    how.serial = &scanner;
    how.scanPiece = [&options](std::string_view bytes, unsigned) -> std::unique_ptr<ScannedPiece> {
        auto piece = std::make_unique<StringsPiece>();
        SharedStringsHandler handler(options, true);
        XmlScanner pieceScanner(handler);
        if (!pieceScanner.scanFragment(bytes))
            return nullptr;
        piece->strings = std::move(handler.strings);
        piece->texts = std::move(handler.texts);
        return piece;
    };
    how.take = [&shared, &stringTexts](ScannedPiece &scanned) {
        auto &piece = static_cast<StringsPiece &>(scanned);
        stringTexts.push_back(std::move(piece.texts));
        shared.strings.insert(shared.strings.end(), std::make_move_iterator(piece.strings.begin()),
            std::make_move_iterator(piece.strings.end()));
        return std::string();
    };
    bool cancelled = false;
    const std::string error = scanPiecewise(zip, part, options.maxPartBytes, how, cancelled);
    if (!error.empty())
        return error;
    strings = std::move(shared.strings);
    stringTexts.push_back(std::move(shared.texts));
    return {};
}

// What every sheet of a workbook is read with.
struct WorkbookContext
{
    const ZipArchive &zip;
    const ReadOptions &options;
    const ReadObserver &observer;
    const std::vector<CellText> &strings;
    const std::vector<std::string> &styleFormats;
    bool date1904;
    int sheetsToRead;
};

// The cells of sheet `i` from its part, scanned in pieces of whole rows on the workers, each
// piece taken in order; why not, or nothing.
std::string readSheetPart(const WorkbookContext &wb, const std::string &part, int i, Sheet &sheet, bool &cancelled)
{
    const ReadOptions &options = wb.options;
    const ReadObserver &observer = wb.observer;
    if (observer.stream)
        sheet.streamTo(*observer.stream, i);
    SheetHandler handler(sheet, wb.strings, wb.styleFormats, wb.date1904, options);
    XmlScanner scanner(handler);
    const std::size_t stated = wb.zip.statedSize(part);
    PiecewiseScan how;
    how.record = "row";
    how.serial = &scanner;
    std::vector<DayTexts> days(kMaxPieceWorkers);
    how.scanPiece = [&](std::string_view bytes, unsigned worker) -> std::unique_ptr<ScannedPiece> {
        auto piece = std::make_unique<SheetPiece>();
        piece->cells.reserve(bytes.size() / 32); // a cell takes some dozens of bytes of XML
        piece->texts.reserve(bytes.size() / 2);
        Sheet unused;
        SheetHandler pieceHandler(
            unused, wb.strings, wb.styleFormats, wb.date1904, options, piece.get(), &days[worker]);
        if (pieceHandler.scanPlainRows(bytes))
            return piece;
        piece = std::make_unique<SheetPiece>();
        SheetHandler generalHandler(
            unused, wb.strings, wb.styleFormats, wb.date1904, options, piece.get(), &days[worker]);
        XmlScanner pieceScanner(generalHandler);
        if (!pieceScanner.scanFragment(bytes))
            return nullptr;
        return piece;
    };
    how.take = [&handler](ScannedPiece &piece) { return handler.take(static_cast<SheetPiece &>(piece)); };
    how.progress = [&](std::size_t done) {
        handler.expectRows(done, stated);
        return !observer.progress || stated == 0
            || observer.progress((i + std::min(1.0, static_cast<double>(done) / stated)) / wb.sheetsToRead);
    };
    return scanPiecewise(wb.zip, part, options.maxPartBytes, how, cancelled);
}
} // namespace

ReadResult readXlsx(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    std::string error;
    ZipArchive zip(path, error);
    if (!error.empty())
        return ReadResult::failure("不是有效的 Excel 2007 及以上工作簿（" + error + "）");

    const std::string workbookPart = findWorkbookPart(zip);
    if (!zip.has(workbookPart))
        return ReadResult::failure("工作簿中没有工作表目录（缺少 " + workbookPart + "）");

    WorkbookHandler workbook;
    error = parseXml(zip, workbookPart, kSmallPart, workbook);
    if (!error.empty())
        return ReadResult::failure("工作簿目录已损坏：" + error);

    const std::string folder = folderOf(workbookPart);
    const std::string relsPart = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
    RelsHandler rels;
    if (zip.has(relsPart)) {
        error = parseXml(zip, relsPart, kSmallPart, rels);
        if (!error.empty())
            return ReadResult::failure("工作簿关系表已损坏：" + error);
    }

    std::vector<std::string> styleFormats;
    std::vector<CellText> strings;
    std::vector<std::unique_ptr<TextArena>> stringTexts; // where the long ones are kept
    for (const auto &[id, rel] : rels.rels) {
        const std::string part = resolvePartPath(folder, rel.target);
        if (endsWith(rel.type, "/styles") && zip.has(part)) {
            error = readStyleFormats(zip, part, styleFormats);
            if (!error.empty())
                return ReadResult::failure("样式表已损坏：" + error);
        } else if (endsWith(rel.type, "/sharedStrings") && zip.has(part)) {
            error = readSharedStrings(zip, part, options, strings, stringTexts);
            if (!error.empty())
                return ReadResult::failure("共享字符串表已损坏：" + error);
        }
    }

    ReadResult result;
    Document &doc = result.document;
    const int count = static_cast<int>(workbook.sheets.size());
    doc.sheetsLeftOut = std::max(0, count - options.maxSheets);
    const WorkbookContext wb{
        zip, options, observer, strings, styleFormats, workbook.date1904, std::min(count, options.maxSheets)};
    for (int i = 0; i < std::min(count, options.maxSheets); ++i) {
        const SheetEntry &entry = workbook.sheets[i];
        Sheet sheet(options.leadingColumns);
        sheet.name = entry.name;
        const auto rel = rels.rels.find(entry.relId);
        if (rel == rels.rels.end() || !endsWith(rel->second.type, "/worksheet")) {
            // Chart and dialog sheets have no cells to show.
            sheet.chart = true;
            doc.sheets.push_back(std::move(sheet));
            continue;
        }
        bool cancelled = false;
        error = readSheetPart(wb, resolvePartPath(folder, rel->second.target), i, sheet, cancelled);
        if (cancelled)
            return ReadResult::stopped();
        if (!error.empty())
            return ReadResult::failure("工作表“" + entry.name + "”无法读取：" + error);
        if (sheet.streaming())
            sheet.endStream();
        doc.sheets.push_back(std::move(sheet));
    }
    if (doc.sheets.empty())
        return ReadResult::failure("工作簿中没有工作表");
    return result;
}
} // namespace tabrimo
