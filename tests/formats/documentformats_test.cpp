// One contract for every format of the format table: a small sample reads, with progress within
// 0..1 and no more than ten sheets; an empty file and a cut-short file are refused with a reason.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "formats/documentreader.h"
#include "formats/isolation/isolatedreader.h"

using namespace tabrimo;
namespace fs = std::filesystem;

namespace
{
const fs::path kData = fs::path(TABRIMO_TEST_DATA) / "import";
const fs::path kCorpus = fs::path(TABRIMO_TEST_DATA) / "../../../shared/corpus";

// A small document of the extension: the project's own fixture, else one of the shared corpus
// (empty when that is absent); nothing when no sample is named for it.
std::optional<fs::path> sampleOf(std::string_view ext)
{
    const std::pair<std::string_view, fs::path> samples[] = {
        {"xls", kData / "basic.xls"},
        {"xlsx", kData / "twelve-sheets.xlsx"},
        {"docx", kData / "basic.docx"},
        {"csv", kData / "gbk.csv"},
        {"txt", kData / "tabs.txt"},
        {"doc", kCorpus / "doc/simple-table.doc"},
        {"mdb", kCorpus / "mdb/testV1997.mdb"},
        {"accdb", kCorpus / "accdb/testV2010.accdb"},
        {"ods", kCorpus / "ods/number_format.ods"},
    };
    for (const auto &[e, path] : samples)
        if (e == ext)
            return fs::exists(path) ? path : fs::path();
    return std::nullopt;
}
} // namespace

TEST(DocumentFormats, EveryFormatKeepsTheContract)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-formats-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int tried = 0;
    for (const DocumentFormat &format : documentFormats()) {
        ASSERT_FALSE(format.extensions.empty());
        EXPECT_TRUE(format.readAny || !format.readers.empty()) << format.label;
        // Every format names a sample under one of its extensions at least.
        EXPECT_TRUE(std::any_of(format.extensions.begin(), format.extensions.end(),
            [](std::string_view ext) { return sampleOf(ext).has_value(); }))
            << format.label << ": no sample named for it in sampleOf()";
        for (const std::string_view ext : format.extensions) {
            const std::string name(ext);
            EXPECT_EQ(formatOf("a." + name), &format) << ext;
            EXPECT_NE(importFileFilter().find("*." + name), std::string::npos) << ext;

            const fs::path empty = dir / ("empty." + name);
            std::ofstream(empty).close();
            EXPECT_EQ(readDocument(empty.string()).error, "文件是空的") << ext;

            const fs::path sample = sampleOf(ext).value_or(fs::path());
            if (sample.empty())
                continue; // another extension's sample stands for the format, or the corpus is absent
            ++tried;
            ReadObserver observer;
            double lowest = 0, highest = 0;
            observer.progress = [&](double f) {
                lowest = std::min(lowest, f);
                highest = std::max(highest, f);
                return true;
            };
            const ReadResult read = readDocument(sample.string(), {}, observer);
            ASSERT_TRUE(read.ok()) << sample << ": " << read.error;
            EXPECT_EQ(read.document.kind, format.kind) << ext;
            EXPECT_FALSE(read.document.sheets.empty()) << ext;
            EXPECT_LE(read.document.sheets.size(), 10u) << ext;
            EXPECT_GE(lowest, 0.0) << ext;
            EXPECT_LE(highest, 1.0) << ext;

            // The first half of the file, under the same name: refused with a reason, or (a text
            // file, a stream that ends between records) read as far as it goes. Read by the
            // helper, as the program reads: a library fault on a damaged file stays there.
            std::ifstream in(sample, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const fs::path cut = dir / ("cut." + name);
            std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            const ReadResult cutRead = readWithHelper(cut.string(), {}, {}, {TABRIMO_READER, 60});
            EXPECT_TRUE(cutRead.ok() || !cutRead.error.empty()) << ext;
        }
    }
    EXPECT_GE(tried, 5); // the project's own fixtures at least
    fs::remove_all(dir);
}

TEST(DocumentFormats, FilterListsEveryFormatOnceUnderItsLabel)
{
    EXPECT_EQ(importFileFilter(),
        "所有支持的文档 (*.xls *.xlsx *.xlsm *.doc *.docx *.docm *.mdb *.accdb *.ods *.csv *.txt)"
        "|*.xls;*.xlsx;*.xlsm;*.doc;*.docx;*.docm;*.mdb;*.accdb;*.ods;*.csv;*.txt"
        "|Excel 工作簿 (*.xls *.xlsx *.xlsm)|*.xls;*.xlsx;*.xlsm|Word 文档 (*.doc *.docx *.docm)|*.doc;*.docx;*.docm"
        "|Access 数据库 (*.mdb *.accdb)|*.mdb;*.accdb|OpenDocument 电子表格 (*.ods)|*.ods|文本文件 (*.csv "
        "*.txt)|*.csv;*.txt");
}

// What the export writes comes from the same table: the save dialog's filter, which names take
// which writer, and what a name without a workbook extension gets. Every writable format reads
// back as itself, also under a name that says another container format (the content decides).
TEST(DocumentFormats, WritableFormatsWriteWhatTheyRead)
{
    EXPECT_EQ(exportFileFilter(), "*.xls (Excel文档)|*.xls|*.xlsx (Excel2007-2010文档)|*.xlsx");
    EXPECT_EQ(defaultExportFormat().extensions.front(), "xlsx");
    const std::pair<const char *, const char *> names[] = {
        {"a.xls", "xls"}, {"B.XLSX", "xlsx"}, {"c.xlsm", nullptr}, {"d.csv", nullptr}, {"e", nullptr}};
    for (const auto &[name, ext] : names) {
        const DocumentFormat *f = writableFormatOf(name);
        EXPECT_EQ(f ? std::string(f->extensions.front()) : std::string("none"), ext ? ext : "none") << name;
    }

    const fs::path dir = fs::temp_directory_path() / ("tabrimo-writable-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cells[2][2] = {{"姓名", "单位"}, {"张三", "0012"}};
    SheetData sheet;
    sheet.name = "名单";
    sheet.rows = 2;
    sheet.columns = 2;
    sheet.cell = [&](int r, int c) { return std::string_view(cells[r][c]); };
    for (const DocumentFormat *format : writableFormats()) {
        const std::string ext(format->extensions.front());
        const fs::path written = dir / ("out." + ext);
        ASSERT_TRUE(format->exported.write(written.string(), {sheet}, {}).ok()) << ext;
        for (const char *as : {"xls", "xlsx", "docx", "doc"}) {
            const fs::path named = dir / ("named-" + ext + "." + as);
            fs::copy_file(written, named, fs::copy_options::overwrite_existing);
            const ReadResult read = readDocument(named.string());
            ASSERT_TRUE(read.ok()) << ext << " as ." << as << ": " << read.error;
            EXPECT_EQ(read.document.kind, DocumentKind::Workbook) << ext << " as ." << as;
            ASSERT_EQ(read.document.sheets.size(), 1u);
            EXPECT_EQ(read.document.sheets[0].name, "名单");
        }
    }
    fs::remove_all(dir);
}
