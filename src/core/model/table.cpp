/*
 * Keeps a table as one row-major grid of CellText, rows × columns, beside per-column vectors
 * (widths, kinds, decimals) and per-row vectors (formats, heights); the per-row vectors may stay
 * empty, which means every row has the default. Each edit reshapes the grid and all side vectors
 * together, then fits the cursor and selection to what is left, and calls touchShape when the
 * shape changed or touch when only content or look did. Cells may share text kept in TextArena
 * objects, so m_texts holds every arena this table's cells may still point into. Header row and
 * column counts follow rows and columns that are deleted.
 */
#include "model/table.h"

#include <algorithm>

namespace tabrimo
{
Table::Table(int rows, int columns)
{
    // Columns come first: setRowCount sizes the grid as rows × m_cols, which would still be 0 if
    // the rows were set before the columns.
    setColumnCount(columns);
    setRowCount(rows);
}

void Table::setRowCount(int rows)
{
    // A non-positive count is ignored, so this never empties the table, and an unchanged count
    // neither touches nor refits.
    if (rows <= 0 || rows == m_rows)
        return;
    // Row-major, so growing appends whole empty rows and shrinking drops rows from the bottom: 3×4
    // to 5 rows goes from 12 to 20 cells.
    m_cells.resize(static_cast<std::size_t>(rows) * m_cols);
    // Empty format and height vectors stand for all defaults and stay empty; only vectors already
    // filled follow the count, with new heights at the default.
    if (!m_formats.empty())
        m_formats.resize(rows);
    if (!m_rowHeights.empty())
        m_rowHeights.resize(rows, kDefaultRowHeight);
    m_rows = rows;
    fitCursorAndSelection();
    touchShape();
}

// After rows went away: a cursor below the table goes, a selection is cut to what is left.
void Table::fitCursorAndSelection()
{
    if (m_cursorRow >= m_rows)
        clearCursor();
    // A selection whose top row is gone is dropped; otherwise only its bottom is cut. With 5 rows
    // left, rows 3..7 become 3..4.
    if (m_selTop >= m_rows)
        clearSelection();
    else if (m_selBottom >= m_rows)
        m_selBottom = m_rows - 1;
}

void Table::setColumnCount(int columns)
{
    if (columns <= 0)
        return;
    // -1, -1 adds or drops columns at the end only.
    resizeColumns(columns, -1, -1);
    // A new column count lays the columns out afresh at the default width.
    std::fill(m_columnWidths.begin(), m_columnWidths.end(), kDefaultColumnWidth);
    touchShape();
}

// Lays the cell grid out for a new column count. `insertAt` >= 0 opens one empty column there;
// `removeAt` >= 0 drops that column; otherwise columns are added or dropped at the end.
void Table::resizeColumns(int columns, int insertAt, int removeAt)
{
    // The numbering column stays the last only when a column opens before it or another goes.
    if (columns != m_cols && !(insertAt >= 0 && insertAt < m_cols) && !(removeAt >= 0 && removeAt < m_cols - 1))
        m_numberingColumn = false;
    if (columns != m_cols) {
        // The row count does not change here, so the new size is the old m_rows times the new
        // width.
        const std::size_t need = static_cast<std::size_t>(m_rows) * columns;
        // Also serves deleteColumn. Example: 2 rows × 3 columns down to 2, removing column 1: row
        // 0 keeps c0 and moves c2 to slot 1; row 1 moves index 3 to 2 and index 5 to 3; then the
        // grid is cut to 4.
        if (columns < m_cols && insertAt < 0) {
            // Narrower: in place, row by row from the top (a cell only moves towards the front,
            // onto one already taken away), so a big table needs no second grid.
            for (int r = 0; r < m_rows; ++r) {
                CellText *src = m_cells.data() + static_cast<std::size_t>(r) * m_cols;
                CellText *dst = m_cells.data() + static_cast<std::size_t>(r) * columns;
                int d = 0;
                for (int c = 0; c < m_cols && d < columns; ++c)
                    if (c != removeAt) {
                        // A cell already in its place is skipped, so nothing is ever moved onto
                        // itself.
                        if (dst + d != src + c)
                            dst[d] = std::move(src[c]);
                        ++d;
                    }
            }
            // The tail now holds only cells moved away and is dropped.
            m_cells.resize(need);
        } else if (columns > m_cols && removeAt < 0 && m_cells.capacity() >= need) {
            // Wider within the room set aside: in place, from the bottom row and the last column
            // up (a cell only moves towards the back, onto one already taken away).
            // What no cell moves to was added by the resize or is a cell moved away: empty.
            m_cells.resize(need);
            // Example: 2×2 to 3 columns with insertAt 0: row 1 moves index 3 to 5 and index 2 to
            // 4, then row 0 moves index 1 to 2 and index 0 to 1, leaving indexes 0 and 3 as the
            // empty new column.
            for (int r = m_rows - 1; r >= 0; --r) {
                CellText *src = m_cells.data() + static_cast<std::size_t>(r) * m_cols;
                CellText *dst = m_cells.data() + static_cast<std::size_t>(r) * columns;
                for (int c = m_cols - 1; c >= 0; --c) {
                    // Columns at or after insertAt move one to the right; insertAt itself receives
                    // nothing.
                    const int d = insertAt >= 0 && c >= insertAt ? c + 1 : c;
                    if (dst + d != src + c)
                        dst[d] = std::move(src[c]);
                }
            }
        } else {
            // Taken when there is not enough room set aside, or for a mix such as an insert while
            // narrowing: every kept cell is moved into a fresh grid.
            std::vector<CellText> cells(need);
            for (int r = 0; r < m_rows; ++r) {
                CellText *src = m_cells.data() + static_cast<std::size_t>(r) * m_cols;
                CellText *dst = cells.data() + static_cast<std::size_t>(r) * columns;
                int d = 0;
                for (int c = 0; c < m_cols && d < columns; ++c) {
                    if (c == removeAt)
                        continue;
                    // The insert slot is stepped over and keeps its default empty cell.
                    if (d == insertAt)
                        ++d;
                    // When narrowing with an insert, the cells that no longer fit are dropped.
                    if (d >= columns)
                        break;
                    dst[d++] = std::move(src[c]);
                }
            }
            m_cells = std::move(cells);
        }
    }
    // Each per-column vector gets the same edit: erase the removed column, open the inserted one
    // with `fill`, then pad or cut to the new width. Widths [80,90,100] with removeAt 1 and 2
    // columns become [80,100].
    auto adjust = [&](auto &vec, auto fill) {
        if (removeAt >= 0 && removeAt < static_cast<int>(vec.size()))
            vec.erase(vec.begin() + removeAt);
        if (insertAt >= 0 && insertAt <= static_cast<int>(vec.size()))
            vec.insert(vec.begin() + insertAt, fill);
        vec.resize(columns, fill);
    };
    adjust(m_columnWidths, kDefaultColumnWidth);
    adjust(m_columnKinds, ColumnKind::Plain);
    adjust(m_columnDecimals, 0);
    // Format entries are keyed by column, so they are renumbered the same way; a result of -1
    // drops the entry.
    for (RowFormats &rf : m_formats)
        rf.moveColumns([&](int c) {
            // With removeAt 1: column 0 stays, 1 becomes -1 (dropped), 2 becomes 1.
            if (removeAt >= 0 && c >= removeAt)
                c = c == removeAt ? -1 : c - 1;
            if (insertAt >= 0 && c >= insertAt)
                ++c;
            return c < columns ? c : -1;
        });
    m_cols = columns;
    // The cursor is dropped and the selection cut when the columns under them are gone.
    if (m_cursorCol >= m_cols)
        clearCursor();
    if (m_selLeft >= m_cols)
        clearSelection();
    else if (m_selRight >= m_cols)
        m_selRight = m_cols - 1;
}

void Table::adoptCells(int rows, int columns, std::vector<CellText> cells, std::shared_ptr<TextArena> texts)
{
    // A size that does not match rows × columns is refused silently, and the table stays as it
    // was.
    if (rows <= 0 || columns <= 0 || cells.size() != static_cast<std::size_t>(rows) * columns)
        return;
    m_cells = std::move(cells);
    // Every earlier cell is gone: only the new cells' arena is still pointed into.
    m_texts.clear();
    // A null arena leaves m_texts empty.
    if (texts)
        m_texts.push_back(std::move(texts));
    m_rows = rows;
    m_cols = columns;
    m_sequenceColumn = false;
    m_numberingColumn = false;
    // Formats, heights, widths, kinds and decimals all go back to defaults; empty heights mean the
    // default for every row.
    clearFormats();
    m_rowHeights.clear();
    m_columnWidths.assign(columns, kDefaultColumnWidth);
    m_columnKinds.assign(columns, ColumnKind::Plain);
    m_columnDecimals.assign(columns, 0);
    clearCursor();
    clearSelection();
    touchShape();
}

void Table::setHeaderRowCount(int n)
{
    // Negative or unchanged counts are ignored; n is not compared with the row count.
    if (n < 0 || n == m_headerRows)
        return;
    m_headerRows = n;
    touchShape();
}

void Table::setHeaderColumnCount(int n)
{
    if (n < 0 || n == m_headerCols)
        return;
    m_headerCols = n;
    touchShape();
}

void Table::setEditable(bool editable)
{
    // Unlike setTextColour, this touches even when the value is unchanged; setFont does the same.
    m_editable = editable;
    touch();
}

void Table::setTextColour(Rgb colour)
{
    if (m_textColour == colour)
        return;
    m_textColour = colour;
    touch();
}

void Table::setFont(std::string name, int size)
{
    m_fontName = std::move(name);
    m_fontSize = size;
    touch();
}

std::string Table::getCellFontName(int, int) const
{
    return m_fontName; // cells carry no font of their own
}

int Table::getCellFontSize(int, int) const
{
    return m_fontSize;
}

std::string Table::readCell(int row, int col) const
{
    // Outside the table a cell reads as kFalseText, not as empty.
    if (!contains(row, col))
        return std::string(kFalseText);
    const std::string_view t = m_cells[index(row, col)].view();
    // In a check-box column, any text other than exactly kTrueText reads as kFalseText.
    if (m_columnKinds[col] == ColumnKind::CheckBox)
        return std::string(t == kTrueText ? kTrueText : kFalseText);
    return std::string(t);
}

bool Table::writeCell(int row, int col, std::string_view text)
{
    if (!contains(row, col))
        return false;
    CellText &cell = m_cells[index(row, col)];
    // Empty text clears the cell. Anything else must read as a non-zero number, or be exactly "0",
    // for a zero value to pass; every other text is refused.
    if (m_columnKinds[col] == ColumnKind::Numeric) {
        if (text.empty()) {
            cell.clear();
        } else {
            double v = 0;
            const bool number = readsAsNumber(text, &v);
            if (text != "0" && !(number && v != 0))
                return false;
            // What is stored is formatFixed's rendering of the text for the column's decimals, not
            // the text as typed.
            cell.assign(formatFixed(text, m_columnDecimals[col]));
        }
    } else {
        cell.assign(text);
    }
    // Only a successful write touches; a refused one leaves both the cell and the table's state
    // alone.
    touch();
    return true;
}

void Table::copyRowFrom(const Table &from, int fromRow, int toRow)
{
    // Only the columns both tables have are copied.
    const int cols = std::min(from.columnCount(), m_cols);
    if (cols <= 0 || !from.contains(fromRow, 0) || !contains(toRow, 0))
        return;
    for (int c = 0; c < cols; ++c) {
        // Numeric columns go through writeCell, so the text is checked and reformatted to this
        // table's decimals, and a refused text leaves the target cell as it was; the other cells
        // share the source's text.
        if (m_columnKinds[c] == ColumnKind::Numeric)
            writeCell(toRow, c, from.text(fromRow, c));
        else
            m_cells[index(toRow, c)].shareFrom(from.m_cells[from.index(fromRow, c)]);
    }
    // Each of the source's arenas is added once, so the arenas its shared cells may point into are
    // held here too.
    for (const std::shared_ptr<TextArena> &texts : from.m_texts)
        if (std::find(m_texts.begin(), m_texts.end(), texts) == m_texts.end())
            m_texts.push_back(texts);
    touch();
}

bool Table::writeCell(int row, int col, double number)
{
    // The number overloads format first and then go through the text path, so a numeric column's
    // checks and decimals still apply.
    return writeCell(row, col, std::string_view(formatNumber(number)));
}

bool Table::writeCell(int row, int col, long long number)
{
    return writeCell(row, col, std::string_view(formatNumber(static_cast<std::int64_t>(number))));
}

bool Table::writeCell(int row, int col, bool tick)
{
    return writeCell(row, col, tick ? kTrueText : kFalseText);
}

// An empty grid first grows a corner of one header row and one header column before a row or
// column is added to it.
bool Table::growHeaderCorner()
{
    // Only a fully empty grid grows a corner: no rows and no header rows or columns.
    if (m_rows != 0 || m_headerRows != 0 || m_headerCols != 0)
        return false;
    clearFormats();
    m_rowHeights.clear();
    m_columnWidths.clear();
    m_columnKinds.clear();
    m_columnDecimals.clear();
    // With m_cols at 0 and the side vectors cleared, resizeColumns builds one column from nothing
    // while m_rows is still 0, so no cell moves; the single cell is then made here.
    m_cols = 0;
    resizeColumns(1, -1, -1);
    m_rows = 1;
    m_cells.assign(1, CellText());
    m_headerRows = 1;
    m_headerCols = 1;
    return true;
}

// `count` empty rows before `position` (appended when it is omitted, within the header rows or
// past the end), lined up like the row above them; where they went.
int Table::insertBlankRows(int count, std::optional<int> position)
{
    // After the corner grows, the given position is dropped, so the new rows go below the new
    // header row.
    if (growHeaderCorner())
        position.reset();
    int at = m_rows;
    // A position inside the header rows or past the end appends. With 1 header row and 5 rows,
    // position 0 gives 5.
    if (position && *position >= m_headerRows && *position < m_rows)
        at = *position;
    // Opening count × m_cols empty cells at at × m_cols opens whole rows.
    m_cells.insert(m_cells.begin() + static_cast<std::ptrdiff_t>(at) * m_cols,
        static_cast<std::size_t>(count) * static_cast<std::size_t>(m_cols), CellText());
    if (!m_formats.empty()) {
        // Empty slots at the end, turned into place (the slots cannot be copied in).
        m_formats.resize(m_formats.size() + static_cast<std::size_t>(count));
        // Brings the count new slots from the end to `at`. With 5 rows, count 2 and at 1, slots 5
        // and 6 move to 1 and 2.
        std::rotate(m_formats.begin() + at, m_formats.end() - count, m_formats.end());
    }
    if (!m_rowHeights.empty())
        m_rowHeights.insert(m_rowHeights.begin() + at, static_cast<std::size_t>(count), kDefaultRowHeight);
    m_rows += count;
    // Row 0 has no row above it, and with no stored formats there is no alignment to copy.
    if (at > 0 && !m_formats.empty()) {
        // Only the alignment is lined up: a new row is not coloured or locked like its neighbour.
        m_formats[at - 1].forEach([&](const FormatEntry &above) {
            CellFormat aligned;
            aligned.align = m_formatList[above.format].align;
            if (aligned.isDefault())
                return;
            // The one format id is reused for every new row's cell in that column.
            const std::uint32_t format = numberOfFormat(aligned);
            for (int r = at; r < at + count; ++r)
                m_formats[r].set(above.col, format);
        });
    }
    touchShape();
    // Tells the caller which row the first new row actually landed on, since the position may have
    // been overridden.
    return at;
}

bool Table::insertRow(std::optional<std::string_view> firstCell, std::optional<int> position)
{
    const int at = insertBlankRows(1, position);
    // The first cell is written only when the table has a column to hold it.
    if (firstCell && m_cols > 0)
        m_cells[index(at, 0)].assign(*firstCell);
    return true;
}

bool Table::insertRows(int count, std::optional<int> position)
{
    if (count <= 0)
        return false;
    insertBlankRows(count, position);
    return true;
}

bool Table::insertColumn(std::optional<std::string_view> title, std::optional<int> position)
{
    if (growHeaderCorner())
        position.reset();
    int at = m_cols;
    if (position && *position >= m_headerCols && *position < m_cols)
        at = *position;
    // A column opened at 0 pushes the old first column aside, so the table no longer counts as
    // having a sequence column.
    if (at == 0)
        m_sequenceColumn = false;
    resizeColumns(m_cols + 1, at, -1);
    // The title goes into row 0 of the new column.
    if (title && m_rows > 0)
        m_cells[index(0, at)].assign(*title);
    touchShape();
    return true;
}

bool Table::deleteRow(int row)
{
    if (row < 0 || row >= m_rows)
        return false;
    auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(row) * m_cols;
    m_cells.erase(first, first + m_cols);
    if (!m_formats.empty())
        m_formats.erase(m_formats.begin() + row);
    if (!m_rowHeights.empty())
        m_rowHeights.erase(m_rowHeights.begin() + row);
    --m_rows;
    // Deleting a header row makes the header one row shorter.
    if (row < m_headerRows)
        --m_headerRows;
    // The cursor keeps its row number (it now sits on the row that moved up) and is lost only
    // when no row is left there.
    fitCursorAndSelection();
    touchShape();
    return true;
}

void Table::reorderRows(int first, const std::vector<int> &order)
{
    const int n = static_cast<int>(order.size());
    // order[k] is the row, counted from `first`, that lands at first + k, read as an ordering of
    // 0..n-1; with first 2 and order {1,0}, rows 2 and 3 swap.
    if (first < 0 || first + n > m_rows || n == 0)
        return;
    // Rows go through a temporary buffer, so no row is overwritten before it has been read.
    std::vector<CellText> moved(static_cast<std::size_t>(n) * m_cols);
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < m_cols; ++c)
            moved[static_cast<std::size_t>(k) * m_cols + c] = std::move(m_cells[index(first + order[k], c)]);
    std::move(moved.begin(), moved.end(), m_cells.begin() + static_cast<std::ptrdiff_t>(index(first, 0)));
    if (!m_formats.empty()) {
        std::vector<RowFormats> formats(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            formats[static_cast<std::size_t>(k)] = std::move(m_formats[static_cast<std::size_t>(first + order[k])]);
        std::move(formats.begin(), formats.end(), m_formats.begin() + first);
    }
    if (!m_rowHeights.empty()) {
        std::vector<int> heights(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            heights[static_cast<std::size_t>(k)] = m_rowHeights[static_cast<std::size_t>(first + order[k])];
        std::copy(heights.begin(), heights.end(), m_rowHeights.begin() + first);
    }
    // Row count and shape are unchanged, so a plain touch is enough.
    touch();
}

void Table::deleteRows(const std::vector<char> &remove)
{
    int kept = 0, removedHeaders = 0;
    // Each row is marked for removal by `remove`; rows past the end of the mask are kept. Kept
    // rows slide up in order, one pass, in place.
    for (int r = 0; r < m_rows; ++r) {
        if (r < static_cast<int>(remove.size()) && remove[r]) {
            if (r < m_headerRows)
                ++removedHeaders;
            continue;
        }
        if (kept != r) {
            for (int c = 0; c < m_cols; ++c)
                m_cells[index(kept, c)] = std::move(m_cells[index(r, c)]);
            if (!m_formats.empty())
                m_formats[kept] = std::move(m_formats[r]);
            if (!m_rowHeights.empty())
                m_rowHeights[kept] = m_rowHeights[r];
        }
        ++kept;
    }
    // When nothing was removed, nothing is touched.
    if (kept == m_rows)
        return;
    m_cells.resize(static_cast<std::size_t>(kept) * m_cols);
    if (!m_formats.empty())
        m_formats.resize(kept);
    if (!m_rowHeights.empty())
        m_rowHeights.resize(kept);
    m_rows = kept;
    m_headerRows -= removedHeaders;
    fitCursorAndSelection();
    touchShape();
}

bool Table::deleteColumn(int col)
{
    if (col < 0 || col >= m_cols)
        return false;
    // Worked out before resizeColumns changes m_cols: only a deleted header column shortens the
    // header count.
    const int headerCols = col < m_headerCols ? m_headerCols - 1 : m_headerCols;
    // Deleting column 0 means the table no longer counts as having a sequence column.
    if (col == 0)
        m_sequenceColumn = false;
    resizeColumns(m_cols - 1, -1, col);
    m_headerCols = headerCols;
    // A cursor on the deleted column goes with it; a selection keeps to the columns left.
    if (m_cursorCol == col || m_cursorCol >= m_cols)
        clearCursor();
    if (m_selLeft >= m_cols)
        clearSelection();
    else if (m_selRight >= m_cols)
        m_selRight = m_cols - 1;
    touchShape();
    return true;
}

void Table::resetTable()
{
    m_sequenceColumn = false;
    m_numberingColumn = false;
    // Dimensions and header counts stay; every cell is emptied, so no cell points into an arena
    // any more, and the arenas can go.
    for (auto &cell : m_cells)
        cell.clear();
    m_texts.clear();
    clearFormats();
    m_rowHeights.clear();
    std::fill(m_columnWidths.begin(), m_columnWidths.end(), kDefaultColumnWidth);
    std::fill(m_columnKinds.begin(), m_columnKinds.end(), ColumnKind::Plain);
    std::fill(m_columnDecimals.begin(), m_columnDecimals.end(), 0);
    clearCursor();
    clearSelection();
    touchShape();
}

int Table::columnWidth(int col) const
{
    // Outside the table the width is 0.
    return col >= 0 && col < m_cols ? m_columnWidths[col] : 0;
}

bool Table::setColumnWidth(int col, int pixels)
{
    if (col < 0 || col >= m_cols)
        return false;
    // A negative width is stored as 0.
    m_columnWidths[col] = std::max(0, pixels);
    touch();
    return true;
}

int Table::rowHeight(int row) const
{
    if (row < 0 || row >= m_rows)
        return 0;
    // Empty heights mean every row has the default height.
    return m_rowHeights.empty() ? kDefaultRowHeight : m_rowHeights[row];
}

bool Table::setRowHeight(int row, int pixels)
{
    if (row < 0 || row >= m_rows)
        return false;
    // Heights are filled in on the first set, so every other row keeps the default.
    if (m_rowHeights.empty())
        m_rowHeights.assign(m_rows, kDefaultRowHeight);
    m_rowHeights[row] = std::max(0, pixels);
    touch();
    return true;
}

ColumnKind Table::columnKind(int col) const
{
    return col >= 0 && col < m_cols ? m_columnKinds[col] : ColumnKind::Plain;
}

bool Table::setColumnKind(int col, ColumnKind kind)
{
    if (col < 0 || col >= m_cols)
        return false;
    m_columnKinds[col] = kind;
    touch();
    return true;
}

int Table::columnDecimals(int col) const
{
    return col >= 0 && col < m_cols ? m_columnDecimals[col] : 0;
}

bool Table::setColumnDecimals(int col, int decimals)
{
    // Negative decimals are refused.
    if (col < 0 || col >= m_cols || decimals < 0)
        return false;
    m_columnDecimals[col] = decimals;
    touch();
    return true;
}

bool Table::resolve(const Range &range, int &r1, int &c1, int &r2, int &c2) const
{
    r1 = range.row1;
    c1 = range.col1;
    // A missing end defaults to the start, giving a single cell. The start must be inside the
    // table and the end must not come before it; an end past the table is cut, so with 10 rows,
    // rows 2..50 become 2..9.
    r2 = range.row2.value_or(r1);
    c2 = range.col2.value_or(c1);
    if (!contains(r1, c1) || r2 < r1 || c2 < c1)
        return false;
    r2 = std::min(r2, m_rows - 1);
    c2 = std::min(c2, m_cols - 1);
    return true;
}

template<typename To>
void Table::RowFormats::moveColumns(To to)
{
    if (empty())
        return;
    // A single entry lives inline in m_first; when it is dropped, the row falls back to the empty
    // marker {-1, 0}.
    if (!m_more) {
        m_first.col = to(m_first.col);
        if (m_first.col < 0)
            m_first = {-1, 0};
        return;
    }
    // With several entries, the survivors are rebuilt in forEach order: the first goes in m_first
    // and the rest in m_more, which is released when nothing else is left.
    std::vector<FormatEntry> kept;
    forEach([&](const FormatEntry &e) {
        if (const int col = to(e.col); col >= 0)
            kept.push_back({col, e.format});
    });
    m_first = kept.empty() ? FormatEntry{-1, 0} : kept.front();
    if (kept.size() > 1)
        m_more = std::make_unique<std::vector<FormatEntry>>(kept.begin() + 1, kept.end());
    else
        m_more.reset();
}
} // namespace tabrimo
