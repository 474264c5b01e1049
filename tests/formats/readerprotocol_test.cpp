#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "formats/documentreader.h"
#include "formats/isolation/readerprotocol.h"
#include "platform/childprocess.h"
#include "zipfiles.h"

using namespace tabrimo;
using namespace tabrimo::readerprotocol;

namespace
{
// What `write` writes, through a file of its own (open_memstream is not on every system).
std::string written(const std::function<void(std::FILE *)> &write)
{
    static int counter = 0;
    const std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("tabrimo-protocol-" + std::to_string(currentProcessId()) + "-" + std::to_string(++counter));
    std::FILE *out = std::fopen(path.string().c_str(), "w+b");
    write(out);
    std::fflush(out);
    std::rewind(out);
    std::string bytes;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        bytes.append(buffer, n);
    std::fclose(out);
    std::filesystem::remove(path);
    return bytes;
}

void put32(std::string &s, std::uint32_t v)
{
    s.append(reinterpret_cast<const char *>(&v), 4);
}

std::string record(char kind, const std::string &body)
{
    std::string r(1, kind);
    const std::uint64_t n = body.size();
    r.append(reinterpret_cast<const char *>(&n), 8);
    return r + body;
}

// A document head announcing one sheet, and that sheet's head: `rows` rows of one column and
// a leading column.
std::string oneSheetHead(int rows)
{
    std::string doc;
    for (int i = 0; i < 5; ++i)
        put32(doc, 0); // workbook, none left out, no notes, no damage, no paragraph rows
    put32(doc, 1);
    std::string sheet;
    put32(sheet, 1);
    sheet += "S";
    sheet.push_back(0);
    put32(sheet, static_cast<std::uint32_t>(rows));
    put32(sheet, 1);
    put32(sheet, 1);
    return record(kDocument, doc) + record(kSheet, sheet);
}
} // namespace

// Whatever way the bytes are cut on their way, the same document comes out: texts inside their
// cells and longer ones, across the boundaries of the row records, with a size hint in front.
TEST(ReaderProtocol, DocumentSurvivesAnyCuttingOfTheStream)
{
    ReadResult sent;
    Document &doc = sent.document;
    doc.kind = DocumentKind::Word;
    doc.notes = {"第一条说明"};
    doc.damage = {"工作表“大表”第 9 行之后已损坏，未能读出"};
    Sheet big(1);
    big.name = "大表";
    const int rows = 70000;
    for (int r = 0; r < rows; ++r) {
        big.set(r, 0, std::to_string(r));
        big.set(r, 2, r % 5 == 0 ? "一段放不进单元格里的较长文本" + std::to_string(r) : "短");
    }
    doc.sheets.push_back(std::move(big));
    Sheet small(1);
    small.name = "小表";
    small.set(0, 0, "甲");
    doc.sheets.push_back(std::move(small));
    doc.sheets.emplace_back(1).name = "空表";
    doc.paragraphRows.assign(rows, false);
    doc.paragraphRows[3] = true;

    const std::string bytes = written([&](std::FILE *out) {
        writeProgress(out, 0.5);
        writeResult(out, sent);
    });
    for (const std::size_t step : {std::size_t(3), std::size_t(4097), std::size_t(1) << 20, bytes.size()}) {
        Decoder decoder;
        double progress = 0;
        decoder.progress = [&](double f) { progress = f; };
        for (std::size_t at = 0; at < bytes.size(); at += step)
            ASSERT_TRUE(decoder.feed(bytes.data() + at, std::min(step, bytes.size() - at))) << step;
        ASSERT_TRUE(decoder.done()) << step;
        const Document &got = decoder.result().document;
        EXPECT_EQ(progress, 0.5);
        EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(DocumentKind::Word));
        EXPECT_EQ(got.notes, std::vector<std::string>{"第一条说明"});
        EXPECT_EQ(got.damage, doc.damage);
        EXPECT_EQ(got.paragraphRows, doc.paragraphRows);
        ASSERT_EQ(got.sheets.size(), 3u);
        const Sheet &g = got.sheets[0];
        EXPECT_EQ(g.name, "大表");
        ASSERT_EQ(g.rowCount(), rows);
        ASSERT_EQ(g.columnCount(), 3);
        for (int r = 0; r < rows; ++r) {
            ASSERT_EQ(g.at(r, 0), std::to_string(r)) << step;
            ASSERT_EQ(g.at(r, 1), "");
            ASSERT_EQ(g.at(r, 2), r % 5 == 0 ? "一段放不进单元格里的较长文本" + std::to_string(r) : "短") << step;
        }
        EXPECT_EQ(got.sheets[1].at(0, 0), "甲");
        EXPECT_EQ(got.sheets[2].name, "空表");
        EXPECT_EQ(got.sheets[2].rowCount(), 0);
    }
}

// The raw bytes of a cell kept outside itself hold an address in the helper's memory. Such a
// cell must take its text from the record that follows, and never be freed or read here, also
// when the stream breaks off or lies (AddressSanitizer would catch a free of the forged address).
TEST(ReaderProtocol, CellsPointingElsewhereAreNeverFollowed)
{
    unsigned char forged[16];
    std::memset(forged, 0x41, sizeof forged);
    forged[15] = 0xFF; // a heap cell: the first eight bytes would be its address
    unsigned char inlineCell[16] = {'o', 'k'};
    inlineCell[15] = 13;
    unsigned char empty[16] = {};
    empty[15] = 15;
    std::string rows;
    put32(rows, 2);
    for (const unsigned char *cell : {empty, forged, empty, inlineCell})
        rows.append(reinterpret_cast<const char *>(cell), 16);
    const std::string longText = "一段较长的文本";
    std::string text;
    put32(text, static_cast<std::uint32_t>(longText.size()));
    text += longText;

    struct Case
    {
        const char *what;
        std::string stream;
        bool accepted;
    } cases[] = {
        {"whole", oneSheetHead(2) + record(kRows, rows) + record(kLongTexts, text), true},
        {"text missing", oneSheetHead(2) + record(kRows, rows) + record(kLongTexts, ""), false},
        {"texts never sent", oneSheetHead(2) + record(kRows, rows) + record(kProgress, std::string(8, '\0')), false},
        {"cut inside the cells", oneSheetHead(2) + record(kRows, rows).substr(0, 9 + 4 + 20), true},
        {"more rows than the sheet", oneSheetHead(1) + record(kRows, rows), false},
        {"rows before any sheet", record(kRows, rows), false},
        {"length and rows disagree", oneSheetHead(2) + record(kRows, rows + "x"), false},
    };
    for (const Case &c : cases) {
        Decoder decoder;
        EXPECT_EQ(decoder.feed(c.stream.data(), c.stream.size()), c.accepted) << c.what;
        if (std::string(c.what) == "whole") {
            ASSERT_TRUE(decoder.done());
            const Sheet &s = decoder.result().document.sheets.at(0);
            EXPECT_EQ(s.at(0, 0), longText);
            EXPECT_EQ(s.at(1, 0), "ok");
        } else {
            EXPECT_FALSE(decoder.done()) << c.what;
        }
    }

    // A sheet beyond the bound is refused for what it is, not as a broken stream.
    Decoder bounded;
    bounded.maxCells = 3;
    const std::string head = oneSheetHead(2); // two rows of a column and a leading one
    EXPECT_FALSE(bounded.feed(head.data(), head.size()));
    EXPECT_NE(bounded.refusal().find("过大"), std::string::npos) << bounded.refusal();
}

// A workbook's sheets sent while they are read arrive as the reader made them: merged areas
// cleared, rows out of order, a chart sheet and an empty one between them, a big sheet in pieces.
TEST(ReaderProtocol, SheetsSentWhileReadArriveAsRead)
{
    std::string big = "<worksheet><dimension ref=\"A1:C2\"/><sheetData>";
    for (int r = 1; r <= 120000; ++r)
        big += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r)
            + "</v></c><c r=\"C" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>"
            + (r % 3 ? "短" : "一段放不进单元格里的较长文本" + std::to_string(r)) + "</t></is></c></row>";
    big += "</sheetData><mergeCells><mergeCell ref=\"A5:C6\"/></mergeCells></worksheet>";
    const std::string small
        = "<worksheet><sheetData><row r=\"3\"><c r=\"B3\"><v>3</v></c></row>"
          "<row r=\"1\"><c r=\"D1\" t=\"inlineStr\"><is><t>甲</t></is></c></row></sheetData></worksheet>";
    const std::string path = tabrimo::testing::writeZip("streamed.xlsx",
        {{"xl/workbook.xml",
             R"(<workbook xmlns:r="r"><sheets><sheet name="大" r:id="rId1"/><sheet name="图" r:id="rId2"/>)"
             R"(<sheet name="空" r:id="rId3"/><sheet name="小" r:id="rId4"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
                R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/1.xml"/>)"
                R"(<Relationship Id="rId2" Type="x/chartsheet" Target="charts/c.xml"/>)"
                R"(<Relationship Id="rId3" Type="x/worksheet" Target="worksheets/3.xml"/>)"
                R"(<Relationship Id="rId4" Type="x/worksheet" Target="worksheets/4.xml"/></Relationships>)"},
            {"xl/worksheets/1.xml", big}, {"xl/worksheets/3.xml", "<worksheet><sheetData/></worksheet>"},
            {"xl/worksheets/4.xml", small}});
    ReadOptions options;
    options.leadingColumns = 1;
    const ReadResult direct = readDocument(path, options);
    ASSERT_TRUE(direct.ok()) << direct.error;

    const std::string bytes = written([&](std::FILE *out) {
        StreamWriter stream(out);
        ReadObserver observer;
        observer.stream = &stream;
        ReadResult sent = readDocument(path, options, observer);
        ASSERT_TRUE(sent.ok()) << sent.error;
        EXPECT_TRUE(sent.document.sheets[0].streamed());
        writeResult(out, sent);
    });
    for (const std::size_t step : {std::size_t(4097), std::size_t(1) << 20}) {
        Decoder decoder;
        for (std::size_t at = 0; at < bytes.size(); at += step)
            ASSERT_TRUE(decoder.feed(bytes.data() + at, std::min(step, bytes.size() - at))) << step;
        ASSERT_TRUE(decoder.done());
        const Document &got = decoder.result().document;
        ASSERT_EQ(got.sheets.size(), direct.document.sheets.size());
        for (std::size_t i = 0; i < got.sheets.size(); ++i) {
            const Sheet &a = direct.document.sheets[i], &b = got.sheets[i];
            SCOPED_TRACE(a.name);
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.chart, a.chart);
            EXPECT_EQ(b.leadingColumns(), a.leadingColumns());
            ASSERT_EQ(b.rowCount(), a.rowCount());
            ASSERT_EQ(b.columnCount(), a.columnCount());
            for (int r = 0; r < a.rowCount(); ++r)
                for (int c = -a.leadingColumns(); c < a.columnCount(); ++c)
                    ASSERT_EQ(b.at(r, c), a.at(r, c)) << r << "," << c;
        }
    }
    EXPECT_EQ(direct.document.sheets[0].at(4, 0), "5"); // the merged area's top-left cell shows
    EXPECT_EQ(direct.document.sheets[0].at(4, 2), "");
    EXPECT_EQ(direct.document.sheets[0].at(5, 0), "");
}

// A stream that lies about a sheet sent while read is refused, and a sheet growing beyond the
// bound is refused for what it is.
TEST(ReaderProtocol, SheetsSentWhileReadMustHoldTogether)
{
    auto start = [](std::uint32_t index) {
        std::string body;
        put32(body, index);
        put32(body, 1);
        body += "S";
        put32(body, 0);
        return record(kStreamStart, body);
    };
    auto cells = [](std::initializer_list<std::tuple<int, int, std::string>> list) {
        std::string body;
        int last = 0;
        for (const auto &[row, col, text] : list) {
            const int delta = row - last;
            last = row;
            body.push_back(static_cast<char>(delta >= 0 ? delta * 2 : -delta * 2 - 1));
            body.push_back(static_cast<char>(col));
            body.push_back(static_cast<char>(text.size()));
            body += text;
        }
        return record(kStreamCells, body);
    };
    auto end = [](std::uint32_t rows, std::uint32_t cols) {
        std::string body;
        put32(body, rows);
        put32(body, cols);
        return record(kStreamEnd, body);
    };
    auto streamedHead = [](std::uint32_t rows, std::uint32_t cols) {
        std::string doc;
        for (int i = 0; i < 5; ++i) // kind, sheets left out, notes, damage, paragraph rows
            put32(doc, 0);
        put32(doc, 1);
        std::string sheet;
        put32(sheet, 1);
        sheet += "S";
        sheet.push_back(2); // its cells came while it was read
        put32(sheet, rows);
        put32(sheet, cols);
        put32(sheet, 0);
        return record(kDocument, doc) + record(kSheet, sheet);
    };
    const std::string body = start(0) + cells({{0, 0, "a"}, {2, 1, "b"}, {1, 0, "c"}});
    const struct
    {
        const char *what;
        std::string stream;
        bool accepted;
    } cases[] = {
        {"whole", body + end(3, 2) + streamedHead(3, 2), true},
        {"cells before the start", cells({{0, 0, "a"}}), false},
        {"a second start", start(0) + start(1), false},
        {"the end misstates the size", body + end(3, 3), false},
        {"the head misstates the size", body + end(3, 2) + streamedHead(2, 2), false},
        {"a head for a sheet never sent", streamedHead(3, 2), false},
        {"a text longer than the record",
            start(0)
                + record(kStreamCells,
                    std::string("\x00\x00\x09"
                                "ab",
                        5)),
            false},
        {"a number cut short", start(0) + record(kStreamCells, std::string("\x80")), false},
    };
    for (const auto &c : cases) {
        Decoder decoder;
        EXPECT_EQ(decoder.feed(c.stream.data(), c.stream.size()), c.accepted) << c.what;
        EXPECT_EQ(decoder.done(), c.accepted) << c.what;
        if (c.accepted) {
            const Sheet &s = decoder.result().document.sheets.at(0);
            EXPECT_EQ(s.at(0, 0), "a");
            EXPECT_EQ(s.at(2, 1), "b");
            EXPECT_EQ(s.at(1, 0), "c");
        }
    }
    Decoder bounded;
    bounded.maxCells = 4;
    const std::string tooBig = start(0) + cells({{0, 0, "a"}, {2, 1, "b"}});
    EXPECT_FALSE(bounded.feed(tooBig.data(), tooBig.size()));
    EXPECT_NE(bounded.refusal().find("过大"), std::string::npos) << bounded.refusal();
}
