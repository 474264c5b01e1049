#include "commands/sorting.h"

#include <algorithm>
#include <deque>
#include <numeric>

#include "text/encoding.h"
#include "text/text.h"

namespace tabrimo
{
void sortResultTable(Table &table, int column, int direction, bool numeric)
{
    const int first = table.headerRowCount();
    const int n = table.rowCount() - first;
    if (n <= 0 || table.columnCount() <= 0)
        return;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // A stable sort puts equal keys in their previous order, exactly as picking the first best
    // key again and again would.
    if (numeric) {
        std::vector<double> keys(n);
        for (int k = 0; k < n; ++k)
            keys[k] = leadingNumber(table.text(first + k, column));
        // Numbers less than 1e-7 apart tie. Comparing with that tolerance is no ordering (a ties
        // b and b ties c while a is below c), so the numbers are ranked first: in value order,
        // each one within 1e-7 of the one before shares its rank. Rows then sort by rank and
        // keep their order within it.
        std::vector<int> byValue(order);
        std::sort(byValue.begin(), byValue.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        std::vector<int> rank(n);
        for (int i = 1; i < n; ++i)
            rank[byValue[i]] = rank[byValue[i - 1]] + (keys[byValue[i]] - keys[byValue[i - 1]] > 1e-7 ? 1 : 0);
        if (direction == 0)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank[a] > rank[b]; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank[a] < rank[b]; });
    } else {
        Utf8Encoder gb("GB18030");
        struct Key
        {
            std::uint64_t prefix; // the first eight bytes, big-endian: most comparisons end here
            std::string_view text;
            int row;
        };
        std::vector<Key> keys(n);
        std::deque<std::string> converted; // GB18030 forms of the keys that are not plain ASCII
        for (int k = 0; k < n; ++k) {
            std::string_view text = table.text(first + k, column);
            if (!std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                text = converted.emplace_back(gb.encode(text));
            std::uint64_t prefix = 0;
            for (std::size_t i = 0; i < 8; ++i)
                prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
            keys[k] = {prefix, text, k};
        }
        // Unsigned bytes, a prefix before its extensions (the zero padding of short keys ties
        // and the full comparison decides).
        auto less = [](const Key &a, const Key &b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : a.text < b.text;
        };
        if (direction == 0)
            std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) { return less(b, a); });
        else
            std::stable_sort(keys.begin(), keys.end(), less);
        for (int k = 0; k < n; ++k)
            order[k] = keys[k].row;
    }
    table.reorderRows(first, order);
}

void resultTitleDoubleClicked(Workspace &ws, int number, int column)
{
    Table &t = ws.result().table(number);
    if (t.headerRowCount() == 0 && t.headerColumnCount() == 0)
        return; // no title cells to double-click
    const bool numeric = column == t.columnCount() - 1;
    // A new column sorts descending first; the same column again turns the order round.
    const bool descending = column != ws.sortColumn || !ws.sortedDescending;
    ws.sortColumn = column;
    ws.sortedDescending = descending;
    sortResultTable(t, column, descending ? 0 : 1, numeric);
    // The column the double-click selected would hide the not-found rows' red under its
    // highlight: the sort leaves nothing selected, and its arrow says what it did.
    t.clearSelection();
    ws.sortedTable = number;
    ws.sortedRevision = t.revision();
}
} // namespace tabrimo
