#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/documentreader.h"
#include "zipfiles.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
// What a one-sheet workbook shows for the cell written as `cellXml` (a whole <c> element), with
// `sharedXml` as its shared-string table and `sheetName` as its sheet's name attribute.
struct Shown
{
    std::string name;
    std::string text;
};

Shown readCell(const std::string &cellXml, const std::string &sharedXml = "<sst/>", const std::string &sheetName = "S")
{
    // Tests run side by side in processes of their own: each its own file.
    static int made = 0;
    const std::string path = writeZip(
        "workbook-text-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".xlsx",
        {{"xl/workbook.xml",
             R"(<workbook xmlns:r="r"><sheets><sheet name=")" + sheetName + R"(" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
                R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
            {"xl/sharedStrings.xml", sharedXml},
            {"xl/worksheets/sheet1.xml",
                "<worksheet><sheetData><row r=\"1\">" + cellXml + "</row></sheetData></worksheet>"}});
    const ReadResult read = readDocument(path);
    std::filesystem::remove(path);
    EXPECT_TRUE(read.ok()) << read.error;
    if (!read.ok() || read.document.sheets.empty())
        return {};
    const Sheet &sheet = read.document.sheets[0];
    return {sheet.name, sheet.rowCount() > 0 ? std::string(sheet.at(0, 0)) : std::string()};
}
} // namespace

// Texts arrive as an XML parser reads them: CR LF and a lone CR are LF, a CR written as &#13;
// stays; _xHHHH_ escapes are characters wherever a text is read, and a "_x" that is no escape
// is text.
TEST(WorkbookText, LineEndsAndEscapesAsTheXmlSays)
{
    struct Case
    {
        const char *cell;
        const char *shown;
    } cases[] = {
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb</t></is></c>", "a\nb"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>a\rb\r</t></is></c>", "a\nb\n"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>a&#13;\nb</t></is></c>", "a\r\nb"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;\r\nb</t></is></c>", "a&\nb"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>a_x000D__x000A_b</t></is></c>", "a\r\nb"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>x_x0009_y_x000B_z</t></is></c>", "x\ty\vz"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>_x005F_x0041_</t></is></c>", "_x0041_"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>_x4E2D__xD83D__xDE00_</t></is></c>", "中😀"},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>_x00G1_ _x12_ _X0041_ a_x</t></is></c>", "_x00G1_ _x12_ _X0041_ a_x"},
        {"<c r=\"A1\" t=\"str\"><f>A2</f><v>p_x0020_q\r\n</v></c>", "p q\n"},
        {"<c r=\"A1\" t=\"s\"><v>0</v></c>", "甲\n乙_丙"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readCell(c.cell, "<sst><si><r><t>甲\r\n</t></r><r><t>乙_x005F_丙</t></r></si></sst>").text, c.shown)
            << c.cell;
    EXPECT_EQ(readCell("<c r=\"A1\"><v>1</v></c>", "<sst/>", "名单_x0031_").name, "名单1");
}

// General numbers show alike in every reader: 15 digits rounded half up, then fitted to the
// cell's 11 characters; whole numbers of up to 11 digits as written.
TEST(WorkbookText, GeneralNumbersThroughTheGeneralRule)
{
    struct Case
    {
        const char *value;
        const char *shown;
    } cases[] = {
        {"123456700000", "1.23457E+11"},
        {"3.14159265358979", "3.141592654"},
        {"316569.90625", "316569.9063"},
        {"12345678901", "12345678901"},
        {"-12345678901", "-12345678901"},
        {"0.1", "0.1"},
        {"1E-3", "0.001"},
        {"007", "7"},
        {"-0", "0"},
        {"2.50", "2.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readCell(std::string("<c r=\"A1\"><v>") + c.value + "</v></c>").text, c.shown) << c.value;
}
