/*
 * Reads the shown text of each cell of an ODS file by streaming content.xml out of the zip archive
 * into an XML scanner that calls ContentHandler. The handler opens a sheet for each table element
 * up to maxSheets and only counts the rest. Within a sheet it builds each cell's text from
 * paragraphs, spaces, tabs and line breaks, leaving out annotations. When a row ends, it writes
 * that row's cells once for each time the row repeats.
 */
#include "formats/ods/odsreader.h"

#include <charconv>

#include "formats/xml/xmlscanner.h"
#include "formats/zip/zipxml.h"

namespace tabrimo
{
namespace
{
// Returns the named attribute as a whole number of at least 1. An absent, unparsable or
// out-of-range value leaves n at 1, and "0" or "-3" become 1, so a repeat count always moves on by
// at least one.
int repeatOf(XmlAttributes attributes, std::string_view name)
{
    for (const XmlAttribute &a : attributes)
        if (a.name == name) {
            int n = 1;
            std::from_chars(a.value.data(), a.value.data() + a.value.size(), n);
            return std::max(1, n);
        }
    return 1;
}

class ContentHandler final : public XmlScanHandler
{
public:
    ContentHandler(Document &doc, const ReadOptions &options)
        : m_doc(doc)
        , m_options(options)
    {
    }

    void start(std::string_view name, XmlAttributes a) override
    {
        if (name == "table") {
            ++m_tables;
            // Tables past maxSheets leave m_active false, so every event until the next table
            // returns early and none of their content is read.
            m_active = m_tables <= m_options.maxSheets;
            if (m_active) {
                m_doc.sheets.emplace_back(m_options.leadingColumns);
                for (const XmlAttribute &attr : a)
                    if (attr.name == "name")
                        m_doc.sheets.back().name = std::string(attr.value);
            } else {
                ++m_doc.sheetsLeftOut;
            }
            m_row = 0;
        } else if (!m_active) {
            return;
        } else if (name == "table-row") {
            m_rowRepeat = repeatOf(a, "number-rows-repeated");
            m_col = 0;
            m_rowCells.clear();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            // Covered cells (the hidden parts of a merged range) still take up their columns, so
            // the cells after them land in the right column.
            m_colRepeat = repeatOf(a, "number-columns-repeated");
            m_cell.clear();
            m_inCell = true;
            // With no paragraph open yet, text() drops anything until a p element starts.
            m_paragraphs = 0;
        } else if (m_inCell && name == "p") {
            // Second and later paragraphs start a new line: paragraphs "a" and "b" give "a\nb".
            if (m_paragraphs++ > 0)
                m_cell.push_back('\n');
        } else if (m_inCell && name == "s") {
            m_cell.append(static_cast<std::size_t>(std::min(repeatOf(a, "c"), 1024)), ' ');
        } else if (m_inCell && name == "tab") {
            m_cell.push_back('\t');
        } else if (m_inCell && name == "line-break") {
            m_cell.push_back('\n');
        } else if (m_inCell && (name == "annotation" || name == "note")) {
            // This is a counter rather than a flag, so nested annotations keep text hidden until
            // the outermost one ends.
            ++m_skip; // comments are not part of the shown text
        }
    }

    void end(std::string_view name) override
    {
        if (!m_active)
            return;
        if (name == "annotation" || name == "note") {
            if (m_skip > 0)
                --m_skip;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            m_inCell = false;
            // An empty cell writes nothing, but it still moves m_col on by its repeat count below.
            if (!m_cell.empty()) {
                // This is checked before any copies are made: at m_col 16380, a cell repeated 10
                // times would reach column 16390, which is past 16384.
                if (m_col + m_colRepeat > m_options.maxColumns) {
                    failure = "工作表的列数超出范围";
                    return;
                }
                for (int k = 0; k < m_colRepeat; ++k)
                    m_rowCells.emplace_back(m_col + k, m_cell);
            }
            m_col += m_colRepeat;
        } else if (name == "table-row") {
            // Repeated empty rows (often a million at the end) take no room.
            if (!m_rowCells.empty()) {
                Sheet &sheet = m_doc.sheets.back();
                for (int k = 0; k < m_rowRepeat; ++k) {
                    const int row = m_row + k;
                    // m_rowCells is in column order, so its last entry is the rightmost cell. With
                    // 5 columns so far and a last cell in column 7, the width is 8, and row 99
                    // makes 100 × 8 = 800 cells, checked against maxCells before anything is
                    // written.
                    const int width = std::max(sheet.columnCount(), m_rowCells.back().first + 1);
                    if (row >= m_options.maxRows || static_cast<std::size_t>(row + 1) * width > m_options.maxCells) {
                        failure = "工作表过大";
                        return;
                    }
                    for (const auto &[col, text] : m_rowCells)
                        sheet.set(row, col, text);
                }
            }
            // Advanced even for rows without text, so later rows keep their row numbers.
            m_row += m_rowRepeat;
        }
    }

    void text(std::string_view text) override
    {
        if (!m_inCell || m_skip > 0 || m_paragraphs == 0)
            return;
        // Limits the accumulated text of one cell, checked before appending.
        if (m_cell.size() + text.size() > m_options.maxCellBytes) {
            failure = "单元格内容过长";
            return;
        }
        m_cell.append(text);
    }

private:
    Document &m_doc;
    const ReadOptions &m_options;
    int m_tables = 0;
    bool m_active = false;
    int m_row = 0, m_col = 0;
    int m_rowRepeat = 1, m_colRepeat = 1;
    bool m_inCell = false;
    int m_paragraphs = 0;
    int m_skip = 0;
    std::string m_cell;
    std::vector<std::pair<int, std::string>> m_rowCells;
};
} // namespace

ReadResult readOds(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    std::string error;
    ZipArchive zip(path, error);
    if (!error.empty())
        return ReadResult::failure("不是有效的 OpenDocument 电子表格（" + error + "）");
    if (!zip.has("content.xml"))
        return ReadResult::failure("电子表格中没有内容（缺少 content.xml）");
    ReadResult result;
    ContentHandler handler(result.document, options);
    XmlScanner scanner(handler);
    error = zip.readOverlapped("content.xml", options.maxPartBytes,
        [&](const char *data, std::size_t size) { return scanner.feed(data, size); });
    // The scanner's own message takes precedence over the zip read's, and finish() runs only when
    // neither reported an error.
    if (!scanner.error().empty())
        error = scanner.error();
    else if (error.empty() && !scanner.finish())
        error = scanner.error();
    if (!error.empty())
        return ReadResult::failure("电子表格内容无法读取：" + error);
    if (result.document.sheets.empty())
        return ReadResult::failure("电子表格中没有工作表");
    return result;
}
} // namespace tabrimo
