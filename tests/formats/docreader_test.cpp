#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "formats/cfb/compoundfile.h"
#include "formats/documentreader.h"
#include "formats/word/docreader.h"
#include "platform/childprocess.h"

using namespace tabrimo;

namespace
{
using Bytes = std::vector<std::uint8_t>;

void put16(Bytes &b, std::size_t at, std::uint32_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes &b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A small Word document made here, so that each case shows one thing. The text is given in
// pieces; the paragraph marks (0x0D, 0x07) named in `inTable` and `rowEnds` by their character
// position get those paragraph properties, kept in one formatted disk page.
struct Piece
{
    std::u16string text;
    bool eightBit = false; // Word 97: 8-bit (Windows-1252); Word 6/95 is always 8-bit
};
struct WordDoc
{
    bool word6 = false;
    bool complex = false; // Word 6/95 saved fast: text through a piece table
    std::vector<Piece> pieces;
    std::set<std::size_t> inTable, rowEnds;
    std::size_t ccpText = SIZE_MAX; // all the text unless told
    bool encrypted = false;
    std::uint16_t lid = 0x0409;
    std::uint16_t nFib = 0; // the version's own unless told
};

// Eight-bit text as Word 97 keeps it: Windows-1252 bytes.
std::u16string bytes1252(std::string_view s)
{
    std::u16string out;
    for (const char c : s)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

constexpr std::size_t kTextAt = 1024;

// One formatted disk page of paragraph runs, each ending after a mark.
void paragraphPage(Bytes &w, std::size_t pageAt, const std::vector<std::uint32_t> &bounds,
    const std::vector<std::pair<bool, bool>> &props, bool word6)
{
    w.resize(pageAt + 512, 0);
    const std::size_t runs = props.size();
    const std::size_t bxSize = word6 ? 7 : 13;
    for (std::size_t i = 0; i <= runs; ++i)
        put32(w, pageAt + 4 * i, bounds[i]);
    std::size_t free = 511;
    for (std::size_t i = 0; i < runs; ++i) {
        const auto [inTable, rowEnd] = props[i];
        if (!inTable && !rowEnd)
            continue;
        Bytes grpprl = {0, 0}; // the style
        if (word6) {
            if (inTable)
                grpprl.insert(grpprl.end(), {24, 1});
            if (rowEnd)
                grpprl.insert(grpprl.end(), {25, 1});
        } else {
            if (inTable)
                grpprl.insert(grpprl.end(), {0x16, 0x24, 1});
            if (rowEnd)
                grpprl.insert(grpprl.end(), {0x17, 0x24, 1});
        }
        Bytes papx;
        if (word6)
            papx.push_back(static_cast<std::uint8_t>(grpprl.size() / 2));
        else if (grpprl.size() % 2)
            papx.push_back(static_cast<std::uint8_t>((grpprl.size() + 1) / 2));
        else
            papx.insert(papx.end(), {0, static_cast<std::uint8_t>(grpprl.size() / 2)});
        papx.insert(papx.end(), grpprl.begin(), grpprl.end());
        free = (free - papx.size()) & ~std::size_t(1);
        std::copy(papx.begin(), papx.end(), w.begin() + pageAt + free);
        w[pageAt + 4 * (runs + 1) + i * bxSize] = static_cast<std::uint8_t>(free / 2);
    }
    w[pageAt + 511] = static_cast<std::uint8_t>(runs);
}

Bytes wordFile(const WordDoc &d)
{
    Bytes w(kTextAt, 0), table;
    std::vector<std::uint32_t> cps{0}, fcs;
    std::vector<std::uint32_t> bounds{kTextAt};
    std::vector<std::pair<bool, bool>> props;
    std::size_t cp = 0;
    for (const Piece &p : d.pieces) {
        const bool eightBit = p.eightBit || d.word6;
        // Word 97 marks an 8-bit piece in its position, doubled; Word 6/95 pieces are all 8-bit.
        fcs.push_back(eightBit && !d.word6 ? static_cast<std::uint32_t>(w.size() * 2) | 0x40000000u
                                           : static_cast<std::uint32_t>(w.size()));
        for (const char16_t c : p.text) {
            if (eightBit) {
                w.push_back(static_cast<std::uint8_t>(c));
            } else {
                w.push_back(static_cast<std::uint8_t>(c));
                w.push_back(static_cast<std::uint8_t>(c >> 8));
            }
            if (c == 0x0D || c == 0x07) {
                bounds.push_back(static_cast<std::uint32_t>(w.size()));
                props.emplace_back(d.inTable.count(cp), d.rowEnds.count(cp));
            }
            ++cp;
        }
        cps.push_back(static_cast<std::uint32_t>(cp));
    }
    const std::uint32_t textEnd = static_cast<std::uint32_t>(w.size());
    const std::size_t pageAt = (w.size() + 511) / 512 * 512;
    paragraphPage(w, pageAt, bounds, props, d.word6);
    const std::uint32_t ccpText = static_cast<std::uint32_t>(std::min(d.ccpText, cp));
    std::uint16_t flags = d.encrypted ? 0x0100 : 0;
    // The bin table: the first and last positions the page covers, and the page's number.
    Bytes &binIn = d.word6 ? w : table;
    const std::size_t binAt = binIn.size();
    put32(binIn, binAt, bounds.front());
    put32(binIn, binAt + 4, bounds.back());
    if (d.word6)
        put16(binIn, binAt + 8, static_cast<std::uint32_t>(pageAt / 512));
    else
        put32(binIn, binAt + 8, static_cast<std::uint32_t>(pageAt / 512));
    const std::uint32_t binSize = static_cast<std::uint32_t>(binIn.size() - binAt);

    // The piece table: property lists first (one here, that no piece uses), then character
    // positions and a descriptor per piece.
    auto pieceTable = [&](Bytes &t) {
        const std::size_t at = t.size();
        t.insert(t.end(), {1, 2, 0, 0, 0});
        t.push_back(2);
        put32(t, at + 6, static_cast<std::uint32_t>(4 * cps.size() + 8 * fcs.size()));
        for (const std::uint32_t c : cps)
            put32(t, t.size(), c);
        for (const std::uint32_t fc : fcs) {
            put16(t, t.size(), 0);
            put32(t, t.size(), fc);
            put16(t, t.size(), 0);
        }
        return at;
    };
    put16(w, 0x06, d.lid);
    if (d.word6) {
        // Word 6: the text from fcMin on, or (saved fast) where the piece table says; then
        // fcMin points at text that is not the document's.
        put16(w, 0x00, 0xA5DC);
        put16(w, 0x02, d.nFib ? d.nFib : 101);
        std::uint32_t fcMin = kTextAt, fcMac = textEnd;
        if (d.complex) {
            const std::size_t clxAt = pieceTable(w);
            put32(w, 0x160, static_cast<std::uint32_t>(clxAt));
            put32(w, 0x164, static_cast<std::uint32_t>(w.size() - clxAt));
            fcMin = static_cast<std::uint32_t>(w.size());
            const std::string decoy = "WRONG\r";
            w.insert(w.end(), decoy.begin(), decoy.end());
            fcMac = static_cast<std::uint32_t>(w.size());
            flags |= 0x0004;
        }
        put32(w, 0x18, fcMin);
        put32(w, 0x1C, fcMac);
        put32(w, 0x34, ccpText);
        put32(w, 0xC0, static_cast<std::uint32_t>(binAt));
        put32(w, 0xC4, binSize);
        put16(w, 0x0A, flags);
        return compoundFileBytes({{"WordDocument", {w}}});
    }
    const std::size_t clxAt = pieceTable(table);
    flags |= 0x0200; // the table stream is 1Table
    put16(w, 0x00, 0xA5EC);
    put16(w, 0x02, d.nFib ? d.nFib : 0x00C1);
    put16(w, 0x0A, flags);
    put16(w, 0x20, 14);
    put16(w, 0x3E, 22);
    put32(w, 0x4C, ccpText);
    put16(w, 0x98, 93);
    put32(w, 0x9A + 13 * 8, static_cast<std::uint32_t>(binAt));
    put32(w, 0x9A + 13 * 8 + 4, binSize);
    put32(w, 0x9A + 33 * 8, static_cast<std::uint32_t>(clxAt));
    put32(w, 0x9A + 33 * 8 + 4, static_cast<std::uint32_t>(table.size() - clxAt));
    return compoundFileBytes({{"WordDocument", {w}}, {"1Table", {table}}});
}

std::uint32_t u32(const Bytes &b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// The document made of `d`, its table stream changed by `change`.
Bytes withTable(const WordDoc &d, const std::function<void(const Bytes &w, Bytes &t)> &change)
{
    const CompoundFile f(wordFile(d));
    Bytes w, t;
    std::string why;
    f.read(*f.find("WordDocument"), 1 << 20, w, why);
    f.read(*f.find("1Table"), 1 << 20, t, why);
    change(w, t);
    return compoundFileBytes({{"WordDocument", {w}}, {"1Table", {t}}});
}

ReadResult readBytes(const Bytes &bytes, const ReadOptions &options = {})
{
    // A name of this process's own: the tests run as several processes at once.
    static int counter = 0;
    const std::string path = (std::filesystem::temp_directory_path()
        / ("tabrimo-doc-test-" + std::to_string(currentProcessId()) + "-" + std::to_string(++counter) + ".doc"))
                                 .string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    ReadResult r = readDocument(path, options);
    std::filesystem::remove(path);
    return r;
}

std::vector<std::vector<std::string>> rowsOf(const ReadResult &r)
{
    std::vector<std::vector<std::string>> rows;
    const Sheet &s = r.document.sheets.at(0);
    for (int i = 0; i < s.rowCount(); ++i) {
        rows.emplace_back();
        for (int c = 0; c < s.columnCount(); ++c)
            rows.back().emplace_back(s.at(i, c));
        while (rows.back().size() > 1 && rows.back().back().empty())
            rows.back().pop_back();
    }
    return rows;
}

} // namespace

TEST(WordReader, ParagraphsCellsAndFields)
{
    WordDoc d;
    d.pieces = {
        // Windows-1252 quotes, an optional hyphen, a non-breaking hyphen and space, a line break.
        {bytes1252("Quote \x93x\x94 A\x1F"
                   "b\x1E"
                   "c\xA0"
                   "d\x0B"
                   "e\r"),
            true},
        // Field codes are hidden, results shown, nested fields too; a character beyond the BMP.
        {u"名单\x13 HYPERLINK x \x14结果\x15\x13 A \x13 B \x14 b \x15\x14shown\x15\xD840\xDC00\r", false},
        // A table row of two cells, the second of two paragraphs, then its row end mark.
        {bytes1252("a1\x07"
                   "b1\r"
                   "b2\x07\x07"),
            true},
        {u"after\r", false},
        // Beyond the main text: a footnote's, never shown.
        {u"footnote\r", false},
    };
    const std::size_t p1 = d.pieces[0].text.size(), p2 = p1 + d.pieces[1].text.size();
    d.inTable = {p2 + 2, p2 + 5, p2 + 8, p2 + 9};
    d.rowEnds = {p2 + 9};
    d.ccpText = p2 + d.pieces[2].text.size() + d.pieces[3].text.size();
    const ReadResult r = readBytes(wordFile(d));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.document.kind, DocumentKind::Word);
    const std::vector<std::vector<std::string>> want = {
        {"Quote “x” Ab-c d\ne"}, {"名单结果shown𠀀"}, {"a1", "b1\nb2"}, {"after"}};
    EXPECT_EQ(rowsOf(r), want);
    EXPECT_EQ(r.document.paragraphRows, (std::vector<bool>{true, true, false, true}));
}

// Word 6/95 keeps 8-bit text in the code page of the document's language; here GBK.
TEST(WordReader, Word6TextInTheLanguagesCodePage)
{
    WordDoc d;
    d.word6 = true;
    d.lid = 0x0804;
    // 姓名 | 张三 as a table row, then a paragraph 中文.
    const std::string gbk = "\xD0\xD5\xC3\xFB\x07\xD5\xC5\xC8\xFD\x07\x07\xD6\xD0\xCE\xC4\r";
    d.pieces = {{bytes1252(gbk), true}};
    d.inTable = {4, 9, 10};
    d.rowEnds = {10};
    const std::vector<std::vector<std::string>> want{{"姓名", "张三"}, {"中文"}};
    const ReadResult r = readBytes(wordFile(d));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(rowsOf(r), want);
    // Saved fast: the same text in two pieces of a piece table.
    d.complex = true;
    d.pieces = {{bytes1252(gbk.substr(0, 6)), true}, {bytes1252(gbk.substr(6)), true}};
    const ReadResult fast = readBytes(wordFile(d));
    ASSERT_TRUE(fast.ok()) << fast.error;
    EXPECT_EQ(rowsOf(fast), want);
}

TEST(WordReader, RefusesWhatItCannotRead)
{
    WordDoc plain;
    plain.pieces = {{u"text\r", false}};
    ASSERT_TRUE(readBytes(wordFile(plain)).ok());

    struct Case
    {
        const char *name;
        std::function<Bytes()> make;
        const char *reason;
    } cases[] = {
        {"encrypted",
            [&] {
                WordDoc d = plain;
                d.encrypted = true;
                return wordFile(d);
            },
            "文档已加密"},
        {"Word 2",
            [&] {
                WordDoc d = plain;
                d.nFib = 45;
                return wordFile(d);
            },
            "不支持的 Word 文档版本"},
        {"no WordDocument stream",
            [] {
                return compoundFileBytes({{"Other", {Bytes(600, 1)}}});
            },
            "已损坏"},
        {"short information block",
            [] {
                return compoundFileBytes({{"WordDocument", {Bytes(16, 0)}}, {"1Table", {Bytes(16, 0)}}});
            },
            "已损坏"},
        {"no table stream",
            [&] {
                const CompoundFile f(wordFile(plain));
                Bytes w;
                std::string why;
                f.read(*f.find("WordDocument"), 1 << 20, w, why);
                return compoundFileBytes({{"WordDocument", {w}}});
            },
            "已损坏"},
        {"piece past the stream",
            [&] {
                return withTable(plain, [](const Bytes &w, Bytes &t) {
                    put32(t, u32(w, 0x1A2) + 5 + 1 + 4 + 8 + 2, 0x00FFFFF0); // where the piece lies
                });
            },
            "已损坏"},
        {"piece table of another kind",
            [&] { return withTable(plain, [](const Bytes &w, Bytes &t) { t[u32(w, 0x1A2)] = 7; }); }, "已损坏"},
        {"piece table past its stream",
            [&] { return withTable(plain, [](const Bytes &w, Bytes &t) { t.resize(u32(w, 0x1A2) + 10); }); }, "已损坏"},
    };
    for (const Case &c : cases) {
        const ReadResult r = readBytes(c.make());
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
    }
}

TEST(WordReader, BoundsOfRowsAndCells)
{
    WordDoc d;
    d.pieces = {{u"one\rtwo\rthree\r", false}};
    ReadOptions few;
    few.maxRows = 2;
    EXPECT_EQ(readBytes(wordFile(d), few).error, "文档的行数超过 2");
    ReadOptions small;
    small.maxCellBytes = 2;
    EXPECT_EQ(readBytes(wordFile(d), small).error, "段落或单元格内容过长");
}

// Documents that made libwv read outside its memory (found by fuzzing it) are now read, or
// refused with a reason, in the process itself.
TEST(WordReader, FormerLibraryCrashesReadOrAreRefused)
{
    for (const char *name : {"libwv-wvConvertCPToFC.doc", "libwv-wvGetIntervalBounds.doc"}) {
        const ReadResult r = readDoc(std::string(TABRIMO_TEST_DATA) + "/reproducers/" + name);
        EXPECT_TRUE(r.ok() || !r.error.empty()) << name;
    }
}

// Structural damage is never passed off as the whole document: every position, length and count
// the reader follows (the information block's, the piece table's, the bin table's, the formatted
// page's), changed in turn, gives the same document, a refusal, or a document that says it is
// damaged.
TEST(WordReader, EveryStructuralFieldChangedIsNoticed)
{
    WordDoc d;
    d.pieces = {
        {u"名单\r", false},
        {bytes1252("a1\x07"
                   "b1\r"
                   "b2\x07\x07"),
            true},
        {u"c1\x07中文\x07\x07后记\r", false},
    };
    const std::size_t p1 = d.pieces[0].text.size(), p2 = p1 + d.pieces[1].text.size();
    d.inTable = {p1 + 2, p1 + 5, p1 + 8, p1 + 9, p2 + 2, p2 + 5, p2 + 6};
    d.rowEnds = {p1 + 9, p2 + 6};
    const Bytes original = wordFile(d);
    const ReadResult base = readBytes(original);
    ASSERT_TRUE(base.ok()) << base.error;
    ASSERT_TRUE(base.document.damage.empty());
    const std::vector<std::vector<std::string>> whole = rowsOf(base);
    ASSERT_EQ(whole, (std::vector<std::vector<std::string>>{{"名单"}, {"a1", "b1\nb2"}, {"c1", "中文"}, {"后记"}}));

    const CompoundFile f(original);
    Bytes w, t;
    std::string why;
    f.read(*f.find("WordDocument"), 1 << 20, w, why);
    f.read(*f.find("1Table"), 1 << 20, t, why);
    struct Field
    {
        bool inTable; // of the table stream, else of the WordDocument stream
        std::size_t at;
        int width;
        std::string what;
    };
    std::vector<Field> fields = {{false, 0x20, 2, "csw"}, {false, 0x3E, 2, "cslw"}, {false, 0x4C, 4, "ccpText"},
        {false, 0x98, 2, "cbRgFcLcb"}, {false, 0x9A + 13 * 8, 4, "paragraph bin table"},
        {false, 0x9A + 13 * 8 + 4, 4, "paragraph bin table size"}, {false, 0x9A + 33 * 8, 4, "piece table"},
        {false, 0x9A + 33 * 8 + 4, 4, "piece table size"}};
    const std::size_t binAt = u32(w, 0x9A + 13 * 8);
    for (std::size_t i = 0; i < 3; ++i)
        fields.push_back({true, binAt + 4 * i, 4, "bin table entry " + std::to_string(i)});
    const std::size_t clx = u32(w, 0x9A + 33 * 8);
    const std::size_t plc = clx + 5; // after the one property list
    fields.push_back({true, plc + 1, 4, "piece list size"});
    const std::size_t pieces = (u32(t, plc + 1) - 4) / 12;
    for (std::size_t i = 0; i <= pieces; ++i)
        fields.push_back({true, plc + 5 + 4 * i, 4, "piece bound " + std::to_string(i)});
    for (std::size_t i = 0; i < pieces; ++i)
        fields.push_back({true, plc + 5 + 4 * (pieces + 1) + 8 * i + 2, 4, "piece position " + std::to_string(i)});
    const std::size_t page = 512 * std::size_t(u32(t, binAt + 8));
    const std::size_t runs = w[page + 511];
    fields.push_back({false, page + 511, 1, "page run count"});
    for (std::size_t i = 0; i <= runs; ++i)
        fields.push_back({false, page + 4 * i, 4, "page run bound " + std::to_string(i)});
    for (std::size_t i = 0; i < runs; ++i)
        fields.push_back({false, page + 4 * (runs + 1) + 13 * i, 1, "page run offset " + std::to_string(i)});

    int silent = 0, tried = 0;
    for (const Field &field : fields)
        for (const std::int64_t delta : {1, -1, 2, -2, 0x1000}) {
            // The first piece moved back into the free bytes before the text reads them as its
            // text: like text bytes changed, no reader can tell.
            if (field.what == "piece position 0" && delta < 0)
                continue;
            Bytes ww = w, tt = t;
            Bytes &b = field.inTable ? tt : ww;
            std::uint64_t v = 0;
            for (int k = 0; k < field.width; ++k)
                v |= std::uint64_t(b[field.at + k]) << (8 * k);
            v += static_cast<std::uint64_t>(delta);
            for (int k = 0; k < field.width; ++k)
                b[field.at + k] = static_cast<std::uint8_t>(v >> (8 * k));
            ++tried;
            const ReadResult r = readBytes(compoundFileBytes({{"WordDocument", {ww}}, {"1Table", {tt}}}));
            if (!r.ok() || !r.document.damage.empty())
                continue;
            if (rowsOf(r) == whole && r.document.paragraphRows == base.document.paragraphRows)
                continue;
            if (++silent <= 12) {
                std::string shown;
                for (const auto &row : rowsOf(r)) {
                    for (const auto &cell : row)
                        shown += cell + " | ";
                    shown += "; ";
                }
                ADD_FAILURE() << field.what << " " << delta << ": read as a whole document: " << shown;
            }
        }
    EXPECT_EQ(silent, 0) << "of " << tried << " changes";
}

// Characters of the Symbol font show as the characters it draws: typed in that font (kept as
// private-use codes) or inserted as symbols (a stand-in character and the symbol's font and
// code). A symbol of another font keeps its code.
TEST(WordReader, SymbolFontCharactersShowAsWordDrawsThem)
{
    WordDoc d;
    d.pieces = {{u"160\xF0B0"
                 u"C 5\x28g \x28\r",
        false}};
    const Bytes original = wordFile(d);
    const CompoundFile f(original);
    Bytes w, t;
    std::string why;
    f.read(*f.find("WordDocument"), 1 << 20, w, why);
    f.read(*f.find("1Table"), 1 << 20, t, why);
    auto fcOf = [](std::size_t cp) { return static_cast<std::uint32_t>(kTextAt + 2 * cp); };

    // A page of character runs: the private-use character in font 1, the two stand-ins as
    // symbols (μ of font 1, Symbol; a check box of font 2, Wingdings).
    const std::vector<std::pair<std::uint32_t, Bytes>> runs = {{fcOf(0), {}}, {fcOf(3), {0x4F, 0x4A, 1, 0}},
        {fcOf(4), {}}, {fcOf(7), {0x55, 0x08, 1, 0x09, 0x6A, 1, 0, 0x6D, 0xF0}}, {fcOf(8), {}},
        {fcOf(10), {0x55, 0x08, 1, 0x09, 0x6A, 2, 0, 0xFE, 0xF0}}, {fcOf(11), {}}};
    const std::size_t page = (w.size() + 511) / 512 * 512;
    w.resize(page + 512, 0);
    std::size_t free = 511;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        put32(w, page + 4 * i, runs[i].first);
        if (!runs[i].second.empty()) {
            free = (free - runs[i].second.size() - 1) & ~std::size_t(1);
            w[page + free] = static_cast<std::uint8_t>(runs[i].second.size());
            std::copy(runs[i].second.begin(), runs[i].second.end(), w.begin() + page + free + 1);
            w[page + 4 * (runs.size() + 1) + i] = static_cast<std::uint8_t>(free / 2);
        }
    }
    put32(w, page + 4 * runs.size(), fcOf(12));
    w[page + 511] = static_cast<std::uint8_t>(runs.size());
    const std::size_t bin = t.size();
    put32(t, bin, fcOf(0));
    put32(t, bin + 4, fcOf(12));
    put32(t, bin + 8, static_cast<std::uint32_t>(page / 512));
    put32(w, 0x9A + 12 * 8, static_cast<std::uint32_t>(bin));
    put32(w, 0x9A + 12 * 8 + 4, 12);

    // The font table: three fonts, each a length byte, 39 bytes of description, then its name.
    const std::size_t fonts = t.size();
    put16(t, fonts, 3);
    put16(t, fonts + 2, 0);
    for (const std::u16string name : {u"Times New Roman", u"Symbol", u"Wingdings"}) {
        const std::size_t at = t.size();
        t.resize(at + 40, 0);
        t[at] = static_cast<std::uint8_t>(39 + 2 * (name.size() + 1));
        for (const char16_t c : name + u'\0')
            put16(t, t.size(), c);
    }
    put32(w, 0x9A + 15 * 8, static_cast<std::uint32_t>(fonts));
    put32(w, 0x9A + 15 * 8 + 4, static_cast<std::uint32_t>(t.size() - fonts));

    const ReadResult r = readBytes(compoundFileBytes({{"WordDocument", {w}}, {"1Table", {t}}}));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.document.damage.empty());
    EXPECT_EQ(rowsOf(r), (std::vector<std::vector<std::string>>{{"160°C 5μg \xEF\x83\xBE"}}));
}
