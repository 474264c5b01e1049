#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrimo
{
// Finds which of many patterns occur in a text in one pass over the text (Aho–Corasick), so that
// "which query values does this cell contain" costs the length of the cell, not the number of
// values. A match counts only when it starts and ends on character boundaries.
class PatternMatcher
{
public:
    // Patterns must be non-empty; duplicates are allowed and reported under each index.
    // With `foldAsciiCase`, A-Z and a-z are the same letter in patterns and texts.
    PatternMatcher(const std::vector<std::string_view> &patterns, bool foldAsciiCase);

    // Calls fn(patternIndex) once for every pattern that occurs in `text`.
    template<typename Fn>
    void forEachContained(std::string_view text, Fn fn) const;

    // True when some pattern occurs in `text`.
    bool containsAny(std::string_view text) const;

    std::size_t patternCount() const { return m_patternLength.size(); }

private:
    struct Node
    {
        std::int32_t fail = 0;
        std::int32_t dict = -1;     // nearest node on the fail chain that ends a pattern
        std::int32_t firstEnd = -1; // first pattern ending here (further ones chained in m_nextEnd)
        std::int32_t firstChild = -1;
        std::int32_t nextSibling = -1;
        std::uint8_t byte = 0;
    };

    std::int32_t child(std::int32_t node, std::uint8_t byte) const;
    void addEdge(std::int32_t node, std::uint8_t byte, std::int32_t target);
    void growEdges();
    std::uint8_t fold(char c) const
    {
        const auto b = static_cast<std::uint8_t>(c);
        return m_fold && b >= 'A' && b <= 'Z' ? static_cast<std::uint8_t>(b + 32) : b;
    }
    template<typename Fn>
    void scan(std::string_view text, Fn onEnd) const;

    bool m_fold;
    std::vector<Node> m_nodes;
    std::vector<std::uint32_t> m_patternLength;
    std::vector<std::int32_t> m_nextEnd; // per pattern: the next pattern ending at the same node
    // Edges in an open-addressing table keyed by (node << 8 | byte) + 1.
    std::vector<std::uint64_t> m_edgeKeys;
    std::vector<std::int32_t> m_edgeTargets;
    std::size_t m_edgeCount = 0;
    mutable std::vector<std::uint32_t> m_seen; // per pattern: stamp of the last text it was reported for
    mutable std::uint32_t m_stamp = 0;
};

template<typename Fn>
void PatternMatcher::scan(std::string_view text, Fn onEnd) const
{
    auto continuation = [&](std::size_t i) {
        return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::int32_t state = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = fold(text[i]);
        std::int32_t next = child(state, b);
        while (next < 0 && state != 0) {
            state = m_nodes[state].fail;
            next = child(state, b);
        }
        state = next < 0 ? 0 : next;
        for (std::int32_t n = m_nodes[state].firstEnd >= 0 ? state : m_nodes[state].dict; n >= 0; n = m_nodes[n].dict) {
            for (std::int32_t p = m_nodes[n].firstEnd; p >= 0; p = m_nextEnd[p]) {
                const std::size_t start = i + 1 - m_patternLength[p];
                if (continuation(start) || continuation(i + 1))
                    continue;
                if (onEnd(p))
                    return;
            }
        }
    }
}

template<typename Fn>
void PatternMatcher::forEachContained(std::string_view text, Fn fn) const
{
    if (++m_stamp == 0) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_stamp = 1;
    }
    scan(text, [&](std::int32_t p) {
        if (m_seen[p] != m_stamp) {
            m_seen[p] = m_stamp;
            fn(static_cast<std::size_t>(p));
        }
        return false;
    });
}
} // namespace tabrimo
