#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "commands/batch.h"
#include "commands/export.h"
#include "commands/shell.h"
#include "fakeui.h"
#include "formats/cfb/compoundfile.h"
#include "formats/workbookwriter.h"
#include "platform/files.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;
namespace fs = std::filesystem;

namespace
{
const fs::path kData = fs::path(TABRIMO_TEST_DATA) / "import";

std::vector<std::string> listed(const Table &list)
{
    std::vector<std::string> out;
    for (int r = 1; r < list.rowCount(); ++r)
        out.emplace_back(list.text(r, 1));
    return out;
}
} // namespace

TEST(DocumentLists, AddTickDeleteClear)
{
    Workspace ws;
    FakeUi ui;
    addDocumentPaths(ws, ui, Side::Query, {"/a.xls"});
    toggleDocument(ws, Side::Query, 1);
    EXPECT_EQ(ws.queryDocuments.readCell(1, 0), "假");
    ui.openFilesAnswers.push_back({"/a.xls", "/b.docx", "/c.mdb"});
    addDocuments(ws, ui, Side::Query);
    EXPECT_EQ(listed(ws.queryDocuments), (std::vector<std::string>{"/a.xls", "/b.docx", "/c.mdb"}));
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(ws.queryDocuments.readCell(r, 0), "真") << r; // every row ticked again
    EXPECT_FALSE(ws.queryDocuments.isEditable());
    EXPECT_EQ(ui.openDialogs.at(0).title, "请选择文件");

    ws.queryDocuments.selectRange({1, 0, 2, 1});
    deleteSelectedDocuments(ws, ui, Side::Query);
    EXPECT_EQ(listed(ws.queryDocuments), (std::vector<std::string>{"/c.mdb"}));
    deleteSelectedDocuments(ws, ui, Side::Query); // nothing selected
    EXPECT_EQ(listed(ws.queryDocuments).size(), 1u);
    clearDocuments(ws, Side::Query);
    EXPECT_EQ(ws.queryDocuments.rowCount(), 1);
    clearDocuments(ws, Side::Query);
    EXPECT_EQ(ws.queryDocuments.rowCount(), 1);
}

TEST(DocumentLists, MultiDocumentModeAndPanelSwap)
{
    Workspace ws;
    multiDocumentToggled(ws, true);
    EXPECT_TRUE(ws.autoCompareButton.enabled);
    EXPECT_TRUE(ws.documentListButton.enabled);
    EXPECT_FALSE(ws.compareExtractButton.enabled);
    EXPECT_FALSE(ws.deepExtractButton.enabled);
    documentListButtonClicked(ws);
    EXPECT_TRUE(ws.documentListsShown);
    EXPECT_EQ(ws.documentListButton.caption, "退出添加文档");
    EXPECT_EQ(ws.sourceDocuments.text(0, 1), "导入比对文件名");
    multiDocumentToggled(ws, false);
    EXPECT_FALSE(ws.documentListsShown);
    EXPECT_EQ(ws.documentListButton.caption, "设置多文档");
    EXPECT_FALSE(ws.autoCompareButton.enabled);
    EXPECT_TRUE(ws.compareExtractButton.enabled);
}

class BatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tabrimo-batch-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "in" / "other");
        fs::create_directories(dir / "out");
        copy("basic.xlsx", "q1.xlsx");
        copy("basic.xls", "q2.xls");
        copy("basic.xls", "s1.xls");
        copy("gbk.csv", "s2.csv");
        copy("basic.xlsx", "s3.xlsx");
        ws.settings.condition1.text = "姓名";
    }
    void TearDown() override { fs::remove_all(dir); }
    void copy(const char *from, const char *to) { fs::copy_file(kData / from, dir / "in" / to); }
    std::string in(const char *name) { return (dir / "in" / name).string(); }

    fs::path dir;
    Workspace ws;
    FakeUi ui;
};

TEST_F(BatchTest, PreconditionsRefuseWithTheirMessages)
{
    ws.settings.condition1.text = " ";
    EXPECT_TRUE(runBatch(ws, ui).empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "温馨提示");
    EXPECT_EQ(ui.messages[0].text, "你还未填入比对列头条件！");
    ws.settings.condition1.text = "姓名";
    addDocumentPaths(ws, ui, Side::Source, {in("s1.xls")});
    EXPECT_TRUE(runBatch(ws, ui).empty());
    EXPECT_EQ(ui.messages.back().text, "你还未添加需提取或被提取的文件！");
    EXPECT_TRUE(ui.folderTitles.empty());
    EXPECT_FALSE(ws.batchMode);
}

TEST_F(BatchTest, EveryPairInOrderWithAFailureInTheMiddle)
{
    multiDocumentToggled(ws, true);
    addDocumentPaths(ws, ui, Side::Query, {in("q1.xlsx"), in("q2.xls")});
    addDocumentPaths(ws, ui, Side::Source, {in("s1.xls"), in("missing.xlsx"), in("s3.xlsx"), in("s2.csv")});
    toggleDocument(ws, Side::Source, 4); // s2.csv left out
    ui.folderAnswers.push_back((dir / "out").string());
    std::vector<std::string> heard;
    bool buttonsShownDuringTheBatch = false;
    const auto pairs = runBatch(ws, ui, [&](const PairOutcome &p) {
        heard.push_back(fs::path(p.source).filename().string());
        buttonsShownDuringTheBatch = buttonsShownDuringTheBatch || ws.compareExtractButton.enabled
            || ws.deepExtractButton.enabled;
    });
    EXPECT_FALSE(buttonsShownDuringTheBatch); // a command the batch refuses is never offered

    ASSERT_EQ(pairs.size(), 6u);
    const std::vector<std::pair<std::string, std::string>> order = {{"q1.xlsx", "s1.xls"}, {"q1.xlsx", "missing.xlsx"},
        {"q1.xlsx", "s3.xlsx"}, {"q2.xls", "s1.xls"}, {"q2.xls", "missing.xlsx"}, {"q2.xls", "s3.xlsx"}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(fs::path(pairs[i].query).filename(), order[i].first) << i;
        EXPECT_EQ(fs::path(pairs[i].source).filename(), order[i].second) << i;
    }
    EXPECT_EQ(heard.size(), 6u);
    EXPECT_FALSE(pairs[1].failure.empty());
    EXPECT_TRUE(pairs[1].written.empty());
    EXPECT_EQ(pairs[0].written, utf8FromPath(dir / "out" / pathFromUtf8("q1◇s1.xls")));
    EXPECT_EQ(pairs[5].written, utf8FromPath(dir / "out" / pathFromUtf8("q2◇s3.xlsx")));
    EXPECT_GT(pairs[0].rowsExtracted, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 4);
    // No dialogs during the batch; the failures are listed once, at the end.
    EXPECT_TRUE(ui.saveDialogs.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("missing.xlsx"), std::string::npos);
    EXPECT_NE(ws.statusLine.text.find("写出 4 个工作簿"), std::string::npos);
    // The missing document fails two pairs; q1.xlsx's third sheet has no 姓名, so its other two
    // pairs stop part-way: they write what they found and fail as well.
    EXPECT_NE(ws.statusLine.text.find("4 对失败"), std::string::npos) << ws.statusLine.text;
    EXPECT_NE(pairs[0].failure.find("结果不完整"), std::string::npos) << pairs[0].failure;
    EXPECT_TRUE(pairs[3].failure.empty());
    EXPECT_FALSE(ws.batchMode);
    // Multi-document mode is still on: the single-run buttons are off as they were before.
    EXPECT_FALSE(ws.compareExtractButton.enabled);
    EXPECT_FALSE(ws.deepExtractButton.enabled);
    // The dialog names the folder the results really go to without a choice.
    EXPECT_EQ(ui.folderTitles.at(0), "请选择比对结果保存的目录，如果未选择默认保存在 " + todaysBatchFolder());
}

// A pair whose run finds nothing writes no workbook and is counted apart; the rows counted are
// the rows found, never the values listed in red as not found.
TEST_F(BatchTest, PairsThatExtractNothingWriteNoWorkbook)
{
    std::ofstream(dir / "in" / "nobody.csv") << "姓名\n无名氏\n";
    // One table with the header: a workbook with further sheets lacking it would stop the run.
    std::ofstream(dir / "in" / "names.csv") << "姓名\n张三\n李四\n王五\n";
    addDocumentPaths(ws, ui, Side::Query, {in("names.csv")});
    addDocumentPaths(ws, ui, Side::Source, {in("nobody.csv"), in("s2.csv")});
    ui.folderAnswers.push_back((dir / "out").string());
    const auto pairs = runBatch(ws, ui);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].rowsExtracted, 0);
    EXPECT_TRUE(pairs[0].written.empty());
    EXPECT_TRUE(pairs[0].failure.empty());
    EXPECT_EQ(pairs[1].rowsExtracted, 2); // 张三 and 李四; 王五 is listed as not found
    EXPECT_FALSE(pairs[1].written.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
    EXPECT_EQ(ws.statusLine.text,
        "批量比对完成：共 2 对，写出 1 个工作簿，保存在“" + (dir / "out").string() + "”，1 对无可导出数据");
    // A click on the status line opens that folder; the next status text forgets it.
    EXPECT_EQ(ws.statusLine.link, (dir / "out").string());
    openStatusLink(ws, ui);
    EXPECT_EQ(ui.opened, std::vector<std::string>{(dir / "out").string()});
    ws.statusLine.show("下一件事");
    EXPECT_TRUE(ws.statusLine.link.empty());
}

// A pair whose source has no column of that header could not be compared at all: it failed,
// and says why, instead of passing for a pair with nothing to export.
TEST_F(BatchTest, PairWithoutTheHeaderFails)
{
    std::ofstream(dir / "in" / "other.csv") << "名字\n张三\n";
    std::ofstream(dir / "in" / "names.csv") << "姓名\n张三\n李四\n王五\n";
    addDocumentPaths(ws, ui, Side::Query, {in("names.csv")});
    addDocumentPaths(ws, ui, Side::Source, {in("other.csv"), in("s2.csv")});
    ui.folderAnswers.push_back((dir / "out").string());
    const auto pairs = runBatch(ws, ui);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].failure, "被提取的文档中没有找到表列头“姓名”");
    EXPECT_TRUE(pairs[0].written.empty());
    EXPECT_TRUE(pairs[1].failure.empty());
    EXPECT_FALSE(pairs[1].written.empty());
    EXPECT_NE(ws.statusLine.text.find("1 对失败"), std::string::npos);
    EXPECT_EQ(ws.statusLine.text.find("无可导出数据"), std::string::npos);
    EXPECT_NE(ui.messages.back().text.find("没有找到表列头“姓名”"), std::string::npos);
}

// A pair whose run did not finish failed, whatever it wrote: refused (nothing ticked on the query
// side, no message box in the middle of the batch) or stopped part-way (a later sheet of the
// query workbook lacks the header: the rows of the sheets before are written, and the list of
// failures says so).
TEST_F(BatchTest, PairsWhoseRunDidNotFinishFail)
{
    fs::copy_file(kData / "empty.docx", dir / "in" / "empty.docx");
    addDocumentPaths(ws, ui, Side::Query, {in("empty.docx"), in("q1.xlsx")});
    addDocumentPaths(ws, ui, Side::Source, {in("s2.csv")});
    ui.folderAnswers.push_back((dir / "out").string());
    const auto pairs = runBatch(ws, ui);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].failure, "请选择需提取的文档表格");
    EXPECT_TRUE(pairs[0].written.empty());
    EXPECT_EQ(pairs[1].rowsExtracted, 2);
    EXPECT_FALSE(pairs[1].written.empty());
    EXPECT_EQ(pairs[1].failure, "需提取的文档中没有找到表列头“姓名”（已将提取到的 2 行写入“q1◇s2.xlsx”，结果不完整）");
    EXPECT_NE(ws.statusLine.text.find("写出 1 个工作簿"), std::string::npos) << ws.statusLine.text;
    EXPECT_NE(ws.statusLine.text.find("2 对失败"), std::string::npos) << ws.statusLine.text;
    // One message, the list of failures at the end.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("以下 2 对文档未能完成"), std::string::npos);
}

// A source document read in part (a damaged .xls: its sheet ends early) gives part of a result:
// the pair fails and says what was missing, also when it wrote what it found.
TEST_F(BatchTest, PairWithADamagedDocumentFails)
{
    std::vector<std::vector<std::string>> cells{{"姓名", "单位"}, {"张三", "厂"}};
    for (int r = 2; r < 300; ++r)
        cells.push_back({"人" + std::to_string(r), "厂"});
    SheetData s;
    s.name = "Sheet1";
    s.rows = 300;
    s.columns = 2;
    s.cell = [&cells](int r, int c) -> std::string_view { return cells[r][c]; };
    const std::string damaged = in("damaged.xls");
    ASSERT_TRUE(writeXlsWorkbook(damaged, {s}).ok());
    {
        const CompoundFile ole(damaged);
        std::vector<std::uint8_t> stream;
        std::string why;
        ole.read(*ole.find("Workbook"), std::size_t(1) << 30, stream, why);
        for (std::size_t i = stream.size() * 3 / 4; i < stream.size() * 3 / 4 + 256; ++i)
            stream[i] = static_cast<std::uint8_t>(0xA5 ^ i);
        ASSERT_EQ(writeCompoundFile(damaged, {{"Workbook", {std::span<const std::uint8_t>(stream)}}}), "");
    }
    std::ofstream(dir / "in" / "names.csv") << "姓名\n张三\n";
    addDocumentPaths(ws, ui, Side::Query, {in("names.csv")});
    addDocumentPaths(ws, ui, Side::Source, {damaged});
    ui.folderAnswers.push_back((dir / "out").string());
    const auto pairs = runBatch(ws, ui);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_FALSE(pairs[0].written.empty());
    EXPECT_EQ(pairs[0].failure.rfind("被提取文档已损坏：工作表“Sheet1”第 ", 0), 0u) << pairs[0].failure;
    EXPECT_NE(pairs[0].failure.find("结果不完整"), std::string::npos) << pairs[0].failure;
    EXPECT_NE(ws.statusLine.text.find("1 对失败"), std::string::npos);
}

// Pairs that would get one name carry what tells them apart: the query's extension (q1.xlsx,
// q1.xls), the source's folder (in/s1.xls, in/other/s1.xls); pairs alone keep the plain name.
// A second batch into the same folder numbers its files rather than replacing the first ones.
TEST_F(BatchTest, SameFileNamesNeverOverwrite)
{
    fs::copy_file(kData / "basic.xls", dir / "in" / "other" / "s1.xls");
    copy("basic.xls", "q1.xls");
    addDocumentPaths(ws, ui, Side::Query, {in("q1.xlsx"), in("q1.xls")});
    addDocumentPaths(ws, ui, Side::Source, {in("s1.xls"), (dir / "in" / "other" / "s1.xls").string(), in("s2.csv")});
    const auto out = [&](const std::string &name) { return utf8FromPath(dir / "out" / pathFromUtf8(name)); };
    for (const char *suffix : {"", " (2)"}) {
        ui.folderAnswers.push_back((dir / "out").string());
        const auto pairs = runBatch(ws, ui);
        ASSERT_EQ(pairs.size(), 6u);
        const std::string s(suffix);
        EXPECT_EQ(pairs[0].written, out("q1.xlsx◇s1（in）" + s + ".xls"));
        EXPECT_EQ(pairs[1].written, out("q1.xlsx◇s1（other）" + s + ".xls"));
        EXPECT_EQ(pairs[2].written, out("q1.xlsx◇s2" + s + ".xlsx")); // a .csv source gives an .xlsx
        EXPECT_EQ(pairs[3].written, out("q1.xls◇s1（in）" + s + ".xls"));
        EXPECT_EQ(pairs[4].written, out("q1.xls◇s1（other）" + s + ".xls"));
        EXPECT_EQ(pairs[5].written, out("q1.xls◇s2" + s + ".xlsx"));
    }
}
