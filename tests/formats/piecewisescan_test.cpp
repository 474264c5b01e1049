/*
 * Tests scanPiecewise, which cuts an XML part held in a zip archive into pieces at "row" records.
 * Each piece is scanned by a worker of its own, and the pieces go back through the take callback,
 * while what must go in order passes through the serial scanner. Recorder turns scanner events
 * into strings so that a piecewise scan can be compared with a scan in one go, piece size by piece
 * size. Further tests read whole generated workbooks through readDocument. They check cell
 * placement, reserved room for an unsized sheet, a corrupted CRC-32, and agreement between
 * prefixed and plain rows. The last test checks that an exception thrown in take leaves
 * scanPiecewise.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "formats/documentreader.h"
#include "formats/numberformat/numberformat.h"
#include "formats/xml/piecewisescan.h"
#include "zipfiles.h"

using namespace tabrimo;
using tabrimo::testing::writeZip;

namespace
{
// Writes down everything the scanner reports.
class Recorder : public XmlScanHandler
{
public:
    // Each event becomes one string: "<name a=v ..." for a start, "/name" for an end, "'text" for
    // text, so two scans compare as plain string lists.
    std::vector<std::string> events;
    void start(std::string_view name, XmlAttributes attributes) override
    {
        std::string e = "<" + std::string(name);
        for (const XmlAttribute &a : attributes)
            e += " " + std::string(a.name) + "=" + std::string(a.value);
        events.push_back(e);
    }
    void end(std::string_view name) override { events.push_back("/" + std::string(name)); }
    void text(std::string_view text) override { events.push_back("'" + std::string(text)); }
};

// Carries the events a worker recorded from its piece to take, which appends them in the main
// recorder.
struct RecordedPiece : ScannedPiece
{
    std::vector<std::string> events;
};

struct Scan
{
    std::vector<std::string> events;
    std::string error;
};

// The whole part goes to one scanner in a single feed. An error from feed or finish is kept, and
// so are the events recorded up to it.
Scan scanInOrder(const std::string &xml)
{
    Recorder recorder;
    XmlScanner scanner(recorder);
    Scan out;
    if (!scanner.feed(xml.data(), xml.size()) || !scanner.finish())
        out.error = scanner.error();
    out.events = recorder.events;
    return out;
}

// Rows cut into pieces of `pieceBytes`, each recorded by a worker of its own; what goes in
// order goes through `serial`.
PiecewiseScan recordingPieces(XmlScanner &serial, std::size_t pieceBytes)
{
    PiecewiseScan how;
    how.record = "row";
    how.pieceBytes = pieceBytes;
    how.serial = &serial;
    // Each piece gets a fresh Recorder and scanner. The piece is read with scanFragment, and null
    // comes back when scanFragment refuses the bytes. The unsigned argument goes unused.
    how.scanPiece = [](std::string_view bytes, unsigned) -> std::unique_ptr<ScannedPiece> {
        Recorder own;
        XmlScanner pieceScanner(own);
        if (!pieceScanner.scanFragment(bytes))
            return nullptr;
        auto piece = std::make_unique<RecordedPiece>();
        piece->events = std::move(own.events);
        return piece;
    };
    return how;
}

Scan scanInPieces(const std::string &xml, std::size_t pieceBytes, int *piecesTaken = nullptr)
{
    // scanPiecewise reads from an archive, so the XML is first written into a zip as part.xml.
    const std::string path = writeZip("pieces.zip", {{"part.xml", xml}});
    std::string error;
    ZipArchive zip(path, error);
    Recorder recorder;
    XmlScanner scanner(recorder);
    PiecewiseScan how = recordingPieces(scanner, pieceBytes);
    int taken = 0;
    // take appends a piece's events to the recorder the serial scanner writes to. The final list
    // therefore equals the whole scan only if pieces and serial events arrive in document order.
    // An empty string is returned for every piece.
    how.take = [&](ScannedPiece &piece) {
        ++taken;
        for (std::string &e : static_cast<RecordedPiece &>(piece).events)
            recorder.events.push_back(std::move(e));
        return std::string();
    };
    bool cancelled = false;
    Scan out;
    // cancelled stays false throughout, so nothing from this side stops the scan.
    out.error = scanPiecewise(zip, "part.xml", std::size_t(1) << 30, how, cancelled);
    out.events = recorder.events;
    if (piecesTaken)
        *piecesTaken = taken;
    return out;
}

// Each row holds one cell in column A whose value is seven times the row number. For example,
// rows(1, 2) gives r="1" with 7 and r="2" with 14, one row per line, with every tag name carrying
// the prefix.
std::string rows(int first, int count, const std::string &prefix = "")
{
    std::string xml;
    for (int r = first; r < first + count; ++r)
        xml += "<" + prefix + "row r=\"" + std::to_string(r) + "\"><" + prefix + "c r=\"A" + std::to_string(r) + "\"><"
            + prefix + "v>" + std::to_string(r * 7) + "</" + prefix + "v></" + prefix + "c></" + prefix + "row>\n";
    return xml;
}
} // namespace

// Cut into pieces of a few rows each, a part reads exactly as in one go, also where a cut falls
// inside something that hides an end tag, and a broken part fails the same way.
TEST(PiecewiseScan, PiecesReadAsTheWholePart)
{
    const std::string head = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    const std::string tail = "</sheetData><mergeCells count=\"0\"/></worksheet>";
    const struct
    {
        const char *what;
        std::string xml;
        // When false, the trouble comes early enough, or the part is broken, so the count of taken
        // pieces is not checked.
        bool inPieces; // whether most of it can go to the workers
    } cases[] = {
        {"plain rows", head + rows(1, 300) + tail, true},
        {"prefixed names",
            "<x:worksheet xmlns:x=\"u\"><x:sheetData>" + rows(1, 300, "x:") + "</x:sheetData></x:worksheet>", true},
        {"a comment hiding rows",
            head + rows(1, 100) + "<!-- </row><row r=\"999\"><c><v>1</v></c></row> -->" + rows(101, 200) + tail, true},
        {"CDATA hiding an end tag",
            head + rows(1, 100) + "<row r=\"101\"><c t=\"str\"><v><![CDATA[a</row>b]]></v></c></row>" + rows(102, 200)
                + tail,
            true},
        {"an attribute holding an end tag",
            head + rows(1, 100) + "<row r=\"101\" note=\"a</row>b > c\"><c><v>1</v></c></row>" + rows(102, 200) + tail,
            true},
        {"an instruction among the rows", head + rows(1, 100) + "<?pi </row> ?>" + rows(101, 200) + tail, true},
        {"cut short", head + rows(1, 300) + "<row r=\"301\"><c><v>1", false},
        {"an end tag too many", head + rows(1, 100) + "</c>" + rows(101, 200) + tail, false},
        {"a bad entity", head + rows(1, 100) + "<row r=\"101\"><c><v>&bogus;</v></c></row>" + rows(102, 200) + tail,
            false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Scan whole = scanInOrder(c.xml);
        // The sizes run from one byte per piece to 4 MiB, which exceeds every part here, so the
        // last size reads each part as a single piece.
        for (const std::size_t pieceBytes : {std::size_t(1), std::size_t(40), std::size_t(500), std::size_t(4) << 20}) {
            SCOPED_TRACE(pieceBytes);
            int taken = 0;
            const Scan pieces = scanInPieces(c.xml, pieceBytes, &taken);
            // Only whether an error happens is compared, not its text.
            EXPECT_EQ(pieces.error.empty(), whole.error.empty()) << pieces.error << " / " << whole.error;
            if (whole.error.empty()) {
                // Events are compared only for parts that scan cleanly; after an error the two
                // ways may have recorded different amounts.
                EXPECT_EQ(pieces.events, whole.events);
            }
            if (c.inPieces && pieceBytes == 40) {
                // With 40-byte pieces and 300 rows, more than ten pieces must have come back
                // through take.
                EXPECT_GT(taken, 10); // the pieces before the trouble went to the workers
            }
        }
    }
}

// A workbook of a few pieces, with shared strings, inline texts, numbers, dates, a row without
// its number and merged cells: every cell where the office application shows it.
TEST(PiecewiseScan, BigWorkbookReadsCellForCell)
{
    const int kRows = 60000;
    auto shared = [](int r) {
        // Every third shared text is longer, so the sizes of the entries vary.
        return "共享" + std::to_string(r) + "，一段占地方的共享文本内容" + std::string(r % 3 == 0 ? "，再长一些" : "");
    };
    std::string sst = "<sst uniqueCount=\"" + std::to_string(kRows) + "\">";
    for (int r = 0; r < kRows; ++r)
        sst += "<si><t>" + shared(r) + "</t>" + (r % 5 == 0 ? "<rPh><t>ふりがな</t></rPh>" : "") + "</si>";
    sst += "</sst>";
    // The numeric reference and &amp; are written escaped, and shownInline gives the text the cell
    // must show once they are resolved.
    auto inlineText = [](int r) { return "&#21517;" + std::to_string(r) + (r % 2 ? "&amp;地址很长的一行文字" : ""); };
    auto shownInline = [](int r) { return "名" + std::to_string(r) + (r % 2 ? "&地址很长的一行文字" : ""); };
    std::string sheet = "<worksheet><sheetData>";
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        // Row 30001 has no number, and its cells none either: it counts on the row before.
        sheet += r == 30001 ? "<row>" : "<row r=\"" + n + "\">";
        sheet += "<c r=\"A" + n + "\"><v>" + std::to_string(r * 1.5) + "</v></c>";
        sheet += r == 30001 ? "<c t=\"inlineStr\">" : "<c r=\"B" + n + "\" t=\"inlineStr\">";
        sheet += "<is><t>" + inlineText(r) + "</t></is></c>";
        // This cell has no reference and lands in column C after B. Its value indexes the shared
        // strings, so row r shows shared(r - 1).
        sheet += "<c t=\"s\"><v>" + std::to_string(r - 1) + "</v></c>";
        // Style 1 points to the second xf and so to format 164, yyyy-mm-dd; column D shows the
        // serial as a date.
        sheet += "<c s=\"1\"><v>" + std::to_string(40000 + r % 700) + "</v></c>";
        if (r % 4 == 0)
            sheet += "<c r=\"F" + n + "\" t=\"b\"><v>1</v></c>";
        sheet += "</row>";
        if (r == 45000)
            sheet += "<!-- a comment far down -->";
    }
    sheet += "</sheetData><mergeCells><mergeCell ref=\"B10:C11\"/></mergeCells></worksheet>";
    const std::string path = writeZip("big-pieces.xlsx",
        {{"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
                R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
                R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)"},
            {"xl/styles.xml",
                R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>)"
                R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>)"},
            {"xl/sharedStrings.xml", sst}, {"xl/worksheets/sheet1.xml", sheet}});
    // The sheet is more than twice 4 MiB and the strings part more than 4 MiB, so each spans more
    // than one piece.
    ASSERT_GT(sheet.size(), std::size_t(2) * (4u << 20)); // several pieces of each part
    ASSERT_GT(sst.size(), std::size_t(4u << 20));

    const ReadResult read = readDocument(path);
    ASSERT_TRUE(read.ok()) << read.error;
    const Sheet &s = read.document.sheets.at(0);
    ASSERT_EQ(s.rowCount(), kRows);
    ASSERT_EQ(s.columnCount(), 6);
    int wrong = 0;
    // Stops after five mismatches so that a broken read does not print thousands of failures.
    for (int r = 1; r <= kRows && wrong < 5; ++r) {
        std::string want[6] = {formatGeneral(r * 1.5), shownInline(r), shared(r - 1),
            formatCellNumber(40000 + r % 700, "yyyy-mm-dd", false), "", r % 4 == 0 ? "TRUE" : ""};
        // Only the top-left cell of the merged B10:C11 shows.
        if (r == 10)
            want[2] = "";
        if (r == 11)
            want[1] = want[2] = "";
        for (int c = 0; c < 6; ++c)
            if (s.at(r - 1, c) != want[c]) {
                ADD_FAILURE() << "row " << r << " column " << c << ": '" << s.at(r - 1, c) << "' not '" << want[c]
                              << "'";
                ++wrong;
            }
    }
}

// A sheet that does not state its size sets room aside for its rows once the first piece is
// read, also when it comes near the bound of rows (the guess errs high there, and a sheet that
// grows row by row costs a copy of itself at every doubling).
TEST(PiecewiseScan, ASheetWithoutItsSizeSetsRoomAsideForItsRows)
{
    // Records every reserve call and counts cell writes, so the test can see when room was set
    // aside and for how much.
    struct Reserving : SheetStream
    {
        std::vector<std::pair<int, int>> reserved;
        int cells = 0;
        void begin(int, const Sheet &) override { }
        void reserve(int rows, int cols) override { reserved.emplace_back(rows, cols); }
        void set(int, int, std::string_view) override { ++cells; }
        void clearMergedArea(int, int, int, int) override { }
        void end(const Sheet &) override { }
    } stream;
    const int kRows = 150000;
    const std::string path = writeZip("unsized.xlsx",
        {{"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
                R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
            {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows(1, kRows) + "</sheetData></worksheet>"}});
    ReadOptions options;
    // The sheet's row count equals maxRows, so the sheet sits exactly at the bound of rows.
    options.maxRows = kRows;
    ReadObserver observer;
    observer.stream = &stream;
    const ReadResult read = readDocument(path, options, observer);
    ASSERT_TRUE(read.ok()) << read.error;
    // rows() writes one cell per row, so one set call per row.
    EXPECT_EQ(stream.cells, kRows);
    ASSERT_EQ(stream.reserved.size(), 1u);
    // One reserve only, for exactly kRows rows and one column, so the reservation does not go past
    // maxRows.
    EXPECT_EQ(stream.reserved[0], std::make_pair(kRows, 1));
}

// A part that does not inflate to what the archive says it holds is refused.
TEST(PiecewiseScan, DamagedCompressedDataIsRefused)
{
    const std::string xml = "<worksheet><sheetData>" + rows(1, 20000) + "</sheetData></worksheet>";
    std::string path = writeZip("damaged.xlsx",
        {{"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels",
                R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
            {"xl/worksheets/sheet1.xml", xml}});
    // The undamaged archive reads first, so a later failure can only come from the changed byte.
    ASSERT_TRUE(readDocument(path).ok());
    // The data inflates as before, but not to what the archive's directory says it holds.
    std::string bytes;
    {
        FILE *f = std::fopen(path.c_str(), "rb");
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    // The name appears in the local header and again in the central directory. The last occurrence
    // is the central directory entry.
    const std::size_t name = bytes.rfind("xl/worksheets/sheet1.xml"); // in the central directory
    ASSERT_NE(name, std::string::npos);
    // A central directory file header has 46 fixed bytes before the file name and starts with this
    // signature; the check confirms the offset before writing.
    ASSERT_EQ(bytes.compare(name - 46, 4, "PK\x01\x02"), 0);
    // The CRC-32 sits 16 bytes into that header. XOR with 0x5A changes one byte of it, so the
    // inflated data no longer matches the directory.
    bytes[name - 46 + 16] = static_cast<char>(bytes[name - 46 + 16] ^ 0x5A); // its CRC-32
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const ReadResult r = readDocument(path);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("已损坏"), std::string::npos) << r.error;
}

// Rows as nearly every writer writes them take a shortcut past the general scanner; the same
// rows with prefixed names cannot, and must read alike, cell for cell.
TEST(PiecewiseScan, PlainRowsReadAsTheGeneralScannerReadsThem)
{
    // Builds 100000 rows whose shape is chosen by r % 6. Each row has an inline text with
    // preserved spaces, or a formula with a cached value, or an empty styled cell followed by an
    // error cell without a reference. Other rows hold a shared-formula string cell, a boolean and
    // a date in G, or an inline cell between newlines. Every tag name carries prefix x.
    auto sheetXml = [](const std::string &x) {
        auto tag = [&](const std::string &name) { return "<" + x + name; };
        auto close = [&](const std::string &name) { return "</" + x + name + ">"; };
        std::string xml = "<" + x + "worksheet xmlns:x=\"u\">" + tag("sheetData") + ">";
        for (int r = 1; r <= 100000; ++r) {
            const std::string n = std::to_string(r);
            xml += tag("row") + " r=\"" + n + "\" spans=\"1:7\" x14ac:dyDescent=\"0.25\">";
            switch (r % 6) {
            case 0:
                xml += tag("c") + " r=\"A" + n + "\" t=\"inlineStr\">" + tag("is") + ">" + tag("t")
                    + " xml:space=\"preserve\">  前后有空格 &amp; " + n + " " + close("t") + close("is") + close("c");
                break;
            case 1:
                xml += tag("c") + " r=\"A" + n + "\">" + tag("f") + ">SUM(B1:B3)" + close("f") + tag("v") + ">" + n
                    + ".25" + close("v") + close("c");
                break;
            case 2:
                xml += tag("c") + " r=\"A" + n + "\" s=\"1\"/>" + tag("c") + " t=\"e\">" + tag("v") + ">#N/A"
                    + close("v") + close("c");
                break;
            case 3:
                xml += tag("c") + " r=\"B" + n + "\" t=\"str\">" + tag("f") + " t=\"shared\" si=\"0\"/>" + tag("v")
                    + ">文本" + n + close("v") + close("c");
                break;
            case 4:
                xml += tag("c") + " r=\"C" + n + "\" t=\"b\">" + tag("v") + ">0" + close("v") + close("c") + tag("c")
                    + " r=\"G" + n + "\" s=\"1\">" + tag("v") + ">" + std::to_string(40000 + r % 400) + close("v")
                    + close("c");
                break;
            default:
                xml += "\n  " + tag("c") + " r=\"D" + n + "\" t=\"inlineStr\">" + tag("is") + ">" + tag("t")
                    + ">&#21517;" + n + close("t") + close("is") + close("c") + "\n";
            }
            xml += close("row");
        }
        return xml + close("sheetData") + close("worksheet");
    };
    // More than twice 4 MiB of XML, so some pieces lie between the first and the last.
    ASSERT_GT(sheetXml("").size(), std::size_t(2) * (4u << 20)); // pieces between the first and the last
    auto read = [&](const std::string &name, const std::string &prefix) {
        const std::string path = writeZip(name,
            {{"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
                {"xl/_rels/workbook.xml.rels",
                    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
                    R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)"},
                {"xl/styles.xml",
                    R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy年m月d日"/></numFmts>)"
                    R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>)"},
                {"xl/worksheets/sheet1.xml", sheetXml(prefix)}});
        return readDocument(path);
    };
    // The same rows are read unprefixed and with "x:"; the two sheets must agree cell for cell.
    const ReadResult plain = read("plain-rows.xlsx", ""), prefixed = read("prefixed-rows.xlsx", "x:");
    ASSERT_TRUE(plain.ok()) << plain.error;
    ASSERT_TRUE(prefixed.ok()) << prefixed.error;
    const Sheet &a = plain.document.sheets.at(0), &b = prefixed.document.sheets.at(0);
    ASSERT_EQ(a.rowCount(), 100000);
    ASSERT_EQ(a.rowCount(), b.rowCount());
    ASSERT_EQ(a.columnCount(), b.columnCount());
    // Row 6 is the inline case: xml:space="preserve" keeps the leading and trailing spaces, and
    // &amp; becomes &.
    EXPECT_EQ(a.at(5, 0), "  前后有空格 & 6 ");
    // Row 7 is the formula case, and the cell shows its cached value 7.25.
    EXPECT_EQ(a.at(6, 0), "7.25");
    int wrong = 0;
    for (int r = 0; r < a.rowCount() && wrong < 5; ++r)
        for (int c = 0; c < a.columnCount(); ++c)
            if (a.at(r, c) != b.at(r, c)) {
                ADD_FAILURE() << "row " << r + 1 << " column " << c << ": '" << a.at(r, c) << "' against '"
                              << b.at(r, c) << "'";
                ++wrong;
            }
}

// Running out of memory while a piece is taken in ends the read with that failure; the threads
// still at work are stopped and waited for, not left running over state that is gone.
TEST(PiecewiseScan, AFailureWhileTakingAPieceStopsEveryThread)
{
    // 3000 rows in 64-byte pieces, so the part splits into many pieces and some are still with the
    // workers when take throws.
    const std::string path = writeZip(
        "failing-pieces.zip", {{"part.xml", "<worksheet><sheetData>" + rows(1, 3000) + "</sheetData></worksheet>"}});
    std::string error;
    ZipArchive zip(path, error);
    Recorder recorder;
    XmlScanner scanner(recorder);
    PiecewiseScan how = recordingPieces(scanner, 64);
    int taken = 0;
    how.take = [&](ScannedPiece &) -> std::string {
        // The third take throws, standing for memory that ran out while a piece was taken in.
        if (++taken == 3)
            throw std::bad_alloc();
        return {};
    };
    bool cancelled = false;
    // The exception must come out of scanPiecewise itself. After it, taken stays at 3, so no take
    // follows the throw.
    EXPECT_THROW(scanPiecewise(zip, "part.xml", std::size_t(1) << 30, how, cancelled), std::bad_alloc);
    EXPECT_EQ(taken, 3);
}
