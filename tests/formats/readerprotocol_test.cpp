#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "formats/readerprotocol.h"

using namespace tabrimo;
using namespace tabrimo::readerprotocol;

namespace
{
std::string written(const std::function<void(std::FILE *)> &write)
{
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&data, &size);
    write(out);
    std::fclose(out);
    std::string bytes(data, size);
    std::free(data);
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
    for (int i = 0; i < 4; ++i)
        put32(doc, 0); // workbook, none left out, no notes, no paragraph rows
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
        writeSizeHint(out, 0, static_cast<std::size_t>(rows) * 4);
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
