#include "model/table.h"

// The cursor, the selection and the clipboard's text in and out of them.
namespace tabrimo
{
void Table::setCursor(int row, int col)
{
    if (!contains(row, col))
        return;
    m_cursorRow = row;
    m_cursorCol = col;
}

void Table::clearCursor()
{
    m_cursorRow = m_cursorCol = -1;
}

bool Table::selectRange(const Range &range)
{
    int r1, c1, r2, c2;
    if (!resolve(range, r1, c1, r2, c2))
        return false;
    m_selTop = r1;
    m_selLeft = c1;
    m_selBottom = r2;
    m_selRight = c2;
    return true;
}

void Table::selectAll()
{
    if (m_headerRows >= m_rows || m_headerCols >= m_cols) {
        clearSelection();
        return;
    }
    m_selTop = m_headerRows;
    m_selLeft = m_headerCols;
    m_selBottom = m_rows - 1;
    m_selRight = m_cols - 1;
}

void Table::clearSelection()
{
    m_selTop = m_selLeft = m_selBottom = m_selRight = -1;
}

std::string Table::copySelection() const
{
    std::string out;
    if (m_selTop < 0 || m_selLeft < 0)
        return out;
    bool firstRow = true;
    for (int r = m_selTop; r <= m_selBottom && r < m_rows; ++r) {
        if (isHiddenRow(r))
            continue;
        if (!firstRow)
            out.push_back('\n');
        firstRow = false;
        bool firstCol = true;
        for (int c = m_selLeft; c <= m_selRight && c < m_cols; ++c) {
            if (isHiddenColumn(c))
                continue;
            if (!firstCol)
                out.push_back('\t');
            firstCol = false;
            const std::string_view t = m_cells[index(r, c)].view();
            if (t.empty())
                out.push_back(' ');
            else
                out.append(t);
        }
    }
    return out;
}

void Table::pasteAtCursor(std::string_view clipboard)
{
    if (!m_editable || clipboard.empty())
        return;
    int startRow = m_cursorRow, startCol = m_cursorCol;
    if (startRow < 0 || startCol < 0) {
        startRow = m_headerRows;
        while (startRow < m_rows && isHiddenRow(startRow))
            ++startRow;
        startCol = m_headerCols;
        while (startCol < m_cols && isHiddenColumn(startCol))
            ++startCol;
    }
    if (startRow >= m_rows || startCol >= m_cols)
        return;

    auto trim = [](std::string_view f) {
        auto blank = [](char c) { return c == ' ' || c == '\r'; };
        while (!f.empty() && blank(f.front()))
            f.remove_prefix(1);
        while (!f.empty() && blank(f.back()))
            f.remove_suffix(1);
        return f;
    };

    int row = startRow;
    std::size_t pos = 0;
    while (pos < clipboard.size() && row < m_rows) {
        std::size_t eol = clipboard.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = clipboard.size();
        const std::string_view line = clipboard.substr(pos, eol - pos);
        pos = eol + 1;

        int col = startCol;
        std::size_t f = 0;
        while (col < m_cols) {
            std::size_t sep = line.find_first_of("\t,", f);
            const bool last = sep == std::string_view::npos;
            if (last)
                sep = line.size();
            const std::string_view field = line.substr(f, sep - f);
            // A line ending in a separator has no further field; an empty line still has one.
            if (last && field.empty() && f > 0)
                break;
            while (col < m_cols && isHiddenColumn(col))
                ++col;
            if (col >= m_cols)
                break;
            if (m_columnKinds[col] != ColumnKind::Picture)
                writeCell(row, col, trim(field));
            ++col;
            if (last)
                break;
            f = sep + 1;
        }
        ++row;
        while (row < m_rows && isHiddenRow(row))
            ++row;
    }
    clearSelection();
    touch();
}
} // namespace tabrimo
