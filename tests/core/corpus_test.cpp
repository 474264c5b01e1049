#include <gtest/gtest.h>

#include <filesystem>

#include "formats/documentreader.h"
#include "formats/numberformat.h"

using namespace tabrimo;

namespace
{
const std::filesystem::path kCorpus = std::filesystem::path(TABRIMO_TEST_DATA) / ".." / ".." / ".." / "shared" / "corpus";

std::filesystem::path corpusFile(const char *relative)
{
    return kCorpus / relative;
}
} // namespace

// A public test suite's table of number formats, values and the texts a spreadsheet shows.
// Fraction formats (# ?/?) are not rendered yet and are left out.
TEST(Corpus, NumberFormatTable)
{
    const auto file = corpusFile("xlsx/NumberFormatTests.xlsx");
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "corpus not present";
    ReadResult r = readDocument(file.string());
    ASSERT_TRUE(r.ok()) << r.error;
    const Sheet &tests = r.document.sheets.at(1);
    int checked = 0;
    for (int row = 1; row < tests.rowCount(); ++row) {
        const std::string expected(tests.at(row, 0)), code(tests.at(row, 1)), value(tests.at(row, 2)),
            category(tests.at(row, 3));
        if (code.empty())
            continue;
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (end == value.c_str())
            continue;
        if (category.find("Fraction") != std::string::npos)
            continue;
        ++checked;
        EXPECT_EQ(formatCellNumber(v, code), expected) << category << ": " << code << " of " << value;
    }
    EXPECT_GT(checked, 100);
}
