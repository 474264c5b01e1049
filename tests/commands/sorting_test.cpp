#include <gtest/gtest.h>

#include "commands/sorting.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
std::vector<std::string> column(const Table &t, int c)
{
    std::vector<std::string> out;
    for (int r = t.headerRowCount(); r < t.rowCount(); ++r)
        out.emplace_back(t.text(r, c));
    return out;
}

void resultTable(Workspace &ws, int number, const Rows &rows)
{
    fill(ws.result().table(number), rows);
    ws.result().table(number).setHeaderRowCount(1);
}
} // namespace

TEST(Sorting, DescendingFirstThenReversing)
{
    Workspace ws;
    resultTable(ws, 1, {{"序", "名", "备注序号"}, {"A1", "b", "1"}, {"A2", "a", "2"}, {"A3", "c", "3"}});
    ws.result().table(1).setTextColourRange({1, 0, 1, 2}, colours::red);
    ws.result().table(1).setBackColourRange({2, 0, 2, 2}, colours::teal);
    resultTitleDoubleClicked(ws, 1, 1);
    EXPECT_EQ(column(ws.result().table(1), 1), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(column(ws.result().table(1), 0), (std::vector<std::string>{"A3", "A1", "A2"}));
    // Each row keeps its own colours: the red row (b) moved to the middle, its text and background
    // with it.
    const Table &t = ws.result().table(1);
    EXPECT_EQ(t.shownTextColour(1, 0), colours::black);
    EXPECT_EQ(t.shownTextColour(2, 0), colours::red);
    EXPECT_EQ(t.shownTextColour(2, 2), colours::red);
    EXPECT_EQ(t.cellBackColour(3, 1), colours::teal);
    EXPECT_FALSE(t.cellBackColour(2, 1).has_value());
    resultTitleDoubleClicked(ws, 1, 1);
    EXPECT_EQ(column(ws.result().table(1), 1), (std::vector<std::string>{"a", "b", "c"}));
    resultTitleDoubleClicked(ws, 1, 1);
    EXPECT_EQ(column(ws.result().table(1), 1), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(Sorting, TextByBytesLastColumnByNumber)
{
    struct Case
    {
        std::vector<std::string> keys;
        bool numeric;
        int direction;
        std::vector<std::string> sorted;
    } cases[] = {
        {{"9", "10", ""}, false, 1, {"", "10", "9"}},
        {{"9", "10", "x"}, true, 1, {"x", "9", "10"}},
        {{"张三", "李四", "王五"}, false, 1, {"李四", "王五", "张三"}}, // GB18030 order follows pinyin
        {{"3", "3.00000001", "2"}, true, 1, {"2", "3", "3.00000001"}},
        {{"3.00000001", "3", "2"}, true, 0, {"3.00000001", "3", "2"}},
        // Within 1e-7 of each other they tie both ways; a chain of such steps is one tie, so the
        // order is a true ordering and the rows keep theirs.
        {{"1.00000016", "1.00000008", "1", "0.5"}, true, 1, {"0.5", "1.00000016", "1.00000008", "1"}},
        {{"1", "1.00000008", "1.00000016", "2"}, true, 0, {"2", "1", "1.00000008", "1.00000016"}},
    };
    for (const auto &c : cases) {
        Table t;
        Rows rows{{"h"}};
        for (const auto &k : c.keys)
            rows.push_back({k});
        fill(t, rows);
        t.setHeaderRowCount(1);
        sortResultTable(t, 0, c.direction, c.numeric);
        EXPECT_EQ(column(t, 0), c.sorted);
    }
}

TEST(Sorting, EqualKeysKeepTheirOrderBothWays)
{
    for (int direction : {0, 1}) {
        Table t;
        fill(t, {{"h", "k"}, {"1", "x"}, {"2", "y"}, {"3", "x"}, {"4", "y"}});
        t.setHeaderRowCount(1);
        sortResultTable(t, 1, direction, false);
        EXPECT_EQ(column(t, 0),
            direction == 0 ? (std::vector<std::string>{"2", "4", "1", "3"})
                           : (std::vector<std::string>{"1", "3", "2", "4"}));
    }
}

TEST(Sorting, OneMemoryForAllTables)
{
    Workspace ws;
    resultTable(ws, 2, {{"h", "k", "n"}, {"1", "a", "1"}, {"2", "b", "2"}});
    resultTable(ws, 5, {{"h", "k", "n"}, {"1", "b", "1"}, {"2", "a", "2"}});
    resultTitleDoubleClicked(ws, 2, 1);
    resultTitleDoubleClicked(ws, 5, 1);
    EXPECT_EQ(column(ws.result().table(5), 1), (std::vector<std::string>{"a", "b"})); // ascending
    // Header row only: nothing to sort. No header at all: no title to double-click.
    resultTable(ws, 3, {{"h", "k"}});
    resultTitleDoubleClicked(ws, 3, 0);
    EXPECT_EQ(ws.result().table(3).rowCount(), 1);
    fill(ws.result().table(4), {{"b"}, {"a"}});
    resultTitleDoubleClicked(ws, 4, 0);
    EXPECT_EQ(ws.result().table(4).text(0, 0), "b");
}

#include "commands/skins.h"

TEST(Skins, ChoiceStaysWithinTheThirtyThree)
{
    std::mt19937 random;
    std::vector<int> seen(kSkinCount + 1, 0);
    for (int i = 0; i < 2000; ++i) {
        const int n = chooseSkin(random);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, kSkinCount);
        ++seen[n];
    }
    EXPECT_GT(std::count_if(seen.begin() + 1, seen.end(), [](int c) { return c > 0; }), 25);
}
