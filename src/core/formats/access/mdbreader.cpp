#include "formats/access/mdbreader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/littleendian.h"
#include "platform/files.h"
#include "platform/system.h"
#include "text/encoding.h"

// An Access database is a file of pages (2 KB for Access 97, 4 KB since Access 2000). Page 0 is
// the header; page 2 defines MSysObjects, the catalogue, whose rows name every table and the
// page of its definition. A definition (a chain of pages) lists the fields and points at the
// table's usage map, which tells the data pages; each data page holds records through a table
// of offsets at its start, the records growing from the end of the page towards it. Long texts
// live in "long value" records on other pages.

namespace tabrimo
{
namespace
{
// A fault in the file, told after "数据库已损坏：".
struct Damaged
{
    std::string why;
};
// A bound of ReadOptions reached: the whole message.
struct Refused
{
    std::string message;
};
// The observer asked to stop.
struct Stopped
{
};

[[noreturn]] void damaged(std::string why)
{
    throw Damaged{std::move(why)};
}

using le::f64;
using le::u16;
using le::u32;
using le::u64;
float f32(const std::uint8_t *p)
{
    const std::uint32_t bits = u32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The kinds of field, as the table definitions number them.
enum FieldType : std::uint8_t
{
    kBool = 0x01,
    kByte = 0x02,
    kInt = 0x03,
    kLong = 0x04,
    kMoney = 0x05,
    kFloat = 0x06,
    kDouble = 0x07,
    kDateTime = 0x08,
    kText = 0x0A,
    kMemo = 0x0C,
    kGuid = 0x0F,
    kNumeric = 0x10,
    kBigInt = 0x13,
    kExtDateTime = 0x14,
};

// Where things are in the pages of one generation of the format.
struct Layout
{
    bool jet3 = false;
    std::uint32_t pageSize = 4096;
    std::size_t pageRowCount = 12;  // data page: number of records, then their offsets
    std::size_t defRowCount = 16;   // table definition
    std::size_t defMaxColumns = 41; // the next field number to give: every field's is below
    std::size_t defVarColumns = 43;
    std::size_t defColumns = 45;
    std::size_t defRealIndexes = 51;
    std::size_t defUsedPages = 55;
    std::size_t defIndexBlock = 63;
    std::size_t realIndexSize = 12;
    std::size_t columnSize = 25; // one field's descriptor
    std::size_t colNumber = 5;   // within it
    std::size_t colVarIndex = 7;
    std::size_t colPrecision = 11;
    std::size_t colScale = 12;
    std::size_t colFlags = 15;
    std::size_t colExtFlags = 16; // none in Jet 3
    std::size_t colFixedOffset = 21;
    std::size_t colLength = 23;
    std::size_t nameLength = 2;     // bytes of a name's length
    std::size_t rowColumnCount = 2; // bytes of a record's field count and offsets

    static Layout jet3Layout()
    {
        Layout l;
        l.jet3 = true;
        l.pageSize = 2048;
        l.pageRowCount = 8;
        l.defRowCount = 12;
        l.defMaxColumns = 21;
        l.defVarColumns = 23;
        l.defColumns = 25;
        l.defRealIndexes = 31;
        l.defUsedPages = 35;
        l.defIndexBlock = 43;
        l.realIndexSize = 8;
        l.columnSize = 18;
        l.colNumber = 1;
        l.colVarIndex = 3;
        l.colPrecision = 11;
        l.colScale = 12;
        l.colFlags = 13;
        l.colExtFlags = 0;
        l.colFixedOffset = 14;
        l.colLength = 16;
        l.nameLength = 1;
        l.rowColumnCount = 1;
        return l;
    }
};

// Access 97 text: bytes in the database's code page. Characters are converted once each and kept,
// as a table repeats the same few hundred characters many thousand times.
class LegacyText
{
public:
    explicit LegacyText(std::string encoding)
        : m_encoding(std::move(encoding))
    {
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            if (auto s = convertToUtf8(std::string_view(&c, 1), m_encoding.c_str()); s && !s->empty())
                m_single[b - 0x80] = *s;
        }
    }

    // Keeps the raw bytes of the texts decoded that are not plain ASCII, for judging which code
    // page they are in.
    void keepSample(std::vector<std::string> *sample) { m_sample = sample; }

    void decode(const std::uint8_t *p, std::size_t n, std::string &out)
    {
        if (m_sample && m_sampled < (1u << 20) && std::any_of(p, p + n, [](std::uint8_t b) { return b >= 0x80; })) {
            m_sample->emplace_back(reinterpret_cast<const char *>(p), n);
            m_sampled += n;
        }
        for (std::size_t i = 0; i < n;) {
            const std::uint8_t b = p[i];
            if (b < 0x80) {
                out += static_cast<char>(b);
                ++i;
            } else if (!m_single[b - 0x80].empty()) {
                out += m_single[b - 0x80];
                ++i;
            } else if (const std::string *two = i + 1 < n ? &pair(b, p[i + 1]) : nullptr; two && !two->empty()) {
                out += *two;
                i += 2;
            } else if (i + 3 < n && p[i + 1] >= 0x30 && p[i + 1] <= 0x39) {
                // GB18030's four-byte characters.
                const auto s = convertToUtf8(
                    std::string_view(reinterpret_cast<const char *>(p + i), 4), m_encoding.c_str());
                out += s && !s->empty() ? *s : "?";
                i += s && !s->empty() ? 4 : 1;
            } else {
                out += '?';
                ++i;
            }
        }
    }

private:
    // The character a lead byte and its trail make, empty when they make none.
    const std::string &pair(std::uint8_t lead, std::uint8_t trail)
    {
        const auto [it, added] = m_pairs.try_emplace(static_cast<std::uint16_t>(lead << 8 | trail));
        if (added) {
            const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            if (auto s = convertToUtf8(std::string_view(two, 2), m_encoding.c_str()))
                it->second = *s;
        }
        return it->second;
    }

    std::string m_encoding;
    std::vector<std::string> *m_sample = nullptr;
    std::size_t m_sampled = 0;
    std::array<std::string, 0x80> m_single;
    std::unordered_map<std::uint16_t, std::string> m_pairs;
};

// UTF-16LE to UTF-8; a lone surrogate comes out as '?'.
void appendUtf16(const std::uint8_t *p, std::size_t units, std::string &out)
{
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = u16(p + 2 * i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = u16(p + 2 * i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c < 0xE000)
            c = '?';
        char buf[4];
        out.append(buf, putUtf8(buf, c));
    }
}

struct Column
{
    std::string name;
    std::uint8_t type = 0;
    std::uint16_t number = 0;   // its bit in a record's null mask
    std::uint16_t varIndex = 0; // its entry in a record's table of variable-length offsets
    std::uint16_t fixedOffset = 0;
    std::uint16_t length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    bool fixed = false;
    bool calculated = false; // Access 2010's calculated fields wrap their values
};

struct TableDef
{
    std::uint32_t page = 0;
    std::uint32_t rowCount = 0;
    std::uint16_t varColumns = 0; // the number variable-length fields are given below
    std::uint16_t maxColumns = 0; // and all fields
    std::uint32_t usedPages = 0;  // the usage map: a record (page << 8 | row)
    std::vector<Column> columns;  // in the order of their numbers
};

// One field of a record: where its bytes are, or null.
struct Field
{
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    bool present = false;
};

class Database
{
public:
    Database(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
        : m_options(options)
        , m_observer(observer)
    {
        m_in.open(pathFromUtf8(path), std::ios::binary);
        if (!m_in)
            throw Refused{"无法打开文件"};
        m_in.seekg(0, std::ios::end);
        m_fileSize = static_cast<std::uint64_t>(m_in.tellg());
        readHeader();
    }

    ReadResult read();
    // Whether the text was read as 1252 for want of a code page, and what it held.
    bool guessedCodePage() const { return m_guessing; }
    const std::vector<std::string> &textSample() const { return m_sample; }

private:
    void readHeader();
    void readPage(std::uint32_t page, std::vector<std::uint8_t> &buf);
    // The bytes of record `row` of a page already read into `buf`: [start, end).
    std::pair<std::size_t, std::size_t> rowBounds(const std::vector<std::uint8_t> &buf, unsigned row) const;
    void checkFields(const TableDef &t, unsigned maxColumns) const;
    TableDef readTableDef(std::uint32_t page);
    std::vector<std::uint32_t> dataPages(const TableDef &def);
    template<typename OnRow>
    void forEachRow(const TableDef &def, OnRow &&onRow);
    void crackRow(const TableDef &def, const std::uint8_t *row, std::size_t size, std::vector<Field> &fields) const;
    std::size_t varOffsetsOf(
        const std::uint8_t *row, std::size_t size, std::size_t maskSize, std::vector<std::size_t> &varOffsets) const;
    std::string name(const std::uint8_t *p, std::size_t n);
    void text(const std::uint8_t *p, std::size_t n, std::string &out);
    std::string longValue(const Field &f);
    std::string shown(const Column &c, const Field &f);
    bool progress(std::uint64_t page);
    // The user tables the catalogue names, in the order its records lie; `objects`: how many
    // records it yielded.
    struct Entry
    {
        std::string name;
        std::uint32_t page;
    };
    std::vector<Entry> userTables(const TableDef &catalogue, std::uint32_t &objects);
    // One table as a sheet: its field names, then a row a record; a count that differs from the
    // definition's goes into `damage`.
    Sheet readTable(const Entry &entry, std::vector<std::string> &damage);

    std::ifstream m_in;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_pageCount = 0;
    Layout m_layout;
    const ReadOptions &m_options;
    const ReadObserver &m_observer;
    std::unique_ptr<LegacyText> m_legacy;
    bool m_guessing = false;            // nothing named the code page of the text
    std::vector<std::string> m_sample;  // the texts with 8-bit characters, while guessing
    std::vector<std::uint8_t> m_lval;   // the page of a long value being read
    std::vector<std::uint8_t> m_lookup; // the page a record's pointer leads to
    std::size_t m_cellLimit = 0;
};

// The header's bytes from 0x18 on are hidden under RC4 with a key every copy of Access knows.
void unmaskHeader(std::uint8_t *p, std::size_t n)
{
    const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (std::size_t k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        p[k] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// What Java's (int) makes of a double: the mask of a Jet 4 password is the creation date so cut.
std::int32_t truncatedInt(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

void Database::readHeader()
{
    std::uint8_t h[0x18 + 128 + 8] = {};
    m_in.seekg(0);
    m_in.read(reinterpret_cast<char *>(h), sizeof h);
    if (static_cast<std::size_t>(m_in.gcount()) < sizeof h)
        damaged("文件头不完整");
    m_in.clear();
    const std::uint8_t version = h[0x14];
    m_layout = version == 0 ? Layout::jet3Layout() : Layout();
    unmaskHeader(h + 0x18, m_layout.jet3 ? 126 : 128);
    m_pageCount = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(m_fileSize / m_layout.pageSize, std::numeric_limits<std::uint32_t>::max()));
    if (m_pageCount < 3)
        damaged("文件不足三页，缺少系统目录");

    // Pages encoded with the database's key (Jet) or encrypted (Access 2007 and later): neither
    // is read without the password, and a database password alone already keeps Access from
    // opening the file.
    bool locked = u32(h + 0x3E) != 0;
    const std::size_t passwordSize = m_layout.jet3 ? 20 : 40;
    std::uint8_t mask[4] = {};
    if (!m_layout.jet3) {
        const std::uint32_t m = static_cast<std::uint32_t>(truncatedInt(f64(h + 0x72)));
        for (int i = 0; i < 4; ++i)
            mask[i] = static_cast<std::uint8_t>(m >> (8 * i));
    }
    for (std::size_t i = 0; i < passwordSize; ++i)
        locked = locked || (h[0x42 + i] ^ mask[i % 4]) != 0;
    if (locked)
        throw Refused{"数据库已加密（受密码保护），无法读取"};

    if (m_layout.jet3) {
        std::string codePage = m_options.legacyCodePage;
        if (codePage.empty()) {
            // The code page the header states, else its sort order's language. 0, or the 1252 of
            // the General sort order, is none of its own: Access reads such text in the system's
            // code page, and where the system names none the text itself decides (see
            // looksLikeGbk), read first as 1252.
            const int stated = u16(h + 0x3C);
            int cp = stated != 1252 ? stated : 0;
            if (const int bySort = codePageOfLanguage(u16(h + 0x3A)); cp == 0 && bySort != 1252)
                cp = bySort;
            if (cp == 0)
                cp = m_options.systemCodePage.value_or(systemLegacyCodePage());
            if (cp == 0) {
                cp = 1252;
                m_guessing = true;
            }
            codePage = codePageName(cp);
        }
        m_legacy = std::make_unique<LegacyText>(codePage);
        if (m_guessing)
            m_legacy->keepSample(&m_sample);
    }
    m_cellLimit = m_options.maxCellBytes;
}

void Database::readPage(std::uint32_t page, std::vector<std::uint8_t> &buf)
{
    if (page >= m_pageCount)
        damaged("页号 " + std::to_string(page) + " 超出文件末尾");
    buf.resize(m_layout.pageSize);
    m_in.seekg(static_cast<std::streamoff>(static_cast<std::uint64_t>(page) * m_layout.pageSize));
    m_in.read(reinterpret_cast<char *>(buf.data()), m_layout.pageSize);
    if (static_cast<std::size_t>(m_in.gcount()) != m_layout.pageSize) {
        m_in.clear();
        damaged("无法读取第 " + std::to_string(page) + " 页");
    }
}

std::pair<std::size_t, std::size_t> Database::rowBounds(const std::vector<std::uint8_t> &buf, unsigned row) const
{
    const std::size_t count = u16(buf.data() + m_layout.pageRowCount);
    const std::size_t table = m_layout.pageRowCount + 2;
    if (row >= count || table + 2 * count > buf.size())
        damaged("记录号超出数据页的记录表");
    const std::size_t start = u16(buf.data() + table + 2 * row) & 0x1FFF;
    const std::size_t end = row == 0 ? buf.size() : u16(buf.data() + table + 2 * (row - 1)) & 0x1FFF;
    if (start < table + 2 * count || start >= end || end > buf.size())
        damaged("记录的位置超出数据页");
    return {start, end};
}

std::string Database::name(const std::uint8_t *p, std::size_t n)
{
    std::string out;
    if (m_layout.jet3)
        m_legacy->decode(p, n, out);
    else
        appendUtf16(p, n / 2, out);
    return out;
}

TableDef Database::readTableDef(std::uint32_t page)
{
    // The definition's pages, each after the first without its eight bytes of page header.
    std::vector<std::uint8_t> def;
    std::vector<std::uint8_t> buf;
    std::unordered_set<std::uint32_t> seen;
    if (page == 0)
        damaged("表定义指向文件头");
    for (std::uint32_t p = page; p != 0;) {
        if (!seen.insert(p).second)
            damaged("表定义的续页成环");
        readPage(p, buf);
        if (buf[0] != 0x02)
            damaged("第 " + std::to_string(p) + " 页不是表定义页");
        def.insert(def.end(), buf.begin() + (def.empty() ? 0 : 8), buf.end());
        p = u32(buf.data() + 4);
    }
    const Layout &l = m_layout;
    TableDef t;
    t.page = page;
    t.rowCount = u32(def.data() + l.defRowCount);
    t.varColumns = u16(def.data() + l.defVarColumns);
    const std::size_t columns = u16(def.data() + l.defColumns);
    const std::uint64_t realIndexes = u32(def.data() + l.defRealIndexes);
    t.usedPages = u32(def.data() + l.defUsedPages);
    if (columns > 4096)
        damaged("表定义的字段数（" + std::to_string(columns) + "）不合理");
    std::uint64_t at = l.defIndexBlock + realIndexes * l.realIndexSize;
    if (at + columns * l.columnSize > def.size())
        damaged("表定义的字段超出定义页");
    t.columns.resize(columns);
    for (Column &c : t.columns) {
        const std::uint8_t *d = def.data() + at;
        c.type = d[0];
        c.number = u16(d + l.colNumber);
        c.varIndex = u16(d + l.colVarIndex);
        c.precision = d[l.colPrecision];
        c.scale = d[l.colScale];
        c.fixed = (d[l.colFlags] & 0x01) != 0;
        c.calculated = !l.jet3 && (d[l.colExtFlags] & 0xC0) != 0;
        c.fixedOffset = u16(d + l.colFixedOffset);
        c.length = u16(d + l.colLength);
        at += l.columnSize;
    }
    for (Column &c : t.columns) {
        if (at + l.nameLength > def.size())
            damaged("表定义的字段名超出定义页");
        const std::size_t n = l.nameLength == 1 ? def[at] : u16(def.data() + at);
        at += l.nameLength;
        if (at + n > def.size())
            damaged("表定义的字段名超出定义页");
        if (!l.jet3 && n % 2 != 0)
            damaged("表定义的字段名已损坏"); // UTF-16, two bytes a unit
        c.name = name(def.data() + at, n);
        at += n;
    }
    std::stable_sort(
        t.columns.begin(), t.columns.end(), [](const Column &a, const Column &b) { return a.number < b.number; });
    t.maxColumns = u16(def.data() + l.defMaxColumns);
    checkFields(t, t.maxColumns);
    return t;
}

// What a definition whose descriptors were changed shows: numbers given twice or beyond those
// given out, fields kept in the same bytes of a record, names no field can have (empty, with
// control characters, the same twice). Access keeps all of these apart, deleted fields included.
void Database::checkFields(const TableDef &t, unsigned maxColumns) const
{
    std::unordered_set<unsigned> numbers, varIndexes;
    std::unordered_set<std::string> names;
    std::vector<std::pair<unsigned, unsigned>> fixedBytes;
    for (const Column &c : t.columns) {
        if (c.number >= maxColumns || !numbers.insert(c.number).second)
            damaged("表定义的字段编号重复或超出范围");
        if (!c.fixed && (c.varIndex >= t.varColumns || !varIndexes.insert(c.varIndex).second))
            damaged("表定义的变长字段序号重复或超出范围");
        if (c.fixed && c.type != kBool)
            fixedBytes.emplace_back(c.fixedOffset, c.fixedOffset + c.length);
        std::string folded = c.name;
        for (char &ch : folded)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        const bool control = std::any_of(c.name.begin(), c.name.end(), [](char ch) { return ch >= 0 && ch < 0x20; });
        if (folded.empty() || control || !names.insert(folded).second)
            damaged("表定义的字段名已损坏");
    }
    std::sort(fixedBytes.begin(), fixedBytes.end());
    for (std::size_t i = 1; i < fixedBytes.size(); ++i)
        if (fixedBytes[i].first < fixedBytes[i - 1].second)
            damaged("表定义的定长字段互相重叠");
}

std::vector<std::uint32_t> Database::dataPages(const TableDef &def)
{
    std::vector<std::uint8_t> buf;
    readPage(def.usedPages >> 8, buf);
    const auto [start, end] = rowBounds(buf, def.usedPages & 0xFF);
    const std::uint8_t *map = buf.data() + start;
    const std::size_t size = end - start;
    std::vector<std::uint32_t> pages;
    auto addBits = [&](std::uint64_t first, const std::uint8_t *bits, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int b = 0; bits[i] >> b; ++b)
                if (bits[i] >> b & 1) {
                    const std::uint64_t page = first + 8 * i + b;
                    if (page >= m_pageCount)
                        damaged("页面使用表中的页号 " + std::to_string(page) + " 超出文件末尾");
                    pages.push_back(static_cast<std::uint32_t>(page));
                }
    };
    if (size < 1)
        damaged("页面使用表为空");
    if (map[0] == 0) {
        if (size < 5)
            damaged("页面使用表不完整");
        addBits(u32(map + 1), map + 5, size - 5);
    } else if (map[0] == 1) {
        // A list of pages each of which maps the next stretch of the file.
        const std::size_t perPage = (m_layout.pageSize - 4) * 8;
        std::vector<std::uint8_t> mapPage;
        std::unordered_set<std::uint32_t> seen;
        for (std::size_t i = 0; 1 + 4 * i + 4 <= size; ++i) {
            const std::uint32_t p = u32(map + 1 + 4 * i);
            if (p == 0)
                continue;
            if (!seen.insert(p).second)
                damaged("页面使用表重复引用第 " + std::to_string(p) + " 页");
            readPage(p, mapPage);
            if (mapPage[0] != 0x05)
                damaged("第 " + std::to_string(p) + " 页不是页面使用表页");
            addBits(static_cast<std::uint64_t>(i) * perPage, mapPage.data() + 4, m_layout.pageSize - 4);
        }
    } else {
        damaged("页面使用表的类型（" + std::to_string(map[0]) + "）无法识别");
    }
    return pages;
}

// The offsets of the record's variable-length fields, one more closing the last; how many such
// fields the record holds.
std::size_t Database::varOffsetsOf(
    const std::uint8_t *row, std::size_t size, std::size_t maskSize, std::vector<std::size_t> &varOffsets) const
{
    const Layout &l = m_layout;
    std::size_t rowVarColumns = 0;
    const std::size_t last = size - 1; // index of the record's last byte
    if (l.jet3) {
        rowVarColumns = row[last - maskSize];
        // Offsets of one byte: a jump table says which of them lie past each 256 bytes.
        std::size_t jumps = (size - 1) / 256;
        if (maskSize + jumps + 1 > last)
            damaged("记录的字段偏移表超出记录");
        const std::size_t tableAt = last - maskSize - jumps - 1; // the first field's offset
        if (jumps > 0 && tableAt >= rowVarColumns && (tableAt - rowVarColumns) / 256 < jumps)
            --jumps; // the last jump is a filler
        if (tableAt < rowVarColumns + l.rowColumnCount)
            damaged("记录的字段偏移表超出记录");
        varOffsets.resize(rowVarColumns + 1);
        std::size_t used = 0;
        for (std::size_t i = 0; i <= rowVarColumns; ++i) {
            while (used < jumps && i == row[last - maskSize - 1 - used])
                ++used;
            varOffsets[i] = row[tableAt - i] + 256 * used;
        }
    } else {
        if (maskSize + 2 > last)
            damaged("记录的字段偏移表超出记录");
        rowVarColumns = u16(row + last - maskSize - 1);
        if (maskSize + 3 + 2 * rowVarColumns + 2 > last)
            damaged("记录的字段偏移表超出记录");
        varOffsets.resize(rowVarColumns + 1);
        for (std::size_t i = 0; i <= rowVarColumns; ++i)
            varOffsets[i] = u16(row + last - maskSize - 3 - 2 * i);
    }
    return rowVarColumns;
}

void Database::crackRow(
    const TableDef &def, const std::uint8_t *row, std::size_t size, std::vector<Field> &fields) const
{
    const Layout &l = m_layout;
    fields.assign(def.columns.size(), Field{});
    if (size < l.rowColumnCount + 1)
        damaged("记录过短");
    const std::size_t rowColumns = l.jet3 ? row[0] : u16(row);
    const std::size_t maskSize = (rowColumns + 7) / 8;
    if (maskSize + l.rowColumnCount >= size)
        damaged("记录的空值位图超出记录");
    const std::uint8_t *nullMask = row + size - maskSize;

    // The offsets of the variable-length fields, and where the last one ends.
    std::vector<std::size_t> varOffsets;
    const std::size_t rowVarColumns = def.varColumns > 0 ? varOffsetsOf(row, size, maskSize, varOffsets) : 0;
    // A record holds the fields the table had when it was written: never more than it has given out.
    if (rowColumns > def.maxColumns || rowVarColumns > def.varColumns || rowVarColumns > rowColumns)
        damaged("记录的字段数超出表定义");
    const std::size_t rowFixedColumns = rowColumns >= rowVarColumns ? rowColumns - rowVarColumns : 0;
    std::size_t fixedFound = 0;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const Column &c = def.columns[i];
        Field &f = fields[i];
        f.present = c.number < rowColumns && (nullMask[c.number / 8] >> (c.number % 8) & 1);
        std::size_t start = 0;
        std::size_t end = 0;
        if (c.fixed && fixedFound < rowFixedColumns) {
            ++fixedFound;
            start = l.rowColumnCount + c.fixedOffset;
            end = start + (c.type == kBool ? 0 : c.length);
            // The fixed part ends where the variable-length fields begin.
            if (rowVarColumns > 0 && end > varOffsets[0])
                damaged("字段“" + c.name + "”的数据超出记录的定长部分");
        } else if (!c.fixed && c.varIndex < rowVarColumns) {
            start = varOffsets[c.varIndex];
            end = varOffsets[c.varIndex + 1];
            if (end < start) {
                // An empty field may record an offset past the next one.
                end = start;
            }
        } else {
            f.present = false;
            continue;
        }
        if (end > size) {
            if (!f.present)
                continue;
            damaged("字段“" + c.name + "”的数据超出记录");
        }
        f.data = row + start;
        f.size = end - start;
    }
}

bool Database::progress(std::uint64_t page)
{
    return m_observer.goOn(m_pageCount ? static_cast<double>(page) / m_pageCount : 0.0);
}

template<typename OnRow>
void Database::forEachRow(const TableDef &def, OnRow &&onRow)
{
    const std::vector<std::uint32_t> pages = dataPages(def);
    std::vector<std::uint8_t> page;
    std::vector<Field> fields;
    for (const std::uint32_t p : pages) {
        readPage(p, page);
        if (page[0] != 0x01 || u32(page.data() + 4) != def.page)
            continue; // a page the table has given back
        if (!progress(p))
            throw Stopped{};
        const unsigned count = u16(page.data() + m_layout.pageRowCount);
        if (m_layout.pageRowCount + 2 + 2 * std::size_t(count) > page.size())
            damaged("数据页的记录表超出页面");
        for (unsigned r = 0; r < count; ++r) {
            const std::uint16_t offset = u16(page.data() + m_layout.pageRowCount + 2 + 2 * r);
            if (offset & 0x8000)
                continue; // deleted, or moved elsewhere and pointed at
            auto [start, end] = rowBounds(page, r);
            const std::uint8_t *row = page.data() + start;
            std::size_t size = end - start;
            // A record that grew past its page was moved: it leaves a pointer to where it went.
            // There it is marked deleted, so it is read only through the pointer.
            bool pointer = (offset & 0x4000) != 0;
            for (int hops = 0; pointer; ++hops) {
                if (size < 4)
                    damaged("溢出记录的指针不完整");
                if (hops == 8)
                    damaged("溢出记录的指针成环");
                const std::uint32_t to = u32(row);
                readPage(to >> 8, m_lookup);
                if (m_lookup[0] != 0x01)
                    damaged("溢出记录指向的第 " + std::to_string(to >> 8) + " 页不是数据页");
                const auto [s, e] = rowBounds(m_lookup, to & 0xFF);
                row = m_lookup.data() + s;
                size = e - s;
                pointer = (u16(m_lookup.data() + m_layout.pageRowCount + 2 + 2 * (to & 0xFF)) & 0xC000) == 0x4000;
            }
            crackRow(def, row, size, fields);
            onRow(fields);
        }
    }
}

void Database::text(const std::uint8_t *p, std::size_t n, std::string &out)
{
    if (m_layout.jet3) {
        m_legacy->decode(p, n, out);
    } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        // Compressed: runs of one byte a character (its high byte zero) and runs of two, each
        // 0x00 switching from one kind of run to the other.
        bool compressed = true;
        std::vector<std::uint8_t> units;
        units.reserve(2 * n);
        for (std::size_t i = 2; i < n;) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(p[i++]);
                units.push_back(0);
            } else if (i + 1 < n) {
                units.push_back(p[i++]);
                units.push_back(p[i++]);
            } else {
                break;
            }
        }
        appendUtf16(units.data(), units.size() / 2, out);
    } else {
        appendUtf16(p, n / 2, out);
    }
    // The office application ends a text at a zero character, as the reader always has.
    if (const std::size_t zero = out.find('\0'); zero != std::string::npos)
        out.resize(zero);
}

std::string Database::longValue(const Field &f)
{
    if (f.size < 12)
        damaged("长值字段的头不完整");
    const std::uint32_t head = u32(f.data);
    const std::size_t length = head & 0x3FFFFFFF;
    // UTF-16 takes at most two bytes where UTF-8 takes one: anything longer cannot fit a cell.
    if (length > 2 * m_cellLimit + 16)
        throw Refused{"单元格内容超过 " + std::to_string(m_cellLimit >> 20) + " MB"};
    std::string bytes;
    if (head & 0x80000000) {
        if (length > f.size - 12)
            damaged("长值超出记录");
        bytes.assign(reinterpret_cast<const char *>(f.data + 12), length);
        return bytes;
    }
    std::uint32_t at = u32(f.data + 4);
    const bool single = (head & 0x40000000) != 0;
    std::unordered_set<std::uint32_t> seen;
    while (bytes.size() < length) {
        if (!seen.insert(at).second)
            damaged("长值的页链成环");
        readPage(at >> 8, m_lval);
        if (m_lval[0] != 0x01)
            damaged("长值指向的第 " + std::to_string(at >> 8) + " 页不是数据页");
        const auto [s, e] = rowBounds(m_lval, at & 0xFF);
        const std::uint8_t *p = m_lval.data() + s;
        std::size_t n = e - s;
        if (single) {
            bytes.append(reinterpret_cast<const char *>(p), std::min(n, length));
            break;
        }
        if (n <= 4)
            damaged("长值的页链不完整");
        at = u32(p);
        bytes.append(reinterpret_cast<const char *>(p + 4), std::min(n - 4, length - bytes.size()));
        if (at == 0)
            break;
    }
    if (bytes.size() < length)
        damaged("长值的页链不完整");
    return bytes;
}

// A day (counted from 1899-12-30) and a time of day in the zh-CN short form: the date alone at
// midnight.
std::string shownDayAndTime(long long day, long long seconds)
{
    // Days to a civil date (proleptic Gregorian).
    const long long z = day - 25569 + 719468; // 1970-01-01 is day 25569
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    char buf[80];
    int n = std::snprintf(buf, sizeof buf, "%lld/%lld/%lld", y, m, d);
    if (seconds != 0)
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), " %lld:%02lld:%02lld", seconds / 3600,
            seconds / 60 % 60, seconds % 60);
    return std::string(buf, static_cast<std::size_t>(n));
}

// A date as Access keeps it: days since 1899-12-30, the fraction the time of day; before that
// day counted backwards for the day but forwards for the time.
std::string shownDate(double value)
{
    if (!std::isfinite(value) || value < -700000.0 || value > 3000000.0)
        return std::string();
    double day = std::trunc(value);
    long long seconds = std::llround(std::fabs(value - day) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += value < 0 ? -1 : 1;
    }
    return shownDayAndTime(static_cast<long long>(day), seconds);
}

// Access 2019's extended date, in ASCII: 19 digits of days since 0001-01-01, ':', 12 digits of
// seconds and 7 of 100 ns, then ":7".
std::string shownExtendedDate(const std::uint8_t *p, std::size_t n)
{
    if (n < 39)
        return std::string();
    auto number = [&](std::size_t at, std::size_t digits, long long &v) {
        v = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            if (p[at + i] < '0' || p[at + i] > '9')
                return false;
            v = v * 10 + (p[at + i] - '0');
        }
        return true;
    };
    long long days = 0, seconds = 0, ticks = 0;
    if (!number(0, 19, days) || !number(20, 12, seconds) || !number(32, 7, ticks) || days > 3652059 || seconds >= 86400)
        return std::string();
    // 0001-01-01 is 693593 days before 1899-12-30.
    std::string text = shownDayAndTime(days - 693593, seconds);
    if (ticks != 0) {
        if (seconds == 0)
            text += " 0:00:00";
        char frac[24]; // room for any long long, though ticks stay below 10^7
        std::snprintf(frac, sizeof frac, ".%07lld", ticks);
        std::string f(frac);
        while (f.back() == '0')
            f.pop_back();
        text += f;
    }
    return text;
}

// A whole number of `digits` decimal places, as Access shows currency and decimals.
std::string scaled(unsigned __int128 magnitude, bool negative, int digits)
{
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (digits > 0) {
        if (s.size() <= static_cast<std::size_t>(digits))
            s.insert(0, static_cast<std::size_t>(digits) + 1 - s.size(), '0');
        s.insert(s.size() - static_cast<std::size_t>(digits), 1, '.');
    }
    return negative ? "-" + s : s;
}

std::string printed(const char *format, double v)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

// A value of one of the number types as Access shows it; empty when it is cut short.
std::string shownNumber(std::uint8_t type, std::uint8_t scale, const std::uint8_t *p, std::size_t n)
{
    std::string out;
    switch (type) {
    case kByte:
        if (n >= 1)
            out = std::to_string(p[0]);
        break;
    case kInt:
        if (n >= 2)
            out = std::to_string(static_cast<std::int16_t>(u16(p)));
        break;
    case kLong:
        if (n >= 4)
            out = std::to_string(static_cast<std::int32_t>(u32(p)));
        break;
    case kBigInt:
        if (n >= 8)
            out = std::to_string(static_cast<std::int64_t>(u64(p)));
        break;
    case kFloat:
        if (n >= 4)
            out = printed("%.8g", f32(p));
        break;
    case kDouble:
        // Access shows a Double with 15 significant digits: a calculated 10.000000000000009 is 10.
        if (n >= 8)
            out = printed("%.15g", f64(p));
        break;
    case kMoney:
        if (n >= 8) {
            const std::int64_t v = static_cast<std::int64_t>(u64(p));
            const unsigned __int128 magnitude = v < 0 ? -static_cast<unsigned __int128>(v) : v;
            out = scaled(magnitude, v < 0, 4);
        }
        break;
    case kNumeric:
        if (n >= 17) {
            // A sign byte, then four 32-bit words, the most significant first.
            unsigned __int128 magnitude = 0;
            for (int w = 0; w < 4; ++w)
                magnitude = magnitude << 32 | u32(p + 1 + 4 * w);
            out = scaled(magnitude, (p[0] & 0x80) != 0, std::min<int>(scale, 38));
        }
        break;
    default: break;
    }
    return out;
}

std::string Database::shown(const Column &c, const Field &f)
{
    if (c.type == kBool)
        return f.present ? "True" : "False";
    if (!f.present)
        return std::string();
    const std::uint8_t *p = f.data;
    std::size_t n = f.size;
    if (c.calculated && n >= 20) {
        // Sixteen bytes of the calculation's own, the value's length, then the value.
        const std::size_t length = u32(p + 16);
        p += 20;
        n = std::min(length, n - 20);
    }
    std::string out;
    switch (c.type) {
    case kByte:
    case kInt:
    case kLong:
    case kBigInt:
    case kFloat:
    case kDouble:
    case kMoney:
    case kNumeric: out = shownNumber(c.type, c.scale, p, n); break;
    case kDateTime:
        if (n >= 8)
            out = shownDate(f64(p));
        break;
    case kExtDateTime: out = shownExtendedDate(p, n); break;
    case kGuid:
        if (n >= 16) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", u32(p), u16(p + 4),
                u16(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
            out = buf;
        }
        break;
    case kText: text(p, n, out); break;
    case kMemo: {
        const std::string bytes = longValue(Field{p, n, true});
        text(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), out);
        break;
    }
    default: break; // pictures, binary data, attachments and multi-valued fields show nothing
    }
    if (out.size() > m_cellLimit)
        throw Refused{"单元格内容超过 " + std::to_string(m_cellLimit >> 20) + " MB"};
    return out;
}

std::vector<Database::Entry> Database::userTables(const TableDef &catalogue, std::uint32_t &objects)
{
    int idAt = -1, nameAt = -1, typeAt = -1, flagsAt = -1;
    for (std::size_t i = 0; i < catalogue.columns.size(); ++i) {
        const std::string &n = catalogue.columns[i].name;
        const int at = static_cast<int>(i);
        if (n == "Id")
            idAt = at;
        else if (n == "Name")
            nameAt = at;
        else if (n == "Type")
            typeAt = at;
        else if (n == "Flags")
            flagsAt = at;
    }
    if (idAt < 0 || nameAt < 0 || typeAt < 0 || flagsAt < 0)
        damaged("系统目录缺少字段");
    std::vector<Entry> tables;
    objects = 0;
    forEachRow(catalogue, [&](const std::vector<Field> &fields) {
        ++objects;
        auto number = [&](int at) -> std::int64_t {
            const Field &f = fields[at];
            if (!f.present)
                return 0;
            if (f.size >= 4)
                return static_cast<std::int32_t>(u32(f.data));
            return f.size >= 2 ? static_cast<std::int16_t>(u16(f.data)) : 0;
        };
        // Linked tables and queries have other types; system tables are flagged, and Access
        // hides whatever is named MSys… as its own.
        if ((number(typeAt) & 0x7F) != 1 || (number(flagsAt) & 0x80000002) != 0)
            return;
        std::string name;
        if (fields[nameAt].present)
            text(fields[nameAt].data, fields[nameAt].size, name);
        if (name.compare(0, 4, "MSys") == 0)
            return;
        tables.push_back({std::move(name), static_cast<std::uint32_t>(number(idAt)) & 0x00FFFFFF});
    });
    return tables;
}

Sheet Database::readTable(const Entry &entry, std::vector<std::string> &damage)
{
    const TableDef def = readTableDef(entry.page);
    Sheet sheet(m_options.leadingColumns);
    sheet.name = entry.name;
    const std::size_t cols = def.columns.size();
    if (cols > static_cast<std::size_t>(m_options.maxColumns)
        || (static_cast<std::size_t>(def.rowCount) + 1) * cols > m_options.maxCells)
        throw Refused{"数据表“" + sheet.name + "”过大"};
    for (std::size_t c = 0; c < cols; ++c)
        sheet.set(0, static_cast<int>(c), def.columns[c].name);
    int row = 1;
    std::string value;
    forEachRow(def, [&](const std::vector<Field> &fields) {
        if (row >= m_options.maxRows)
            throw Refused{"数据表“" + sheet.name + "”的记录超过 " + std::to_string(m_options.maxRows) + " 条"};
        if (static_cast<std::size_t>(row + 1) * cols > m_options.maxCells)
            throw Refused{"数据表“" + sheet.name + "”过大"};
        for (std::size_t c = 0; c < cols; ++c) {
            value = shown(def.columns[c], fields[c]);
            if (!value.empty())
                sheet.set(row, static_cast<int>(c), value);
        }
        ++row;
    });
    // Access counts a table's records in its definition: a page or record the usage map or the
    // pages no longer lead to shows as a difference.
    if (static_cast<std::uint32_t>(row - 1) != def.rowCount)
        damage.push_back("数据表“" + sheet.name + "”应有 " + std::to_string(def.rowCount) + " 条记录，读出 "
            + std::to_string(row - 1) + " 条");
    // A table without records still shows its field names, as a one-row sheet.
    return sheet;
}

ReadResult Database::read()
{
    // The catalogue: its records in the order they lie, as the import has always taken them.
    const TableDef catalogue = readTableDef(2);
    std::uint32_t objects = 0;
    const std::vector<Entry> tables = userTables(catalogue, objects);
    ReadResult result;
    Document &doc = result.document;
    doc.kind = DocumentKind::Database;
    if (objects != catalogue.rowCount)
        doc.damage.push_back("系统目录应有 " + std::to_string(catalogue.rowCount) + " 条记录，读出 "
            + std::to_string(objects) + " 条，可能缺少数据表");
    int read = 0;
    for (const Entry &entry : tables) {
        if (++read > m_options.maxSheets)
            ++doc.sheetsLeftOut;
        else
            doc.sheets.push_back(readTable(entry, doc.damage));
    }
    if (tables.empty())
        doc.notes.push_back("数据库中没有用户表。");
    return result;
}
} // namespace

// Whether 8-bit texts are GBK: two-byte sequences throughout, most of them of the GB2312 rows
// (both bytes from A1). Western text also has accented letters before ASCII ones ("naïve",
// "München"), which look like GBK's extension pairs but never like GB2312 ones.
static bool looksLikeGbk(const std::vector<std::string> &texts)
{
    std::size_t pairs = 0, gb2312 = 0, single = 0;
    for (const std::string &t : texts)
        for (std::size_t i = 0; i < t.size();) {
            const auto b = static_cast<std::uint8_t>(t[i]);
            const auto next = i + 1 < t.size() ? static_cast<std::uint8_t>(t[i + 1]) : 0;
            if (b < 0x80) {
                ++i;
            } else if (b >= 0x81 && b <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
                ++pairs;
                gb2312 += b >= 0xA1 && next >= 0xA1;
                i += 2;
            } else {
                ++single;
                ++i;
            }
        }
    return pairs > 0 && single == 0 && gb2312 * 2 >= pairs;
}

ReadResult readAccess(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    try {
        Database db(path, options, observer);
        ReadResult result = db.read();
        if (result.ok() && db.guessedCodePage() && looksLikeGbk(db.textSample())) {
            ReadOptions gbk = options;
            gbk.legacyCodePage = "GB18030";
            Database again(path, gbk, observer);
            return again.read();
        }
        return result;
    } catch (const Damaged &d) {
        return ReadResult::failure("数据库已损坏：" + d.why);
    } catch (const Refused &r) {
        return ReadResult::failure(r.message);
    } catch (const Stopped &) {
        return ReadResult::stopped();
    } catch (const std::bad_alloc &) {
        return ReadResult::failure("数据库过大，内存不足");
    }
}
} // namespace tabrimo
