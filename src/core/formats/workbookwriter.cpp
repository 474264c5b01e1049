#include "formats/workbookwriter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <unordered_map>

#include "formats/zipwriter.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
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

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}
} // namespace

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
        const bool special = c == '&' || c == '<' || c == '>' || c == '"' || c == '_'
            || (u < 0x20 && c != '\t' && c != '\n' && c != '\r');
        if (!special)
            continue;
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

std::string columnName(int c)
{
    std::string s;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

constexpr int kRowsPerBlock = 2048;

// Rows first .. end - 1 of a sheet as <row> elements of inline strings.
void renderRows(std::string &out, const SheetData &sheet, int first, int end, const std::string &styleAttr,
    const std::vector<std::string> &columnNames)
{
    char number[16];
    for (int r = first; r < end; ++r) {
        const std::string_view row(
            number, static_cast<std::size_t>(std::to_chars(number, number + sizeof number, r + 1).ptr - number));
        out += "<row r=\"";
        out += row;
        out += "\">";
        int expected = 0;
        for (int c = 0; c < sheet.columns; ++c) {
            const std::string_view t = sheet.cell(r, c);
            if (t.empty())
                continue;
            out += "<c";
            if (c != expected) {
                out += " r=\"";
                out += columnNames[c];
                out += row;
                out += "\"";
            }
            out += styleAttr;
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

} // namespace

// An .xlsx writer of our own: the sheets stream into the archive (ZipWriter) row by row as
// inline strings, and every cell uses a style whose number format is "@".
std::string writeXlsxWorkbook(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress)
{
    std::size_t totalRows = 0, rowsWritten = 0;
    for (const SheetData &s : sheets)
        totalRows += static_cast<std::size_t>(std::max(0, s.rows));
    bool cancelled = false;
    std::vector<std::string> names;
    for (const SheetData &s : sheets)
        names.push_back(s.name);
    names = validSheetNames(names);

    // One cell style per distinct font colour; style 0 takes the first sheet's colour, so that
    // most cells need no style attribute.
    std::vector<Rgb> styleColours;
    std::vector<int> sheetStyle;
    for (const SheetData &s : sheets) {
        auto it = std::find(styleColours.begin(), styleColours.end(), s.fontColour);
        if (it == styleColours.end()) {
            styleColours.push_back(s.fontColour);
            it = styleColours.end() - 1;
        }
        sheetStyle.push_back(static_cast<int>(it - styleColours.begin()));
    }
    if (styleColours.empty())
        styleColours.push_back(colours::black);

    ZipWriter zip(path);
    if (!zip.error().empty())
        return "无法创建工作簿文件";
    std::string error;
    auto addFixed = [&](const char *name, const std::string &content) {
        if (error.empty() && !zip.add(name, content))
            error = "无法写入工作簿结构";
    };
    auto addStreamed = [&](const std::string &name, const std::function<bool(std::string &)> &produce) {
        if (error.empty() && !zip.add(name, produce))
            error = "无法写入工作表";
    };

    std::string contentTypes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
    std::string workbook = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><bookViews><workbookView/></bookViews><sheets>)";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        contentTypes += "<Override PartName=\"/xl/worksheets/sheet" + n
            + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        std::string escapedName;
        appendEscaped(escapedName, names[i]);
        workbook += "<sheet name=\"" + escapedName + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet"
            + n + ".xml\"/>";
    }
    contentTypes += "</Types>";
    workbook += "</sheets></workbook>";
    rels += "<Relationship Id=\"rId" + std::to_string(sheets.size() + 1)
        + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>"
        + "</Relationships>";
    std::string styles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count=")"
        + std::to_string(styleColours.size()) + "\">";
    for (const Rgb c : styleColours)
        styles += "<font><sz val=\"11\"/><color rgb=\"FF" + colourName(c).substr(1)
            + "\"/><name val=\"宋体\"/><family val=\"2\"/><charset val=\"134\"/></font>";
    styles
        += R"(</fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count=")"
        + std::to_string(styleColours.size()) + "\">";
    for (std::size_t i = 0; i < styleColours.size(); ++i)
        styles += "<xf numFmtId=\"49\" fontId=\"" + std::to_string(i)
            + "\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\"/>";
    styles
        += R"(</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";

    addFixed("[Content_Types].xml", std::move(contentTypes));
    addFixed("_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    addFixed("xl/workbook.xml", std::move(workbook));
    addFixed("xl/_rels/workbook.xml.rels", std::move(rels));
    addFixed("xl/styles.xml", std::move(styles));

    for (std::size_t i = 0; i < sheets.size() && error.empty(); ++i) {
        const SheetData &s = sheets[i];
        struct State
        {
            int row = 0; // the next to write
            bool headerDone = false, done = false;
            std::future<std::string> ahead; // rows `row` .. `aheadEnd` - 1, being made
            int aheadEnd = 0;
        };
        auto state = std::make_shared<State>();
        const int style = sheetStyle[i];
        const std::string styleAttr = style == 0 ? "" : " s=\"" + std::to_string(style) + "\"";
        std::vector<std::string> columnNames;
        for (int c = 0; c < s.columns; ++c)
            columnNames.push_back(columnName(c));
        const std::vector<double> widths = s.rows > 0 ? fittedColumnWidths(s) : std::vector<double>();
        addStreamed(
            "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", [&, state, style, widths, i](std::string &out) {
                const SheetData &sheet = sheets[i];
                if (!state->headerDone) {
                    state->headerDone = true;
                    out += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
                    if (sheet.rows > 0 && sheet.columns > 0)
                        out += "<dimension ref=\"A1:" + columnName(sheet.columns - 1) + std::to_string(sheet.rows)
                            + "\"/>";
                    if (i == 0)
                        out += R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)";
                    if (!widths.empty()) {
                        out += "<cols>";
                        char buf[160];
                        for (std::size_t c = 0; c < widths.size(); ++c) {
                            std::snprintf(buf, sizeof buf,
                                "<col min=\"%zu\" max=\"%zu\" width=\"%.2f\" style=\"%d\" customWidth=\"1\"/>", c + 1,
                                c + 1, widths[c], style);
                            out += buf;
                        }
                        out += "</cols>";
                    }
                    out += "<sheetData>";
                    return true;
                }
                // Blocks of rows: each call takes the block made on a thread of its own meanwhile,
                // sets the one after it going there, and makes the next itself, so that the XML,
                // with the compressing most of an export's work, is made on two threads.
                if (progress && !progress(static_cast<double>(rowsWritten) / std::max<std::size_t>(1, totalRows))) {
                    cancelled = true;
                    return false;
                }
                if (state->done)
                    return false;
                if (state->ahead.valid()) {
                    out += state->ahead.get();
                    rowsWritten += static_cast<std::size_t>(state->aheadEnd - state->row);
                    state->row = state->aheadEnd;
                }
                if (state->row < sheet.rows) {
                    const int first = state->row, end = std::min(sheet.rows, first + kRowsPerBlock);
                    if (end < sheet.rows) {
                        const int next = std::min(sheet.rows, end + kRowsPerBlock);
                        state->aheadEnd = next;
                        state->ahead = std::async(std::launch::async, [&sheet, end, next, &styleAttr, &columnNames] {
                            std::string block;
                            renderRows(block, sheet, end, next, styleAttr, columnNames);
                            return block;
                        });
                    }
                    renderRows(out, sheet, first, end, styleAttr, columnNames);
                    rowsWritten += static_cast<std::size_t>(end - first);
                    state->row = end;
                }
                if (state->row >= sheet.rows && !state->ahead.valid()) {
                    out += "</sheetData></worksheet>";
                    state->done = true;
                }
                return true;
            });
    }
    if (!error.empty()) {
        if (!zip.error().empty())
            error += "：" + zip.error();
        return error;
    }
    if (!zip.close())
        return std::string("保存工作簿失败：") + zip.error();
    // A cancelled sheet ends early in a complete archive: the caller removes it.
    return cancelled ? std::string(kWriteCancelled) : std::string();
}
} // namespace tabrimo
