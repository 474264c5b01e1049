#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "formats/sheet.h"

using namespace tabrimo;

// However cells arrive (rows out of order, a wide cell late, a stated size that is wrong), the
// cells handed over are the ones written, row-major, with the leading columns empty.
TEST(Sheet, HandsOverWhatWasWrittenWhateverTheOrder)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const int lead = round % 2;
        Sheet sheet(lead);
        if (round % 3 == 0)
            sheet.reserve(5 + round % 7, 1 + round % 4); // a stated size, often too small
        std::map<std::pair<int, int>, std::string> written;
        const int maxRow = 1 + static_cast<int>(rng() % 40),
                  maxCol = 1 + static_cast<int>(rng() % (round < 30 ? 12 : 70));
        for (int i = 0; i < 150; ++i) {
            const int r = static_cast<int>(rng() % maxRow), c = static_cast<int>(rng() % maxCol);
            const std::string text = i % 4 == 0 ? "一段超过十五个字节的较长文本" + std::to_string(i)
                                                : std::to_string(i);
            sheet.set(r, c, text);
            written[{r, c}] = text;
        }
        int rows = 0, cols = 0;
        for (const auto &[at, text] : written) {
            rows = std::max(rows, at.first + 1);
            cols = std::max(cols, at.second + 1);
        }
        ASSERT_EQ(sheet.rowCount(), rows);
        ASSERT_EQ(sheet.columnCount(), cols);
        for (const auto &[at, text] : written)
            ASSERT_EQ(sheet.at(at.first, at.second), text);
        const std::vector<CellText> cells = sheet.takeCells();
        const std::size_t width = static_cast<std::size_t>(cols + lead);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(rows) * width) << round;
        for (int r = 0; r < rows; ++r)
            for (int c = -lead; c < cols; ++c) {
                const auto it = written.find({r, c});
                const std::string expected = it == written.end() ? "" : it->second;
                ASSERT_EQ(cells[r * width + c + lead].view(), expected) << round << ": " << r << "," << c;
            }
    }
}
