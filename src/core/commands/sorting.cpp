#include "sorting.h"

#include <algorithm>
#include <numeric>

#include "../encoding.h"
#include "../text.h"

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
        if (direction == 0)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] > keys[b] + 1e-7; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b] - 1e-7; });
    } else {
        Utf8Encoder gb("GB18030");
        std::vector<std::string> keys(n);
        for (int k = 0; k < n; ++k)
            keys[k] = gb.encode(table.text(first + k, column));
        // std::string compares as unsigned bytes, a prefix before its extensions.
        if (direction == 0)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] > keys[b]; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    }
    table.reorderRowTexts(first, order);
}

void resultTitleDoubleClicked(Workspace &ws, int number, int column)
{
    Table &t = ws.result().table(number);
    if (t.headerRowCount() == 0 && t.headerColumnCount() == 0)
        return; // no title cells to double-click
    const bool numeric = column == t.columnCount() - 1;
    if (column != ws.sortColumn) {
        ws.sortColumn = column;
        ws.sortFlag = 1;
        sortResultTable(t, column, 0, numeric);
    } else if (ws.sortFlag == 1) {
        ws.sortFlag = 0;
        sortResultTable(t, column, 1, numeric);
    } else {
        ws.sortFlag = 1;
        sortResultTable(t, column, 0, numeric);
    }
}
} // namespace tabrimo
