#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/keyfolding.h"
#include "model/table.h"

namespace tabrimo
{
// Rows of one table column by their space-stripped text, built once per run so that looking up
// a query value costs one hash probe instead of a scan of the column. Rows with equal texts are
// chained in row order, so "the first matching row" and "every matching row, top down" come out
// exactly as a scan from row 0 would find them.
class EqualIndex
{
public:
    // With a `folder`, the keys are the texts as the match options compare them.
    EqualIndex(const Table &table, int column, const KeyFolder *folder = nullptr);

    // First row whose stripped text equals `stripped`, or -1.
    int firstRow(std::string_view stripped) const;
    // The row after `row` with the same stripped text, or -1.
    int nextRow(int row) const { return m_next[row]; }
    // The stripped (and folded) text of a row of the column.
    std::string_view key(int row) const { return m_keys[row]; }

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        std::int32_t row = -1; // first row of the chain; -1 for an empty slot
    };
    const Slot *find(std::string_view key, std::uint32_t hash) const;

    std::vector<std::string_view> m_keys; // per row
    std::deque<std::string> m_stripped;   // owns the keys of cells that held blanks
    std::vector<std::int32_t> m_next;
    std::vector<std::int32_t> m_last; // per slot: last row of the chain while building
    std::vector<Slot> m_slots;
    std::uint32_t m_mask = 0;
};
} // namespace tabrimo
