#include "engine/similarity.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

#include "platform/threadlocal.h"
#include "text/encoding.h"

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

} // namespace

// The distance of a text of at most 64 characters to many others, by Myers' bit-parallel
// algorithm: one column of the table per character of the other text, in a few word operations.
class BitPattern
{
public:
    explicit BitPattern(const std::vector<char32_t> &chars)
        : m_length(static_cast<int>(chars.size()))
    {
        m_keys.fill(kEmpty);
        for (int i = 0; i < m_length; ++i) {
            std::size_t slot = slotOf(chars[i]);
            while (m_keys[slot] != kEmpty && m_keys[slot] != chars[i])
                slot = (slot + 1) & (kSlots - 1);
            m_keys[slot] = chars[i];
            m_masks[slot] |= std::uint64_t(1) << i;
        }
    }

    // The distance when at most `bound`, else bound + 1.
    int distance(const char32_t *text, int n, int bound) const
    {
        if (std::abs(n - m_length) > bound)
            return bound + 1;
        if (m_length == 0)
            return n;
        const std::uint64_t high = std::uint64_t(1) << (m_length - 1);
        std::uint64_t pv = ~std::uint64_t(0), mv = 0;
        int score = m_length;
        for (int j = 0; j < n; ++j) {
            const std::uint64_t eq = maskOf(text[j]);
            const std::uint64_t xv = eq | mv;
            const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
            std::uint64_t ph = mv | ~(xh | pv);
            std::uint64_t mh = pv & xh;
            if (ph & high)
                ++score;
            else if (mh & high)
                --score;
            // The last row can fall by at most one per remaining character.
            if (score - (n - 1 - j) > bound)
                return bound + 1;
            ph = (ph << 1) | 1;
            mh <<= 1;
            pv = mh | ~(xv | ph);
            mv = ph & xv;
        }
        return std::min(score, bound + 1);
    }

private:
    static constexpr std::size_t kSlots = 128; // at most 64 distinct characters: half full
    static constexpr char32_t kEmpty = 0xFFFFFFFF;
    static std::size_t slotOf(char32_t c) { return (c * 0x9E3779B1u) >> 25; }
    std::uint64_t maskOf(char32_t c) const
    {
        std::size_t slot = slotOf(c);
        while (m_keys[slot] != kEmpty) {
            if (m_keys[slot] == c)
                return m_masks[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        return 0;
    }

    int m_length;
    std::array<char32_t, kSlots> m_keys;
    std::array<std::uint64_t, kSlots> m_masks{};
};

void decodeCharacters(std::string_view s, std::vector<char32_t> &out)
{
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        std::size_t length = 1;
        out.push_back(decodeUtf8At(s, i, length));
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
    thread_local ThreadLocal<std::vector<int>> prevScratch, curScratch;
    std::vector<int> &prevRow = prevScratch.get(), &curRow = curScratch.get();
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
    // Below a half, a text's partners could be of any length and the cut below would not end.
    : m_permille(std::clamp(permille, 500, 1000))
{
    // Equal texts form one group, measured once.
    std::unordered_map<std::string_view, std::int32_t> groupOf;
    std::vector<std::int32_t> lastOfGroup;
    m_nextSame.assign(texts.size(), -1);
    m_charStart.push_back(0);
    std::vector<char32_t> chars;
    for (std::size_t id = 0; id < texts.size(); ++id) {
        if (texts[id].empty())
            continue;
        const auto [it, added] = groupOf.try_emplace(texts[id], static_cast<std::int32_t>(m_groupFirst.size()));
        if (!added) {
            m_nextSame[lastOfGroup[it->second]] = static_cast<std::int32_t>(id);
            lastOfGroup[it->second] = static_cast<std::int32_t>(id);
            continue;
        }
        m_groupFirst.push_back(static_cast<std::int32_t>(id));
        lastOfGroup.push_back(static_cast<std::int32_t>(id));
        decodeCharacters(texts[id], chars);
        m_chars.insert(m_chars.end(), chars.begin(), chars.end());
        m_charStart.push_back(static_cast<std::uint32_t>(m_chars.size()));
        m_maxLength = std::max(m_maxLength, static_cast<int>(chars.size()));
    }
    const std::size_t groups = m_groupFirst.size();
    m_uncut.resize(m_maxLength + 1);
    std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
    std::vector<Piece> pieces;
    for (std::size_t g = 0; g < groups; ++g) {
        const int length = static_cast<int>(m_charStart[g + 1] - m_charStart[g]);
        piecesFor(length, pieces);
        if (pieces.empty()) {
            m_uncut[length].push_back(static_cast<std::int32_t>(g));
            continue;
        }
        const char32_t *text = m_chars.data() + m_charStart[g];
        for (std::size_t p = 0; p < pieces.size(); ++p)
            entries.emplace_back(pieceKey(length, static_cast<int>(p), text + pieces[p].start, pieces[p].length),
                static_cast<std::int32_t>(g));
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
    m_stamp.assign(groups, 0);
}

SimilarityIndex::~SimilarityIndex() = default;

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
    auto offer = [&](std::int32_t group) {
        if (m_stamp[group] == m_round)
            return false;
        m_stamp[group] = m_round;
        return fn(group);
    };
    for (int length = shortest; length <= std::min(longest, m_maxLength); ++length) {
        for (const std::int32_t group : m_uncut[length])
            if (offer(group))
                return true;
        piecesFor(length, m_pieces);
        const int tau = static_cast<int>(m_pieces.size()) - 1;
        const int allowed = allowedDistance(std::max(la, length), m_permille);
        const int delta = la - length;
        for (int p = 0; p <= tau; ++p) {
            const Piece piece = m_pieces[p];
            // The first intact piece p has at most p edits before it and at most τ − p after.
            const int lowShift = std::max({-p, delta - (tau - p), -allowed});
            const int highShift = std::min({p, delta + (tau - p), allowed});
            const int from = std::max(0, piece.start + lowShift);
            const int to = std::min(la - piece.length, piece.start + highShift);
            for (int s = from; s <= to; ++s) {
                const std::uint64_t key = pieceKey(length, p, chars.data() + s, piece.length);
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
    prepareQuery(text);
    if (m_query.empty())
        return;
    const int la = static_cast<int>(m_query.size());
    forEachCandidate(m_query, [&](std::int32_t group) {
        const int length = static_cast<int>(m_charStart[group + 1] - m_charStart[group]);
        const int longer = std::max(la, length);
        const int bound = allowedDistance(longer, m_permille);
        const int d = distanceTo(group, bound);
        if (d <= bound)
            for (std::int32_t id = m_groupFirst[group]; id >= 0; id = m_nextSame[id])
                out.push_back({id, d, longer});
        return false;
    });
    std::sort(out.begin(), out.end(), [](const Match &a, const Match &b) { return a.id < b.id; });
}

bool SimilarityIndex::anySimilar(std::string_view text) const
{
    prepareQuery(text);
    if (m_query.empty())
        return false;
    const int la = static_cast<int>(m_query.size());
    return forEachCandidate(m_query, [&](std::int32_t group) {
        const int length = static_cast<int>(m_charStart[group + 1] - m_charStart[group]);
        const int bound = allowedDistance(std::max(la, length), m_permille);
        return distanceTo(group, bound) <= bound;
    });
}

void SimilarityIndex::prepareQuery(std::string_view text) const
{
    decodeCharacters(text, m_query);
    m_pattern.reset();
    if (!m_query.empty() && m_query.size() <= 64)
        m_pattern = std::make_unique<BitPattern>(m_query);
}

int SimilarityIndex::distanceTo(std::int32_t group, int bound) const
{
    const char32_t *text = m_chars.data() + m_charStart[group];
    const int length = static_cast<int>(m_charStart[group + 1] - m_charStart[group]);
    if (m_pattern)
        return m_pattern->distance(text, length, bound);
    m_other.assign(text, text + length);
    return boundedLevenshtein(m_query, m_other, bound);
}
} // namespace tabrimo
