#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if TABRIMO_HAVE_FREEXL
#include <freexl.h>
#endif
#include <gtest/gtest.h>

#include "commands/comparejob.h"
#include "commands/export.h"
#include "commands/import.h"
#include "commands/run.h"
#include "commands/tablecommands.h"
#include "fakeui.h"
#include "formats/documentreader.h"
#include "formats/workbookwriter.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;
namespace fs = std::filesystem;

namespace
{
struct ReadBack
{
    std::vector<std::string> names;
    std::vector<Rows> sheets;
    std::string numberFormat; // of the first written cell
    std::string fontColour;   // of the first written cell, "#rrggbb"
};

// What a shell command prints.
std::string commandOutput(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    char buffer[4096];
    while (p && std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    if (p)
        pclose(p);
    return out;
}

// Reads an .xlsx with openpyxl, a reader that has nothing to do with our writer.
ReadBack readWithOpenpyxl(const std::string &path)
{
    const std::string script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
first = None
for ws in wb.worksheets:
    print("SHEET\t" + ws.title)
    for row in ws.iter_rows():
        vals = []
        for c in row:
            if c.value is not None and first is None:
                first = c
            vals.append("" if c.value is None else str(c.value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n"))
        print("ROW\t" + "\t".join(vals))
if first is not None:
    print("FORMAT\t" + first.number_format)
    print("COLOUR\t#" + str(first.font.color.rgb)[-6:].lower())
)";
    const fs::path scriptFile = fs::temp_directory_path() / ("tabrimo-readback-" + std::to_string(::getpid()) + ".py");
    std::ofstream(scriptFile) << script;
    ReadBack out;
    FILE *p = popen(("/usr/bin/python3 " + scriptFile.string() + " '" + path + "'").c_str(), "r");
    if (!p)
        return out;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, p)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const std::size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab), rest = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (kind == "SHEET") {
            out.names.push_back(rest);
            out.sheets.emplace_back();
        } else if (kind == "ROW") {
            std::vector<std::string> cells;
            std::size_t start = 0;
            while (true) {
                const std::size_t t = rest.find('\t', start);
                std::string cell = rest.substr(start, t == std::string::npos ? std::string::npos : t - start);
                std::string unescaped;
                for (std::size_t i = 0; i < cell.size(); ++i)
                    if (cell[i] == '\\' && i + 1 < cell.size()) {
                        const char n = cell[++i];
                        unescaped.push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n);
                    } else {
                        unescaped.push_back(cell[i]);
                    }
                cells.push_back(unescaped);
                if (t == std::string::npos)
                    break;
                start = t + 1;
            }
            out.sheets.back().push_back(cells);
        } else if (kind == "FORMAT") {
            out.numberFormat = rest;
        } else if (kind == "COLOUR") {
            out.fontColour = rest;
        }
    }
    pclose(p);
    return out;
}

// Reads an .xls with FreeXL, a reader that shares nothing with our writer. Windows builds have
// no FreeXL: there our own reader reads the file back, which still shows that what the writer
// made on Windows opens and holds what was written (the independent check runs on Linux).
ReadBack readWithFreexl(const std::string &path)
{
#if !TABRIMO_HAVE_FREEXL
    ReadBack out;
    const ReadResult read = readDocument(path);
    if (!read.ok()) {
        ADD_FAILURE() << path << ": " << read.error;
        return out;
    }
    for (const Sheet &sheet : read.document.sheets) {
        out.names.push_back(sheet.name);
        out.sheets.push_back(contents(sheet));
    }
    return out;
#else
    ReadBack out;
    const void *h = nullptr;
    if (freexl_open(path.c_str(), &h) != FREEXL_OK) {
        freexl_close(h);
        return out;
    }
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned short i = 0; i < count; ++i) {
        const char *name = nullptr;
        freexl_get_worksheet_name(h, i, &name);
        out.names.push_back(name ? name : "");
        freexl_select_active_worksheet(h, i);
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(h, &rows, &cols);
        Rows sheet;
        for (unsigned int r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                freexl_get_cell_value(h, r, c, &v);
                row.push_back((v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT) && v.value.text_value
                        ? v.value.text_value
                        : "");
            }
            sheet.push_back(row);
        }
        out.sheets.push_back(sheet);
    }
    freexl_close(h);
    return out;
#endif
}

bool haveOpenpyxl()
{
    return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}
} // namespace

class ExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tabrimo-export-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Two query tables, two source tables, a run: results in tables 1 and 2.
        fill(ws.query().table(1), {{"姓名"}, {"张三"}, {"李四"}});
        fill(ws.query().table(2), {{"姓名"}, {"王五"}});
        for (int n : {1, 2})
            ws.query().box(n) = CheckBox{"", true, true};
        fill(ws.source().table(1),
            {{"临时序号", "姓名", "备注", "空"}, {"A1", "张三", "a\tb\nc", ""}, {"A2", "李四", "x,y", ""},
                {"A3", "王五", "", "z"}});
        ws.source().table(1).setSequenceColumn(true); // as an import leaves it
        ws.source().box(1) = CheckBox{"", true, true};
        ws.query().tabNames[0] = "名单";
        ws.query().tabNames[1] = "名单";
        ws.settings.condition1.text = "姓名";
        compareExtractClicked(ws, ui);
        ws.exportNameStem = utf8FromPath(dir / pathFromUtf8("名单◇数据.xls"));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    Workspace ws;
    FakeUi ui;
};

// Closing asks only about results that were never exported: 导出 closes once the workbook is
// written (a cancelled save keeps the window), 不导出直接退出 closes, 取消 keeps it.
TEST_F(ExportTest, ClosingAsksAboutResultsNeverExported)
{
    struct Case
    {
        const char *what;
        std::vector<int> choose;
        std::vector<std::optional<std::string>> save;
        bool allowed;
    } cases[] = {
        {"cancel", {2}, {}, false},
        {"leave without exporting", {1}, {}, true},
        {"export, then save cancelled", {0}, {std::nullopt}, false},
        {"export", {0}, {"closing.xlsx"}, true},
    };
    for (const Case &c : cases) {
        ui.chooseAnswers = c.choose;
        ui.saveAnswers.clear();
        for (const auto &answer : c.save)
            ui.saveAnswers.push_back(answer ? std::optional<std::string>((dir / *answer).string()) : std::nullopt);
        ui.questions.clear();
        EXPECT_EQ(closingAllowed(ws, ui), c.allowed) << c.what;
        ASSERT_EQ(ui.questions.size(), 1u) << c.what;
        EXPECT_EQ(ui.questions[0].text, "比对结果尚未导出，确定退出吗？");
        EXPECT_EQ(ui.choices.back(), (std::vector<std::string>{"导出", "不导出直接退出", "取消"}));
    }
    // Exported now: no question until the next run.
    ui.questions.clear();
    EXPECT_TRUE(closingAllowed(ws, ui));
    EXPECT_TRUE(ui.questions.empty());
    compareExtractClicked(ws, ui);
    EXPECT_FALSE(closingAllowed(ws, ui)); // asked, and the last button (取消) keeps the window
    // Nothing run at all: no question.
    Workspace fresh;
    FakeUi quiet;
    EXPECT_TRUE(closingAllowed(fresh, quiet));
    EXPECT_TRUE(quiet.questions.empty());
}

TEST_F(ExportTest, XlsxReadsBackWithAnotherReader)
{
    if (!haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl not installed";
    const std::string target = (dir / "out.xlsx").string();
    ws.result().table(1).setTextColour(colours::blue);
    ui.saveAnswers.push_back(target);
    ASSERT_EQ(exportResults(ws, ui), target);
    const ReadBack back = readWithOpenpyxl(target);
    // Sheet names valid and unique; only the sequence and numbering columns left out; an empty
    // cell stays empty; TAB, line break and comma stay inside their cells.
    EXPECT_EQ(back.names, (std::vector<std::string>{"名单", "名单 (2)"}));
    ASSERT_EQ(back.sheets.size(), 2u);
    EXPECT_EQ(back.sheets[0], (Rows{{"姓名", "备注"}, {"张三", "a\tb\nc"}, {"李四", "x,y"}}));
    EXPECT_EQ(back.sheets[1], (Rows{{"姓名", "备注", "空"}, {"王五", "", "z"}}));
    EXPECT_EQ(back.numberFormat, "@");
    EXPECT_EQ(back.fontColour, "#0000ff");
    EXPECT_EQ(ws.statusLine.text, "导出到  " + target + "   成功");
    EXPECT_EQ(ws.statusLine.textColour, colours::magenta);
    // Nothing but the workbook is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A source sheet with a title above its header row: the run copies the heading from row 1,
// whose column 0 reads "A1", and the sequence column still stays out of the workbook.
TEST_F(ExportTest, SequenceColumnStaysOutWhateverRowTheHeadingCameFrom)
{
    Workspace titled;
    fill(titled.query().table(1), {{"姓名"}, {"张三"}});
    titled.query().box(1) = CheckBox{"", true, true};
    Table &source = titled.source().table(1);
    fill(source, {{"", "2024年名单", ""}, {"", "姓名", "电话"}, {"", "张三", "110"}});
    fillSequenceColumn(source, "A");
    titled.source().box(1) = CheckBox{"", true, true};
    titled.settings.condition1.text = "姓名";
    compareExtractClicked(titled, ui);
    ASSERT_EQ(titled.result().table(1).text(0, 0), "临时序号");
    titled.exportNameStem = (dir / "titled.xls").string();
    const std::string target = (dir / "titled.xls").string();
    ui.saveAnswers.push_back(target);
    ASSERT_EQ(exportResults(titled, ui), target);
    EXPECT_EQ(readWithFreexl(target).sheets.at(0), (Rows{{"姓名", "电话"}, {"张三", "110"}}));
    // A column 0 that is not one (the person deleted the sequence column) is exported.
    titled.result().table(1).deleteColumn(0);
    EXPECT_FALSE(titled.result().table(1).hasSequenceColumn());
    const std::string again = (dir / "titled-again.xls").string();
    ui.saveAnswers.push_back(again);
    ASSERT_EQ(exportResults(titled, ui), again);
    EXPECT_EQ(readWithFreexl(again).sheets.at(0), (Rows{{"姓名", "电话"}, {"张三", "110"}}));
}

TEST_F(ExportTest, XlsReadsBackWithFreexl)
{
    const std::string target = (dir / "out.xls").string();
    ui.saveAnswers.push_back(target);
    ASSERT_EQ(exportResults(ws, ui), target);
    const ReadBack back = readWithFreexl(target);
    EXPECT_EQ(back.names, (std::vector<std::string>{"名单", "名单 (2)"}));
    ASSERT_EQ(back.sheets.size(), 2u);
    EXPECT_EQ(back.sheets[0], (Rows{{"姓名", "备注"}, {"张三", "a\tb\nc"}, {"李四", "x,y"}}));
    // And our own reader agrees.
    Workspace again;
    ASSERT_TRUE(importDocument(again, ui, Side::Query, target));
    EXPECT_EQ(contents(again.query().table(2)), (Rows{{"姓名", "备注", "空"}, {"王五", "", "z"}}));
}

TEST_F(ExportTest, ProposedNameIsBuiltAfreshEachTime)
{
    const std::string expected = utf8FromPath(dir / pathFromUtf8("名单◇等同◇数据.xls"));
    for (int i = 0; i < 2; ++i) {
        exportResults(ws, ui); // cancelled
        ASSERT_EQ(ui.saveDialogs.size(), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(ui.saveDialogs.back().fileName, expected);
        EXPECT_EQ(ui.saveDialogs.back().filter, "*.xls (Excel文档)|*.xls|*.xlsx (Excel2007-2010文档)|*.xlsx");
    }
    EXPECT_EQ(proposedExportPath("/d/名单◇数据.docx", "等同and包含"), "/d/名单◇等同and包含◇数据.xlsx");
    EXPECT_EQ(proposedExportPath("/d/◇数据.mdb", "不等"), "/d/◇不等◇数据.xlsx");
    // Nothing imported: a visible name, not ".xlsx".
    EXPECT_EQ(proposedExportPath("", "等同"), paths::join(documentsFolder(), "比对结果.xlsx"));
}

TEST_F(ExportTest, ReplacingAsksFirstAndFailuresKeepTheOldFile)
{
    const std::string target = (dir / "old.xls").string();
    std::ofstream(target) << "earlier work";
    ui.saveAnswers.push_back(target);
    ui.questionAnswers.push_back(false);
    EXPECT_EQ(exportResults(ws, ui), "");
    ASSERT_EQ(ui.questions.size(), 1u);
    std::ifstream in(target);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "earlier work");

    // A table beyond the .xls limits: told to choose .xlsx, the old file untouched, no leftovers.
    ws.result().table(1).setColumnCount(300);
    ws.result().table(1).writeCell(1, 299, "wide");
    ui.saveAnswers.push_back(target);
    ui.questionAnswers.push_back(true);
    ui.messages.clear();
    EXPECT_EQ(exportResults(ws, ui), "");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(".xlsx"), std::string::npos);
    std::ifstream again(target);
    std::string still((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(still, "earlier work");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(ws.statusLine.text.find("成功"), std::string::npos);
}

TEST_F(ExportTest, NoDataMessageOnlyInteractively)
{
    Workspace empty;
    empty.exportNameStem = utf8FromPath(dir / pathFromUtf8("a◇b.xlsx"));
    ui.saveAnswers.push_back((dir / "x.xlsx").string());
    EXPECT_EQ(exportResults(empty, ui), "");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "没有可导出数据，程序已返回！");
    EXPECT_EQ(empty.statusLine.text, "文档提取结果");
    empty.batchMode = true;
    empty.batchFolder = dir.string();
    ui.messages.clear();
    EXPECT_EQ(exportResults(empty, ui), "");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ExportTest, BatchModeNumbersInsteadOfReplacing)
{
    ws.batchMode = true;
    ws.batchFolder = dir.string();
    const std::string first = exportResults(ws, ui);
    const std::string second = exportResults(ws, ui);
    EXPECT_EQ(first, utf8FromPath(dir / pathFromUtf8("名单◇数据.xls")));
    EXPECT_EQ(second, utf8FromPath(dir / pathFromUtf8("名单◇数据 (2).xls")));
    EXPECT_TRUE(ui.saveDialogs.empty());
    EXPECT_TRUE(fs::exists(pathFromUtf8(second)));
}

TEST_F(ExportTest, DefaultBatchFolderIsDatedInDocuments)
{
#ifdef _WIN32
    GTEST_SKIP() << "the documents folder comes from the system, not from a variable a test may set";
#else
    ws.batchMode = true;
    setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
    const std::string written = exportResults(ws, ui);
    unsetenv("XDG_DOCUMENTS_DIR");
    ASSERT_FALSE(written.empty());
    const std::string folder = fs::path(written).parent_path().filename().string();
    EXPECT_EQ(fs::path(written).parent_path().parent_path(), dir);
    EXPECT_NE(folder.find("比对结果"), std::string::npos);
#endif
}

TEST_F(ExportTest, SheetsFollowQueryTablesInUseAndOpenOnlyWhenWritten)
{
    ws.queryTablesInUse = 0; // no run since the query group was cleared: one sheet
    const std::string target = (dir / "one.xls").string();
    ui.saveAnswers.push_back(target);
    exportAndOpen(ws, ui);
    EXPECT_EQ(readWithFreexl(target).names.size(), 1u);
    EXPECT_EQ(ui.opened, (std::vector<std::string>{target}));
    exportAndOpen(ws, ui); // cancelled: nothing to open
    EXPECT_EQ(ui.opened.size(), 1u);
    // Without an application for workbooks, the status line says where the file is.
    ui.openSucceeds = false;
    ui.saveAnswers.push_back((dir / "two.xlsx").string());
    exportAndOpen(ws, ui);
    EXPECT_EQ(ws.statusLine.text,
        "导出到  " + utf8FromPath(dir / "two.xlsx") + "   成功；系统中没有能打开它的程序，请到该位置打开。");
}

TEST_F(ExportTest, SummarySheetOnlyWhenAskedAndNothingElseChanges)
{
    const std::string plain = (dir / "plain.xls").string(), summarised = (dir / "summary.xls").string();
    ui.saveAnswers.push_back(plain);
    exportResults(ws, ui);
    ws.settings.options.exportSummary = true;
    ws.queryFileLabel.text = "名单.xlsx";
    ui.saveAnswers.push_back(summarised);
    exportResults(ws, ui);

    const ReadBack before = readWithFreexl(plain), after = readWithFreexl(summarised);
    ASSERT_EQ(after.names.size(), before.names.size() + 1);
    EXPECT_EQ(after.names.back(), "比对摘要");
    for (std::size_t i = 0; i < before.sheets.size(); ++i)
        EXPECT_EQ(after.sheets[i], before.sheets[i]);
    const Rows &summary = after.sheets.back();
    ASSERT_EQ(summary.size(), 9u);
    EXPECT_EQ(summary[0][1], "名单.xlsx");
    EXPECT_EQ(summary[2][1], "姓名 等同");
    EXPECT_EQ(summary[4][1], "无");
    EXPECT_EQ(summary[6], (std::vector<std::string>{"需提取表", "查找值", "找到", "未找到", "空值"}));
    EXPECT_EQ(summary[7], (std::vector<std::string>{"名单", "2", "2", "0", "0"}));
    EXPECT_EQ(summary[8], (std::vector<std::string>{"名单", "1", "1", "0", "0"}));

    // Under 相似匹配 the summary ends with what similarity found, row by row.
    ws.query().table(1).writeCell(2, 0, "李 四四");
    ws.settings.options.similar = true;
    ws.settings.options.thresholdPermille = 500;
    compareExtractClicked(ws, ui);
    const std::string similar = (dir / "similar.xls").string();
    ui.saveAnswers.push_back(similar);
    exportResults(ws, ui);
    const Rows withFinds = readWithFreexl(similar).sheets.back();
    ASSERT_EQ(withFinds.size(), 13u);
    EXPECT_EQ(withFinds[10][0], "其中相似匹配 1 项");
    EXPECT_EQ(withFinds[11], (std::vector<std::string>{"需提取表", "查找值", "匹配值", "相似度", ""}));
    EXPECT_EQ(withFinds[12], (std::vector<std::string>{"名单", "李四四", "李四", "66%", ""}));
}

// A job asks for its export as a value: the summary sheet by the job's own options, whatever the
// window's 匹配选项 say, and the file it names, asked of nobody.
TEST(ExportRequest, AJobsExportGoesByTheJobAlone)
{
    const fs::path dir = fs::temp_directory_path() / ("tabrimo-job-export-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const bool summary : {true, false}) {
        Workspace ws;
        FakeUi ui;
        CompareJob job;
        job.queryDocument = job.sourceDocument = std::string(TABRIMO_TEST_DATA) + "/import/gbk.csv";
        job.column = "姓名";
        job.columnGiven = true;
        job.output = (dir / (summary ? "with.xlsx" : "without.xlsx")).string();
        job.options.exportSummary = summary;
        ASSERT_EQ(runCompareJob(ws, ui, job), JobOutcome::Completed);
        EXPECT_FALSE(ws.settings.options.exportSummary);
        EXPECT_TRUE(ui.saveAnswers.empty() && ui.messages.empty());
        const ReadResult back = readDocument(job.output);
        ASSERT_TRUE(back.ok()) << back.error;
        EXPECT_EQ(back.document.sheets.back().name == "比对摘要", summary);
    }
    fs::remove_all(dir);
}

TEST(Writers, BrokenUtf8BecomesReplacementCharacters)
{
    const std::vector<std::string> cells = {"名\xE5\x8D"
                                            "a",
        "\x95", "b,c"};
    SheetData sheet;
    sheet.name = "名\xE5\x8D"
                 "a";
    sheet.rows = 1;
    sheet.columns = 3;
    sheet.cell = [&](int, int c) { return std::string_view(cells[c]); };
    for (const char *ext : {".xlsx", ".xls"}) {
        const std::string path
            = (fs::temp_directory_path() / ("broken-utf8-" + std::to_string(::getpid()) + ext)).string();
        ASSERT_EQ(
            (std::string(ext) == ".xls" ? writeXlsWorkbook(path, {sheet}) : writeXlsxWorkbook(path, {sheet})).error,
            "");
        const ReadResult back = readDocument(path);
        ASSERT_TRUE(back.ok()) << ext << ": " << back.error;
        EXPECT_EQ(back.document.sheets[0].at(0, 0),
            "名\xEF\xBF\xBD\xEF\xBF\xBD"
            "a")
            << ext; // one for each broken byte
        EXPECT_EQ(back.document.sheets[0].at(0, 2), "b,c") << ext;
        fs::remove(path);
    }
}

// Sheets of every size around the blocks the writer makes its rows in come back cell for cell
// and in order; a write cancelled halfway says so.
TEST(Writers, RowsInBlocksReadBackInOrder)
{
    std::vector<SheetData> sheets;
    for (const int rows : {0, 1, 2047, 2048, 2049, 6145}) {
        SheetData sheet;
        sheet.name = "S" + std::to_string(rows);
        sheet.rows = rows;
        sheet.columns = 3;
        sheet.cell = [](int r, int c) -> std::string_view {
            static thread_local std::string text;
            if ((r + c) % 5 == 0)
                return {}; // gaps move the cell references
            text = std::to_string(r) + (c == 1 ? " 第二列 <&>" : "_" + std::to_string(c));
            return text;
        };
        sheets.push_back(sheet);
    }
    const std::string path = (fs::temp_directory_path() / ("blocks-" + std::to_string(::getpid()) + ".xlsx")).string();
    ASSERT_TRUE(writeXlsxWorkbook(path, sheets).ok());
    const ReadResult back = readDocument(path);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.document.sheets.size(), sheets.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet &got = back.document.sheets[i];
        SCOPED_TRACE(sheets[i].name);
        // Trailing gaps leave no cells, so a read-back sheet may be a row or column shorter.
        ASSERT_LE(got.rowCount(), sheets[i].rows);
        for (int r = 0; r < sheets[i].rows; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(got.at(r, c), sheets[i].cell(r, c)) << r << "," << c;
    }

    int calls = 0;
    EXPECT_TRUE(writeXlsxWorkbook(path, sheets, [&](double) { return ++calls < 3; }).cancelled());
    fs::remove(path);
}

namespace
{
// What xlrd (python3-xlrd, a reader independent of ours and of FreeXL) finds in an .xls: per
// sheet its name, size, and the first and last cells, one line each; empty if it cannot read it.
std::string readWithXlrd(const std::string &path)
{
    const std::string command = "/usr/bin/python3 -c '"
                                "import sys, xlrd\n"
                                "b = xlrd.open_workbook(sys.argv[1])\n"
                                "for s in b.sheets():\n"
                                "    print(s.name, s.nrows, s.ncols, s.cell_value(0, 0), "
                                "s.cell_value(s.nrows - 1, s.ncols - 1))\n"
                                "' '"
        + path + "' 2>&1";
    return commandOutput(command);
}

bool haveXlrd()
{
    return std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") == 0;
}
} // namespace

// A workbook of one small sheet, and one of ten full sheets (65,536 rows each, 10 MB: its FAT
// needs DIFAT sectors, its 65,536 shared strings more than 128 index buckets of 8), open in
// xlrd, the big one in FreeXL too.
TEST(Writers, XlsReadsBackWithXlrd)
{
    if (!haveXlrd())
        GTEST_SKIP() << "python3-xlrd not installed";
    // The texts stay put: the writer may hold on to what `cell` answered.
    std::vector<std::string> texts;
    for (int r = 0; r < kXlsMaxRows; ++r)
        texts.push_back("行" + std::to_string(r));
    auto sheetOf = [&](const std::string &name, int rows) {
        SheetData sheet;
        sheet.name = name;
        sheet.rows = rows;
        sheet.columns = 1;
        sheet.cell = [&](int r, int) -> std::string_view { return texts[r]; };
        return sheet;
    };
    const std::string path
        = (fs::temp_directory_path() / ("xlrd-check-" + std::to_string(::getpid()) + ".xls")).string();
    ASSERT_TRUE(writeXlsWorkbook(path, {sheetOf("名单", 3)}).ok());
    EXPECT_EQ(readWithXlrd(path), "名单 3 1 行0 行2\n");

    std::vector<SheetData> sheets;
    std::string want;
    for (int i = 1; i <= 10; ++i) {
        sheets.push_back(sheetOf("S" + std::to_string(i), kXlsMaxRows));
        want += "S" + std::to_string(i) + " 65536 1 行0 行65535\n";
    }
    ASSERT_TRUE(writeXlsWorkbook(path, sheets).ok());
    ASSERT_GT(fs::file_size(path), 109u * 128 * 512); // more FAT sectors than the header lists
    EXPECT_EQ(readWithXlrd(path), want);
    // FreeXL too.
    const ReadBack back = readWithFreexl(path);
    ASSERT_EQ(back.sheets.size(), 10u);
    ASSERT_EQ(back.sheets[9].size(), std::size_t(kXlsMaxRows));
    EXPECT_EQ(back.sheets[9].back(), std::vector<std::string>{"行65535"});
    fs::remove(path);
}

namespace
{
// The colours of the first sheet's cells as openpyxl (.xlsx) or xlrd (.xls) see them, one line
// per written cell: "row col text font fill", colours as rrggbb, "-" for no fill.
std::string coloursReadBack(const std::string &path)
{
    const std::string script = R"(
import sys
path = sys.argv[1]
if path.endswith(".xlsx"):
    import openpyxl
    ws = openpyxl.load_workbook(path).worksheets[0]
    for row in ws.iter_rows():
        for c in row:
            if c.has_style or c.value is not None:
                fill = c.fill.fgColor.rgb[-6:].lower() if c.fill.fill_type == "solid" else "-"
                print(c.row - 1, c.column - 1, c.value or "", str(c.font.color.rgb)[-6:].lower(), fill)
else:
    import xlrd
    b = xlrd.open_workbook(path, formatting_info=True)
    s = b.sheet_by_index(0)
    hexof = lambda i: "%02x%02x%02x" % b.colour_map[i]
    for r in range(s.nrows):
        for c in range(s.ncols):
            if s.cell_type(r, c) == xlrd.XL_CELL_EMPTY:
                continue
            xf = b.xf_list[s.cell_xf_index(r, c)]
            fill = hexof(xf.background.pattern_colour_index) if xf.background.fill_pattern == 1 else "-"
            print(r, c, s.cell_value(r, c), hexof(b.font_list[xf.font_index].colour_index), fill)
)";
    const fs::path scriptFile = fs::temp_directory_path() / ("tabrimo-colours-" + std::to_string(::getpid()) + ".py");
    std::ofstream(scriptFile) << script;
    return commandOutput("/usr/bin/python3 " + scriptFile.string() + " '" + path + "' 2>&1");
}
} // namespace

// The workbook shows what the result table shows: a cell's own text colour and background (a
// red row, a highlight), a blank cell's background; the other cells keep the table's colour.
TEST_F(ExportTest, CellColoursShowInTheWorkbook)
{
    if (!haveOpenpyxl() || !haveXlrd())
        GTEST_SKIP() << "python3-openpyxl and python3-xlrd are needed";
    Table &t = ws.result().table(1);
    t.setTextColour(colours::black);
    const int name = 1; // after the sequence column
    ASSERT_EQ(t.text(0, name), "姓名");
    t.setTextColourRange(Range(1, 0, 1, t.columnCount() - 1), colours::red);
    t.setBackColourRange(Range(2, name), rgb(0xCC, 0xE8, 0xFF));
    t.setTextColourRange(Range(2, name), rgb(0x12, 0x34, 0x56)); // not in the default palette
    t.writeCell(2, name + 1, "");
    t.setBackColourRange(Range(2, name + 1), rgb(0xFF, 0xFF, 0x99));
    const std::string want = "0 0 姓名 000000 -\n0 1 备注 000000 -\n"
                             "1 0 张三 ff0000 -\n1 1 a\tb\nc ff0000 -\n"
                             "2 0 李四 123456 cce8ff\n2 1  000000 ffff99\n";
    for (const char *name : {"colours.xlsx", "colours.xls"}) {
        const std::string target = (dir / name).string();
        ui.saveAnswers.push_back(target);
        ASSERT_EQ(exportResults(ws, ui), target);
        EXPECT_EQ(coloursReadBack(target), want) << name;
    }
}

// More colours than an .xls palette holds (56, one taken by the text's black): the first 55
// backgrounds keep their own colour, the later ones show as the nearest of those; .xlsx keeps
// every one.
TEST(Writers, ManyColoursFitThePalette)
{
    if (!haveOpenpyxl() || !haveXlrd())
        GTEST_SKIP() << "python3-openpyxl and python3-xlrd are needed";
    const int rows = 80;
    auto colourOf = [](int r) { return rgb(100 + r, 200 - r, 128); };
    SheetData sheet;
    sheet.name = "色";
    sheet.rows = rows;
    sheet.columns = 1;
    sheet.cell = [](int, int) -> std::string_view { return "x"; };
    sheet.colours = [&](int r, int) { return CellColours{std::nullopt, colourOf(r)}; };
    for (const bool xlsx : {true, false}) {
        const std::string path
            = (fs::temp_directory_path() / ("many-" + std::to_string(::getpid()) + (xlsx ? ".xlsx" : ".xls"))).string();
        ASSERT_TRUE((xlsx ? writeXlsxWorkbook(path, {sheet}) : writeXlsWorkbook(path, {sheet})).ok());
        std::string want;
        for (int r = 0; r < rows; ++r) {
            char line[64];
            std::snprintf(line, sizeof line, "%d 0 x 000000 %06x\n", r, colourOf(xlsx ? r : std::min(r, 54)));
            want += line;
        }
        EXPECT_EQ(coloursReadBack(path), want) << path;
        fs::remove(path);
    }
}

TEST(SheetNames, ValidForTheOfficeApplications)
{
    EXPECT_EQ(validSheetNames({"a/b:c", "", "'x'", "名单", "名单", std::string(40, 'L')}),
        (std::vector<std::string>{"abc", "Sheet2", "x", "名单", "名单 (2)", std::string(31, 'L')}));
}
