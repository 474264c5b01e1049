// Structural damage is never passed off as a whole document: every record length, sheet offset
// and string count of a workbook changed in turn gives the same document, a refusal, or a
// document that says what could not be read.

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/cfb/compoundfile.h"
#include "formats/documentreader.h"
#include "formats/littleendian.h"
#include "formats/workbookwriter.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;
namespace fs = std::filesystem;

namespace
{
// Gives each test process its own scratch folder, named by process id so that suites running at
// once do not share files. The destructor removes the folder and every copy written into it.
struct Fixture
{
    fs::path dir = fs::temp_directory_path() / ("tabrimo-damage-" + std::to_string(::getpid()));
    Fixture() { fs::create_directories(dir); }
    ~Fixture() { fs::remove_all(dir); }
};

// Turns each sheet into its cell texts, so that two reads of a document compare equal exactly when
// every sheet's contents match.
std::vector<Rows> sheetsOf(const Document &d)
{
    std::vector<Rows> out;
    for (const Sheet &s : d.sheets)
        out.push_back(contents(s));
    return out;
}

// Reads the raw "Workbook" stream, capped at 1 GiB. A missing entry or a failed read gives an
// empty vector; the reason is dropped, and callers assert that the stream is not empty.
std::vector<std::uint8_t> workbookStream(const std::string &path)
{
    const CompoundFile ole(path);
    std::vector<std::uint8_t> stream;
    std::string why;
    const CompoundFile::Entry *e = ole.find("Workbook");
    if (e)
        ole.read(*e, std::size_t(1) << 30, stream, why);
    return stream;
}

// What became of a mutated copy: the same document, refused, or flagged as damaged; anything
// else is described.
std::string judge(const std::string &path, const std::vector<Rows> &whole)
{
    // Returns empty for the three accepted outcomes: a refusal, a document that lists damage, or a
    // document identical to the original. The only failure is a clean read that differs.
    const ReadResult r = readDocument(path);
    if (!r.ok())
        return {};
    if (!r.document.damage.empty())
        return {};
    if (sheetsOf(r.document) == whole)
        return {};
    return "read as a whole document that differs from the original";
}

void mutateEveryField(const std::string &original, const fs::path &dir)
{
    // The unmutated workbook must read cleanly and without damage. Otherwise nothing would show
    // whether a mutation changed the outcome.
    const ReadResult base = readDocument(original);
    ASSERT_TRUE(base.ok()) << base.error;
    ASSERT_TRUE(base.document.damage.empty());
    const std::vector<Rows> whole = sheetsOf(base.document);
    const std::vector<std::uint8_t> stream = workbookStream(original);
    ASSERT_FALSE(stream.empty());

    // Each record's length field, each BOUNDSHEET's offset, the SST's two counts.
    struct Mutation
    {
        std::size_t at;
        int width; // 2 or 4 bytes
        std::int64_t delta;
        std::string what;
    };
    std::vector<Mutation> mutations;
    // Walks the records, each a 2-byte type and a 2-byte size followed by that many bytes. For
    // example, a record of size 16 at 0 puts the next one at 20. The walk stops when fewer than 4
    // header bytes remain.
    for (std::size_t pos = 0; pos + 4 <= stream.size();) {
        const std::uint16_t type = le::u16(&stream[pos]);
        const std::uint16_t size = le::u16(&stream[pos + 2]);
        const std::string where = "record " + std::to_string(type) + " at " + std::to_string(pos);
        // Only deltas that keep the 16-bit length within 0..0xFFFF are used. A record of size 0
        // therefore gets no -1 mutation, and one of size 0xC000 gets no +0x4000.
        for (const std::int64_t d : {1, -1, 7, 0x4000})
            if (size + d >= 0 && size + d <= 0xFFFF)
                mutations.push_back({pos + 2, 2, d, where + " length " + std::to_string(d)});
        // Records of type 0x0085 carry the sheet's 4-byte stream offset first in their body, at
        // pos + 4.
        if (type == 0x0085)
            for (const std::int64_t d : {1, -1, 4, 100})
                mutations.push_back({pos + 4, 4, d, where + " sheet offset " + std::to_string(d)});
        // In records of type 0x00FC, the two 4-byte counts sit at body offsets 0 and 4, which is
        // pos + 4 and pos + 8.
        if (type == 0x00FC)
            for (const std::int64_t d : {1, -1})
                for (const std::size_t field : {4u, 8u})
                    mutations.push_back({pos + field, 4, d, where + " string count " + std::to_string(d)});
        pos += 4 + size;
    }

    int failures = 0;
    const std::string mutated = (dir / "mutated.xls").string();
    for (const Mutation &m : mutations) {
        // Each mutation starts from a fresh copy, so exactly one field differs from the original.
        std::vector<std::uint8_t> bytes = stream;
        if (m.width == 2) {
            // Writes the value back little-endian, truncated to 16 bits.
            const auto v = static_cast<std::uint16_t>(le::u16(&bytes[m.at]) + m.delta);
            bytes[m.at] = static_cast<std::uint8_t>(v);
            bytes[m.at + 1] = static_cast<std::uint8_t>(v >> 8);
        } else {
            // The sum wraps at 32 bits, so an offset of 0 with a delta of -1 becomes 0xFFFFFFFF.
            const auto v = static_cast<std::uint32_t>(le::u32(&bytes[m.at]) + m.delta);
            for (int i = 0; i < 4; ++i)
                bytes[m.at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
        // Each mutated stream is wrapped as the only stream of a new compound file, overwriting
        // the same path every time.
        ASSERT_EQ(writeCompoundFile(mutated, {{"Workbook", {std::span<const std::uint8_t>(bytes)}}}), "");
        const std::string outcome = judge(mutated, whole);
        // Only the first ten failures are described, but every one is counted in the final check.
        if (!outcome.empty() && ++failures <= 10)
            ADD_FAILURE() << original << ": " << m.what << ": " << outcome;
    }
    EXPECT_EQ(failures, 0) << "of " << mutations.size() << " mutations";
}
} // namespace

TEST(Damage, EveryStructuralFieldOfAnXlsWorkbookIsNoticed)
{
    Fixture f;
    const std::string path = (f.dir / "fixture.xls").string();
    std::vector<SheetData> sheets;
    // Static so that the captureless cell lambda below can reach it. Cleared so a repeated run
    // starts from 40 rows again.
    static std::vector<std::vector<std::string>> cells;
    cells.clear();
    for (int r = 0; r < 40; ++r)
        cells.push_back({"行" + std::to_string(r), std::to_string(r * 7), r % 3 ? "甲" : "乙"});
    for (const char *name : {"名单", "Sheet2"}) {
        SheetData s;
        s.name = name;
        s.rows = 40;
        s.columns = 3;
        s.cell = [](int r, int c) -> std::string_view { return cells[r][c]; };
        sheets.push_back(s);
    }
    ASSERT_TRUE(writeXlsWorkbook(path, sheets).ok());
    mutateEveryField(path, f.dir);
}

// A sheet cut short says where: the rows before the damage are read, and the document says the
// rest is missing.
TEST(Damage, AnXlsSheetCutShortSaysWhere)
{
    Fixture f;
    const std::string path = (f.dir / "cut.xls").string();
    SheetData s;
    s.name = "Sheet1";
    s.rows = 360;
    s.columns = 2;
    std::vector<std::string> texts;
    for (int i = 0; i < 720; ++i)
        texts.push_back("值" + std::to_string(i));
    // Cells are laid out row by row in pairs. For example, row 5, column 1 is texts[11], "值11".
    s.cell = [&texts](int r, int c) -> std::string_view { return texts[r * 2 + c]; };
    ASSERT_TRUE(writeXlsWorkbook(path, {s}).ok());
    std::vector<std::uint8_t> stream = workbookStream(path);
    // 256 bytes overwritten in the middle of the sheet's records.
    for (std::size_t i = stream.size() * 3 / 4; i < stream.size() * 3 / 4 + 256; ++i)
        stream[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    ASSERT_EQ(writeCompoundFile(path, {{"Workbook", {std::span<const std::uint8_t>(stream)}}}), "");
    const ReadResult r = readDocument(path);
    ASSERT_TRUE(r.ok()) << r.error;
    // Exactly one damage note is expected, and the readable rows must be a partial prefix: more
    // than 100 but fewer than all 360.
    ASSERT_EQ(r.document.damage.size(), 1u);
    EXPECT_NE(r.document.damage[0].find("工作表“Sheet1”第 "), std::string::npos) << r.document.damage[0];
    EXPECT_NE(r.document.damage[0].find(" 行之后已损坏，未能读出"), std::string::npos) << r.document.damage[0];
    EXPECT_GT(r.document.sheets.at(0).rowCount(), 100);
    EXPECT_LT(r.document.sheets.at(0).rowCount(), 360);
}

// The same for the zip of .xlsx and .docx documents: each entry's CRC, sizes and offset, in the
// central directory and in its local header, changed in turn.
TEST(Damage, EveryEntryFieldOfAZipDocumentIsNoticed)
{
    Fixture f;
    for (const char *name : {"basic.xlsx", "basic.docx", "typed-cells.xlsx"}) {
        const fs::path original = fs::path(TABRIMO_TEST_DATA) / "import" / name;
        const ReadResult base = readDocument(original.string());
        ASSERT_TRUE(base.ok()) << name << ": " << base.error;
        const std::vector<Rows> whole = sheetsOf(base.document);
        std::string bytes;
        {
            std::ifstream in(original, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        const auto *b = reinterpret_cast<const std::uint8_t *>(bytes.data());
        // Searches backwards for the end-of-central-directory signature, so the last occurrence in
        // the file is taken.
        const std::size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
        ASSERT_NE(eocd, std::string::npos) << name;
        struct Field
        {
            std::size_t at;
            std::string what;
        };
        std::vector<Field> fields;
        // Following the zip layout, the central directory's start is the 4-byte field at offset 16
        // of that record, and its entry count is the 2-byte field at offset 10.
        std::size_t cd = le::u32(b + eocd + 16);
        for (int e = 0, n = le::u16(b + eocd + 10); e < n; ++e) {
            // The entry name is taken from the header's name length at +28 and starts at +46. The
            // local header's offset is at +42.
            const std::string entry(bytes, cd + 46, le::u16(b + cd + 28));
            const std::size_t local = le::u32(b + cd + 42);
            for (const auto &[offset, what] : std::vector<std::pair<std::size_t, const char *>>{{cd + 16, "CRC"},
                     {cd + 20, "packed size"}, {cd + 24, "size"}, {cd + 42, "local offset"}, {local + 14, "local CRC"},
                     {local + 18, "local packed size"}, {local + 22, "local size"}})
                fields.push_back({offset, entry + " " + what});
            // The next central header follows the fixed 46 bytes plus the name, extra and comment
            // lengths at +28, +30 and +32.
            cd += 46 + le::u16(b + cd + 28) + le::u16(b + cd + 30) + le::u16(b + cd + 32);
        }
        const std::string mutated = (f.dir / (std::string("mutated-") + name)).string();
        int silent = 0;
        for (const Field &field : fields)
            for (const int delta : {1, -1}) {
                std::string copy = bytes;
                // Every field is treated as 4 bytes wide and wraps at 32 bits, so a field holding
                // 0 becomes 0xFFFFFFFF with a delta of -1.
                const std::uint32_t v = le::u32(reinterpret_cast<const std::uint8_t *>(copy.data()) + field.at) + delta;
                for (int i = 0; i < 4; ++i)
                    copy[field.at + i] = static_cast<char>(v >> (8 * i));
                // One file per document name, rewritten for each mutation before it is judged.
                std::ofstream(mutated, std::ios::binary) << copy;
                const std::string outcome = judge(mutated, whole);
                if (!outcome.empty() && ++silent <= 10)
                    ADD_FAILURE() << name << ": " << field.what << " " << delta << ": " << outcome;
            }
        EXPECT_EQ(silent, 0) << name << ": of " << fields.size() * 2 << " mutations";
    }
}
