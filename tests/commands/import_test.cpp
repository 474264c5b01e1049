#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/import.h"
#include "commands/run.h"
#include "fakeui.h"
#include "formats/cfb/compoundfile.h"
#include "formats/documentreader.h"
#include "formats/isolation/isolatedreader.h"
#include "tables.h"
#include "zipfiles.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
const std::string kData = std::string(TABRIMO_TEST_DATA) + "/import/";
}

class ImportTest : public ::testing::Test
{
protected:
    Workspace ws;
    FakeUi ui;
};

TEST_F(ImportTest, WorkbookIntoQuerySideShowsCellsAsTheSpreadsheetDoes)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xlsx"));
    EXPECT_TRUE(ui.messages.empty());
    const Table &t = ws.query().table(1);
    EXPECT_EQ(contents(t),
        (Rows{{"姓名", "金额", "比例", "日期", "身份证号", "备注", "数量"},
            {"张三", "1,234.50", "26%", "2012/9/14", "330106200202034898", "前后有空格", "12"},
            {"李四", "-3.14", "100.00%", "2020年1月1日", "32057119600818222X", "含,逗号\t制表", "0.1"},
            {"王　五", "1E+16", "0.5", "2021-03-05 14:30", "", "换行\n第二行", "TRUE"},
            {"", "", "", "", "", "合并", ""}}));
    EXPECT_EQ(ws.query().tabNames[0], "名单");
    EXPECT_EQ(ws.query().tabNames[1], "空表");
    EXPECT_EQ(ws.query().tabNames[2], "隐藏");
    EXPECT_TRUE(ws.query().box(1).checked);
    // The empty sheet is one empty cell and does not take part.
    EXPECT_EQ(ws.query().table(2).rowCount(), 1);
    EXPECT_EQ(ws.query().table(2).columnCount(), 1);
    EXPECT_FALSE(ws.query().box(2).enabled);
    // A used range not starting at A1 is read from A1 to its last cell.
    EXPECT_EQ(ws.query().table(4).text(2, 2), "左上");
    EXPECT_EQ(ws.query().table(4).text(5, 4), "右下");
    // Tables beyond the document keep their start state.
    EXPECT_EQ(ws.query().tabNames[4], "表五");
    EXPECT_FALSE(ws.query().box(5).enabled);
    EXPECT_TRUE(ws.queryFitColumnsEnabled); // the last sheet decides
    EXPECT_EQ(ws.queryFileLabel.text, "basic.xlsx");
    EXPECT_TRUE(ws.queryImported);
    EXPECT_TRUE(ws.deepExtractButton.enabled);
    EXPECT_FALSE(ws.importInProgress);
    EXPECT_NE(t.columnWidth(0), Table::kDefaultColumnWidth); // fitted on the query side
}

TEST_F(ImportTest, SourceSideGetsSequenceColumnWithSheetLetters)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, kData + "twelve-sheets.xlsx"));
    const Table &t3 = ws.source().table(3);
    EXPECT_EQ(contents(t3), (Rows{{"临时序号", "表3"}}));
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, kData + "basic.xlsx"));
    const Table &t = ws.source().table(1);
    EXPECT_EQ(t.text(0, 0), "临时序号");
    EXPECT_EQ(t.text(1, 0), "A1");
    EXPECT_EQ(t.text(4, 0), "A4");
    EXPECT_EQ(t.text(1, 1), "张三");
    EXPECT_EQ(t.shownTextColour(0, 0), colours::magenta);
    EXPECT_TRUE(t.cellReadOnly(4, 0));
    EXPECT_EQ(ws.source().table(4).text(1, 0), "D1");
    // The second import cleared the group first: nothing of the twelve-sheet workbook is left.
    EXPECT_EQ(ws.source().tabNames[5], "表六");
    EXPECT_EQ(ws.source().table(6).text(0, 1), "");
    EXPECT_TRUE(ws.sourceImported);
}

TEST_F(ImportTest, MoreThanTenSheetsLoadTheFirstTenAndSaySo)
{
    ws.query().currentTab = 6; // the person was looking at another tab
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "twelve-sheets.xlsx"));
    EXPECT_EQ(ws.query().currentTab, 0); // what came in is shown from its first table
    EXPECT_EQ(ws.query().tabNames[9], "S10");
    EXPECT_EQ(ws.query().table(10).text(0, 0), "表10");
    EXPECT_NE(ws.statusLine.text.find("2"), std::string::npos);
    EXPECT_NE(ws.statusLine.text.find("未导入"), std::string::npos);
}

TEST_F(ImportTest, Date1904System)
{
    // Also when an extension element of a later Excel repeats workbookPr without the flag.
    for (const char *file : {"date1904.xlsx", "date1904-ext.xlsx"}) {
        ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + file));
        EXPECT_EQ(ws.query().table(1).text(1, 0), "2012/9/14") << file;
    }
}

// ISO 8601 date cells show through their number format like any date; a text cell shows
// through the format's text section.
TEST_F(ImportTest, DateCellsAndTextFormats)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "typed-cells.xlsx"));
    EXPECT_EQ(contents(ws.query().table(1)),
        (Rows{{"日期", "时刻", "姓名"}, {"2009-05-07 11:01:02", "2009/5/7", "Name: Bob"}}));
}

// A merged range shows only its top-left cell, whatever the hidden cells still hold.
TEST_F(ImportTest, MergedRangesShowTheirTopLeftCell)
{
    for (const char *file : {"merged.xlsx", "merged.xls"}) {
        ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + file)) << file;
        EXPECT_EQ(contents(ws.query().table(1)), (Rows{{"标题", "", "可见"}, {"", "", "x"}})) << file;
    }
}

TEST_F(ImportTest, UnreadableDocumentsChangeNothing)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xlsx"));
    const Rows before = contents(ws.query().table(1));
    const std::string stem = ws.exportNameStem;
    const std::filesystem::path dir = std::filesystem::temp_directory_path()
        / ("tabrimo-import-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string notZip = (dir / "fake.xlsx").string();
    {
        std::ofstream(notZip) << "this is not a workbook";
    }
    const std::string empty = (dir / "empty.xlsx").string();
    {
        std::ofstream out(empty);
    }
    const std::string truncated = (dir / "truncated.xlsx").string();
    {
        std::ifstream in(kData + "basic.xlsx", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    for (const std::string &path :
        {notZip, empty, truncated, (dir / "missing.xlsx").string(), (dir / "notes.pdf").string()}) {
        ui.messages.clear();
        EXPECT_FALSE(importDocument(ws, ui, Side::Query, path)) << path;
        ASSERT_EQ(ui.messages.size(), 1u) << path;
        EXPECT_NE(ui.messages[0].text.find(fileNameOf(path)), std::string::npos) << ui.messages[0].text;
        EXPECT_EQ(contents(ws.query().table(1)), before) << path;
        EXPECT_TRUE(ws.query().box(1).checked) << path;
        EXPECT_EQ(ws.queryFileLabel.text, "basic.xlsx") << path;
        EXPECT_EQ(ws.exportNameStem, stem) << path;
        EXPECT_FALSE(ws.importInProgress);
        EXPECT_EQ(ws.statusLine.textColour, colours::red) << path; // a failure, not a success
    }
    // The next import that works reads in the ordinary colour again, and says what came in: the
    // tables filled and their rows.
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xlsx"));
    EXPECT_EQ(ws.statusLine.textColour, colours::black);
    EXPECT_EQ(ws.statusLine.text, "已导入“basic.xlsx”：4 张表，共 13 行");
    EXPECT_EQ(messages::grouped(1204), "1,204");
    EXPECT_EQ(messages::grouped(1000000), "1,000,000");
    EXPECT_EQ(messages::grouped(999), "999");
    std::filesystem::remove_all(dir);
}

// A document opens as what its content is, whatever its name says; only an encrypted one is
// called encrypted.
TEST_F(ImportTest, ExtensionsThatLie)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path()
        / ("tabrimo-lies-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct
    {
        const char *from, *to, *firstCell;
    } cases[] = {{"basic.xls", "xls-named.xlsx", "姓名"}, {"basic.xlsx", "xlsx-named.xls", "姓名"},
        {"basic.docx", "docx-named.doc", "人员名单"}, {"basic.xls", "xls-named.docx", "姓名"}};
    for (const auto &c : cases) {
        std::filesystem::copy_file(kData + c.from, dir / c.to);
        ui.messages.clear();
        EXPECT_TRUE(importDocument(ws, ui, Side::Query, (dir / c.to).string())) << c.to;
        EXPECT_TRUE(ui.messages.empty()) << c.to;
        EXPECT_EQ(ws.query().table(1).text(0, 0), c.firstCell) << c.to;
    }
    std::filesystem::remove_all(dir);

    const std::filesystem::path corpus = std::filesystem::path(TABRIMO_TEST_DATA) / "../../../shared/corpus/broken";
    if (!std::filesystem::exists(corpus))
        GTEST_SKIP() << "corpus not present";
    const struct
    {
        const char *file, *reason;
    } encrypted[] = {{"PasswordProtected.doc", "文档已加密"}, {"bug53475-password-is-pass.docx", "文档已加密"},
        {"protected_passtika.xlsx", "工作簿已加密"}, {"password.xls", "工作簿已加密"}};
    for (const auto &e : encrypted) {
        ui.messages.clear();
        EXPECT_FALSE(importDocument(ws, ui, Side::Query, (corpus / e.file).string())) << e.file;
        ASSERT_EQ(ui.messages.size(), 1u) << e.file;
        EXPECT_NE(ui.messages[0].text.find(e.reason), std::string::npos) << ui.messages[0].text;
    }
}

namespace
{
// Excel's binary records, as the tests below write them by hand.
std::string u16(int v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

void record(std::string &out, std::uint16_t type, const std::string &body)
{
    out += u16(type) + u16(static_cast<int>(body.size())) + body;
}

// A BIFF5 workbook (Excel 5.0/95) written record by record: one sheet named `sheetName` with
// `label` in A1, both as bytes of the workbook's code page; a CODEPAGE record when `codePage`
// is not 0, a font of `charset`.
void writeBiff5(
    const std::string &path, int codePage, int charset, const std::string &sheetName, const std::string &label)
{
    auto bof = [&](int type) { return u16(0x0500) + u16(type) + u16(0x0DBB) + u16(0x07CC); };
    std::string globals;
    record(globals, 0x0809, bof(0x0005));
    if (codePage)
        record(globals, 0x0042, u16(codePage));
    record(globals, 0x0031,
        u16(200) + u16(0) + u16(0x7FFF) + u16(400) + u16(0) + std::string(1, '\0') + std::string(1, '\0')
            + std::string(1, static_cast<char>(charset)) + std::string(1, '\0') + std::string(1, '\5') + "Arial");
    const std::string sheetRecordBody = std::string(4, '\0') + std::string(2, '\0')
        + std::string(1, static_cast<char>(sheetName.size())) + sheetName;
    std::string tail;
    record(tail, 0x000A, "");
    const std::size_t sheetAt = globals.size() + 4 + sheetRecordBody.size() + tail.size();
    std::string body = sheetRecordBody;
    for (int k = 0; k < 4; ++k)
        body[static_cast<std::size_t>(k)] = static_cast<char>((sheetAt >> (8 * k)) & 0xFF);
    record(globals, 0x0085, body);
    globals += tail;
    std::string sheet;
    record(sheet, 0x0809, bof(0x0010));
    record(sheet, 0x0204, u16(0) + u16(0) + u16(0) + u16(static_cast<int>(label.size())) + label);
    record(sheet, 0x000A, "");
    const std::string stream = globals + sheet;

    // Small enough for the container's mini stream.
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(stream.data());
    ASSERT_EQ(writeCompoundFile(path, {{"Book", {std::span(bytes, stream.size())}}}), "");
}
} // namespace

// Workbooks of Excel 5.0/95 store text in their code page: from the CODEPAGE record, else from
// the fonts' character set; bytes the code page does not know never become broken UTF-8.
TEST_F(ImportTest, Biff5TextInItsCodePage)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path()
        / ("tabrimo-biff5-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string gbkSheet = "\xC3\xFB\xB5\xA5", gbkLabel = "\xD5\xC5\xC8\xFD"; // 名单, 张三
    const struct
    {
        int codePage, charset;
        std::string sheet, label, shownSheet, shownLabel;
    } cases[] = {
        {936, 0, gbkSheet, gbkLabel, "名单", "张三"},
        {0, 134, gbkSheet, gbkLabel, "名单", "张三"}, // no CODEPAGE: the font says GB2312
        {950, 0, "\xA6\x57", "\xB1\x69\xA4\x54", "名", "張三"},
        {10029, 0, "A", "\x80", "A", "Ä"}, // Mac Central European
        {1251, 0, "A", "\xC8\xE2\xE0\xED", "A", "Иван"},
        {1252, 0, "A", "x\x81y", "A", "x\u0081y"}, // undefined in 1252: read as Latin-1
    };
    for (const auto &c : cases) {
        const std::string path = (dir / "old.xls").string();
        writeBiff5(path, c.codePage, c.charset, c.sheet, c.label);
        ASSERT_TRUE(importDocument(ws, ui, Side::Query, path)) << c.codePage;
        EXPECT_EQ(ws.query().tabNames[0], c.shownSheet) << c.codePage;
        EXPECT_EQ(ws.query().table(1).text(0, 0), c.shownLabel) << c.codePage;
    }
    std::filesystem::remove_all(dir);
}

// Excel 2.x and 4.0 worksheets are bare record streams: BIFF2 with cells of its own kind and
// formats chosen in the cells' attribute bytes, BIFF4 with FORMAT and XF records. The one
// sheet is named after the file.
TEST_F(ImportTest, OldWorksheetsShowTheirFormats)
{
    auto f64 = [](double v) {
        std::string b(8, '\0');
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    auto byteString = [](const std::string &t) { return std::string(1, static_cast<char>(t.size())) + t; };
    const std::filesystem::path dir = std::filesystem::temp_directory_path()
        / ("tabrimo-oldbiff-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    std::string biff2;
    record(biff2, 0x0009, u16(0x0002) + u16(0x0010));
    for (const char *code : {"General", "0%", "yyyy/m/d"})
        record(biff2, 0x001E, byteString(code));
    auto attributes = [](int format) { return std::string{'\0', static_cast<char>(format), '\0'}; };
    record(biff2, 0x0004, u16(0) + u16(0) + attributes(0) + byteString("Name"));
    record(biff2, 0x0003, u16(1) + u16(0) + attributes(1) + f64(0.25));
    record(biff2, 0x0003, u16(1) + u16(1) + attributes(2) + f64(41166));
    record(biff2, 0x0002, u16(1) + u16(2) + attributes(0) + u16(42));
    record(biff2, 0x0005, u16(1) + u16(3) + attributes(0) + std::string{'\1', '\0'});
    record(biff2, 0x000A, "");
    std::ofstream((dir / "old2.xls").string(), std::ios::binary) << biff2;
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, (dir / "old2.xls").string()));
    EXPECT_EQ(ws.query().tabNames[0], "old2");
    EXPECT_EQ(contents(ws.query().table(1)), (Rows{{"Name", "", "", ""}, {"25%", "2012/9/14", "42", "TRUE"}}));

    std::string biff4;
    record(biff4, 0x0409, u16(0) + u16(0x0010) + u16(0));
    record(biff4, 0x0042, u16(936)); // a Chinese Excel 4.0: its texts in GBK
    for (const char *code : {"General", "0.00%", "yyyy\"\xC4\xEA\"m\"\xD4\xC2\"d\"\xC8\xD5\""})
        record(biff4, 0x041E, u16(0) + byteString(code));
    for (int format : {0, 1, 2})
        record(biff4, 0x0443, std::string{'\0', static_cast<char>(format)} + std::string(10, '\0'));
    record(biff4, 0x0203, u16(0) + u16(0) + u16(1) + f64(0.125));
    record(biff4, 0x0203, u16(0) + u16(1) + u16(2) + f64(41166));
    record(biff4, 0x000A, "");
    std::ofstream((dir / "old4.xls").string(), std::ios::binary) << biff4;
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, (dir / "old4.xls").string()));
    EXPECT_EQ(contents(ws.query().table(1)), (Rows{{"12.50%", "2012年9月14日"}}));
    std::filesystem::remove_all(dir);
}

// What the import accepts, the open dialogs offer.
TEST(DocumentKinds, EveryAcceptedExtensionIsInTheDialogFilter)
{
    const std::string filter = importFileFilter();
    for (const char *ext : {"xls", "xlsx", "xlsm", "ods", "csv", "txt", "doc", "docx", "docm", "mdb", "accdb"}) {
        EXPECT_NE(formatOf(std::string("a.") + ext), nullptr) << ext;
        const std::string pattern = std::string("*.") + ext;
        EXPECT_TRUE(filter.find(pattern + ";") != std::string::npos || filter.find(pattern + "|") != std::string::npos)
            << ext;
    }
}

TEST_F(ImportTest, ExtensionLettersInAnyCase)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path()
        / ("tabrimo-import-case-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto upper = dir / "BASIC.XLSX";
    std::filesystem::copy_file(kData + "basic.xlsx", upper, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(importDocument(ws, ui, Side::Query, upper.string()));
    // Text elsewhere in the path does not decide the kind.
    EXPECT_EQ(formatOf("/a/b.xlsx.old/c.txt2"), nullptr);
    EXPECT_EQ(formatOf("D:\\\\a\\\\b.Xlsx")->kind, DocumentKind::Workbook);
    std::filesystem::remove_all(dir);
}

TEST_F(ImportTest, ExportNameStem)
{
    EXPECT_EQ(exportNameStem("D:\\\\b\\\\数据.xls", "名单.xls", "数据.xls"), "D:\\\\b\\\\名单◇数据.xls");
    EXPECT_EQ(exportNameStem("/home/u/b/数据.xlsx", "", "数据.xlsx"), "/home/u/b/◇数据.xlsx");
    EXPECT_EQ(exportNameStem("/a.b/c", "q", "s"), "/a.b/◇");
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xlsx"));
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, kData + "date1904.xlsx"));
    EXPECT_EQ(ws.exportNameStem, kData + "basic◇date1904.xlsx");
}

TEST_F(ImportTest, DroppingSeveralFilesImportsTheFirst)
{
    dropFiles(ws, ui, Side::Source, {kData + "date1904.xlsx", kData + "basic.xlsx"});
    EXPECT_EQ(ws.sourceFileLabel.text, "date1904.xlsx");
    EXPECT_NE(ws.statusLine.text.find("只导入了第一个"), std::string::npos);
    ws.importInProgress = true; // a drop during an import is ignored
    dropFiles(ws, ui, Side::Source, {kData + "basic.xlsx"});
    EXPECT_EQ(ws.sourceFileLabel.text, "date1904.xlsx");
}

TEST_F(ImportTest, ImportCommandUsesTheOpenDialog)
{
    ui.openAnswers.push_back(kData + "basic.xlsx");
    importCommand(ws, ui, Side::Query);
    EXPECT_EQ(ws.queryFileLabel.text, "basic.xlsx");
    ASSERT_EQ(ui.openDialogs.size(), 1u);
    EXPECT_NE(ui.openDialogs[0].filter.find("*.xlsx"), std::string::npos);
    importCommand(ws, ui, Side::Query); // cancelled
    EXPECT_EQ(ws.queryFileLabel.text, "basic.xlsx");
}

TEST_F(ImportTest, MacrosAreNotRunAndTheStatusSaysSo)
{
    ws.macroBox.checked = true;
    ws.macroNames = "整理数据";
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xlsx"));
    EXPECT_NE(ws.statusLine.text.find("未运行"), std::string::npos);
}

TEST_F(ImportTest, ImportedTablesRunEndToEnd)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xlsx"));
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, kData + "basic.xlsx"));
    ws.settings.condition1.text = "身份证号";
    compareExtractClicked(ws, ui);
    EXPECT_EQ(ws.result().table(1).text(1, 0), "A1");
    EXPECT_EQ(ws.statusLine.text,
        "§文档比对提取结果§  共找到项: 2   未找到项: 0  空查找内容不在统计内   被提取的文档中没有找到表列头“身份证号”");
}

TEST_F(ImportTest, DelimitedTextFiles)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "gbk.csv"));
    EXPECT_EQ(contents(ws.query().table(1)),
        (Rows{{"姓名", "备注"}, {"张三", "含,逗号"}, {"李四", "两行\r\n文字"}, {"王\"五", ""}}));
    EXPECT_EQ(ws.query().tabNames[0], "gbk");
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "tabs.txt"));
    EXPECT_EQ(contents(ws.query().table(1)), (Rows{{"姓名", "电话"}, {"张三", "123,456"}}));
}

TEST_F(ImportTest, Biff8WorkbookShowsNumberFormats)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xls"));
    EXPECT_EQ(contents(ws.query().table(1)),
        (Rows{{"姓名", "金额", "日期", "身份证号", "备注", "数量"},
            {"张三", "1,234.50", "2012/9/14", "330106200202034898", "前后有空格", "12"},
            {"李四", "-3.14159", "2020年1月1日", "", "含,逗号", "TRUE"}, {"王五", "", "", "", "", ""}}));
    EXPECT_EQ(ws.query().tabNames[1], "空表");
    EXPECT_FALSE(ws.query().box(2).enabled);
}

TEST_F(ImportTest, WordDocumentGoesIntoTableOne)
{
    ws.query().tabNames[0] = "保留的名字";
    fill(ws.query().table(1),
        {{"old", "old", "old", "old"}, {"old"}, {"old"}, {"old"}, {"old"}, {"old"}, {"old"}, {"old"}});
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.docx"));
    // Paragraphs are cut at TAB and comma; table rows keep one cell per table cell.
    EXPECT_EQ(contents(ws.query().table(1)),
        (Rows{{"人员名单", "", ""}, {"姓名", "电话", "备注"}, {"姓名", "单位", ""}, {"张三", "甲,乙公司", ""},
            {"李四", "第二段", ""}, {"第一行", "", ""}, {"第二行", "", ""}}));
    EXPECT_EQ(ws.query().tabNames[0], "保留的名字");
    EXPECT_TRUE(ws.query().box(1).checked);
    EXPECT_FALSE(ws.queryImported);

    ASSERT_TRUE(importDocument(ws, ui, Side::Source, kData + "basic.docx"));
    const Table &s = ws.source().table(1);
    EXPECT_EQ(s.text(0, 0), "临时序号");
    EXPECT_EQ(s.text(1, 0), "1");
    EXPECT_EQ(s.text(2, 2), "单位");
    EXPECT_TRUE(ws.sourceImported);
}

TEST_F(ImportTest, WordEdges)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "word-edges.docx"));
    const Table &t = ws.query().table(1);
    // Tab stops of the paragraph's properties add no cells in front of its text.
    EXPECT_EQ(t.text(0, 0), "姓名");
    // A line with more pieces than the first twenty keeps every piece.
    ASSERT_EQ(t.rowCount(), 24);
    EXPECT_EQ(t.columnCount(), 4);
    EXPECT_EQ(t.text(23, 3), "丁");
    EXPECT_EQ(t.text(5, 1), "");

    // An empty document: table 1 takes no part, and the source group's fit item is its own.
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "basic.xlsx"));
    EXPECT_TRUE(ws.queryFitColumnsEnabled);
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, kData + "empty.docx"));
    EXPECT_FALSE(ws.source().box(1).checked);
    EXPECT_FALSE(ws.source().box(1).enabled);
    EXPECT_FALSE(ws.sourceFitColumnsEnabled);
    EXPECT_TRUE(ws.queryFitColumnsEnabled); // a source import leaves the query item alone
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, kData + "empty.docx"));
    EXPECT_FALSE(ws.query().box(1).checked);
    EXPECT_FALSE(ws.query().box(1).enabled);
    EXPECT_FALSE(ws.queryFitColumnsEnabled);
}

// The query side takes a document's text wherever it starts; the three-row content test and the
// sequence column are the source side's.
TEST_F(ImportTest, WordQuerySideTicksWhateverRowsHoldText)
{
    const std::string body = "<w:p/><w:p><w:r><w:t> </w:t></w:r></w:p><w:p/>"
                             "<w:p><w:r><w:t>姓名</w:t></w:r></w:p><w:p><w:r><w:t>张三</w:t></w:r></w:p>";
    const std::string path = writeZip("late-text.docx",
        {{"[Content_Types].xml",
             "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
            {"word/document.xml",
                "<?xml version=\"1.0\"?><w:document "
                "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                    + body + "</w:body></w:document>"}});
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, path));
    EXPECT_EQ(ws.query().table(1).text(3, 0), "姓名");
    EXPECT_TRUE(ws.query().box(1).checked);
    EXPECT_TRUE(ws.query().box(1).enabled);
    EXPECT_TRUE(ws.queryFitColumnsEnabled);
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, path));
    EXPECT_FALSE(ws.source().box(1).checked);
    std::filesystem::remove(path);
}

// Word 97-2003: only the main text (no header or footer lines), field results without their
// codes, 8-bit text in its code page.
TEST(CorpusImport, WordBinaryMainTextOnly)
{
    const std::filesystem::path dir = std::filesystem::path(TABRIMO_TEST_DATA) / "../../../shared/corpus/doc";
    if (!std::filesystem::exists(dir))
        GTEST_SKIP() << "corpus not present";
    auto allText = [](const Workspace &ws) {
        std::string out;
        const Table &t = ws.query().table(1);
        for (int r = 0; r < t.rowCount(); ++r)
            for (int c = 0; c < t.columnCount(); ++c)
                out += std::string(t.text(r, c)) + "\n";
        return out;
    };
    const struct
    {
        const char *file;
        std::vector<const char *> present, absent;
    } cases[] = {
        {"61490.doc", {"居中的大标题"}, {"页眉左", "页脚内容"}},
        {"test03.doc", {"GPL v3.0", "it’s"}, {"HYPERLINK", "\xC2\x92"}},
        {"53379.doc", {"MEDICINES CONTROL AGENCY"}, {"PAGE"}},
        {"TestChineseProperties.doc", {}, {"HYPERLINK", "INCLUDEPICTURE"}},
    };
    for (const auto &c : cases) {
        Workspace ws;
        FakeUi ui;
        ASSERT_TRUE(importDocument(ws, ui, Side::Query, (dir / c.file).string())) << c.file;
        const std::string text = allText(ws);
        for (const char *p : c.present)
            EXPECT_NE(text.find(p), std::string::npos) << c.file << ": " << p;
        for (const char *a : c.absent)
            EXPECT_EQ(text.find(a), std::string::npos) << c.file << ": " << a;
    }
    // The binary document and its .docx twin come out alike.
    Workspace doc, docx;
    FakeUi ui;
    ASSERT_TRUE(importDocument(doc, ui, Side::Query, (dir / "testWORD.doc").string()));
    ASSERT_TRUE(importDocument(docx, ui, Side::Query, (dir / "../docx/testWORD.docx").string()));
    EXPECT_EQ(doc.query().table(1).rowCount(), docx.query().table(1).rowCount());
}

TEST(CorpusImport, WordBinaryTable)
{
    const std::filesystem::path file = std::filesystem::path(TABRIMO_TEST_DATA)
        / "../../../shared/corpus/doc/simple-table.doc";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "corpus not present";
    Workspace ws;
    FakeUi ui;
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, file.string()));
    const Table &t = ws.query().table(1);
    EXPECT_EQ(t.text(1, 0), "Cell 1,1");
    EXPECT_EQ(t.text(2, 2), "Cell 2,3");
    EXPECT_EQ(t.text(3, 0), "This text is below the table.");
}

// Access 97 text is read in the database's code page; the command line can name another.
TEST(CorpusImport, Access97TextInItsCodePage)
{
    const std::filesystem::path file = std::filesystem::path(TABRIMO_TEST_DATA)
        / "../../../shared/corpus/mdb/testIndexCodesV1997.mdb";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "corpus not present";
    auto cellWith = [](const Workspace &ws, std::string_view first) {
        for (const Table &t : ws.query().tables)
            for (int r = 0; r < t.rowCount(); ++r)
                if (t.text(r, 0) == first)
                    return std::string(t.text(r, 1));
        return std::string();
    };
    Workspace ws;
    FakeUi ui;
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, file.string()));
    EXPECT_EQ(cellWith(ws, "row161"), "AA¡AA"); // a Western database: Windows-1252
    ws.legacyCodePage = "CP1251";
    ASSERT_TRUE(importDocument(ws, ui, Side::Query, file.string()));
    EXPECT_EQ(cellWith(ws, "row161"), "AAЎAA");
}

TEST(CorpusImport, AccessTablesWithFieldNames)
{
    const std::filesystem::path file = std::filesystem::path(TABRIMO_TEST_DATA)
        / "../../../shared/corpus/mdb/testV1997.mdb";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "corpus not present";
    Workspace ws;
    FakeUi ui;
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, file.string()));
    const Table &t = ws.source().table(1);
    EXPECT_EQ(ws.source().tabNames[0], "Table1");
    EXPECT_EQ(t.text(0, 0), "临时序号");
    EXPECT_EQ(t.text(0, 1), "A");
    EXPECT_EQ(t.text(1, 0), "1");
    EXPECT_EQ(t.text(2, 1), "abcdefg");
    EXPECT_EQ(t.text(2, 9), "True");
    // A table without records still shows its field names.
    EXPECT_EQ(ws.source().table(2).text(0, 1), "column1");
    EXPECT_TRUE(ws.sourceImported);
}

TEST_F(ImportTest, LongWorkShowsProgressAndEndsIt)
{
    ASSERT_TRUE(importDocument(ws, ui, Side::Source, kData + "basic.xlsx"));
    ASSERT_GE(ui.progressShown.size(), 2u);
    EXPECT_EQ(ui.progressShown.back(), -1);
    EXPECT_GE(*std::max_element(ui.progressShown.begin(), ui.progressShown.end()), 80);
}

#ifdef __linux__
// The processes this one started that are still there, running or not yet reaped.
int childProcesses()
{
    int children = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // pid (command) state ppid ...: the command may hold spaces and parentheses.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        children += parent == ::getpid();
    }
    return children;
}

// 取消 during a read ends the reading helper before the import returns: nothing of it stays
// behind, not even an unreaped process. The helper here is one that would wait half a minute.
TEST_F(ImportTest, ACancelledImportEndsItsHelper)
{
    ASSERT_EQ(childProcesses(), 0);
    const PendingRead::Reader slowHelper = [](const std::string &path, const ReadOptions &options,
                                               const ReadObserver &observer) {
        return readWithHelper(path, options, observer, {TABRIMO_SLEEPER, 60});
    };
    PendingRead read(kData + "basic.xlsx", ReadOptions{}, slowHelper);
    for (int i = 0; i < 1000 && childProcesses() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(childProcesses(), 1) << "the helper never started";
    ui.requestCancel();
    EXPECT_FALSE(importDocument(ws, ui, Side::Query, read));
    ui.clearCancel();
    EXPECT_EQ(childProcesses(), 0);
    EXPECT_EQ(ws.statusLine.text, "已取消导入“basic.xlsx”，表格未做任何改动。");
}
#endif

// Two documents read at once by their own helpers load exactly as one after the other; 取消 stops
// a read that is waited for, and a read nobody waits for is stopped when it is dropped.
TEST_F(ImportTest, DocumentsReadAtOnceLoadAsReadInTurn)
{
    Workspace inTurn;
    ASSERT_TRUE(importDocument(inTurn, ui, Side::Query, kData + "basic.xlsx"));
    ASSERT_TRUE(importDocument(inTurn, ui, Side::Source, kData + "basic.xls"));
    {
        PendingRead query(ws, Side::Query, kData + "basic.xlsx");
        PendingRead source(ws, Side::Source, kData + "basic.xls");
        ASSERT_TRUE(importDocument(ws, ui, Side::Query, query));
        ASSERT_TRUE(importDocument(ws, ui, Side::Source, source));
    }
    for (const Group g : {Group::Query, Group::Source})
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            EXPECT_EQ(contents(ws.group(g).table(n)), contents(inTurn.group(g).table(n))) << n;
            EXPECT_EQ(ws.group(g).tabNames[n - 1], inTurn.group(g).tabNames[n - 1]);
        }
    EXPECT_EQ(ws.sourceFileLabel.text, inTurn.sourceFileLabel.text);

    Workspace cancelled;
    PendingRead read(cancelled, Side::Query, kData + "basic.xlsx");
    ui.requestCancel();
    EXPECT_FALSE(importDocument(cancelled, ui, Side::Query, read));
    EXPECT_EQ(cancelled.statusLine.text, "已取消导入“basic.xlsx”，表格未做任何改动。");
    EXPECT_TRUE(cancelled.query().table(1).text(0, 0).empty());
    ui.clearCancel();

    PendingRead missing(cancelled, Side::Source, kData + "missing.xlsx");
    EXPECT_FALSE(importDocument(cancelled, ui, Side::Source, missing));
    EXPECT_EQ(cancelled.statusLine.text, "导入失败：missing.xlsx");
    PendingRead dropped(cancelled, Side::Source, kData + "basic.xls"); // never waited for
}
