#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tabrimo
{
class BitPattern;
// 相似匹配 measures how alike two texts are by the normalised Levenshtein similarity on
// characters (not bytes): 1 − d / max(|a|, |b|), where d is the fewest single-character
// insertions, deletions and substitutions that turn one into the other. "北京市朝阳区第一中学"
// and "北京朝阳区第一中学" differ by one character in ten: 90 %. It suits what office data gets
// wrong (a character missing, added or mistyped); a q-gram measure would rate one dropped
// character in a short name far lower.

// The largest distance that still reaches `permille` for texts whose longer one has `length`
// characters (integer arithmetic: no rounding surprises at exactly 90 %).
inline int allowedDistance(int length, int permille)
{
    return static_cast<int>((static_cast<std::int64_t>(1000 - permille) * length) / 1000);
}

// The edit distance of two character sequences when it is at most `bound`, else bound + 1.
int boundedLevenshtein(const std::vector<char32_t> &a, const std::vector<char32_t> &b, int bound);
// The characters of a UTF-8 text (broken bytes count as one character each).
void decodeCharacters(std::string_view text, std::vector<char32_t> &out);

// Finds, among many texts, those similar to a given one at or above a threshold without
// comparing every pair. Each indexed text of l characters is cut into τ + 1 pieces, τ being the
// largest distance any partner of it may have; a text within distance τ keeps at least one piece
// unchanged, shifted by at most τ characters (the pigeonhole filter of PassJoin). A lookup hashes
// the few substrings of the given text that could be such a piece, and only texts that share one
// are measured, and only up to the allowed distance. Only the substrings at the shifts an
// intact piece can have are hashed (the multi-match-aware selection: the first intact piece i has
// at most i edits before it and at most τ − i after it). Equal texts are measured once. Blank
// texts are never similar to anything.
class SimilarityIndex
{
public:
    // The id of a text is its position in `texts` (the index keeps its own copy of the
    // characters). Thresholds below 500 per mille are taken as 500.
    SimilarityIndex(const std::vector<std::string_view> &texts, int permille);
    ~SimilarityIndex();

    struct Match
    {
        std::int32_t id;
        int distance;
        int longer; // the length of the longer of the two texts, in characters
    };
    // Every text similar to `text`, in id order.
    void similar(std::string_view text, std::vector<Match> &out) const;
    // Whether any text is similar to `text`.
    bool anySimilar(std::string_view text) const;

private:
    struct Piece
    {
        int start;
        int length;
    };
    // The cut of texts of `length` characters, and the distance τ it is made for.
    int tauFor(int length) const;
    void piecesFor(int length, std::vector<Piece> &out) const;
    template<typename Fn>
    bool forEachCandidate(const std::vector<char32_t> &chars, Fn fn) const;
    // The text looked up, decoded, and for texts up to 64 characters its bit pattern.
    void prepareQuery(std::string_view text) const;
    int distanceTo(std::int32_t group, int bound) const;

    int m_permille;
    // Distinct texts ("groups"): their characters, and the ids holding each, chained in id order.
    std::vector<std::uint32_t> m_charStart; // per group, into m_chars; one more at the end
    std::vector<char32_t> m_chars;
    std::vector<std::int32_t> m_groupFirst; // per group: its first id
    std::vector<std::int32_t> m_nextSame;   // per id: the next id with the same text, or -1
    int m_maxLength = 0;                    // of the texts, in characters
    // Pieces by hash of (text length, piece number, characters): groups sharing a key are
    // m_ids[m_slotBegin[slot] .. m_slotEnd[slot]).
    std::vector<std::uint64_t> m_slotKey;
    std::vector<std::uint32_t> m_slotBegin, m_slotEnd;
    std::vector<std::int32_t> m_ids;
    std::uint64_t m_mask = 0;
    // Texts too short to cut into non-empty pieces: candidates for every text of fitting length.
    std::vector<std::vector<std::int32_t>> m_uncut; // groups, by length
    mutable std::vector<std::uint32_t> m_stamp;     // per group
    mutable std::uint32_t m_round = 0;
    mutable std::vector<char32_t> m_query, m_other;
    mutable std::vector<Piece> m_pieces;
    mutable std::unique_ptr<BitPattern> m_pattern;
};
} // namespace tabrimo
