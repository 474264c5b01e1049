#include "text/codepages.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#include "text/codepagedata.h"
#include "text/encoding.h"

namespace tabrimo::codepages
{
namespace
{
std::string upper(std::string_view name)
{
    std::string s(name);
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The next character of a table's UTF-8 text (whose characters are all valid).
char32_t next(const char *&p)
{
    std::size_t length = 1;
    const char32_t c = decodeUtf8At(std::string_view(p, 4), 0, length);
    p += length;
    return c;
}

// Encoded bytes as the encoding table keeps them: the length in the top byte, then the bytes
// (the first highest), or for GB18030's four-byte sequences their index in the order of all.
constexpr std::uint32_t pack(std::uint32_t length, std::uint32_t payload)
{
    return (length << 24) | payload;
}
constexpr std::uint32_t kFourBytes = 4;
constexpr std::uint32_t kNotEncodable = 0;
constexpr std::uint32_t kGb18030FourByteCount = 126 * 10 * 126 * 10;

void appendBytes(std::string &out, std::uint32_t packed)
{
    const std::uint32_t length = packed >> 24;
    std::uint32_t payload = packed & 0xFFFFFF;
    if (length == kFourBytes) {
        const char four[4] = {static_cast<char>(0x81 + payload / 12600), static_cast<char>(0x30 + payload / 1260 % 10),
            static_cast<char>(0x81 + payload / 10 % 126), static_cast<char>(0x30 + payload % 10)};
        out.append(four, 4);
        return;
    }
    for (std::uint32_t i = length; i-- > 0;)
        out.push_back(static_cast<char>((payload >> (8 * i)) & 0xFF));
}

// The loop of CodePage::encodeText, with the code page's way of encoding one character.
template<typename Encode>
std::string encodeWith(std::string_view utf8, Encode encode)
{
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 1;
        const char32_t c = decodeUtf8At(utf8, i, length);
        // decodeUtf8At takes no two-byte form that is too long; the longer forms are checked here.
        const bool whole = length == 1 ? c < 0x80
            : length == 2              ? true
            : length == 3              ? c >= 0x800 && (c < 0xD800 || c > 0xDFFF)
                                       : c >= 0x10000 && c <= 0x10FFFF;
        if (whole && encode(c, out)) {
            i += length;
            continue;
        }
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80)
            ++i;
        out.push_back('?');
    }
    return out;
}

// A code page built from its table: each byte alone, the two-byte cells, GB18030's four-byte
// runs, the compositions; and for encoding, what every character of the BMP becomes.
class TableCodePage : public CodePage
{
public:
    // `base`: the built code page whose cells this one's table names as its own.
    TableCodePage(const TableData &data, const TableCodePage *base)
        : m_data(data)
    {
        const char *p = data.singles;
        for (char32_t &s : m_singles)
            s = next(p);
        if (data.leadLast) {
            m_width = data.trailLast - data.trailFirst + 1u;
            m_cells.assign((data.leadLast - data.leadFirst + 1u) * m_width, kNone);
            if (data.rows)
                fillRows(data);
            else
                fillFromBase(data, *base);
        }
        m_compositions.assign(data.compositions, data.compositions + data.compositionCount);
        for (std::size_t i = 0; i + 1 < data.fourByteCount; ++i)
            if (data.fourBytes[i].first != kNoRun)
                m_fourByCharacter.push_back({data.fourBytes[i].first, data.fourBytes[i].index,
                    data.fourBytes[i + 1].index - data.fourBytes[i].index});
        std::sort(m_fourByCharacter.begin(), m_fourByCharacter.end(),
            [](const FourBytes &a, const FourBytes &b) { return a.first < b.first; });
    }

    std::optional<std::string> decode(std::string_view bytes) const override
    {
        std::string out;
        out.reserve(bytes.size() * 2);
        // What a stateful code page (CP1255, CP1258) holds back until it knows whether a
        // combining mark follows.
        char32_t held = 0;
        bool holding = false;
        auto put = [&](char32_t c) {
            if (!m_compositions.empty()) {
                if (holding) {
                    if (const char32_t composed = compose(held, c)) {
                        if (m_data.composedTakesMarks) {
                            held = composed;
                        } else {
                            appendUtf8(out, composed);
                            holding = false;
                        }
                        return;
                    }
                    appendUtf8(out, held);
                }
                held = c;
                holding = true;
                return;
            }
            char buffer[4];
            out.append(buffer, static_cast<std::size_t>(putUtf8(buffer, c) - buffer));
        };
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
        const std::size_t n = bytes.size();
        for (std::size_t i = 0; i < n;) {
            const char32_t single = m_singles[b[i]];
            if (single != kNone) {
                put(single);
                ++i;
                continue;
            }
            if (i + 1 >= n)
                return std::nullopt;
            if (!m_data.fourBytes || b[i + 1] < 0x30 || b[i + 1] > 0x39) {
                const char32_t c = cell(b[i], b[i + 1]);
                if (c == kNone)
                    return std::nullopt;
                put(c);
                i += 2;
                continue;
            }
            if (i + 3 >= n || b[i] < 0x81 || b[i] > 0xFE || b[i + 2] < 0x81 || b[i + 2] > 0xFE || b[i + 3] < 0x30
                || b[i + 3] > 0x39)
                return std::nullopt;
            const std::uint32_t index = ((b[i] - 0x81u) * 10 + (b[i + 1] - 0x30u)) * 1260 + (b[i + 2] - 0x81u) * 10
                + (b[i + 3] - 0x30u);
            const char32_t c = fourByte(index);
            if (c == kNoRun)
                return std::nullopt;
            put(c);
            i += 4;
        }
        if (holding)
            appendUtf8(out, held);
        return out;
    }

    std::string encodeText(std::string_view utf8) const override
    {
        std::call_once(m_encodingBuilt, [this] { buildEncoding(); });
        return encodeWith(utf8, [this](char32_t c, std::string &out) { return encodeBuilt(c, out); });
    }

    bool encode(char32_t c, std::string &out) const override
    {
        std::call_once(m_encodingBuilt, [this] { buildEncoding(); });
        return encodeBuilt(c, out);
    }

private:
    bool encodeBuilt(char32_t c, std::string &out) const
    {
        if (c < 0x10000) {
            const std::uint32_t packed = m_encoding[c];
            if (packed >> 24 == kNotEncodable)
                return false;
            appendBytes(out, packed);
            return true;
        }
        if (const auto beyond = m_beyondBmp.find(c); beyond != m_beyondBmp.end()) {
            if (beyond->second >> 24 == kNotEncodable)
                return false;
            appendBytes(out, beyond->second);
            return true;
        }
        const std::uint32_t index = fourByteIndexOf(c);
        if (index == kGb18030FourByteCount)
            return false;
        appendBytes(out, pack(kFourBytes, index));
        return true;
    }

    struct FourBytes
    {
        char32_t first;
        std::uint32_t index, count;
    };

    char32_t cell(unsigned lead, unsigned trail) const
    {
        if (lead < m_data.leadFirst || lead > m_data.leadLast || trail < m_data.trailFirst || trail > m_data.trailLast)
            return kNone;
        return m_cells[(lead - m_data.leadFirst) * m_width + (trail - m_data.trailFirst)];
    }

    char32_t fourByte(std::uint32_t index) const
    {
        const FourByteRun *end = m_data.fourBytes + m_data.fourByteCount;
        const FourByteRun *run = std::upper_bound(m_data.fourBytes, end, index,
                                     [](std::uint32_t i, const FourByteRun &r) { return i < r.index; })
            - 1;
        return run->first == kNoRun ? kNoRun : run->first + (index - run->index);
    }

    std::uint32_t fourByteIndexOf(char32_t c) const
    {
        auto it = std::upper_bound(m_fourByCharacter.begin(), m_fourByCharacter.end(), c,
            [](char32_t x, const FourBytes &r) { return x < r.first; });
        if (it == m_fourByCharacter.begin())
            return kGb18030FourByteCount;
        --it;
        return c - it->first < it->count ? it->index + (c - it->first) : kGb18030FourByteCount;
    }

    char32_t compose(char32_t base, char32_t mark) const
    {
        auto it = std::lower_bound(m_compositions.begin(), m_compositions.end(), std::pair(base, mark),
            [](const Composition &c, const std::pair<char32_t, char32_t> &k) { return std::pair(c.base, c.mark) < k; });
        return it != m_compositions.end() && it->base == base && it->mark == mark ? it->composed : 0;
    }

    void fillRows(const TableData &data)
    {
        for (unsigned lead = data.leadFirst; lead <= data.leadLast; ++lead) {
            const char *p = data.rows[lead - data.leadFirst];
            char32_t *row = &m_cells[(lead - data.leadFirst) * m_width];
            std::size_t at = 0;
            char32_t last = kNone;
            while (*p) {
                if (*p >= '0' && *p <= '9') {
                    std::size_t count = 0;
                    while (*p >= '0' && *p <= '9')
                        count = count * 10 + static_cast<std::size_t>(*p++ - '0');
                    const bool gap = *p++ == 'g';
                    for (std::size_t k = 0; k < count; ++k)
                        row[at++] = gap ? kNone : ++last;
                    continue;
                }
                last = next(p);
                row[at++] = last;
            }
        }
    }

    void fillFromBase(const TableData &data, const TableCodePage &base)
    {
        for (unsigned lead = data.leadFirst; lead <= data.leadLast; ++lead)
            for (unsigned trail = data.trailFirst; trail <= data.trailLast; ++trail)
                m_cells[(lead - data.leadFirst) * m_width + (trail - data.trailFirst)] = base.cell(lead, trail);
        for (std::size_t i = 0; i < data.differenceCount; ++i) {
            const Run &r = data.differences[i];
            for (std::uint32_t k = 0; k < r.count; ++k) {
                const std::uint32_t code = r.code + k;
                m_cells[((code >> 8) - data.leadFirst) * m_width + ((code & 0xFF) - data.trailFirst)] = r.first == kNone
                    ? kNone
                    : r.first + k;
            }
        }
    }

    // Each character of the BMP becomes the first byte sequence that reads as it (a byte alone
    // before two bytes before four), unless the table says otherwise.
    void buildEncoding() const
    {
        m_encoding.assign(0x10000, pack(kNotEncodable, 0));
        auto first = [this](char32_t c, std::uint32_t packed) {
            if (c >= 0x10000)
                m_beyondBmp.emplace(c, packed); // a two-byte cell (GB18030 has a few)
            else if (m_encoding[c] >> 24 == kNotEncodable)
                m_encoding[c] = packed;
        };
        for (unsigned b = 0; b < 256; ++b)
            if (m_singles[b] != kNone)
                first(m_singles[b], pack(1, b));
        for (unsigned lead = m_data.leadFirst; m_data.leadLast && lead <= m_data.leadLast; ++lead)
            for (unsigned trail = m_data.trailFirst; trail <= m_data.trailLast; ++trail)
                if (const char32_t c = cell(lead, trail); c != kNone)
                    first(c, pack(2, (lead << 8) | trail));
        for (std::size_t i = 0; i + 1 < m_data.fourByteCount; ++i) {
            const FourByteRun &r = m_data.fourBytes[i];
            for (std::uint32_t k = 0;
                 r.first != kNoRun && r.first + k < 0x10000 && k < m_data.fourBytes[i + 1].index - r.index; ++k)
                first(r.first + k, pack(kFourBytes, r.index + k));
        }
        for (std::size_t i = 0; i < m_data.encodingCount; ++i) {
            const Encoding &e = m_data.encodings[i];
            const std::uint32_t packed = e.length == 4 ? pack(kFourBytes, fourByteIndexOfBytes(e.bytes))
                                                       : pack(e.length, e.bytes);
            if (e.character >= 0x10000)
                m_beyondBmp[e.character] = packed;
            else
                m_encoding[e.character] = packed;
        }
    }

    static std::uint32_t fourByteIndexOfBytes(std::uint32_t bytes)
    {
        const std::uint32_t b1 = bytes >> 24, b2 = (bytes >> 16) & 0xFF, b3 = (bytes >> 8) & 0xFF, b4 = bytes & 0xFF;
        return ((b1 - 0x81) * 10 + (b2 - 0x30)) * 1260 + (b3 - 0x81) * 10 + (b4 - 0x30);
    }

    const TableData &m_data;
    std::array<char32_t, 256> m_singles{};
    std::vector<char32_t> m_cells;
    std::size_t m_width = 0;
    std::vector<Composition> m_compositions;
    std::vector<FourBytes> m_fourByCharacter;
    mutable std::once_flag m_encodingBuilt;
    mutable std::vector<std::uint32_t> m_encoding;
    mutable std::map<char32_t, std::uint32_t> m_beyondBmp; // what the four-byte runs do not say
};

// UTF-8 itself: valid text passes as it is.
class Utf8 : public CodePage
{
public:
    std::optional<std::string> decode(std::string_view bytes) const override
    {
        if (!isValidUtf8(bytes))
            return std::nullopt;
        return std::string(bytes);
    }
    bool encode(char32_t c, std::string &out) const override
    {
        appendUtf8(out, c);
        return true;
    }
};

// UTF-16 in either byte order, without a byte order mark of its own.
class Utf16 : public CodePage
{
public:
    explicit Utf16(bool bigEndian)
        : m_bigEndian(bigEndian)
    {
    }
    std::optional<std::string> decode(std::string_view bytes) const override
    {
        if (bytes.size() % 2)
            return std::nullopt;
        std::string out;
        out.reserve(bytes.size() * 3 / 2);
        auto unit = [&](std::size_t i) {
            const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            return static_cast<char32_t>(m_bigEndian ? (a << 8) | b : (b << 8) | a);
        };
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            char32_t c = unit(i);
            if (c >= 0xDC00 && c <= 0xDFFF)
                return std::nullopt;
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 2 >= bytes.size())
                    return std::nullopt;
                const char32_t low = unit(i + 2);
                if (low < 0xDC00 || low > 0xDFFF)
                    return std::nullopt;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
            appendUtf8(out, c);
        }
        return out;
    }
    bool encode(char32_t c, std::string &out) const override
    {
        auto put = [&](char32_t u) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out.push_back(m_bigEndian ? hi : lo);
            out.push_back(m_bigEndian ? lo : hi);
        };
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
        return true;
    }

private:
    bool m_bigEndian;
};

struct Registry
{
    std::map<std::string, const TableData *, std::less<>> tables;
    std::map<const TableData *, std::unique_ptr<TableCodePage>> built;
    std::mutex mutex;
    Utf8 utf8;
    Utf16 utf16le{false}, utf16be{true};

    Registry()
    {
        for (std::size_t i = 0; i < kTableCount; ++i)
            for (const char *name = kTables[i].names; *name; name += std::char_traits<char>::length(name) + 1)
                tables.emplace(name, &kTables[i]);
    }
};

Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

std::string CodePage::encodeText(std::string_view utf8) const
{
    return encodeWith(utf8, [this](char32_t c, std::string &out) { return encode(c, out); });
}

const CodePage *find(std::string_view name)
{
    Registry &r = registry();
    const std::string key = upper(name);
    if (key == "UTF-8" || key == "UTF8")
        return &r.utf8;
    if (key == "UTF-16LE")
        return &r.utf16le;
    if (key == "UTF-16BE")
        return &r.utf16be;
    const auto it = r.tables.find(key);
    if (it == r.tables.end())
        return nullptr;
    const TableData *data = it->second;
    const auto *base = data->base ? static_cast<const TableCodePage *>(find(data->base)) : nullptr;
    std::lock_guard<std::mutex> lock(r.mutex);
    std::unique_ptr<TableCodePage> &page = r.built[data];
    if (!page)
        page = std::make_unique<TableCodePage>(*data, base);
    return page.get();
}

std::vector<std::vector<std::string>> names()
{
    std::vector<std::vector<std::string>> all = {{"UTF-8", "UTF8"}, {"UTF-16LE"}, {"UTF-16BE"}};
    for (std::size_t i = 0; i < kTableCount; ++i) {
        all.emplace_back();
        for (const char *name = kTables[i].names; *name; name += std::char_traits<char>::length(name) + 1)
            all.back().push_back(name);
    }
    return all;
}
} // namespace tabrimo::codepages
