#include <filesystem>

#include <gtest/gtest.h>

#include "formats/documentreader.h"
#include "formats/numberformat/numberformat.h"

using namespace tabrimo;

namespace
{
const std::filesystem::path kCorpus = std::filesystem::path(TABRIMO_TEST_DATA) / ".." / ".." / ".." / "shared"
    / "corpus";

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
        ++checked;
        EXPECT_EQ(formatCellNumber(v, code), expected) << category << ": " << code << " of " << value;
    }
    EXPECT_GT(checked, 100);
}

// Every document of the corpus reads without a crash; the broken ones say why, the others read.
TEST(Corpus, EveryDocumentReadsOrSaysWhy)
{
    if (!std::filesystem::exists(kCorpus))
        GTEST_SKIP() << "corpus not present";
    int read = 0, refused = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(kCorpus)) {
        if (!entry.is_regular_file() || entry.path().filename() == "MANIFEST.tsv")
            continue;
        if (!formatOf(entry.path().string()))
            continue;
        const bool broken = entry.path().parent_path().filename() == "broken";
        const ReadResult r = readDocument(entry.path().string());
        if (r.ok()) {
            ++read;
        } else {
            ++refused;
            EXPECT_FALSE(r.error.empty());
            // Documents outside the broken folder are expected to read.
            EXPECT_TRUE(broken) << entry.path() << ": " << r.error;
        }
    }
    EXPECT_GT(read, 0);
    (void)refused;
}

TEST(Corpus, EncryptedWorkbooksAreNamedAsSuch)
{
    for (const char *name :
        {"broken/password.xls", "broken/xor-encryption-abc.xls", "broken/protected_passtika.xlsx"}) {
        const auto file = corpusFile(name);
        if (!std::filesystem::exists(file))
            GTEST_SKIP() << "corpus not present";
        const ReadResult r = readDocument(file.string());
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_NE(r.error.find("加密"), std::string::npos) << name << ": " << r.error;
    }
}

// A formula's text result longer than one record goes on in CONTINUE records, as shared
// strings do: the whole SQL script of this workbook's cell, not its first 8,216 characters.
TEST(Corpus, LongFormulaResultsReadWhole)
{
    const auto file = corpusFile("xls/StringContinueRecords.xls");
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "corpus not present";
    ReadResult r = readDocument(file.string());
    ASSERT_TRUE(r.ok()) << r.error;
    std::string_view longest;
    for (const Sheet &sheet : r.document.sheets)
        for (int row = 0; row < sheet.rowCount(); ++row)
            for (int col = 0; col < sheet.columnCount(); ++col)
                if (sheet.at(row, col).size() > longest.size())
                    longest = sheet.at(row, col);
    EXPECT_GE(longest.size(), 24729u);
    EXPECT_NE(longest.find("-- [ ***** END OF THE TEST PASK RESULTS ***** ]"), std::string_view::npos);
}
