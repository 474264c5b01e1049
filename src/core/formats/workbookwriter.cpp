/*
 * Writes a list of sheets as an .xlsx archive. Sheet names are made valid and unique, and cell
 * colours are grouped into a bounded set of looks by CellLooks. Each look becomes one cell style,
 * and the style index equals the look index. The fixed package parts and the styles part are added
 * first. Each worksheet is then streamed through a ZipWriter callback, one header and then blocks
 * of rows at a time, with the following block rendered on another thread. A progress callback,
 * checked before each block, can cancel the export, which ends the sheet early but still closes a
 * complete archive.
 */
#include "formats/workbookwriter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <unordered_map>

#include "formats/zip/zipwriter.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
// Counts UTF-16 code units from UTF-8 lead bytes: a 4-byte sequence counts as 2 (a surrogate pair)
// and every other character as 1. The cut falls before the first character that would overflow, so
// "ab" followed by a 4-byte emoji, cut to 3 units, gives "ab".
std::string cutToUnits(const std::string &s, std::size_t units)
{
    std::size_t n = 0, i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        const std::size_t u = len == 4 ? 2 : 1;
        if (n + u > units)
            break;
        n += u;
        i += len;
    }
    return s.substr(0, i);
}

// Upper-cases only ASCII letters. It is used to compare sheet names without regard to case.
std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}
} // namespace

namespace
{
// A look's colours as one number: the text colour, and the background with a bit of its own.
std::uint64_t lookKey(Rgb text, std::optional<Rgb> back)
{
    // The text colour sits in the upper 32 bits, and bit 31 marks that a background is present,
    // with the background in the low bits. A black background therefore gives a different key from
    // no background at all.
    return static_cast<std::uint64_t>(text) << 32 | (back ? (1ULL << 31) | *back : 0);
}
} // namespace

// Weighted sum of squared channel differences, with weights 3, 4 and 2 for red, green and blue.
// For pure red against black this gives 3*255*255 = 195075.
int colourDistance(Rgb a, Rgb b)
{
    const auto channel = [](Rgb c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    const int dr = channel(a, 16) - channel(b, 16), dg = channel(a, 8) - channel(b, 8),
              db = channel(a, 0) - channel(b, 0);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

CellLooks::CellLooks(const std::vector<SheetData> &sheets, std::size_t limit)
    : m_sheets(sheets)
{
    // Deduplicates by key: a look already seen returns its existing index, and a new one is
    // appended with a use count of zero.
    auto add = [&](Rgb text, std::optional<Rgb> back) {
        const auto [it, added] = m_lookOf.emplace(lookKey(text, back), static_cast<int>(m_looks.size()));
        if (added) {
            m_looks.push_back({text, back});
            m_uses.push_back(0);
        }
        return it->second;
    };
    // Sheet looks are registered first, so they take the lowest indices, and look 0 is the first
    // sheet's font colour.
    for (const SheetData &s : sheets)
        m_sheetLook.push_back(add(s.fontColour, std::nullopt));
    // Every cell's look, counted, in the order the cells come.
    std::unordered_map<std::uint64_t, std::size_t> counts;
    std::vector<std::uint64_t> order;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const SheetData &s = sheets[i];
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.columns; ++c) {
                // A sheet without a colours function counts every cell toward its own look.
                if (!s.colours) {
                    m_uses[static_cast<std::size_t>(m_sheetLook[i])] += 1;
                    continue;
                }
                const CellColours own = s.colours(r, c);
                if (!own.text && !own.back) { // most cells: the sheet's own look, no hashing
                    m_uses[static_cast<std::size_t>(m_sheetLook[i])] += 1;
                    continue;
                }
                const std::uint64_t key = lookKey(own.text.value_or(s.fontColour), own.back);
                // The first time a key is seen is recorded, so that after the stable sort, looks
                // with equal counts keep the order their cells came in.
                if (counts[key]++ == 0)
                    order.push_back(key);
            }
    }
    // The most used looks get their own style, the rest the nearest of those.
    std::stable_sort(
        order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return counts[a] > counts[b]; });
    const auto lookFromKey = [](std::uint64_t key) {
        Look l;
        l.text = static_cast<Rgb>(key >> 32);
        if (key & (1ULL << 31))
            l.back = static_cast<Rgb>(key & 0xFFFFFF);
        return l;
    };
    for (const std::uint64_t key : order) {
        const Look l = lookFromKey(key);
        int look;
        // A key that already has a look reuses it. Otherwise a new look is made while the total
        // stays below the limit, and the limit is never less than the number of sheets.
        if (m_lookOf.count(key) || m_looks.size() < std::max(limit, m_sheetLook.size())) {
            look = add(l.text, l.back);
        } else {
            // Only looks with the same presence of a background compete. If none match, best stays
            // 0 and the cell falls back to look 0.
            int best = 0, bestDistance = -1;
            for (std::size_t k = 0; k < m_looks.size(); ++k) {
                const Look &o = m_looks[k];
                if (o.back.has_value() != l.back.has_value())
                    continue;
                const int d = colourDistance(o.text, l.text) + (l.back ? colourDistance(*o.back, *l.back) : 0);
                if (bestDistance < 0 || d < bestDistance)
                    best = static_cast<int>(k), bestDistance = d;
            }
            look = best;
            // The key is mapped to the chosen look so that of() finds it later.
            m_lookOf.emplace(key, look);
        }
        m_uses[static_cast<std::size_t>(look)] += counts[key];
    }
}

// Recomputes the cell's key and looks it up, so the sheets must give the same colours as they did
// when the looks were built. Unknown keys fall back to the sheet's look.
int CellLooks::of(std::size_t sheet, int row, int col) const
{
    const SheetData &s = m_sheets[sheet];
    if (!s.colours)
        return m_sheetLook[sheet];
    const CellColours own = s.colours(row, col);
    if (!own.text && !own.back)
        return m_sheetLook[sheet];
    const auto it = m_lookOf.find(lookKey(own.text.value_or(s.fontColour), own.back));
    return it != m_lookOf.end() ? it->second : m_sheetLook[sheet];
}

std::vector<std::string> validSheetNames(const std::vector<SheetData> &sheets)
{
    std::vector<std::string> names;
    for (const SheetData &s : sheets)
        names.push_back(s.name);
    return validSheetNames(names);
}

std::size_t totalRows(const std::vector<SheetData> &sheets)
{
    std::size_t rows = 0;
    // Negative row counts count as zero.
    for (const SheetData &s : sheets)
        rows += static_cast<std::size_t>(std::max(0, s.rows));
    return rows;
}

// Removes the characters [ ] : * ? / \, trims apostrophes from both ends, and replaces an empty
// result with "Sheet" plus the 1-based index. It then cuts the name to 31 UTF-16 units.
std::vector<std::string> validSheetNames(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name;
        for (const char c : names[i])
            if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos)
                name.push_back(c);
        while (!name.empty() && name.front() == '\'')
            name.erase(0, 1);
        while (!name.empty() && name.back() == '\'')
            name.pop_back();
        if (name.empty())
            name = "Sheet" + std::to_string(i + 1);
        name = cutToUnits(name, 31);
        std::string candidate = name;
        // Duplicates are compared without case and get " (2)", " (3)" and so on, so two sheets
        // named "Data" and "data" become "Data" and "data (2)". The base is cut so that the name
        // with its suffix still fits 31 units; for " (2)" that leaves 27 units.
        for (int k = 2; taken.count(upper(candidate)); ++k) {
            const std::string suffix = " (" + std::to_string(k) + ")";
            candidate = cutToUnits(name, 31 - suffix.size()) + suffix;
        }
        taken.insert(upper(candidate));
        out.push_back(candidate);
    }
    return out;
}

std::vector<double> fittedColumnWidths(const SheetData &sheet)
{
    std::vector<double> widths(sheet.columns, 0);
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.columns; ++c) {
            // The longest line of the cell: double-byte characters take two units.
            const std::string_view t = sheet.cell(r, c);
            std::size_t longest = 0, start = 0;
            // Using <= examines an empty cell once and counts the empty last line after a trailing
            // newline.
            while (start <= t.size()) {
                std::size_t eol = t.find('\n', start);
                if (eol == std::string_view::npos)
                    eol = t.size();
                longest = std::max(longest, doubleByteLength(t.substr(start, eol - start)));
                start = eol + 1;
            }
            widths[c] = std::max(widths[c], static_cast<double>(longest));
        }
    for (double &w : widths)
        w = std::clamp(w + 1.5, 8.43, 255.0);
    return widths;
}

namespace
{
void appendEscaped(std::string &out, std::string_view text)
{
    // XML must be valid UTF-8: a broken byte (from a damaged source document) becomes U+FFFD.
    if (!isValidUtf8(text)) {
        const std::string valid = toValidUtf8(text);
        appendEscaped(out, valid);
        return;
    }
    // Runs of plain characters go in whole: most texts have nothing to escape at all.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // Control characters other than tab, newline and carriage return become _xHHHH_; byte
        // 0x01, for instance, becomes "_x0001_".
        const bool special = c == '&' || c == '<' || c == '>' || c == '"' || c == '_'
            || (u < 0x20 && c != '\t' && c != '\n' && c != '\r');
        if (!special)
            continue;
        // Flushes the run of plain characters before the special one, so most text is appended in
        // a few large pieces.
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '_':
            // "_xHHHH_" means an escaped character in these files: a literal one is escaped itself.
            if (i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_')
                out += "_x005F_";
            else
                out.push_back(c);
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
            out += buf;
        }
        }
    }
    out.append(text.substr(plain));
}

// Bijective base 26 for a 0-based column. 0 gives "A" and 25 gives "Z", while 26 makes n = 27,
// which yields 'A' and then n = 1, which yields 'A' again, giving "AA".
std::string columnName(int c)
{
    std::string s;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

// Rows rendered per call and per background task.
constexpr int kRowsPerBlock = 2048;

// Rows first .. end - 1 of sheet `index` as <row> elements of inline strings, each cell with the
// style of its look (`styleAttrs`, by look).
void renderRows(std::string &out, const SheetData &sheet, std::size_t index, int first, int end, const CellLooks &looks,
    const std::vector<std::string> &styleAttrs, const std::vector<std::string> &columnNames)
{
    char number[16];
    for (int r = first; r < end; ++r) {
        // The row number is formatted once into a local buffer and reused for the row element and
        // for every cell reference in it.
        const std::string_view row(
            number, static_cast<std::size_t>(std::to_chars(number, number + sizeof number, r + 1).ptr - number));
        out += "<row r=\"";
        out += row;
        out += "\">";
        int expected = 0;
        for (int c = 0; c < sheet.columns; ++c) {
            const std::string_view t = sheet.cell(r, c);
            const int look = looks.of(index, r, c);
            // Empty cells are written only when their look needs to be shown.
            if (t.empty() && !looks.showsEmpty(look))
                continue;
            out += "<c";
            // A cell's reference is omitted when it directly follows the last cell written, since
            // its position is then implied. A gap forces one: cells in columns 0 and 2 of row 5
            // give the second one r="C5".
            if (c != expected) {
                out += " r=\"";
                out += columnNames[c];
                out += row;
                out += "\"";
            }
            out += styleAttrs[static_cast<std::size_t>(look)];
            if (t.empty()) {
                out += "/>"; // a blank cell that shows its background
                expected = c + 1;
                continue;
            }
            // Inline strings: a shared string table would cost a hash lookup per cell that
            // misses the cache on a million-row sheet.
            const bool preserve = t.front() == ' ' || t.back() == ' '
                || t.find_first_of("\t\n\r") != std::string_view::npos;
            out += preserve ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
            appendEscaped(out, t);
            out += "</t></is></c>";
            expected = c + 1;
        }
        out += "</row>";
    }
}

// One cell style per look; style 0 is the first sheet's own text colour, so that most cells
// need no style attribute. A workbook takes 64,000 styles; the looks stay far below.
struct XlsxStyles
{
    std::vector<Rgb> fontColours, fillColours;
    std::vector<std::string> styleXfs, styleAttrs; // by look: its <xf>, and its cells' s="…"
};

XlsxStyles xlsxStyles(const CellLooks &looks)
{
    XlsxStyles st;
    // Returns the colour's position in the list, appending the colour first if it is new, so equal
    // colours share one font or fill.
    auto indexOf = [](std::vector<Rgb> &list, Rgb colour) {
        auto it = std::find(list.begin(), list.end(), colour);
        if (it == list.end())
            it = list.insert(list.end(), colour);
        return std::to_string(it - list.begin());
    };
    for (const CellLooks::Look &l : looks.looks()) {
        const std::string font = indexOf(st.fontColours, l.text);
        // Fills 0 and 1 are the two every workbook has (none, gray125).
        const std::string fill = l.back ? std::to_string(2 + std::stoi(indexOf(st.fillColours, *l.back))) : "0";
        // Number format 49 is the built-in text format "@", so cell content stays text.
        st.styleXfs.push_back("<xf numFmtId=\"49\" fontId=\"" + font + "\" fillId=\"" + fill
            + "\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\""
            + (l.back ? " applyFill=\"1\"/>" : "/>"));
        // Look 0 gets no s attribute, because cells without one take style 0.
        st.styleAttrs.push_back(st.styleAttrs.empty() ? "" : " s=\"" + std::to_string(st.styleAttrs.size()) + "\"");
    }
    // With no looks (no sheets), one black font and one style are still written so the styles part
    // has entries.
    if (st.fontColours.empty()) {
        st.fontColours.push_back(colours::black);
        st.styleXfs.push_back(
            R"(<xf numFmtId="49" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyFont="1"/>)");
    }
    return st;
}

// The parts that list the sheets: content types, the workbook and its relationships.
struct PackageParts
{
    std::string contentTypes, workbook, rels;
};

PackageParts packageParts(const std::vector<std::string> &names)
{
    PackageParts p;
    p.contentTypes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
    p.workbook = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><bookViews><workbookView/></bookViews><sheets>)";
    p.rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        p.contentTypes += "<Override PartName=\"/xl/worksheets/sheet" + n
            + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        std::string escapedName;
        appendEscaped(escapedName, names[i]);
        // Sheet i gets sheetId, relationship id and part number i + 1, matching the worksheet
        // names written later.
        p.workbook += "<sheet name=\"" + escapedName + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        p.rels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet"
            + n + ".xml\"/>";
    }
    p.contentTypes += "</Types>";
    p.workbook += "</sheets></workbook>";
    // The styles relationship takes the id after the last sheet, so it never collides with a
    // sheet's id.
    p.rels += "<Relationship Id=\"rId" + std::to_string(names.size() + 1)
        + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>"
        + "</Relationships>";
    return p;
}

std::string stylesPart(const XlsxStyles &st)
{
    // Each count attribute is taken from the same vector that the entries are written from, so
    // counts and entries agree.
    std::string styles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count=")"
        + std::to_string(st.fontColours.size()) + "\">";
    for (const Rgb c : st.fontColours)
        styles += "<font><sz val=\"11\"/><color rgb=\"FF" + colourName(c).substr(1)
            + "\"/><name val=\"宋体\"/><family val=\"2\"/><charset val=\"134\"/></font>";
    styles += "</fonts><fills count=\"" + std::to_string(2 + st.fillColours.size())
        + R"("><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)";
    for (const Rgb c : st.fillColours)
        styles += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" + colourName(c).substr(1)
            + "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    styles
        += R"(</fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count=")"
        + std::to_string(st.styleXfs.size()) + "\">";
    for (const std::string &x : st.styleXfs)
        styles += x;
    styles
        += R"(</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";
    return styles;
}

// A sheet's part up to its rows: its size, whether it is the one shown, its column widths.
void appendSheetHead(std::string &out, const SheetData &sheet, bool first, const std::vector<double> &widths, int style)
{
    out += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
    // An empty sheet gets no dimension element.
    if (sheet.rows > 0 && sheet.columns > 0)
        out += "<dimension ref=\"A1:" + columnName(sheet.columns - 1) + std::to_string(sheet.rows) + "\"/>";
    if (first)
        out += R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)";
    // Every column is given the sheet look's style as well as a width.
    if (!widths.empty()) {
        out += "<cols>";
        char buf[160];
        for (std::size_t c = 0; c < widths.size(); ++c) {
            std::snprintf(buf, sizeof buf,
                "<col min=\"%zu\" max=\"%zu\" width=\"%.2f\" style=\"%d\" customWidth=\"1\"/>", c + 1, c + 1, widths[c],
                style);
            out += buf;
        }
        out += "</cols>";
    }
    out += "<sheetData>";
}

// How far a sheet's part has come between the calls that ask for more of it.
struct SheetState
{
    int row = 0; // the next to write
    bool headerDone = false, done = false;
    // Valid only while a block is being rendered; taking its result with get() makes it invalid
    // again.
    std::future<std::string> ahead; // rows `row` .. `aheadEnd` - 1, being made
    int aheadEnd = 0;
};

// Blocks of rows: each call takes the block made on a thread of its own meanwhile, sets the one
// after it going there, and makes the next itself, so that the XML, with the compressing most
// of an export's work, is made on two threads. The part ends once the last block is in.
void appendRowBlocks(std::string &out, SheetState &state, const SheetData &sheet, std::size_t i, const CellLooks &looks,
    const std::vector<std::string> &styleAttrs, const std::vector<std::string> &columnNames, std::size_t &rowsWritten)
{
    // The block made on the other thread is taken first, so blocks reach the output in row order.
    // For 5000 rows, call one starts rows 2048-4095 on the other thread and renders 0-2047 itself.
    // Call two takes 2048-4095 and renders 4096-4999 with nothing started, so the closing tags
    // follow in that call.
    if (state.ahead.valid()) {
        out += state.ahead.get();
        rowsWritten += static_cast<std::size_t>(state.aheadEnd - state.row);
        state.row = state.aheadEnd;
    }
    if (state.row < sheet.rows) {
        const int first = state.row, end = std::min(sheet.rows, first + kRowsPerBlock);
        if (end < sheet.rows) {
            const int next = std::min(sheet.rows, end + kRowsPerBlock);
            state.aheadEnd = next;
            // The task holds references to the sheet, looks, style attributes and column names, so
            // these must outlive the future.
            state.ahead = std::async(std::launch::async, [&sheet, i, end, next, &looks, &styleAttrs, &columnNames] {
                std::string block;
                renderRows(block, sheet, i, end, next, looks, styleAttrs, columnNames);
                return block;
            });
        }
        renderRows(out, sheet, i, first, end, looks, styleAttrs, columnNames);
        rowsWritten += static_cast<std::size_t>(end - first);
        state.row = end;
    }
    // The part ends only when no block is still pending.
    if (state.row >= sheet.rows && !state.ahead.valid()) {
        out += "</sheetData></worksheet>";
        state.done = true;
    }
}
} // namespace

// An .xlsx writer of our own: the sheets stream into the archive (ZipWriter) row by row as
// inline strings, and every cell uses a style whose number format is "@".
WriteResult writeXlsxWorkbook(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress)
{
    const std::size_t rowsInAll = totalRows(sheets);
    std::size_t rowsWritten = 0;
    bool cancelled = false;
    const std::vector<std::string> names = validSheetNames(sheets);

    // At most 16000 looks, and so at most that many cell styles.
    const CellLooks looks(sheets, 16000);
    const XlsxStyles st = xlsxStyles(looks);
    const std::vector<std::string> &styleAttrs = st.styleAttrs;

    ZipWriter zip(path);
    if (!zip.error().empty())
        return "无法创建工作簿文件";
    std::string error;
    // After the first failure, further parts are skipped and the first message is kept.
    auto addFixed = [&](const char *name, const std::string &content) {
        if (error.empty() && !zip.add(name, content))
            error = "无法写入工作簿结构";
    };
    // The produce callback appends more of the part on each call and returns false once the part
    // has ended.
    auto addStreamed = [&](const std::string &name, const std::function<bool(std::string &)> &produce) {
        if (error.empty() && !zip.add(name, produce))
            error = "无法写入工作表";
    };

    PackageParts parts = packageParts(names);
    addFixed("[Content_Types].xml", std::move(parts.contentTypes));
    addFixed("_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    addFixed("xl/workbook.xml", std::move(parts.workbook));
    addFixed("xl/_rels/workbook.xml.rels", std::move(parts.rels));
    addFixed("xl/styles.xml", stylesPart(st));

    for (std::size_t i = 0; i < sheets.size() && error.empty(); ++i) {
        const SheetData &s = sheets[i];
        // Held by shared_ptr so that every copy of the callback shares one state.
        auto state = std::make_shared<SheetState>();
        const int style = looks.ofSheet(i);
        std::vector<std::string> columnNames;
        for (int c = 0; c < s.columns; ++c)
            columnNames.push_back(columnName(c));
        // A sheet without rows gets no column widths and so no <cols> element.
        const std::vector<double> widths = s.rows > 0 ? fittedColumnWidths(s) : std::vector<double>();
        addStreamed(
            "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", [&, state, style, widths, i](std::string &out) {
                const SheetData &sheet = sheets[i];
                // The first call writes only the sheet head; rows start on the next call.
                if (!state->headerDone) {
                    state->headerDone = true;
                    appendSheetHead(out, sheet, i == 0, widths, style);
                    return true;
                }
                // Progress is rows written over all rows, where 1000 of 4000 gives 0.25. The max
                // with 1 avoids dividing by zero. A false answer marks the export cancelled and
                // ends this part.
                if (progress && !progress(static_cast<double>(rowsWritten) / std::max<std::size_t>(1, rowsInAll))) {
                    cancelled = true;
                    return false;
                }
                if (state->done)
                    return false;
                appendRowBlocks(out, *state, sheet, i, looks, styleAttrs, columnNames, rowsWritten);
                return true;
            });
    }
    if (!error.empty()) {
        // The zip writer's own message, if any, is appended to the first failure.
        if (!zip.error().empty())
            error += "：" + zip.error();
        return error;
    }
    if (!zip.close())
        return std::string("保存工作簿失败：") + zip.error();
    // A cancelled sheet ends early in a complete archive: the caller removes it.
    return cancelled ? WriteResult::stopped() : WriteResult();
}
} // namespace tabrimo
