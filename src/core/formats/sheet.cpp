#include "sheet.h"

#include <algorithm>

#include "../platform/memory.h"

namespace tabrimo
{
void Sheet::reserve(int rows, int cols)
{
    if (cols + m_lead > m_stride)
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
            cells[static_cast<std::size_t>(r) * stride + c] = std::move(m_cells[static_cast<std::size_t>(r) * m_stride + c]);
    m_cells = std::move(cells);
    m_stride = stride;
}

void Sheet::set(int row, int col, std::string_view text)
{
    // While the sheet is a row or two, widen it exactly (a wider stride than the sheet needs
    // costs a full copy when the cells are handed over); later, by doubling.
    if (col + m_lead >= m_stride)
        restride(std::max(col + m_lead + 1, m_rows > 2 ? m_stride * 2 : 0));
    if (row >= m_rows) {
        m_rows = row + 1;
        const std::size_t need = static_cast<std::size_t>(m_rows) * m_stride;
        if (need > m_cells.capacity())
            reserveCells(m_cells, std::max(need, m_cells.capacity() * 2));
        m_cells.resize(need);
    }
    m_cols = std::max(m_cols, col + 1);
    m_cells[static_cast<std::size_t>(row) * m_stride + col + m_lead].assign(text);
}

std::vector<CellText> Sheet::takeCells()
{
    if (m_stride != m_cols + m_lead)
        restride(m_cols + m_lead);
    m_cells.resize(static_cast<std::size_t>(m_rows) * (m_cols + m_lead));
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
} // namespace tabrimo
