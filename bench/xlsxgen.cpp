/*
 * Writes a single-sheet .xlsx with libzip. It adds fixed content-type, relationship, workbook and
 * style parts, then a shared-string part and the sheet XML, both built whole in memory. Every
 * part's text is kept in `parts` until zip_close, because libzip gets the buffers without
 * ownership and reads them only when the archive is written. Sheet columns repeat a five-column
 * pattern: row numbers, text, amounts, text and dates. The random numbers come from a fixed-seed
 * generator inside the function, so the same arguments always give the same file.
 */
#include "xlsxgen.h"

#include <stdexcept>
#include <vector>

#include <zip.h>

namespace tabrimo::bench
{
namespace
{
// Turns a zero-based index into column letters in bijective base 26: 0 gives A, 25 gives Z and 26
// gives AA. For n = 27, (27 - 1) % 26 is 0, giving A; then n = 1 gives another A.
std::string column(int c)
{
    std::string s;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

void add(zip_t *z, const char *name, std::string *content)
{
    // A free flag of 0 leaves the buffer owned by the caller. libzip reads it at zip_close, so
    // content must stay alive and in place until then.
    zip_source_t *src = zip_source_buffer(z, content->data(), content->size(), 0);
    if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
        throw std::runtime_error("zip add failed");
}
} // namespace

void writeXlsx(const std::string &path, int rows, int columns, TextCells texts)
{
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        throw std::runtime_error("cannot create " + path);
    std::vector<std::string> parts;
    // Seven parts are added. Reserving room for eight keeps push_back from reallocating, so the
    // buffers already given to libzip stay in place.
    parts.reserve(8);
    auto part = [&](std::string s) -> std::string * {
        parts.push_back(std::move(s));
        return &parts.back();
    };
    add(z, "[Content_Types].xml", part(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)"));
    add(z, "_rels/.rels", part(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"));
    add(z, "xl/workbook.xml", part(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>)"));
    add(z, "xl/_rels/workbook.xml.rels", part(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"));
    // Styles 1 and 2 carry the number formats that the date and amount cells below refer to
    // through s="1" and s="2".
    add(z, "xl/styles.xml", part(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/><xf numFmtId="4" applyNumberFormat="1"/></cellXfs></styleSheet>)"));

    // Shared strings: names drawn from a pool, so that a real share of cells repeat; or, for
    // distinct texts, one string per text cell (two text columns in five), each a name with an
    // address-like tail.
    const int poolSize = 200000;
    // Text cells per row are the columns with c % 5 equal to 1 or 3. For 10 columns that is (13 /
    // 5) + (11 / 5) = 4, so 1,000,000 rows give 4,000,000 distinct strings.
    const long long textCells = static_cast<long long>(rows) * ((columns + 3) / 5 + (columns + 1) / 5);
    auto distinctText = [](long long n) {
        return "北京市朝阳区建国路" + std::to_string(n % 997) + "号院" + std::to_string(n) + "室";
    };
    // Inline mode writes an empty shared-string part with count 0, since its texts go into the
    // cells.
    const long long strings = texts == TextCells::Pooled ? poolSize : texts == TextCells::Distinct ? textCells : 0;
    std::string shared = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")"
        + std::to_string(strings) + "\" uniqueCount=\"" + std::to_string(strings) + "\">";
    for (long long i = 0; i < strings; ++i)
        shared += "<si><t>" + (texts == TextCells::Pooled ? "名字" + std::to_string(i) : distinctText(i)) + "</t></si>";
    shared += "</sst>";
    add(z, "xl/sharedStrings.xml", part(std::move(shared)));
    // nextText numbers the text cells in sheet order, and in Distinct mode cell n refers to shared
    // string n. That matches because the sheet writes exactly textCells text cells. Inline writes
    // distinctText(n) for the same n, so both modes hold the same texts.
    long long nextText = 0;

    std::string sheet;
    sheet.reserve(static_cast<std::size_t>(rows) * columns * 40);
    sheet += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:)"
        + column(columns - 1) + std::to_string(rows + 1) + "\"/><sheetData>";
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Only the upper bits of the state are returned.
        return state >> 33;
    };
    // Row 1 holds the titles 列0, 列1, ... as inline strings. Data therefore starts at row 2, where
    // column 0 holds r - 1, running from 1 to rows.
    sheet += "<row r=\"1\">";
    for (int c = 0; c < columns; ++c)
        sheet += "<c r=\"" + column(c) + "1\" t=\"inlineStr\"><is><t>列" + std::to_string(c) + "</t></is></c>";
    sheet += "</row>";
    for (int r = 2; r <= rows + 1; ++r) {
        const std::string rs = std::to_string(r);
        sheet += "<row r=\"" + rs + "\">";
        for (int c = 0; c < columns; ++c) {
            const std::string ref = column(c) + rs;
            switch (c % 5) {
            case 0: sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(r - 1) + "</v></c>"; break;
            case 1:
            case 3:
                // Pooled cells take an index modulo poolSize, so every reference falls within the
                // 200,000 shared strings.
                if (texts == TextCells::Pooled)
                    sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(next() % poolSize) + "</v></c>";
                else if (texts == TextCells::Distinct)
                    sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(nextText++) + "</v></c>";
                else
                    sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + distinctText(nextText++)
                        + "</t></is></c>";
                break;
            case 2:
                // An amount takes two draws: an integer part below 1,000,000 and a fractional part
                // below 100.
                sheet += "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(next() % 1000000) + "."
                    + std::to_string(next() % 100) + "</v></c>";
                break;
            // Dates are serial numbers from 30,000 to 44,999, shown with style 1.
            default: sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(30000 + next() % 15000) + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    add(z, "xl/worksheets/sheet1.xml", part(std::move(sheet)));
    // The archive is written only here, and a failure throws.
    if (zip_close(z) < 0)
        throw std::runtime_error("cannot write " + path);
}
} // namespace tabrimo::bench
