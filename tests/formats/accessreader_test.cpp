/*
 * Builds small Access databases in memory with the jetfile writer, saves each to a temporary file,
 * reads it back through readAccess and compares the sheets with the text Access would show.
 * readDatabase (save, read, delete) and cells (sheet to a grid of strings) serve every test.
 * everyKind gives one table with each kind of field, whose full record must read as
 * kEveryKindShown; the layout, damage and mutation tests all start from it. Refusals are checked
 * by their message text: damaged databases give a fixed prefix followed by a reason, and encrypted
 * or password-protected ones a single fixed message.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/access/mdbreader.h"
#include "jetfile.h"
#include "text/encoding.h"

using namespace tabrimo;
using jetfile::le;
using jetfile::utf16;

namespace
{
// Every file goes in the system temp directory under one fixed prefix, so calls with the same name
// share a path and each save overwrites the file left by the last one.
std::string tempPath(const std::string &name)
{
    return (std::filesystem::temp_directory_path() / ("tabrimo-access-" + name)).string();
}

// The file is removed after readAccess returns, whether the read succeeded or failed, so no test
// leaves files behind; the ReadResult holds either the document or the error text.
ReadResult readDatabase(const jetfile::Database &db, const std::string &name, const ReadOptions &options = {})
{
    const std::string path = tempPath(name);
    db.save(path);
    ReadResult r = readAccess(path, options);
    std::filesystem::remove(path);
    return r;
}

// Copies every cell row by row so that whole sheets can be compared with == and printed; in these
// tests row 0 holds the field names and records start at row 1.
std::vector<std::vector<std::string>> cells(const Sheet &s)
{
    std::vector<std::vector<std::string>> out(static_cast<std::size_t>(s.rowCount()));
    for (int r = 0; r < s.rowCount(); ++r)
        for (int c = 0; c < s.columnCount(); ++c)
            out[static_cast<std::size_t>(r)].emplace_back(s.at(r, c));
    return out;
}

// A Jet 4 table of every kind of field, two records: one full, one of nulls.
jetfile::Table everyKind()
{
    using namespace jetfile;
    // Sixteen fields whose positions the tests rely on: index 7 is the yes/no field, which shows
    // "False" when null, and index 15 is the last. The two text fields take a length of 100, and
    // the Numeric field's extra arguments (0, 18, 2) agree with the magnitude 1234 below showing
    // as "-12.34".
    Table t;
    t.name = utf16("类型");
    t.columns = {{utf16("字节"), Byte}, {utf16("整数"), Int}, {utf16("长整数"), Long}, {utf16("货币"), Money},
        {utf16("单精度"), Float}, {utf16("双精度"), Double}, {utf16("日期"), DateTime}, {utf16("是否"), Bool},
        {utf16("文本"), Text, 100}, {utf16("压缩文本"), Text, 100}, {utf16("备注"), Memo}, {utf16("编号"), Guid},
        {utf16("小数"), Numeric, 0, 18, 2}, {utf16("大整数"), BigInt}, {utf16("对象"), Ole}, {utf16("附件"), Complex}};
    // Sixteen raw bytes; the text they must show is fixed only by kEveryKindShown at index 11.
    const std::string guid = "\x6A\x27\x39\x8E\xA8\xBC\xC4\x4A\x89\x1E\x49\x91\x1D\x84\x38\xDD";
    // -12.34: the sign byte, then the magnitude 1234 in four words, the most significant first.
    const std::string decimal = std::string("\x80", 1) + le(0, 4) + le(0, 4) + le(0, 4) + le(1234, 4);
    // One value per field, in field order. Worked numbers from the expected row: the 8-byte Money
    // value -1234567 shows as "-123.4567", four places after the point; the date 44361.53125 shows
    // 12:45 because 0.53125 of a day is 12.75 hours. The OLE object and the attachment field both
    // show nothing. The second record is null in every field.
    t.rows = {
        {le(200, 1), le(static_cast<std::uint16_t>(-12345), 2), le(123456789, 4),
            le(static_cast<std::uint64_t>(-1234567), 8), jetfile::leFloat(0.5f), jetfile::leDouble(444.555),
            jetfile::leDouble(44361.53125), std::string("1"), utf16("普林斯顿大学 a😀a"),
            jetfile::compressed("the quick"), utf16("red and brown"), guid, decimal,
            le(static_cast<std::uint64_t>(-9000000000LL), 8), std::string("\x01\x02", 2), le(7, 4)},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt},
    };
    return t;
}

// The full record as shown, index for index with everyKind's fields. Three tests compare whole
// rows against it, so changing a field in everyKind means changing this list in step.
const std::vector<std::string> kEveryKindShown = {"200", "-12345", "123456789", "-123.4567", "0.5", "444.555",
    "2021/6/14 12:45:00", "True", "普林斯顿大学 a😀a", "the quick", "red and brown",
    "{8E39276A-BCA8-4AC4-891E-49911D8438DD}", "-12.34", "-9000000000", "", ""};
} // namespace

// Expects three rows: the field names, the full record and the all-null record.
TEST(AccessReader, ShowsEveryKindOfFieldAsAccessDoes)
{
    const jetfile::Database db({}, {everyKind()});
    const ReadResult r = readDatabase(db, "kinds.mdb");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.document.sheets.size(), 1u);
    EXPECT_EQ(r.document.kind, DocumentKind::Database);
    const Sheet &s = r.document.sheets[0];
    EXPECT_EQ(s.name, "类型");
    const auto c = cells(s);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0][0], "字节");
    EXPECT_EQ(c[0][15], "附件");
    EXPECT_EQ(c[1], kEveryKindShown);
    // Nulls show nothing, a null yes/no field "False".
    for (std::size_t i = 0; i < c[2].size(); ++i)
        EXPECT_EQ(c[2][i], i == 7 ? "False" : "") << i;
}

// Dates before 1899-12-30 count days backwards and the time forwards, as Access does.
TEST(AccessReader, DatesOfEveryEra)
{
    using namespace jetfile;
    // Worked cases: -1.25 takes the whole part one day back, to 1899/12/29, then adds .25 of a day
    // forwards, giving 6:00. -0.5 stays on 1899/12/30 at 12:00. 2.999999999 lands less than a
    // second before midnight and shows as the next day with no time. A midnight time shows the
    // date alone, and 1e300 is out of range and shows nothing.
    const std::pair<double, const char *> dates[] = {{42179.0, "2015/6/24"}, {0.0, "1899/12/30"},
        {-0.5, "1899/12/30 12:00:00"}, {-1.25, "1899/12/29 6:00:00"}, {-48750.46875, "1766/7/10 11:15:00"},
        {2.999999999, "1900/1/2"}, {1e300, ""}};
    Table t;
    t.name = utf16("d");
    t.columns = {{utf16("d"), DateTime}};
    for (const auto &d : dates)
        t.rows.push_back({leDouble(d.first)});
    const ReadResult r = readDatabase(Database({}, {t}), "dates.mdb");
    ASSERT_TRUE(r.ok()) << r.error;
    const Sheet &s = r.document.sheets[0];
    // Record i is at sheet row i + 1 because row 0 holds the field name.
    for (std::size_t i = 0; i < std::size(dates); ++i)
        EXPECT_EQ(s.at(static_cast<int>(i) + 1, 0), dates[i].second) << dates[i].first;
}

// The same records laid out in each of the ways a database may hold them read the same.
TEST(AccessReader, EveryLayoutOfTheSameRecordsReadsTheSame)
{
    using namespace jetfile;
    // Three memo storages times five layouts gives fifteen databases. Layout 0 is plain, and
    // layouts 1 to 4 each turn on exactly one feature, so a failure names the single feature at
    // fault. Every one must still give three rows and the same full record.
    for (const auto storage : {MemoStorage::Inline, MemoStorage::OnePage, MemoStorage::Chained})
        for (int layout = 0; layout < 5; ++layout) {
            Table t = everyKind();
            t.memoStorage = storage;
            t.splitDefinition = layout == 1;
            t.mapByReference = layout == 2;
            t.movedRow = layout == 3 ? 0 : -1;
            t.deletedRow = layout == 4 ? 1 : -1;
            const ReadResult r = readDatabase(Database({}, {t}), "layout.mdb");
            ASSERT_TRUE(r.ok()) << r.error << " layout " << layout;
            const auto c = cells(r.document.sheets[0]);
            ASSERT_EQ(c.size(), 3u) << "layout " << layout;
            EXPECT_EQ(c[1], kEveryKindShown) << "layout " << layout << " memo " << static_cast<int>(storage);
        }
}

// Access 97 keeps text in the code page of the system that wrote it: the one its header states,
// else its sort order's language's, else (a header that says nothing) a Chinese system's; the
// command line names another.
TEST(AccessReader, Access97TextInTheDatabasesCodePage)
{
    using namespace jetfile;
    // One Access 97 database per case. `encoding` turns the UTF-8 `text` into the bytes written,
    // codePage and sortOrder go into the header, `option` is the code page a caller names (empty
    // when none is named), and `system` stands for the machine's own code page.
    struct Case
    {
        const char *what;
        std::uint16_t codePage;
        std::uint16_t sortOrder;
        const char *encoding; // of the bytes written
        std::string text;
        std::string option;
        int system = 0; // the system's code page; 0: it names none
    } cases[] = {
        {"GBK", 936, 0x804, "GB18030", "GBK编码，中文", ""},
        {"Big5", 950, 0x404, "BIG5", "繁體中文資料", ""},
        {"Windows-1252 by its text", 1252, 0x409, "CP1252", "Café £5 – naïve München", ""},
        {"GBK by sort order", 1252, 0x804, "GB18030", "按排序规则", ""},
        {"GBK by its text", 0, 0, "GB18030", "未注明编码", ""},
        // Written on a Chinese system with the General sort order: the header says 1252.
        {"General sort order, GBK by its text", 1252, 0x409, "GB18030", "GBK编码，中文", ""},
        {"General sort order, the system's 936", 1252, 0x409, "GB18030", "GBK编码", "", 936},
        {"General sort order, the system's 1252", 1252, 0x409, "CP1252", "naïve", "", 1252},
        {"Cyrillic by option", 1252, 0x409, "CP1251", "Привет", "CP1251", 936},
        {"Japanese by option", 0, 0, "CP932", "日本語のテキスト", "CP932"},
    };
    // The table name, the field name (the text plus "1") and the value are all written in the
    // case's encoding. The reader must give back the original UTF-8 in all three places, and the
    // Long field shows that the rest of the record still parses.
    for (const Case &k : cases) {
        Utf8Encoder encode(k.encoding);
        Table t;
        t.name = encode.encode(k.text);
        t.columns = {{encode.encode(k.text + "1"), Text, 100}, {"n", Long}};
        t.rows = {{encode.encode(k.text), le(1, 4)}};
        Options o;
        // Version 0 writes the Access 97 format, which keeps text as single- or multi-byte code
        // page text rather than UTF-16.
        o.version = 0;
        o.codePage = k.codePage;
        o.sortOrder = k.sortOrder;
        ReadOptions options;
        options.legacyCodePage = k.option;
        options.systemCodePage = k.system;
        const ReadResult r = readDatabase(Database(o, {t}), "jet3.mdb", options);
        ASSERT_TRUE(r.ok()) << k.what << ": " << r.error;
        const Sheet &s = r.document.sheets[0];
        EXPECT_EQ(s.name, k.text) << k.what;
        EXPECT_EQ(s.at(0, 0), k.text + "1") << k.what;
        EXPECT_EQ(s.at(1, 0), k.text) << k.what;
        EXPECT_EQ(s.at(1, 1), "1") << k.what;
    }
}

// Records longer than 256 bytes carry a jump table in Access 97; each field still reads whole.
TEST(AccessReader, Access97LongRecordsWithJumpTables)
{
    using namespace jetfile;
    // The lengths straddle 256 bytes. Each length is split over three text fields that add up to
    // it: 256 gives 85, 85 and 86. The second record checks an empty string against a null in the
    // same layout and still reads c whole.
    for (std::size_t length : {200u, 250u, 255u, 256u, 300u, 600u, 700u}) {
        Table t;
        t.name = "long";
        t.columns = {{"a", Text, 255}, {"b", Text, 255}, {"c", Text, 255}, {"n", Int}};
        const std::string a(length / 3, 'a'), b(length / 3, 'b'), c(length - 2 * (length / 3), 'c');
        t.rows = {{a, b, c, le(5, 2)}, {std::string(), std::nullopt, c, std::nullopt}};
        Options o;
        o.version = 0;
        const ReadResult r = readDatabase(Database(o, {t}), "jump.mdb");
        ASSERT_TRUE(r.ok()) << length << ": " << r.error;
        const Sheet &s = r.document.sheets[0];
        EXPECT_EQ(s.at(1, 0), a) << length;
        EXPECT_EQ(s.at(1, 1), b) << length;
        EXPECT_EQ(s.at(1, 2), c) << length;
        EXPECT_EQ(s.at(1, 3), "5") << length;
        EXPECT_EQ(s.at(2, 2), c) << length;
    }
}

// Only user tables are read, in the catalogue's order: system tables (flagged, or named MSys…),
// queries and linked tables are not; the first ten are read and the rest counted.
TEST(AccessReader, UserTablesOnlyInTheCataloguesOrder)
{
    using namespace jetfile;
    // Zeta comes before Alpha so that catalogue order can be told from alphabetical order.
    // MSysCompactError is a real table, yet its MSys name must keep it out of the sheets.
    std::vector<Table> tables;
    for (const char *name : {"Zeta", "Alpha", "MSysCompactError"}) {
        Table t;
        t.name = utf16(name);
        t.columns = {{utf16("x"), Long}};
        t.rows = {{le(1, 4)}};
        tables.push_back(t);
    }
    // Catalogue objects that are not read as tables. Only the name in each entry matters here; the
    // test requires that none of them becomes a sheet.
    const std::vector<OtherObject> others = {{utf16("MSysACEs"), 1, static_cast<std::int32_t>(0x80000000)},
        {utf16("Hidden"), 1, 2}, {utf16("Query1"), 5, 0}, {utf16("Linked"), 6, 0}, {utf16("ODBC"), 4, 0}};
    const ReadResult r = readDatabase(Database({}, tables, others), "catalogue.accdb");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.document.sheets.size(), 2u);
    EXPECT_EQ(r.document.sheets[0].name, "Zeta");
    EXPECT_EQ(r.document.sheets[1].name, "Alpha");

    // Twelve tables, none with records. Only T0 to T9 may be read, with the remaining two counted
    // in sheetsLeftOut.
    std::vector<Table> many;
    for (int i = 0; i < 12; ++i) {
        Table t;
        t.name = utf16("T" + std::to_string(i));
        t.columns = {{utf16("x"), Long}};
        many.push_back(t);
    }
    const ReadResult m = readDatabase(Database({}, many), "many.mdb");
    ASSERT_TRUE(m.ok()) << m.error;
    EXPECT_EQ(m.document.sheets.size(), 10u);
    EXPECT_EQ(m.document.sheetsLeftOut, 2);
    EXPECT_EQ(m.document.sheets[9].name, "T9");
    // A table without records still shows its field names.
    EXPECT_EQ(m.document.sheets[0].rowCount(), 1);
    EXPECT_EQ(m.document.sheets[0].at(0, 0), "x");

    // Only the non-table objects are present: the read succeeds with no sheets and a single note
    // rather than an error.
    const ReadResult none = readDatabase(Database({}, {}, others), "none.mdb");
    ASSERT_TRUE(none.ok()) << none.error;
    EXPECT_TRUE(none.document.sheets.empty());
    EXPECT_EQ(none.document.notes, std::vector<std::string>{"数据库中没有用户表。"});
}

// Every version of the format, Access 97 to Access 2019, reads.
TEST(AccessReader, EveryVersionOfTheFormat)
{
    // Versions 0 through 6. Version 0 takes names as plain bytes, and every later version takes
    // UTF-16 names.
    for (int version = 0; version <= 6; ++version) {
        jetfile::Options o;
        o.version = version;
        jetfile::Table t;
        t.name = version == 0 ? "t" : utf16("t");
        t.columns = {{version == 0 ? "n" : utf16("n"), jetfile::Long}};
        t.rows = {{le(42, 4)}};
        const ReadResult r = readDatabase(jetfile::Database(o, {t}), "version.accdb");
        ASSERT_TRUE(r.ok()) << version << ": " << r.error;
        EXPECT_EQ(r.document.sheets[0].at(1, 0), "42") << version;
    }
}

// A database password (stored masked in the header) or pages encoded with the database's key
// keep Access from opening it without the password: neither is read.
TEST(AccessReader, EncryptedOrPasswordProtectedDatabasesAreRefused)
{
    // Each case sets either a password or a nonzero page key; every one must give exactly the one
    // refusal message, whichever version wrote it.
    struct Case
    {
        const char *what;
        int version;
        std::string password;
        std::uint32_t key;
    } cases[] = {
        {"Access 97 password", 0, "secret", 0},
        {"Access 2000 password", 1, "secret", 0},
        {"Access 2007 password", 2, "pw", 0},
        {"Access 97 encoded", 0, "", 0x12345678},
        {"Access 2010 encrypted", 3, "", 0xA0AF9DC4},
    };
    for (const Case &k : cases) {
        jetfile::Options o;
        o.version = k.version;
        o.password = k.password;
        o.encodingKey = k.key;
        o.created = 42200.59530612268;
        jetfile::Table t;
        t.name = "t";
        t.columns = {{"n", jetfile::Long}};
        const ReadResult r = readDatabase(jetfile::Database(o, {t}), "locked.accdb");
        EXPECT_EQ(r.error, "数据库已加密（受密码保护），无法读取") << k.what;
    }
}

// Damaged databases, each made from a valid one: a clear message, no crash, no endless loop.
TEST(AccessReader, DamagedDatabasesAreRefusedWithAReason)
{
    using namespace jetfile;
    // damage edits the saved bytes of a freshly built database, and reason is a part of the
    // message that must appear after the damage prefix. jet3 switches to a small Access 97 table;
    // memo, byReference and moved choose a layout in which the damaged structure exists (the
    // usage-map cases need byReference, the moved-record cases need moved 0).
    struct Case
    {
        const char *what;
        std::function<void(Database &)> damage;
        const char *reason; // part of the message
        bool jet3 = false;
        MemoStorage memo = MemoStorage::Chained;
        bool byReference = false;
        int moved = -1;
    };
    // Writes four little-endian bytes at an absolute file offset.
    auto u32At = [](Database &db, std::size_t at, std::uint32_t v) { db.put(at, le(v, 4)); };
    const std::vector<Case> cases = {
        {"definition past the end", [&](Database &db) { u32At(db, db.catalogue().rows[0] + 2, 0x00FFFF00); },
            "超出文件末尾"},
        {"definition on the header page", [&](Database &db) { u32At(db, db.catalogue().rows[0] + 2, 0); },
            "表定义指向文件头"},
        {"definition chained to itself",
            [&](Database &db) { u32At(db, db.pageAt(db.table(0).definition) + 4, db.table(0).definition); },
            "续页成环"},
        {"definition page of the wrong kind", [&](Database &db) { db.put(db.pageAt(db.table(0).definition), "\x01"); },
            "不是表定义页"},
        {"absurd field count", [&](Database &db) { db.put(db.columnCountAt(0), le(60000, 2)); }, "字段数"},
        {"field count beyond the definition", [&](Database &db) { db.put(db.columnCountAt(0), le(4000, 2)); },
            "超出定义页"},
        {"record before the record table", [&](Database &db) { db.put(db.table(0).rowEntries[0], le(4, 2)); },
            "超出数据页"},
        {"record past the page", [&](Database &db) { db.put(db.table(0).rowEntries[1], le(db.pageSize() - 2, 2)); },
            "超出数据页"},
        {"record count past the page", [&](Database &db) { db.put(db.pageAt(db.table(0).dataPage) + 12, le(3000, 2)); },
            "记录表"},
        {"variable offsets past the record",
            [&](Database &db) {
                // The first record's table of offsets sits before its null mask (two bytes) and
                // its count of variable fields.
                const std::size_t end = db.pageAt(db.table(0).dataPage) + db.pageSize();
                // everyKind's sixteen fields need a null mask of (16 + 7) / 8 = 2 bytes, and Jet 4
                // keeps the variable-field count in 2 bytes. The record fills the page to its end,
                // so end - 6 is the offset entry just below that count.
                db.put(end - 2 - 2 - 2, le(0x0F00, 2));
            },
            "超出记录"},
        {"long value chain that cycles",
            [&](Database &db) {
                // Points the second long value's pointer back at the first long-value page, using
                // the page number shifted left by eight bits (the moved-record case writes its
                // pointer in the same form), so following the chain never ends.
                const auto &t = db.table(0);
                u32At(db, t.longValueRows[1], t.longValuePages.front() << 8);
            },
            "长值的页链成环"},
        {"long value past the end", [&](Database &db) { u32At(db, db.table(0).longValueRows[0], 0x7FFFFF00); },
            "超出文件末尾"},
        {"usage map of no known kind", [&](Database &db) { db.put(db.table(0).mapRow, "\x07"); }, "页面使用表的类型"},
        {"usage map page past the end", [&](Database &db) { u32At(db, db.table(0).mapRow + 1, 0x00FFFFFF); },
            "超出文件末尾", false, MemoStorage::Chained, true},
        {"usage map page of the wrong kind", [&](Database &db) { db.put(db.pageAt(db.table(0).mapPage), "\x01"); },
            "不是页面使用表页", false, MemoStorage::Chained, true},
        {"usage map naming one page twice",
            [&](Database &db) { u32At(db, db.table(0).mapRow + 5, db.table(0).mapPage); }, "重复引用", false,
            MemoStorage::Chained, true},
        {"moved record pointing at itself",
            [&](Database &db) { db.put(db.table(0).rows[0], le(std::uint64_t(db.table(0).dataPage) << 8, 4)); }, "成环",
            false, MemoStorage::Chained, false, 0},
        {"moved record pointing past the end", [&](Database &db) { u32At(db, db.table(0).rows[0], 0xFFFFFF00); },
            "超出文件末尾", false, MemoStorage::Chained, false, 0},
        {"file cut before the table's records", [&](Database &db) { db.truncate(db.pageAt(db.table(0).dataPage)); },
            "超出文件末尾"},
        {"Access 97 jump table past the record",
            [&](Database &db) {
                // With two fields the Access 97 null mask takes one byte at the page's last byte,
                // so the variable-field count sits just before it. 0xF0 claims 240 variable
                // fields, whose offsets cannot fit in this short record.
                const std::size_t end = db.pageAt(db.table(0).dataPage) + db.pageSize();
                db.put(end - 1 - 1, "\xF0"); // the count of variable fields
            },
            "超出记录", true},
    };
    // Jet 4 cases use everyKind written as version 1, and Jet 3 cases a two-field table written as
    // version 0. The damage is applied after the database is built, so each accessor points at
    // bytes that really exist.
    for (const Case &k : cases) {
        Table t;
        if (k.jet3) {
            t.name = "t";
            t.columns = {{"a", Text, 255}, {"n", Long}};
            t.rows = {{std::string(10, 'x'), le(1, 4)}};
        } else {
            t = everyKind();
        }
        t.memoStorage = k.memo;
        t.mapByReference = k.byReference;
        t.movedRow = k.moved;
        Options o;
        o.version = k.jet3 ? 0 : 1;
        Database db(o, {t});
        k.damage(db);
        const ReadResult r = readDatabase(db, "damaged.mdb");
        ASSERT_FALSE(r.ok()) << k.what;
        // rfind with position 0 only matches at the very start, so this checks that the message
        // begins with the damage prefix.
        EXPECT_EQ(r.error.rfind("数据库已损坏：", 0), 0u) << k.what << ": " << r.error;
        EXPECT_NE(r.error.find(k.reason), std::string::npos) << k.what << ": " << r.error;
    }
}

// The bounds of ReadOptions hold against a database's own claims.
TEST(AccessReader, BoundsOfTheRead)
{
    using namespace jetfile;
    // Twenty records of a Long and a 60-character Memo: more than maxRows 10; 40 record cells (42
    // with the header row) against maxCells 30; and 60 bytes in each Memo against maxCellBytes 40.
    // Each bound must refuse on its own with its own message.
    Table t;
    t.name = utf16("大表");
    t.columns = {{utf16("n"), Long}, {utf16("m"), Memo}};
    for (int i = 0; i < 20; ++i)
        t.rows.push_back({le(i, 4), utf16(std::string(60, 'x'))});
    const Database db({}, {t});
    ReadOptions rows;
    rows.maxRows = 10;
    EXPECT_EQ(readDatabase(db, "rows.mdb", rows).error, "数据表“大表”的记录超过 10 条");
    ReadOptions size;
    size.maxCells = 30;
    EXPECT_EQ(readDatabase(db, "cells.mdb", size).error, "数据表“大表”过大");
    ReadOptions cell;
    cell.maxCellBytes = 40;
    EXPECT_NE(readDatabase(db, "cell.mdb", cell).error.find("单元格内容超过"), std::string::npos);
}

// A database on which mdbtools' libmdb (read before) kept allocating without end: its damage lies
// where the tables' records do not, and they read.
TEST(AccessReader, DatabaseThatMadeTheOldLibraryAllocateWithoutEndReads)
{
    // A stored file whose damage lies outside the tables' records: both tables must still read in
    // full.
    const ReadResult r = readAccess(std::string(TABRIMO_TEST_DATA) + "/reproducers/access-endless-allocation.mdb");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.document.sheets.size(), 2u);
    EXPECT_EQ(r.document.sheets[0].at(1, 1), "the quick");
    EXPECT_EQ(r.document.sheets[0].at(2, 1), "普林斯顿大学");
    EXPECT_EQ(r.document.sheets[1].at(1, 1), "2015/6/29");
}

// The corpus's databases show what Access shows, where the library read before did not: moved
// records in their table's order, four-byte characters, extended and pre-1900 dates, calculated
// fields, GUIDs with their five groups, and an encrypted database named as such.
TEST(AccessReader, CorpusDatabasesShowWhatAccessShows)
{
    // Resolved relative to the test data directory. The test is skipped rather than failed when
    // that directory is absent.
    const std::filesystem::path corpus = std::filesystem::path(TABRIMO_TEST_DATA) / "../../../shared/corpus";
    if (!std::filesystem::exists(corpus))
        GTEST_SKIP() << "corpus not present";
    // Each case names one cell by sheet, row and field index; row 0 is the field names, so records
    // start at row 1.
    struct Case
    {
        const char *file;
        int sheet, row, col;
        const char *shown;
    } cases[] = {
        {"accdb/testAccess2.accdb", 0, 1, 1, "the quick"},
        {"accdb/testAccess2.accdb", 0, 2, 1, "普林斯顿大学"},
        {"accdb/extDateTestV2019.accdb", 0, 1, 2, "2020/6/17"},
        {"accdb/extDateTestV2019.accdb", 0, 6, 2, "2021/6/14 22:45:12.3456789"},
        {"accdb/extDateTestV2019.accdb", 0, 7, 3, "1765/6/14 12:45:00"},
        {"accdb/extDateTestV2019.accdb", 0, 9, 3, "1265/6/14 12:45:00"},
        {"accdb/extDateTestV2019.accdb", 0, 3, 5, "2021/6/14 12:45:00"},
        {"accdb/testEmoticonsV2010.accdb", 0, 1, 1, "a😀a"},
        {"mdb/testIndexCodesV1997.mdb", 9, 1, 1, "{8E39276A-BCA8-4AC4-891E-49911D8438DD}"},
        {"mdb/testV1997.mdb", 0, 2, 5, "444.555"},
        {"mdb/testV1997.mdb", 0, 2, 7, "3.5000"},
        {"mdb/testUnicodeCompV2003.mdb", 0, 5, 1, "漢字仮名交じり文"},
    };
    for (const Case &k : cases) {
        const ReadResult r = readAccess((corpus / k.file).string());
        ASSERT_TRUE(r.ok()) << k.file << ": " << r.error;
        ASSERT_LT(k.sheet, static_cast<int>(r.document.sheets.size())) << k.file;
        EXPECT_EQ(r.document.sheets[k.sheet].at(k.row, k.col), k.shown) << k.file << " " << k.row << "," << k.col;
    }
    // This file also holds queries; only its three tables may become sheets, in catalogue order.
    const ReadResult tables = readAccess((corpus / "accdb/queryTestV2007.accdb").string());
    ASSERT_TRUE(tables.ok()) << tables.error;
    ASSERT_EQ(tables.document.sheets.size(), 3u);
    EXPECT_EQ(tables.document.sheets[0].name, "Table1");
    EXPECT_EQ(tables.document.sheets[2].name, "Table3");
    EXPECT_EQ(readAccess((corpus / "broken/testAccess2_encrypted.accdb").string()).error,
        "数据库已加密（受密码保护），无法读取");
}

// Inputs found by fuzzing the reader: each is refused with its reason.
TEST(AccessReader, FuzzedInputsAreRefused)
{
    // Each stored input must give exactly the damage prefix followed by its reason, not merely
    // contain the reason.
    const std::pair<const char *, const char *> cases[] = {
        {"access-definition-on-page-zero.mdb", "记录的字段数超出表定义"},
    };
    for (const auto &[file, reason] : cases) {
        const ReadResult r = readAccess(std::string(TABRIMO_TEST_DATA) + "/reproducers/" + file);
        EXPECT_EQ(r.error, std::string("数据库已损坏：") + reason) << file;
    }
}

// A Double shows as Access shows it, with 15 significant digits: a calculated sum that missed 10
// by a rounding error is 10.
TEST(AccessReader, DoublesShowFifteenSignificantDigits)
{
    using namespace jetfile;
    // Worked values at 15 significant digits: 10.000000000000009 rounds to 10 and its trailing
    // zeros go; 0.1 + 0.2, stored just above 0.3, shows as "0.3"; 123456789012345.6 rounds up in
    // its fifteenth digit to "123456789012346". There is a single field, so columnCount() - 1 is
    // field 0.
    Table t;
    t.name = utf16("数值");
    t.columns = {{utf16("双精度"), Double}};
    for (const double v : {10.000000000000009, 444.555, 0.1 + 0.2, 123456789012345.6})
        t.rows.push_back({leDouble(v)});
    const jetfile::Database db({}, {t});
    const ReadResult r = readDatabase(db, "doubles.mdb");
    ASSERT_TRUE(r.ok()) << r.error;
    const Sheet &s = r.document.sheets.at(0);
    std::vector<std::string> shown;
    for (int row = 1; row < s.rowCount(); ++row)
        shown.emplace_back(s.at(row, s.columnCount() - 1));
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "444.555", "0.3", "123456789012346"}));
}

// Structural damage is never passed off as the whole database: every position, count, length and
// type the reader follows (the definitions', the data pages', the records', the usage maps', the
// long values' chains), changed in turn, gives the same tables or a refusal.
TEST(AccessReader, EveryStructuralFieldChangedIsNoticed)
{
    using namespace jetfile;
    // Runs once for Jet 4 (everyKind, version 1) and once for Jet 3 (a five-field table, version
    // 0). The unaltered read becomes the reference `whole`. Every listed field is then changed by
    // several amounts, and a change fails the test only when the read succeeds, reports no damage
    // and still differs from the reference.
    for (const bool jet3 : {false, true}) {
        Table t;
        if (jet3) {
            t.name = "名单";
            t.columns = {{"a", Text, 50}, {"n", Long}, {"b", Text, 50}, {"m", Memo}, {"d", Double}};
            t.rows = {{std::string("alpha"), le(1, 4), std::string("x"), std::string("memo text"), leDouble(2.5)},
                {std::string("beta"), le(2, 4), std::nullopt, std::nullopt, leDouble(-1)}};
        } else {
            t = everyKind();
        }
        // Chained memos create long-value chains, whose pointers are added to the fields changed
        // below.
        t.memoStorage = MemoStorage::Chained;
        Options o;
        o.version = jet3 ? 0 : 1;
        const Database original(o, {t});
        const ReadResult base = readDatabase(original, "whole.mdb");
        ASSERT_TRUE(base.ok()) << base.error;
        std::vector<std::vector<std::vector<std::string>>> whole;
        for (const Sheet &s : base.document.sheets)
            whole.push_back(cells(s));

        // at is an absolute file offset and width is 1, 2 or 4 bytes. `what` is matched by text
        // inside undetectable, so a new label has to fit the phrases that function looks for.
        struct Field
        {
            std::size_t at;
            int width;
            std::string what;
        };
        std::vector<Field> fields;
        // Jet 3 stores field-name lengths, record field counts and variable offsets in one byte,
        // Jet 4 in two.
        const std::size_t countSize = jet3 ? 1 : 2;
        // Collects the fields of one stored table: its definition page (type, continuation, three
        // counts, usage-map pointer, and per field a type, four two-byte values and flags), then
        // its first data page and records, its usage map and its long-value pointers. The offsets
        // are the ones this test holds for each format.
        auto definitionFields = [&](const Database::Placed &p, std::size_t columns, const std::string &of) {
            const std::size_t d = original.pageAt(p.definition);
            fields.push_back({d, 1, of + " definition page type"});
            fields.push_back({d + 4, 4, of + " definition continuation"});
            for (const std::size_t f :
                jet3 ? std::vector<std::size_t>{21, 23, 25} : std::vector<std::size_t>{41, 43, 45})
                fields.push_back({d + f, 2, of + " definition count at " + std::to_string(f)});
            fields.push_back({d + (jet3 ? 35 : 55), 4, of + " usage map pointer"});
            const std::size_t entry = jet3 ? 18 : 25, first = d + (jet3 ? 43 : 63);
            for (std::size_t c = 0; c < columns; ++c) {
                const std::size_t e = first + entry * c;
                const std::string col = of + " field " + std::to_string(c);
                fields.push_back({e, 1, col + " type"});
                for (const std::size_t f :
                    jet3 ? std::vector<std::size_t>{1, 3, 5, 14} : std::vector<std::size_t>{5, 7, 9, 21})
                    fields.push_back({e + f, 2, col + " at " + std::to_string(f)});
                fields.push_back({e + (jet3 ? 13 : 15), 1, col + " flags"});
            }
            // The field names follow the field entries. Each name's length is read from the
            // original bytes (one byte for Jet 3, two little-endian bytes for Jet 4) and skipped
            // to reach the next name.
            std::size_t name = first + entry * columns;
            for (std::size_t c = 0; c < columns; ++c) {
                fields.push_back({name, int(countSize), of + " field name length " + std::to_string(c)});
                name += countSize
                    + (jet3 ? std::uint8_t(original.bytes()[name])
                            : std::uint16_t(
                                std::uint8_t(original.bytes()[name]) | std::uint8_t(original.bytes()[name + 1]) << 8));
            }
            const std::size_t page = original.pageAt(p.dataPage);
            fields.push_back({page, 1, of + " data page type"});
            fields.push_back({page + 4, 4, of + " data page owner"});
            fields.push_back({page + (jet3 ? 8 : 12), 2, of + " record count"});
            // Records are laid out downwards from the page end: the first ends at the page end and
            // each later one ends where the previous one starts. Within a record, counting back
            // from its end, come the null mask ((5 + 7) / 8 = 1 byte for five fields), the
            // variable count, then count + 1 offsets, which is why the loop runs to v <= vars.
            std::size_t end = page + original.pageSize();
            for (std::size_t r = 0; r < p.rows.size(); ++r) {
                const std::string rec = of + " record " + std::to_string(r);
                fields.push_back({p.rowEntries[r], 2, rec + " entry"});
                const std::size_t start = p.rows[r];
                fields.push_back({start, int(countSize), rec + " field count"});
                const std::size_t mask = (columns + 7) / 8;
                std::size_t at = end - mask;
                for (std::size_t m = 0; m < mask; ++m)
                    fields.push_back({at + m, 1, rec + " null mask " + std::to_string(m)});
                at -= countSize;
                fields.push_back({at, int(countSize), rec + " variable count"});
                const std::size_t vars = jet3
                    ? std::uint8_t(original.bytes()[at])
                    : std::uint16_t(std::uint8_t(original.bytes()[at]) | std::uint8_t(original.bytes()[at + 1]) << 8);
                for (std::size_t v = 0; v <= vars; ++v) {
                    at -= countSize;
                    fields.push_back({at, int(countSize), rec + " variable offset " + std::to_string(v)});
                }
                end = start;
            }
            // One usage-map byte holds eight page bits, so the data page's bit is in byte 5 +
            // dataPage / 8, after the type byte and the four-byte start page.
            fields.push_back({p.mapRow, 1, of + " usage map type"});
            fields.push_back({p.mapRow + 1, 4, of + " usage map start"});
            fields.push_back({p.mapRow + 5 + p.dataPage / 8, 1, of + " usage map bits"});
            for (std::size_t i = 0; i < p.longValueRows.size(); ++i)
                fields.push_back({p.longValueRows[i], 4, of + " long value chain " + std::to_string(i)});
        };
        definitionFields(original.table(0), t.columns.size(), "table");
        // The catalogue is walked like a table of five fields, so its structures are changed too.
        definitionFields(original.catalogue(), 5, "catalogue");

        // Changes that give another valid database, which no reader can tell from the original: a
        // field's type (the same bytes read as another kind), a null flag, a boundary between
        // two values moved (Access 97's one-byte offsets stay inside the record; an empty value
        // may point past its neighbour), a record's field counts one lower (as records written
        // before the table's last field was added), and a catalogue record's start moved on by a
        // byte or two, whose first field (a small page number) then reads as a plausible count.
        auto undetectable = [jet3](const std::string &what, std::int64_t delta) {
            // Each rule names changes that give another valid database: field type bytes,
            // null-mask bytes, any Jet 3 offset or a Jet 4 offset moved by at most 2, counts
            // lowered by exactly one, and catalogue record entries moved on by 1 or 2. These are
            // skipped rather than counted.
            auto has = [&](const char *s) { return what.find(s) != std::string::npos; };
            return (has(" field ") && what.ends_with(" type")) || has(" null mask ")
                || (has(" variable offset ") && (jet3 || (delta >= -2 && delta <= 2)))
                || ((what.ends_with(" field count") || what.ends_with(" variable count")) && delta == -1)
                || (what.starts_with("catalogue record") && what.ends_with(" entry") && (delta == 1 || delta == 2));
        };
        int silent = 0, tried = 0;
        // Deltas of +1, -1 and +2, then a larger step: 0x10 for one-byte fields, 0x100 for wider
        // ones, which changes the byte above the lowest one.
        for (const Field &field : fields)
            for (const std::int64_t delta : {1, -1, 2, field.width == 1 ? 0x10 : 0x100}) {
                if (undetectable(field.what, delta))
                    continue;
                Database db = original;
                // The field is read little-endian, the delta added in unsigned arithmetic (so -1
                // on a zero wraps around) and the sum written back at the field's own width.
                std::uint64_t v = 0;
                for (int k = 0; k < field.width; ++k)
                    v |= std::uint64_t(std::uint8_t(db.bytes()[field.at + k])) << (8 * k);
                db.put(field.at, le(v + static_cast<std::uint64_t>(delta), field.width));
                ++tried;
                const ReadResult r = readDatabase(db, "mutated.mdb");
                // A refusal or a damage note means the change was noticed, which passes.
                if (!r.ok() || !r.document.damage.empty())
                    continue;
                std::vector<std::vector<std::vector<std::string>>> read;
                for (const Sheet &s : r.document.sheets)
                    read.push_back(cells(s));
                // Output identical to the original's also passes: the change made no visible
                // difference.
                if (read == whole)
                    continue;
                // Only the first twenty silent changes are printed, each with its cells joined by
                // | and rows ended by ";". Every silent change is still counted for the final
                // check.
                if (++silent <= 20) {
                    std::string shown;
                    for (const auto &sheet : read)
                        for (const auto &row : sheet) {
                            for (const auto &cell : row)
                                shown += cell + "|";
                            shown += "; ";
                        }
                    ADD_FAILURE() << (jet3 ? "Jet 3 " : "Jet 4 ") << field.what << " " << delta << ": " << shown;
                }
            }
        // tried counts only the changes actually made, leaving out those undetectable skipped, so
        // the message says how many were checked.
        EXPECT_EQ(silent, 0) << (jet3 ? "Jet 3" : "Jet 4") << ": of " << tried << " changes";
    }
}
