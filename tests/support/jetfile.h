#pragma once

// Writes small Access databases byte by byte for the reader's tests: the header (with its masked
// region), a catalogue holding the tables (and whatever other objects a test asks for), and for
// each table its definition, usage map, data page and long values. Options lay the same content
// out in the other ways a real database may (definition over two pages, a usage map by
// reference, a record moved to another page, a deleted record, long values on pages of their
// own), and the positions of everything are kept so that a test can damage the file.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jetfile
{
enum Type : std::uint8_t
{
    Bool = 0x01,
    Byte = 0x02,
    Int = 0x03,
    Long = 0x04,
    Money = 0x05,
    Float = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
    Complex = 0x12,
    BigInt = 0x13,
};

inline bool fixedType(std::uint8_t t)
{
    return t != Binary && t != Text && t != Ole && t != Memo;
}
inline std::uint16_t fixedLength(std::uint8_t t)
{
    switch (t) {
    case Bool: return 0;
    case Byte: return 1;
    case Int: return 2;
    case Long:
    case Float:
    case Complex: return 4;
    case Guid: return 16;
    case Numeric: return 17;
    default: return 8;
    }
}

inline std::string le(std::uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}
inline std::string leDouble(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return le(bits, 8);
}
inline std::string leFloat(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return le(bits, 4);
}
// UTF-8 (of the Basic Multilingual Plane and beyond) to UTF-16LE.
inline std::string utf16(const std::string &utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t c;
        int n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if (b < 0xE0) {
            c = b & 0x1F;
            n = 2;
        } else if (b < 0xF0) {
            c = b & 0x0F;
            n = 3;
        } else {
            c = b & 0x07;
            n = 4;
        }
        for (int k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += le(0xD800 + (c >> 10), 2);
            out += le(0xDC00 + (c & 0x3FF), 2);
        } else {
            out += le(c, 2);
        }
    }
    return out;
}
// Jet 4's compressed form of a text of Latin-1 characters.
inline std::string compressed(const std::string &latin1)
{
    return "\xFF\xFE" + latin1;
}

struct Column
{
    std::string name; // as stored: code-page bytes (Jet 3) or UTF-16LE (Jet 4)
    std::uint8_t type = Text;
    std::uint16_t length = 0; // of a text field; fixed types know theirs
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
};

// A field's value: its stored bytes (for a memo: the text itself, stored as the table's
// memoStorage says), nothing for null; a yes/no field is any non-empty value for yes.
using Value = std::optional<std::string>;

enum class MemoStorage
{
    Inline,
    OnePage, // a long value record of its own
    Chained, // records of a few bytes each, chained
};

struct Table
{
    std::string name; // as stored, as a field's name
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    MemoStorage memoStorage = MemoStorage::Inline;
    bool splitDefinition = false; // the definition continues on a second page
    bool mapByReference = false;  // a usage map of type 1
    int movedRow = -1;            // this record lies on another page, pointed at
    int deletedRow = -1;          // a deleted record is left before this one
};

// An object of the catalogue other than a table written here.
struct OtherObject
{
    std::string name; // as stored
    std::int16_t type = 1;
    std::int32_t flags = 0;
};

struct Options
{
    int version = 1; // 0: Jet 3 (Access 97), 1: Jet 4, 2 and on: ACE
    std::uint16_t codePage = 1252;
    std::uint16_t sortOrder = 0x409;
    std::uint32_t encodingKey = 0;
    std::string password; // stored (masked) as Access does
    double created = 40000.5;
};

class Database
{
public:
    Database(Options options, std::vector<Table> tables, std::vector<OtherObject> others = {})
        : m_o(std::move(options))
        , m_jet3(m_o.version == 0)
        , m_pageSize(m_jet3 ? 2048 : 4096)
    {
        build(tables, others);
    }

    const std::string &bytes() const { return m_file; }
    std::uint32_t pageSize() const { return m_pageSize; }
    std::size_t pageAt(std::uint32_t page) const { return std::size_t(page) * m_pageSize; }

    // Where things went.
    struct Placed
    {
        std::uint32_t definition = 0;  // first page of the definition
        std::uint32_t definition2 = 0; // its continuation, if any
        std::uint32_t dataPage = 0;
        std::uint32_t movedPage = 0;               // page of the moved record
        std::uint32_t mapPage = 0;                 // the type 5 page of a usage map by reference
        std::size_t mapRow = 0;                    // offset of the usage map record in the file
        std::vector<std::size_t> rowEntries;       // offsets of the records' entries in the page's table
        std::vector<std::size_t> rows;             // offsets of the records in the file
        std::vector<std::uint32_t> longValuePages; // in chain order
        std::vector<std::size_t> longValueRows;    // offsets of their records in the file
    };
    const Placed &catalogue() const { return m_catalogue; }
    const Placed &table(int i) const { return m_placed[i]; }
    std::size_t columnCountAt(int i) const { return pageAt(m_placed[i].definition) + (m_jet3 ? 25 : 45); }
    bool jet3() const { return m_jet3; }

    void save(const std::string &path) const
    {
        std::ofstream(path, std::ios::binary).write(m_file.data(), static_cast<std::streamsize>(m_file.size()));
    }
    void put(std::size_t at, const std::string &bytes) { m_file.replace(at, bytes.size(), bytes); }
    void truncate(std::size_t size) { m_file.resize(size); }

private:
    std::uint32_t newPage()
    {
        m_file.append(m_pageSize, '\0');
        return static_cast<std::uint32_t>(m_file.size() / m_pageSize - 1);
    }
    char *page(std::uint32_t p) { return m_file.data() + pageAt(p); }

    // A data page with the given records; returns the offsets of the records and of their entries.
    std::pair<std::vector<std::size_t>, std::vector<std::size_t>> writeDataPage(std::uint32_t p, std::uint32_t owner,
        const std::vector<std::string> &records, const std::vector<std::uint16_t> &flags)
    {
        char *d = page(p);
        d[0] = 0x01;
        d[1] = 0x01;
        std::memcpy(d + 4, le(owner, 4).data(), 4);
        const std::size_t countAt = m_jet3 ? 8 : 12;
        std::memcpy(d + countAt, le(records.size(), 2).data(), 2);
        std::size_t end = m_pageSize;
        std::vector<std::size_t> at, entries;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::size_t start = end - records[i].size();
            std::memcpy(d + start, records[i].data(), records[i].size());
            const std::uint16_t entry = static_cast<std::uint16_t>(start | (i < flags.size() ? flags[i] : 0));
            std::memcpy(d + countAt + 2 + 2 * i, le(entry, 2).data(), 2);
            at.push_back(pageAt(p) + start);
            entries.push_back(pageAt(p) + countAt + 2 + 2 * i);
            end = start;
        }
        return {at, entries};
    }

    std::string record(const Table &t, const std::vector<Value> &values, Placed &placed)
    {
        const std::size_t n = t.columns.size();
        std::string fixedPart;
        std::vector<std::string> var;
        std::string mask((n + 7) / 8, '\0');
        for (std::size_t c = 0; c < n; ++c) {
            const Column &col = t.columns[c];
            const Value &v = values[c];
            const bool present = col.type == Bool ? v && !v->empty() : v.has_value();
            if (present)
                mask[c / 8] = static_cast<char>(mask[c / 8] | 1 << (c % 8));
            if (fixedType(col.type)) {
                std::string bytes = v && col.type != Bool ? *v : std::string();
                bytes.resize(fixedLength(col.type), '\0');
                fixedPart += bytes;
            } else if (col.type == Memo && v) {
                var.push_back(longValue(*v, t.memoStorage, placed));
            } else {
                var.push_back(v ? *v : std::string());
            }
        }
        const std::size_t countSize = m_jet3 ? 1 : 2;
        std::string data = le(n, static_cast<int>(countSize)) + fixedPart;
        std::vector<std::size_t> offsets;
        for (const std::string &s : var) {
            offsets.push_back(data.size());
            data += s;
        }
        offsets.push_back(data.size()); // where the last one ends
        std::string tail;
        if (!var.empty()) {
            if (m_jet3) {
                // One byte an offset, a jump table for offsets past each 256 bytes.
                std::size_t jumps = 0;
                for (;;) {
                    const std::size_t size = data.size() + offsets.size() + jumps + 1 + mask.size();
                    const std::size_t need = (size - 1) / 256;
                    if (need == jumps)
                        break;
                    jumps = need;
                }
                for (std::size_t i = offsets.size(); i-- > 0;)
                    tail += static_cast<char>(offsets[i] & 0xFF);
                std::string jumpTable;
                for (std::size_t j = 0; j < jumps; ++j) {
                    std::size_t first = 0xFF;
                    for (std::size_t i = 0; i < offsets.size(); ++i)
                        if (offsets[i] >= 256 * (j + 1)) {
                            first = i;
                            break;
                        }
                    jumpTable.insert(jumpTable.begin(), static_cast<char>(first));
                }
                tail += jumpTable;
                tail += static_cast<char>(var.size());
            } else {
                for (std::size_t i = offsets.size(); i-- > 0;)
                    tail += le(offsets[i], 2);
                tail += le(var.size(), 2);
            }
        }
        return data + tail + mask;
    }

    std::string longValue(const std::string &text, MemoStorage storage, Placed &placed)
    {
        std::string head;
        if (storage == MemoStorage::Inline)
            return le(text.size() | 0x80000000u, 4) + le(0, 4) + le(0, 4) + text;
        if (storage == MemoStorage::OnePage) {
            const std::uint32_t p = newPage();
            placed.longValueRows.push_back(writeDataPage(p, 0x4C41564C, {text}, {}).first[0]);
            placed.longValuePages.push_back(p);
            return le(text.size() | 0x40000000u, 4) + le(std::uint64_t(p) << 8, 4) + le(0, 4);
        }
        // Three bytes a record, each page one record, chained front to back.
        std::vector<std::uint32_t> pages;
        for (std::size_t at = 0; at < text.size(); at += 3)
            pages.push_back(newPage());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const std::uint32_t next = i + 1 < pages.size() ? pages[i + 1] << 8 : 0;
            placed.longValueRows.push_back(
                writeDataPage(pages[i], 0x4C41564C, {le(next, 4) + text.substr(3 * i, 3)}, {}).first[0]);
            placed.longValuePages.push_back(pages[i]);
        }
        return le(text.size(), 4) + le(std::uint64_t(pages.front()) << 8, 4) + le(0, 4);
    }

    // `indexes` entries of the index block (left empty) come before the fields' descriptors.
    std::string definition(const Table &t, std::uint32_t mapRecord, std::size_t rows, std::size_t indexes = 0)
    {
        const std::size_t n = t.columns.size();
        std::size_t varCount = 0;
        for (const Column &c : t.columns)
            varCount += !fixedType(c.type);
        std::string d(m_jet3 ? 43 : 63, '\0');
        auto at = [&](std::size_t off, const std::string &v) { d.replace(off, v.size(), v); };
        d[0] = 0x02;
        d[1] = 0x01;
        if (m_jet3) {
            at(12, le(rows, 4));
            d[20] = 0x4E;
            at(21, le(n, 2));
            at(23, le(varCount, 2));
            at(25, le(n, 2));
            at(31, le(indexes, 4));
            at(35, le(mapRecord, 4));
        } else {
            at(16, le(rows, 4));
            d[40] = 0x4E;
            at(41, le(n, 2));
            at(43, le(varCount, 2));
            at(45, le(n, 2));
            at(51, le(indexes, 4));
            at(55, le(mapRecord, 4));
        }
        d.append(indexes * (m_jet3 ? 8 : 12), '\0');
        std::size_t fixedOffset = 0;
        std::size_t varIndex = 0;
        for (std::size_t c = 0; c < n; ++c) {
            const Column &col = t.columns[c];
            std::string e(m_jet3 ? 18 : 25, '\0');
            auto put = [&](std::size_t off, const std::string &v) { e.replace(off, v.size(), v); };
            const bool fixed = fixedType(col.type);
            const std::uint16_t length = fixed ? fixedLength(col.type) : col.length;
            e[0] = static_cast<char>(col.type);
            put(m_jet3 ? 1 : 5, le(c, 2));
            put(m_jet3 ? 3 : 7, le(fixed ? 0 : varIndex, 2));
            put(m_jet3 ? 5 : 9, le(c, 2));
            e[11] = static_cast<char>(col.precision);
            e[12] = static_cast<char>(col.scale);
            e[m_jet3 ? 13 : 15] = static_cast<char>(fixed ? 0x03 : 0x02);
            if (!m_jet3 && col.type == Text)
                e[16] = 0x01;
            put(m_jet3 ? 14 : 21, le(fixed ? fixedOffset : 0, 2));
            put(m_jet3 ? 16 : 23, le(length, 2));
            if (fixed)
                fixedOffset += length;
            else
                ++varIndex;
            d += e;
        }
        for (const Column &col : t.columns)
            d += le(col.name.size(), m_jet3 ? 1 : 2) + col.name;
        return d;
    }

    // The catalogue's own definition: Id, Name, Type, Flags.
    Table catalogueTable() const
    {
        auto name = [&](const char *n) { return m_jet3 ? std::string(n) : utf16(n); };
        Table t;
        t.columns = {{name("Id"), Long}, {name("ParentId"), Long}, {name("Name"), Text, 255}, {name("Type"), Int},
            {name("Flags"), Long}};
        return t;
    }

    void placeTable(const Table &t, std::uint32_t mapPage, std::size_t mapIndex, Placed &placed,
        std::vector<std::string> &mapRecords)
    {
        placed.definition = newPage();
        if (t.splitDefinition)
            placed.definition2 = newPage();
        placed.dataPage = newPage();
        std::vector<std::string> records;
        std::vector<std::uint16_t> flags;
        std::string moved;
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            if (static_cast<int>(r) == t.deletedRow) {
                records.push_back(std::string(8, 'x'));
                flags.push_back(0x8000);
            }
            std::string rec = record(t, t.rows[r], placed);
            if (static_cast<int>(r) == t.movedRow) {
                moved = rec;
                placed.movedPage = newPage();
                records.push_back(le(std::uint64_t(placed.movedPage) << 8, 4));
                flags.push_back(0x4000);
            } else {
                records.push_back(rec);
                flags.push_back(0);
            }
        }
        auto [at, entries] = writeDataPage(placed.dataPage, placed.definition, records, flags);
        for (std::size_t i = 0; i < at.size(); ++i)
            if (flags[i] != 0x8000) {
                placed.rows.push_back(at[i]);
                placed.rowEntries.push_back(entries[i]);
            }
        std::vector<std::uint32_t> dataPages{placed.dataPage};
        if (!moved.empty()) {
            // Marked deleted where it lies: it is read through the pointer only.
            writeDataPage(placed.movedPage, placed.definition, {moved}, {0x8000});
            dataPages.push_back(placed.movedPage);
        }
        // The usage map.
        std::string map;
        if (t.mapByReference) {
            placed.mapPage = newPage();
            char *m = page(placed.mapPage);
            m[0] = 0x05;
            m[1] = 0x01;
            for (std::uint32_t p : dataPages)
                m[4 + p / 8] = static_cast<char>(m[4 + p / 8] | 1 << (p % 8));
            map = std::string(1, '\x01') + le(placed.mapPage, 4) + std::string(m_jet3 ? 123 : 59, '\0');
        } else {
            std::string bits(m_jet3 ? 123 : 59, '\0');
            for (std::uint32_t p : dataPages)
                bits[p / 8] = static_cast<char>(bits[p / 8] | 1 << (p % 8));
            map = std::string(1, '\0') + le(0, 4) + bits;
        }
        mapRecords.push_back(map);
        const std::uint32_t mapRecord = mapPage << 8 | static_cast<std::uint32_t>(mapIndex);
        std::string def = definition(t, mapRecord, t.rows.size());
        if (t.splitDefinition) {
            // Enough index entries before the fields that the last names pass the first page's
            // end: they continue on the second, after its header.
            const std::size_t entry = m_jet3 ? 8 : 12;
            def = definition(t, mapRecord, t.rows.size(), (m_pageSize - def.size()) / entry + 1);
            const std::size_t cut = m_pageSize;
            std::memcpy(page(placed.definition), def.data(), cut);
            std::memcpy(page(placed.definition) + 4, le(placed.definition2, 4).data(), 4);
            char *c = page(placed.definition2);
            c[0] = 0x02;
            c[1] = 0x01;
            std::memcpy(c + 8, def.data() + cut, def.size() - cut);
        } else {
            std::memcpy(page(placed.definition), def.data(), def.size());
        }
    }

    void build(const std::vector<Table> &tables, const std::vector<OtherObject> &others)
    {
        newPage(); // 0: header
        newPage(); // 1: usage maps
        std::vector<std::string> mapRecords;
        // 2: the catalogue's definition, 3: its records.
        Table cat = catalogueTable();
        m_placed.resize(tables.size());
        newPage();
        const std::uint32_t catData = newPage();
        mapRecords.push_back(std::string(1, '\0') + le(0, 4) + std::string(m_jet3 ? 123 : 59, '\0'));
        mapRecords[0][5] = 1 << 3; // page 3
        for (std::size_t i = 0; i < tables.size(); ++i)
            placeTable(tables[i], 1, i + 1, m_placed[i], mapRecords);
        std::vector<std::string> catRecords;
        for (std::size_t i = 0; i < tables.size(); ++i)
            cat.rows.push_back({le(m_placed[i].definition, 4), le(0x0F000001, 4), tables[i].name, le(1, 2), le(0, 4)});
        for (const OtherObject &o : others)
            cat.rows.push_back({le(0x00FFFFFF, 4), le(0x0F000001, 4), o.name, le(static_cast<std::uint16_t>(o.type), 2),
                le(static_cast<std::uint32_t>(o.flags), 4)});
        std::string catDef = definition(cat, 1 << 8, cat.rows.size());
        std::memcpy(page(2), catDef.data(), catDef.size());
        for (const auto &r : cat.rows)
            catRecords.push_back(record(cat, r, m_catalogue));
        auto [at, entries] = writeDataPage(catData, 2, catRecords, {});
        m_catalogue.definition = 2;
        m_catalogue.dataPage = catData;
        m_catalogue.rows = at;
        m_catalogue.rowEntries = entries;
        auto [mapAt, mapEntries] = writeDataPage(1, 0, mapRecords, {});
        m_catalogue.mapRow = mapAt[0];
        for (std::size_t i = 0; i < tables.size(); ++i)
            m_placed[i].mapRow = mapAt[i + 1];
        writeHeader();
    }

    void writeHeader()
    {
        char *h = page(0);
        h[1] = 0x01;
        std::memcpy(h + 4, m_o.version >= 2 ? "Standard ACE DB" : "Standard Jet DB", 15);
        h[0x14] = static_cast<char>(m_o.version);
        std::string region(m_jet3 ? 126 : 128, '\0');
        auto at = [&](std::size_t off, const std::string &v) { region.replace(off - 0x18, v.size(), v); };
        at(0x3C, le(m_o.codePage, 2));
        at(0x3E, le(m_o.encodingKey, 4));
        if (m_jet3) {
            at(0x3A, le(m_o.sortOrder, 2));
            at(0x42, m_o.password.substr(0, 20));
        } else {
            at(0x6E, le(m_o.sortOrder, 2));
            at(0x72, leDouble(m_o.created));
            // The password in UTF-16, masked with the creation date's whole part.
            std::string pw = utf16(m_o.password).substr(0, 40);
            pw.resize(40, '\0');
            const std::string mask = le(static_cast<std::uint32_t>(static_cast<std::int32_t>(m_o.created)), 4);
            for (std::size_t i = 0; i < pw.size(); ++i)
                pw[i] = static_cast<char>(pw[i] ^ mask[i % 4]);
            at(0x42, pw);
        }
        rc4(region);
        std::memcpy(h + 0x18, region.data(), region.size());
    }

    static void rc4(std::string &data)
    {
        const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
        unsigned char s[256];
        for (int i = 0; i < 256; ++i)
            s[i] = static_cast<unsigned char>(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + key[i % 4]) & 0xFF;
            std::swap(s[i], s[j]);
        }
        for (std::size_t k = 0, i = 0, j = 0; k < data.size(); ++k) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            data[k] = static_cast<char>(data[k] ^ s[(s[i] + s[j]) & 0xFF]);
        }
    }

    Options m_o;
    bool m_jet3;
    std::uint32_t m_pageSize;
    std::string m_file;
    Placed m_catalogue;
    std::vector<Placed> m_placed;
};
} // namespace jetfile
