/*
 * Exercises CompoundFile, the reader for the sector-based container that .xls and .doc files are
 * read from, together with compoundFileBytes and writeCompoundFile, which produce it. Sound
 * containers are built in memory and their streams read back and compared byte for byte. Then
 * single header, FAT, DIFAT, directory or mini-stream fields are overwritten at offsets located
 * through Map, and each damage must surface as its own reason. readAll opens a copy of the bytes,
 * reads every non-storage entry and returns the first failure's text. Reads go through read or
 * readPrefix with a byte limit and report Ok, TooBig or Damaged.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/cfb/compoundfile.h"
#include "formats/documentreader.h"

using namespace tabrimo;

namespace
{
using Bytes = std::vector<std::uint8_t>;

std::uint32_t get32(const Bytes &b, std::size_t at)
{
    // Reads little-endian. The top byte is widened to uint32 first, because a byte promoted to int
    // and shifted by 24 can overflow.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
void set32(Bytes &b, std::size_t at, std::uint32_t v)
{
    // Stores v little-endian, low byte first.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes pattern(std::size_t size, unsigned seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return b;
}

// Where the parts of a container lie, read from its header, so that a case can damage one.
struct Map
{
    // This is a reference, so a Map must not outlive the bytes it reads, and it sees writes made
    // after it was built.
    const Bytes &b;
    // Header bytes 30–31 hold the sector shift: 9 gives 512-byte sectors and 12 gives 4096-byte
    // sectors.
    std::uint32_t sector() const { return 1u << (b[30] | b[31] << 8); }
    // The header fills the first sector-sized block, so with 512-byte sectors sector 0 starts at
    // 512 and sector 3 at 2048.
    std::size_t at(std::uint32_t s) const { return std::size_t(s + 1) * sector(); }
    // Locates FAT entry i through the header's DIFAT list at offset 76. With 128 entries per
    // 512-byte sector, i = 5 is byte 20 of the sector named in slot 0. Only the header's own list
    // is followed, never DIFAT sectors.
    std::size_t fatEntry(std::uint32_t i) const
    {
        const std::uint32_t per = sector() / 4;
        return at(get32(b, 76 + 4 * (i / per))) + 4 * (i % per);
    }
    // Header offset 48 names the first directory sector. Entries are 128 bytes each and are taken
    // as contiguous from there.
    std::size_t entry(std::uint32_t i) const { return at(get32(b, 48)) + 128 * i; }
};

// 5000 bytes is above the 4096-byte mini-stream cutoff, so the workbook gets regular sectors (ten
// of 512 in version 3); at 100 bytes, Small goes into the mini stream.
const Bytes kWorkbook = pattern(5000, 1);
const Bytes kSmall = pattern(100, 2);

// Two streams: one in sectors of its own, one in the mini stream.
Bytes sample(int version = 3)
{
    return compoundFileBytes({{"Workbook", {kWorkbook}}, {"Small", {kSmall}}}, version);
}

// Opens `bytes` and reads every stream; empty when all went well, else the first reason.
std::string readAll(const Bytes &bytes)
{
    // Bytes(bytes) hands the reader its own copy and leaves the caller's buffer untouched.
    const CompoundFile f{Bytes(bytes)};
    if (!f.ok())
        return f.error();
    Bytes out;
    std::string why;
    // Storages hold no data and are skipped. The 1 GiB limit keeps TooBig out of these results, so
    // any failure reported here is damage.
    for (const auto &e : f.entries())
        if (!e.storage && f.read(e, 1u << 30, out, why) != CompoundFile::ReadStatus::Ok)
            return why;
    return {};
}
} // namespace

TEST(CompoundFile, WrittenStreamsReadBack)
{
    for (const int version : {3, 4}) {
        const Bytes big = pattern(3 << 20, 3);
        const Bytes empty;
        // Workbook is written from two spans, 1000 bytes and the rest, which must read back as one
        // 3 MiB stream. Edge (4096 bytes) and Below (4095 bytes) sit on either side of the
        // mini-stream cutoff, and Empty checks a zero-length stream.
        const Bytes bytes = compoundFileBytes(
            {{"Workbook", {std::span(big).first(1000), std::span(big).subspan(1000)}},
                {"\005SummaryInformation", {kSmall}}, {"Empty", {empty}}, {"Edge", {std::span(kWorkbook).first(4096)}},
                {"Below", {std::span(kWorkbook).first(4095)}}},
            version);
        const CompoundFile f{Bytes(bytes)};
        ASSERT_TRUE(f.ok()) << f.error();
        EXPECT_EQ(f.majorVersion(), version);
        EXPECT_EQ(f.entries().size(), 5u);
        struct Want
        {
            const char *name;
            Bytes bytes;
        } wants[] = {{"WORKBOOK", big}, {"\005summaryinformation", kSmall}, {"Empty", {}},
            {"edge", Bytes(kWorkbook.begin(), kWorkbook.begin() + 4096)},
            {"Below", Bytes(kWorkbook.begin(), kWorkbook.begin() + 4095)}};
        for (const Want &w : wants) {
            const CompoundFile::Entry *e = f.find(w.name);
            ASSERT_NE(e, nullptr) << w.name;
            Bytes out;
            std::string why;
            ASSERT_EQ(f.read(*e, 1u << 30, out, why), CompoundFile::ReadStatus::Ok) << w.name << ": " << why;
            EXPECT_TRUE(out == w.bytes) << w.name << " version " << version;
            // readPrefix stops at 12 bytes, or at the end of any shorter stream; for Empty that is
            // 0 bytes.
            ASSERT_EQ(f.readPrefix(*e, 12, out, why), CompoundFile::ReadStatus::Ok);
            EXPECT_EQ(out.size(), std::min<std::size_t>(12, w.bytes.size()));
        }
        EXPECT_EQ(f.find("Missing"), nullptr);
        // Workbook is a stream, so a path that goes through it finds nothing.
        EXPECT_EQ(f.find("Workbook/Inner"), nullptr);
    }
}

// Past 109 FAT sectors the header has no room to list them: DIFAT sectors do.
TEST(CompoundFile, BigStreamsNeedDifatSectors)
{
    // 16 MiB at 512 bytes a sector is 32768 sectors, and at 128 FAT entries a sector that needs at
    // least 256 FAT sectors. That is more than the 109 the header lists plus the 127 one DIFAT
    // sector holds, so a chain of two or more DIFAT sectors is required.
    const Bytes big = pattern(16u << 20, 4);
    const Bytes bytes = compoundFileBytes({{"Workbook", {big}}, {"Small", {kSmall}}});
    ASSERT_GT(get32(bytes, 44), 109u + 127); // FAT sectors
    EXPECT_GE(get32(bytes, 72), 2u);         // DIFAT sectors, in a chain
    EXPECT_EQ(readAll(bytes), "");
    const CompoundFile f{Bytes(bytes)};
    Bytes out;
    std::string why;
    ASSERT_EQ(f.read(*f.find("Workbook"), 1u << 30, out, why), CompoundFile::ReadStatus::Ok) << why;
    EXPECT_TRUE(out == big);
    // Reading the same stream with a 1 MiB limit reports TooBig.
    EXPECT_EQ(f.read(*f.find("Workbook"), 1u << 20, out, why), CompoundFile::ReadStatus::TooBig);
}

TEST(CompoundFile, WritesToAFile)
{
    const std::string path = (std::filesystem::temp_directory_path()
        / ("tabrimo-cfb-write-" + std::to_string(::getpid()) + ".bin"))
                                 .string();
    ASSERT_EQ(writeCompoundFile(path, {{"Workbook", {kWorkbook}}}), "");
    {
        // Closed before the file goes: Windows removes no file that is open.
        const CompoundFile f(path);
        ASSERT_TRUE(f.ok()) << f.error();
        Bytes out;
        std::string why;
        ASSERT_EQ(f.read(*f.find("Workbook"), 1u << 20, out, why), CompoundFile::ReadStatus::Ok) << why;
        EXPECT_TRUE(out == kWorkbook);
    }
    std::filesystem::remove(path);
    // Each bad write must return a non-empty reason: an unwritable folder, a name longer than 31
    // characters, and two names equal apart from case.
    EXPECT_NE(writeCompoundFile("/nonexistent-folder/x.xls", {{"Workbook", {kWorkbook}}}), "");
    EXPECT_NE(writeCompoundFile(path, {{"A name longer than thirty-one characters", {kSmall}}}), "");
    EXPECT_NE(writeCompoundFile(path, {{"Same", {kSmall}}, {"SAME", {kSmall}}}), "");
    EXPECT_TRUE(CompoundFile("/nonexistent-folder/x.xls").unreadable());
}

// Every damaged structure is refused with its reason, never read past; each case starts from a
// sound container and breaks one thing.
TEST(CompoundFile, DamagedContainersAreRefusedWithAReason)
{
    // Directory entry fields used below: +66 object type, +68 and +72 left and right sibling, +76
    // child, +116 start sector, +120 size. Entry 0 is the root, whose start and size describe the
    // mini stream.
    struct Case
    {
        const char *name;
        int version;
        // For example, "stream longer than its chain" raises entry 1's size to 5000 + 2048 bytes,
        // which needs fourteen 512-byte sectors, while its chain was written for ten.
        std::function<void(Bytes &)> damage;
        const char *reason; // part of the message
    } cases[] = {
        {"truncated header", 3, [](Bytes &b) { b.resize(300); }, "太短"},
        {"bad signature", 3, [](Bytes &b) { b[3] ^= 0x40; }, "签名"},
        {"odd sector size", 3, [](Bytes &b) { b[30] = 10; }, "扇区大小"},
        {"no FAT", 3, [](Bytes &b) { set32(b, 44, 0); }, "FAT 扇区数"},
        {"huge FAT count", 3, [](Bytes &b) { set32(b, 44, 0x7FFFFFFF); }, "FAT 扇区数"},
        {"FAT sector past the end", 3, [](Bytes &b) { set32(b, 76, 5000); }, "FAT 扇区超出文件末尾"},
        {"FAT loop", 3,
            [](Bytes &b) {
                const Map m{b};
                set32(b, m.fatEntry(5), 2); // the workbook's sixth sector leads back to its third
            },
            "循环"},
        {"chain past the end", 3, [](Bytes &b) { set32(b, Map{b}.fatEntry(3), 90000); }, "文件之外"},
        {"start past the end", 3, [](Bytes &b) { set32(b, Map{b}.entry(1) + 116, 1u << 30); }, "文件之外"},
        {"stream longer than its chain", 3, [](Bytes &b) { set32(b, Map{b}.entry(1) + 120, 5000 + 512 * 4); },
            "长度超过其扇区链"},
        {"huge declared size", 3, [](Bytes &b) { set32(b, Map{b}.entry(1) + 120, 0xFFFFFFF0); }, "过大"},
        {"size beyond the file", 3, [](Bytes &b) { set32(b, Map{b}.entry(1) + 120, 1u << 20); }, "长度超过文件"},
        {"directory cycle", 3, [](Bytes &b) { set32(b, Map{b}.entry(1) + 68, 1); }, "目录树出现循环"},
        {"sibling loop", 3,
            [](Bytes &b) {
                const Map m{b};
                set32(b, m.entry(2) + 68, get32(b, m.entry(0) + 76)); // back to the tree's top
            },
            "目录树出现循环"},
        {"entry past the directory", 3, [](Bytes &b) { set32(b, Map{b}.entry(2) + 72, 77); }, "超出目录"},
        {"directory chain loops", 3,
            [](Bytes &b) {
                // Pointing the FAT entry of the directory's first sector at that same sector makes
                // the directory chain loop.
                const std::uint32_t dir = get32(b, 48);
                set32(b, Map{b}.fatEntry(dir), dir);
            },
            "循环"},
        {"no root", 3, [](Bytes &b) { b[Map{b}.entry(0) + 66] = 1; }, "根目录项"},
        {"mini stream past the end", 3, [](Bytes &b) { set32(b, Map{b}.entry(0) + 120, 64); }, "超出迷你流"},
        {"mini stream's chain past the end", 3, [](Bytes &b) { set32(b, Map{b}.entry(0) + 116, 70000); }, "文件之外"},
        {"mini FAT loop", 3,
            [](Bytes &b) {
                // Header offset 60 names the mini FAT's first sector; its first four bytes give
                // the successor of mini sector 0.
                const Map m{b};
                set32(b, m.at(get32(b, 60)), 0); // the small stream's first mini sector leads to itself
            },
            "循环"},
        {"truncated in a sector", 3, [](Bytes &b) { b.resize(b.size() - 100); }, "超出文件末尾"},
        {"version 4: truncated", 4, [](Bytes &b) { b.resize(4096 + 2000); }, "超出文件末尾"},
        {"version 4: FAT loop", 4, [](Bytes &b) { set32(b, Map{b}.fatEntry(0), 0); }, "循环"},
        {"version 4: directory cycle", 4, [](Bytes &b) { set32(b, Map{b}.entry(2) + 72, 2); }, "目录树出现循环"},
    };
    // Each case first proves its sample reads cleanly, so the expected reason can only come from
    // the single edit.
    for (const Case &c : cases) {
        Bytes bytes = sample(c.version);
        ASSERT_EQ(readAll(bytes), "") << c.name;
        c.damage(bytes);
        const std::string why = readAll(bytes);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": \"" << why << "\"";
    }
}

TEST(CompoundFile, DamagedDifatIsRefused)
{
    const Bytes big = pattern(9u << 20, 5);
    // 9 MiB makes 18432 data sectors and about 144 FAT sectors: beyond the header's 109, but
    // within what one DIFAT sector lists, as the assertion checks.
    const Bytes sound = compoundFileBytes({{"Workbook", {big}}});
    ASSERT_EQ(get32(sound, 72), 1u);
    const std::uint32_t difat = get32(sound, 68);
    // The header claims a second DIFAT sector's worth of FAT sectors: the chain ends, or loops.
    Bytes cut = sound;
    // The added 127 FAT sectors are one DIFAT sector's worth, so only a second DIFAT sector could
    // list them.
    set32(cut, 44, get32(cut, 44) + 127);
    EXPECT_NE(readAll(cut).find("DIFAT 不完整"), std::string::npos);
    Bytes loop = cut;
    // Byte 508, the last four bytes of a 512-byte DIFAT sector, links to the next DIFAT sector.
    // Pointing it at the sector itself makes a loop, and 1 << 30 points past the file.
    set32(loop, Map{loop}.at(difat) + 508, difat);
    EXPECT_NE(readAll(loop).find("DIFAT 扇区链出现循环"), std::string::npos) << readAll(loop);
    Bytes away = cut;
    set32(away, Map{away}.at(difat) + 508, 1u << 30);
    EXPECT_NE(readAll(away).find("DIFAT 扇区超出文件末尾"), std::string::npos);
}

// A damaged container named .xls or .doc is refused in the reader's own words.
TEST(CompoundFile, ReadersNameADamagedContainer)
{
    Bytes bytes = sample();
    // Sets entry 1's left sibling to itself, the same damage as the directory-cycle case, here
    // reached through readDocument.
    set32(bytes, Map{bytes}.entry(1) + 68, 1);
    const auto dir = std::filesystem::temp_directory_path();
    for (const char *name : {"damaged.xls", "damaged.doc"}) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        const ReadResult r = readDocument(path);
        EXPECT_FALSE(r.ok());
        // Both readers must report the container's damage with their own message.
        EXPECT_NE(r.error.find("已损坏"), std::string::npos) << name << ": " << r.error;
        std::filesystem::remove(path);
    }
}

// Streams inside storages are found by path (an embedded object's, in a Word document).
TEST(CompoundFile, StreamsInStoragesByPath)
{
    // The corpus lies outside the test data folder and may be absent, in which case the test is
    // skipped.
    const std::filesystem::path file = std::filesystem::path(TABRIMO_TEST_DATA) / ".." / ".." / ".." / "shared"
        / "corpus" / "doc" / "53379.doc";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "corpus not present";
    const CompoundFile f(file.string());
    ASSERT_TRUE(f.ok()) << f.error();
    // Path lookup ignores case in each component, while the entry's path keeps its stored
    // spelling.
    const CompoundFile::Entry *storage = f.find("objectpool/_1099465951");
    ASSERT_NE(storage, nullptr);
    EXPECT_TRUE(storage->storage);
    const CompoundFile::Entry *inner = f.find("ObjectPool/_1099465951/WordDocument");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->path, "ObjectPool/_1099465951/WordDocument");
    Bytes out;
    std::string why;
    ASSERT_EQ(f.read(*inner, 1 << 20, out, why), CompoundFile::ReadStatus::Ok) << why;
    // A full read returns exactly the size recorded in the directory.
    EXPECT_EQ(out.size(), inner->size);
    EXPECT_EQ(out.at(0), 0xEC); // a Word file information block starts A5EC
    EXPECT_EQ(f.find("ObjectPool/_1099465951/WordDocument/More"), nullptr);
    // A storage has no stream data, and reading one reports Damaged.
    EXPECT_EQ(f.read(*storage, 1 << 20, out, why), CompoundFile::ReadStatus::Damaged);
}
