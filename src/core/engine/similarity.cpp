#include "similarity.h"

#include <algorithm>

namespace tabrimo
{
namespace
{
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

std::uint64_t pieceKey(int length, int piece, const char32_t *chars, int count)
{
    std::uint64_t h = mix((static_cast<std::uint64_t>(length) << 32) | static_cast<std::uint32_t>(piece));
    for (int i = 0; i < count; ++i)
        h = (h ^ chars[i]) * 0x100000001B3ULL;
    return mix(h);
}

std::size_t characterCount(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}
} // namespace

void decodeCharacters(std::string_view s, std::vector<char32_t> &out)
{
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
        if (i + length > s.size())
            length = 1;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                length = 1;
        char32_t c = length == 1 ? b0 : b0 & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
}

int boundedLevenshtein(const std::vector<char32_t> &a, const std::vector<char32_t> &b, int bound)
{
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int over = bound + 1;
    if (std::abs(n - m) > bound)
        return over;
    if (n == 0 || m == 0)
        return std::max(n, m);
    thread_local std::vector<int> prevRow, curRow;
    prevRow.resize(m + 1);
    curRow.resize(m + 1);
    for (int j = 0; j <= m; ++j)
        prevRow[j] = j <= bound ? j : over;
    // Only the diagonal band |i − j| ≤ bound can hold values within the bound.
    for (int i = 1; i <= n; ++i) {
        const int lo = std::max(1, i - bound);
        const int hi = std::min(m, i + bound);
        curRow[lo - 1] = lo == 1 && i <= bound ? i : over;
        int rowMin = curRow[lo - 1];
        const char32_t ai = a[i - 1];
        for (int j = lo; j <= hi; ++j) {
            int v = prevRow[j - 1] + (ai != b[j - 1]);
            v = std::min(v, prevRow[j] + 1);
            v = std::min(v, curRow[j - 1] + 1);
            curRow[j] = std::min(v, over);
            rowMin = std::min(rowMin, curRow[j]);
        }
        if (hi < m)
            curRow[hi + 1] = over;
        if (rowMin > bound)
            return over;
        std::swap(prevRow, curRow);
    }
    return std::min(prevRow[m], over);
}

SimilarityIndex::SimilarityIndex(const std::vector<std::string_view> &texts, int permille)
    : m_texts(texts)
    // Below a half, a text's partners could be of any length and the cut below would not end.
    , m_permille(std::clamp(permille, 500, 1000))
{
    m_length.resize(texts.size());
    for (std::size_t id = 0; id < texts.size(); ++id) {
        m_length[id] = static_cast<std::int32_t>(characterCount(texts[id]));
        m_maxLength = std::max(m_maxLength, m_length[id]);
    }
    m_uncut.resize(m_maxLength + 1);
    std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
    std::vector<char32_t> chars;
    std::vector<Piece> pieces;
    for (std::size_t id = 0; id < texts.size(); ++id) {
        const int length = m_length[id];
        if (length == 0)
            continue;
        piecesFor(length, pieces);
        if (pieces.empty()) {
            m_uncut[length].push_back(static_cast<std::int32_t>(id));
            continue;
        }
        decodeCharacters(texts[id], chars);
        for (std::size_t p = 0; p < pieces.size(); ++p)
            entries.emplace_back(pieceKey(length, static_cast<int>(p), chars.data() + pieces[p].start, pieces[p].length),
                static_cast<std::int32_t>(id));
    }
    std::sort(entries.begin(), entries.end());
    m_ids.resize(entries.size());
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_ids[i] = entries[i].second;
        distinct += i == 0 || entries[i].first != entries[i - 1].first;
    }
    std::size_t capacity = 16;
    while (capacity < distinct * 2)
        capacity <<= 1;
    m_mask = capacity - 1;
    m_slotKey.assign(capacity, 0);
    m_slotBegin.assign(capacity, 0);
    m_slotEnd.assign(capacity, 0);
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i;
        while (j < entries.size() && entries[j].first == entries[i].first)
            ++j;
        std::uint64_t slot = entries[i].first & m_mask;
        while (m_slotEnd[slot] != 0)
            slot = (slot + 1) & m_mask;
        m_slotKey[slot] = entries[i].first;
        m_slotBegin[slot] = static_cast<std::uint32_t>(i);
        m_slotEnd[slot] = static_cast<std::uint32_t>(j);
        i = j;
    }
    m_stamp.assign(texts.size(), 0);
}

int SimilarityIndex::tauFor(int length) const
{
    // The longest partner a text of this length can have, and the distance allowed with it.
    int partner = length;
    while ((partner + 1) - allowedDistance(partner + 1, m_permille) <= length)
        ++partner;
    return allowedDistance(partner, m_permille);
}

void SimilarityIndex::piecesFor(int length, std::vector<Piece> &out) const
{
    out.clear();
    const int count = tauFor(length) + 1;
    if (length < count)
        return; // some piece would be empty: such texts are candidates by length alone
    const int base = length / count;
    const int longer = length % count; // the last pieces are one character longer
    int start = 0;
    for (int p = 0; p < count; ++p) {
        const int size = base + (p >= count - longer ? 1 : 0);
        out.push_back({start, size});
        start += size;
    }
}

template<typename Fn>
bool SimilarityIndex::forEachCandidate(const std::vector<char32_t> &chars, Fn fn) const
{
    if (++m_round == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        m_round = 1;
    }
    const int la = static_cast<int>(chars.size());
    int longest = la;
    while (longest + 1 <= m_maxLength && (longest + 1) - allowedDistance(longest + 1, m_permille) <= la)
        ++longest;
    const int shortest = std::max(1, la - allowedDistance(la, m_permille));
    std::vector<Piece> pieces;
    auto offer = [&](std::int32_t id) {
        if (m_stamp[id] == m_round)
            return false;
        m_stamp[id] = m_round;
        return fn(id);
    };
    for (int length = shortest; length <= std::min(longest, m_maxLength); ++length) {
        for (const std::int32_t id : m_uncut[length])
            if (offer(id))
                return true;
        piecesFor(length, pieces);
        const int shift = allowedDistance(std::max(la, length), m_permille);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const int from = std::max(0, pieces[p].start - shift);
            const int to = std::min(la - pieces[p].length, pieces[p].start + shift);
            for (int s = from; s <= to; ++s) {
                const std::uint64_t key = pieceKey(length, static_cast<int>(p), chars.data() + s, pieces[p].length);
                std::uint64_t slot = key & m_mask;
                while (m_slotEnd[slot] != 0 && m_slotKey[slot] != key)
                    slot = (slot + 1) & m_mask;
                for (std::uint32_t i = m_slotBegin[slot]; i < m_slotEnd[slot]; ++i)
                    if (offer(m_ids[i]))
                        return true;
            }
        }
    }
    return false;
}

void SimilarityIndex::similar(std::string_view text, std::vector<Match> &out) const
{
    out.clear();
    decodeCharacters(text, m_query);
    if (m_query.empty())
        return;
    const int la = static_cast<int>(m_query.size());
    forEachCandidate(m_query, [&](std::int32_t id) {
        const int longer = std::max(la, static_cast<int>(m_length[id]));
        const int bound = allowedDistance(longer, m_permille);
        decodeCharacters(m_texts[id], m_other);
        const int d = boundedLevenshtein(m_query, m_other, bound);
        if (d <= bound)
            out.push_back({id, d, longer});
        return false;
    });
    std::sort(out.begin(), out.end(), [](const Match &a, const Match &b) { return a.id < b.id; });
}

bool SimilarityIndex::anySimilar(std::string_view text) const
{
    decodeCharacters(text, m_query);
    if (m_query.empty())
        return false;
    const int la = static_cast<int>(m_query.size());
    return forEachCandidate(m_query, [&](std::int32_t id) {
        const int bound = allowedDistance(std::max(la, static_cast<int>(m_length[id])), m_permille);
        decodeCharacters(m_texts[id], m_other);
        return boundedLevenshtein(m_query, m_other, bound) <= bound;
    });
}

bool SimilarityIndex::moreSimilar(const Match &a, const Match &b)
{
    // (longer − distance) / longer compared without division.
    const std::int64_t left = static_cast<std::int64_t>(a.longer - a.distance) * b.longer;
    const std::int64_t right = static_cast<std::int64_t>(b.longer - b.distance) * a.longer;
    return left != right ? left > right : a.id < b.id;
}
} // namespace tabrimo
