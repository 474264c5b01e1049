/*
 * Feeds readDocument and importDocument malformed or hostile inputs built on the fly, and checks
 * that each one is refused rather than read. Workbooks are assembled by writeZip from a minimal
 * workbook, relationships and sheet part. Each is written to disk, read, then removed, and only
 * the result's ok() and error text are inspected. A refusal must carry an expected fragment of its
 * message, finish in bounded time, and, for broken Office files, contain no run of English words.
 * An over-long sheet list is cut to ten rather than refused, and the number of sheets left out is
 * reported.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>

#include "commands/import.h"
#include "fakeui.h"
#include "formats/documentreader.h"
#include "tables.h"
#include "zipfiles.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
// A one-sheet workbook whose sheet part is `sheetXml`.
std::string writeWorkbook(const std::string &name, const std::string &sheetXml)
{
    // Sheet S is reached through relationship rId1, which targets worksheets/sheet1.xml; every
    // caller uses the returned string as the file's path.
    return writeZip(name,
        {{"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
                R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
            {"xl/worksheets/sheet1.xml", sheetXml}});
}
} // namespace

TEST(BadInput, HostileWorkbooksAreRefusedWithAReason)
{
    // The reason fragments are matched with find, so any message that contains the fragment
    // passes.
    struct Case
    {
        const char *name;
        std::string xml;
        const char *reason; // part of the message
    } cases[] = {
        {"bomb.xlsx", "<worksheet><sheetData>" + std::string(100u << 20, ' ') + "</sheetData></worksheet>", "压缩"},
        {"entities.xlsx",
            "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;\">]>"
            "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>",
            "DTD"},
        {"far-cell.xlsx",
            "<worksheet><sheetData><row r=\"2000000\"><c r=\"A2000000\"><v>1</v></c></row></sheetData></worksheet>",
            "范围"},
        {"huge-claim.xlsx",
            "<worksheet><dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
            "<row r=\"1000000\"><c r=\"XFD1000000\"><v>1</v></c></row></sheetData></worksheet>",
            "过大"},
        // A tall cell, then a wide one on an earlier row: each alone is small, together they
        // span a million rows of 16,384 columns (found by fuzzing the .xls reader).
        {"tall-then-wide.xlsx",
            "<worksheet><sheetData><row r=\"1000000\"><c r=\"A1000000\"><v>1</v></c></row>"
            "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row></sheetData></worksheet>",
            "过大"},
        {"long-cell.xlsx",
            "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + std::string(5u << 20, 'x')
                + "</t></is></c></row></sheetData></worksheet>",
            "单元格内容超过"},
        {"cut-short.xlsx", "<worksheet><sheetData><row><c><v>1</v>", "XML"},
        // A quote left open inside a tag, then megabytes of '>': found by fuzzing, once quadratic.
        {"open-quote.xlsx",
            "<worksheet><sheetData><row><c r=\"A1>" + std::string(3u << 20, '>') + "</c></row></sheetData></worksheet>",
            "XML"},
    };
    // ASSERT_FALSE ends the whole test at the first case that reads successfully. The
    // multi-megabyte payloads make an unbounded or quadratic reader show up as a broken time limit
    // rather than a hang.
    for (const auto &c : cases) {
        const std::string path = writeWorkbook(c.name, c.xml);
        // steady_clock keeps changes to the wall clock out of the measured duration.
        const auto started = std::chrono::steady_clock::now();
        const ReadResult r = readDocument(path);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
        EXPECT_LT(seconds, 20.0) << c.name; // bounded, not a timing target
        std::filesystem::remove(path);
    }
}

TEST(BadInput, ThousandsOfSheetsReadTheFirstTen)
{
    // 5000 sheets, each with its own relationship, all target the single part s.xml, so the
    // archive stays small while the sheet list is long.
    std::string workbook = R"(<workbook xmlns:r="r"><sheets>)", rels = "<Relationships>";
    for (int i = 1; i <= 5000; ++i) {
        workbook += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
        rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"x/worksheet\" Target=\"worksheets/s.xml\"/>";
    }
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    const std::string path = writeZip("many-sheets.xlsx",
        {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
            {"xl/worksheets/s.xml", "<worksheet><sheetData><row><c><v>7</v></c></row></sheetData></worksheet>"}});
    const ReadResult r = readDocument(path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.document.sheets.size(), 10u);
    // Ten sheets are read and the rest are only counted: 5000 − 10 = 4990.
    EXPECT_EQ(r.document.sheetsLeftOut, 4990);
    std::filesystem::remove(path);
}

TEST(BadInput, TextFilesWithNulBytesOrUnknownEncodings)
{
    // A directory named after the process id keeps concurrent runs from sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("tabrimo-badtext-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto nul = (dir / "nul.csv").string();
    {
        // The explicit length 5 keeps the NUL and the trailing c; built from the literal alone,
        // the string would stop at "a,b".
        std::ofstream(nul, std::ios::binary) << std::string("a,b\0c", 5);
    }
    const auto junk = (dir / "junk.txt").string();
    {
        // Written in binary mode, so no newline translation alters the five bytes.
        std::ofstream(junk, std::ios::binary) << std::string("\x81\x20\xFE\xFF\x80", 5);
    }
    for (const std::string &p : {nul, junk}) {
        // A fresh Workspace and FakeUi for each file make the message count belong to this import
        // alone.
        Workspace ws;
        FakeUi ui;
        EXPECT_FALSE(importDocument(ws, ui, Side::Query, p)) << p;
        // The refusal must be reported to the user exactly once.
        ASSERT_EQ(ui.messages.size(), 1u);
    }
    std::filesystem::remove_all(dir);
}

// What a person reads of a broken Office document is Chinese: the libraries' own English goes
// to stderr only. Two English words in a row are what a library's message looks like.
TEST(BadInput, BrokenOfficeDocumentsAreExplainedInChinese)
{
    // The 2000-character inline string makes the sheet part the largest part, which the flip below
    // relies on to land inside its compressed data.
    const std::string good = writeWorkbook("good.xlsx",
        "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + std::string(2000, 'x')
            + "</t></is></c></row></sheetData></worksheet>");
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Writes content beside good.xlsx under a new name and returns the path, so the same bytes can
    // be tried under a different extension.
    auto variant = [&](const std::string &name, const std::string &content) {
        const std::string path = (std::filesystem::path(good).parent_path() / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    // Forty bytes from the middle of the file are XORed with 0x5A; a non-zero mask changes every
    // one of them.
    std::string flipped = bytes;
    // Inside the sheet's compressed data (the largest part, written last).
    for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 40; ++i)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    // Each file breaks at a different level: a truncated archive, corrupted compressed data, a
    // relationship whose target part is absent, or XML with an element left unclosed.
    const std::vector<std::string> paths = {
        variant("truncated.xlsx", bytes.substr(0, bytes.size() / 3)),
        variant("truncated.docx", bytes.substr(0, bytes.size() / 3)),
        variant("flipped.xlsx", flipped),
        writeZip("no-sheet.xlsx",
            {{"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
                {"xl/_rels/workbook.xml.rels",
                    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"}}),
        writeWorkbook("bad-xml.xlsx", "<worksheet><sheetData><row><c><v>1</v></row></sheetData></worksheet>"),
        writeZip("bad-xml.docx", {{"word/document.xml", "<w:document><w:body><w:p></w:body></w:document>"}}),
    };
    for (const std::string &path : paths) {
        const ReadResult r = readDocument(path);
        ASSERT_FALSE(r.ok()) << path;
        // Any two Latin words of two or more letters, separated by a space, count as leaked
        // library text; a single English word still passes.
        EXPECT_FALSE(std::regex_search(r.error, std::regex("[A-Za-z]{2,} [A-Za-z]{2,}"))) << path << ": " << r.error;
        std::filesystem::remove(path);
    }
    std::filesystem::remove(good);
}
