#include "formats/sheet.h"

#include <algorithm>

#include "platform/memory.h"

namespace tabrimo
{
void Sheet::reserve(int rows, int cols)
{
    if (m_stream) {
        m_stream->reserve(rows, cols);
        return;
    }
    // Columns are added by doubling the room of a row; a sheet told its width takes just that,
    // or a ten-column sheet of a million rows would hold room for sixteen.
    if (cols + m_lead > m_stride || (cols >= m_cols && cols + m_lead < m_stride))
        restride(cols + m_lead);
    reserveCells(m_cells, static_cast<std::size_t>(std::max(rows, 0)) * m_stride);
}

void Sheet::restride(int stride)
{
    std::vector<CellText> cells;
    reserveCells(cells, static_cast<std::size_t>(m_rows) * stride);
    cells.resize(static_cast<std::size_t>(m_rows) * stride);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < std::min(m_stride, stride); ++c)
            cells[static_cast<std::size_t>(r) * stride + c] = std::move(
                m_cells[static_cast<std::size_t>(r) * m_stride + c]);
    m_cells = std::move(cells);
    m_stride = stride;
}

CellText &Sheet::grownSlot(int row, int col)
{
    if (col + m_lead >= m_stride)
        restride(std::max(col + m_lead + 1, m_stride * 2));
    if (row >= m_rows) {
        m_rows = row + 1;
        const std::size_t need = static_cast<std::size_t>(m_rows) * m_stride;
        if (need > m_cells.size()) {
            if (need > m_cells.capacity())
                reserveCells(m_cells, std::max(need, m_cells.capacity() * 2));
            // Rows mostly come one by one: the next few thousand are made ready at once (the
            // cells past the last row stay empty and are never handed out).
            m_cells.resize(
                std::max(need, std::min(m_cells.capacity(), need + 4096 * static_cast<std::size_t>(m_stride))));
        }
    }
    m_cols = std::max(m_cols, col + 1);
    return m_cells[static_cast<std::size_t>(row) * m_stride + col + m_lead];
}

std::vector<CellText> Sheet::takeCells()
{
    const std::size_t width = static_cast<std::size_t>(m_cols) + m_lead, stride = static_cast<std::size_t>(m_stride);
    if (stride > width) {
        // Narrowed in place, row by row from the top: a row's new place lies before its old one
        // and after every earlier row's, so nothing is overwritten before it moved, and no
        // second grid is needed (a fresh one would cost as much as the whole read's memory).
        for (std::size_t r = 1; r < static_cast<std::size_t>(m_rows); ++r)
            for (std::size_t c = 0; c < width; ++c)
                m_cells[r * width + c] = std::move(m_cells[r * stride + c]);
    }
    m_cells.resize(static_cast<std::size_t>(m_rows) * width);
    std::vector<CellText> out = std::move(m_cells);
    m_cells.clear();
    m_rows = m_cols = m_stride = 0;
    return out;
}
} // namespace tabrimo

namespace tabrimo
{
void Sheet::adoptCells(int rows, int columns, std::vector<CellText> cells)
{
    m_rows = rows;
    m_cols = columns;
    m_stride = columns + m_lead;
    m_cells = std::move(cells);
    m_cells.resize(static_cast<std::size_t>(m_rows) * m_stride);
}
void Sheet::clearMergedArea(int firstRow, int firstCol, int lastRow, int lastCol)
{
    if (m_stream) {
        m_stream->clearMergedArea(firstRow, firstCol, lastRow, lastCol);
        return;
    }
    lastRow = std::min(lastRow, m_rows - 1);
    lastCol = std::min(lastCol, m_cols - 1);
    for (int r = std::max(0, firstRow); r <= lastRow; ++r)
        for (int c = std::max(0, firstCol); c <= lastCol; ++c)
            if (r != firstRow || c != firstCol)
                m_cells[static_cast<std::size_t>(r) * m_stride + c + m_lead].clear();
}
} // namespace tabrimo
