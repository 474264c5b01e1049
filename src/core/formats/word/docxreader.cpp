/*
 * Turns the main text part of a .docx archive into rows of one Sheet, plus a parallel list of
 * flags marking which rows came from paragraphs. readDocx opens the zip, checks that
 * word/document.xml exists, and streams that part through parseXml into BodyHandler. BodyHandler
 * keeps counters for skipped regions, table nesting and tab-stop definitions, and gathers text
 * into either the current paragraph or the current top-level cell. Rows are added at the end of a
 * top-level paragraph or a top-level table row. On success the sheet is moved into the result.
 */
#include "formats/word/docxreader.h"

#include "formats/zip/zipxml.h"

namespace tabrimo
{
namespace
{
// Walks word/document.xml: paragraphs outside tables become paragraph rows; each row of a
// top-level table becomes a row of cells, nested tables flattening into their cell's text.
class BodyHandler : public XmlHandler
{
public:
    BodyHandler(Sheet &sheet, std::vector<bool> &paragraphRows, const ReadOptions &options)
        : m_sheet(sheet)
        , m_paragraphRows(paragraphRows)
        , m_options(options)
    {
    }

    void startElement(std::string_view name, const char **) override
    {
        // While inside a skipped element, only nested skip elements move the counter, so the
        // matching end tag brings it back to zero; all other tags, including tables and
        // paragraphs, are ignored until then.
        if (m_skip > 0) {
            if (name == "txbxContent" || name == "del" || name == "instrText" || name == "delText")
                ++m_skip;
            return;
        }
        if (name == "txbxContent" || name == "del" || name == "instrText" || name == "delText") {
            ++m_skip; // text boxes, deleted text and field codes are not part of the shown text
        } else if (name == "tbl") {
            ++m_tableDepth;
            // Depth still counts past 64; the limit only records a failure message.
            if (m_tableDepth > 64)
                failure = "表格嵌套过深";
        } else if (name == "tr" && m_tableDepth == 1) {
            // Only top-level rows reset the cell list, so rows of nested tables never start a new
            // row of their own.
            m_cells.clear();
        } else if (name == "tc" && m_tableDepth == 1) {
            // m_cellHasParagraph is reset only for a top-level cell, so paragraphs of a nested
            // table inside it also get a newline before them.
            m_cell.clear();
            m_cellHasParagraph = false;
        } else if (name == "p") {
            if (m_tableDepth == 0) {
                m_paragraph.clear();
            } else if (m_cellHasParagraph) {
                m_cell.push_back('\n'); // paragraphs inside a cell stay in that cell
            }
            if (m_tableDepth > 0)
                m_cellHasParagraph = true;
        } else if (name == "t") {
            m_inText = true;
        } else if (name == "tabs") {
            // Counted so that <tab> elements inside <tabs> (tab-stop definitions) are not taken as
            // TAB characters.
            ++m_tabStops; // a paragraph's tab-stop definitions, not text
        } else if (name == "tab" && m_tabStops == 0) {
            append("\t");
        } else if (name == "br" || name == "cr") {
            append("\n");
        }
    }

    void endElement(std::string_view name) override
    {
        if (m_skip > 0) {
            if (name == "txbxContent" || name == "del" || name == "instrText" || name == "delText")
                --m_skip;
            return;
        }
        if (name == "tabs") {
            --m_tabStops;
        } else if (name == "t") {
            m_inText = false;
        } else if (name == "p" && m_tableDepth == 0) {
            addRow({m_paragraph}, true);
        } else if (name == "tc" && m_tableDepth == 1) {
            m_cells.push_back(m_cell);
        } else if (name == "tr" && m_tableDepth == 1) {
            addRow(m_cells, false);
        } else if (name == "tbl") {
            --m_tableDepth;
        }
    }

    void characters(std::string_view text) override
    {
        if (m_inText && m_skip == 0)
            append(text);
    }

private:
    // Text goes to the current cell inside any table and to the paragraph otherwise. Text that
    // would push the target past maxCellBytes is dropped whole, and the target keeps its old
    // content.
    void append(std::string_view text)
    {
        std::string &target = m_tableDepth > 0 ? m_cell : m_paragraph;
        if (target.size() + text.size() > m_options.maxCellBytes) {
            failure = "段落或单元格内容过长";
            return;
        }
        target.append(text);
    }

    void addRow(const std::vector<std::string> &cells, bool paragraph)
    {
        // The row index is the count of rows already added, so each flag in m_paragraphRows lines
        // up with its sheet row.
        const int row = static_cast<int>(m_paragraphRows.size());
        if (row >= m_options.maxRows) {
            failure = "文档的行数超过 " + std::to_string(m_options.maxRows);
            return;
        }
        m_paragraphRows.push_back(paragraph);
        // Cells past maxColumns are dropped, and empty cells are not set, which leaves them as
        // gaps in the sheet.
        for (std::size_t c = 0; c < cells.size() && c < static_cast<std::size_t>(m_options.maxColumns); ++c)
            if (!cells[c].empty())
                m_sheet.set(row, static_cast<int>(c), cells[c]);
        if (m_sheet.rowCount() <= row)
            m_sheet.set(row, 0, ""); // keep empty rows: an empty line is a row too
    }

    Sheet &m_sheet;
    std::vector<bool> &m_paragraphRows;
    const ReadOptions &m_options;
    std::string m_paragraph;
    std::string m_cell;
    std::vector<std::string> m_cells;
    bool m_cellHasParagraph = false;
    bool m_inText = false;
    int m_tableDepth = 0;
    // Nesting depth of skipped elements; text is taken only at zero.
    int m_skip = 0;
    int m_tabStops = 0;
};
} // namespace

// The observer is not used. Each failure path returns before the sheet is added, so a failed read
// carries no partial rows.
ReadResult readDocx(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    std::string error;
    ZipArchive zip(path, error);
    if (!error.empty())
        return ReadResult::failure("不是有效的 Word 2007 及以上文档（" + error + "）");
    if (!zip.has("word/document.xml"))
        return ReadResult::failure("文档中没有正文（缺少 word/document.xml）");
    ReadResult result;
    result.document.kind = DocumentKind::Word;
    Sheet sheet;
    // The handler holds references to the sheet, the result's flags and the options, so all of
    // them must outlive parseXml.
    BodyHandler handler(sheet, result.document.paragraphRows, options);
    error = parseXml(zip, "word/document.xml", options.maxPartBytes, handler);
    if (!error.empty())
        return ReadResult::failure("文档正文无法读取：" + error);
    result.document.sheets.push_back(std::move(sheet));
    return result;
}
} // namespace tabrimo
