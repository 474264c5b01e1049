#pragma once

#include <string>
#include <vector>

#include "formats/sheet.h"
#include "model/table.h"

namespace tabrimo::testing
{
using Rows = std::vector<std::vector<std::string>>;

// Shapes the table to the rows given and writes them.
inline void fill(Table &t, const Rows &rows)
{
    std::size_t cols = 1;
    for (const auto &r : rows)
        cols = std::max(cols, r.size());
    t.setColumnCount(static_cast<int>(cols));
    t.setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < cols; ++c)
            t.writeCell(static_cast<int>(r), static_cast<int>(c), c < rows[r].size() ? rows[r][c] : std::string());
}

inline Rows contents(const Table &t)
{
    Rows out;
    for (int r = 0; r < t.rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < t.columnCount(); ++c)
            row.emplace_back(t.text(r, c));
        out.push_back(std::move(row));
    }
    return out;
}

// A read sheet's cells, as contents() gives a table's.
inline Rows contents(const Sheet &sheet)
{
    Rows out;
    for (int r = 0; r < sheet.rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < sheet.columnCount(); ++c)
            row.emplace_back(sheet.at(r, c));
        out.push_back(std::move(row));
    }
    return out;
}
} // namespace tabrimo::testing
