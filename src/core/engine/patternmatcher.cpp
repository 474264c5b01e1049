/*
 * Builds the matcher in two passes: the first threads each folded pattern byte into a trie, whose
 * edges live in a hashed open-addressing table (addEdge, child, growEdges) while each node also
 * keeps a first-child and sibling list. The second pass walks that list breadth first to set every
 * node's fail and dict links. scan in the header then feeds text bytes through child and the fail
 * links, reporting patterns through the end chains. The fail pass needs the finished edge table,
 * because it resolves transitions with child.
 */
#include "engine/patternmatcher.h"

#include <algorithm>
#include <deque>

namespace tabrimo
{
PatternMatcher::PatternMatcher(const std::vector<std::string_view> &patterns, bool foldAsciiCase)
    : m_fold(foldAsciiCase)
{
    // Node 0 is the root; its default fail of 0 makes every fail chain stop there.
    m_nodes.emplace_back();
    m_patternLength.resize(patterns.size());
    // -1 ends each chain of patterns that share an end node.
    m_nextEnd.assign(patterns.size(), -1);
    m_seen.assign(patterns.size(), 0);
    std::size_t bytes = 0;
    for (const auto p : patterns)
        bytes += p.size();
    // The size must stay a power of two, since lookups reduce the hash with size - 1 as a mask.
    m_edgeKeys.assign(64, 0);
    m_edgeTargets.assign(64, -1);
    m_nodes.reserve(bytes / 2 + 1);

    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::int32_t node = 0;
        for (const char c : patterns[i]) {
            // Pattern bytes are folded the same way scan folds text bytes, so "ABC" in a pattern
            // meets "abc" in a text when folding is on.
            const std::uint8_t b = fold(c);
            std::int32_t next = child(node, b);
            if (next < 0) {
                next = static_cast<std::int32_t>(m_nodes.size());
                m_nodes.emplace_back();
                m_nodes[next].byte = b;
                // The new node goes to the front of the sibling list: the list serves the
                // breadth-first walk, and child() serves lookups.
                m_nodes[next].nextSibling = m_nodes[node].firstChild;
                m_nodes[node].firstChild = next;
                addEdge(node, b, next);
            }
            node = next;
        }
        m_patternLength[i] = static_cast<std::uint32_t>(patterns[i].size());
        // Duplicates chain from the front: for patterns 0 and 1 both "ab", firstEnd is 1 and
        // m_nextEnd[1] is 0, so both get reported.
        m_nextEnd[i] = m_nodes[node].firstEnd;
        m_nodes[node].firstEnd = static_cast<std::int32_t>(i);
    }

    // Breadth first, so every fail target is finished before the nodes that lean on it.
    std::deque<std::int32_t> queue;
    for (std::int32_t c = m_nodes[0].firstChild; c >= 0; c = m_nodes[c].nextSibling) {
        m_nodes[c].fail = 0;
        queue.push_back(c);
    }
    while (!queue.empty()) {
        const std::int32_t u = queue.front();
        queue.pop_front();
        for (std::int32_t c = m_nodes[u].firstChild; c >= 0; c = m_nodes[c].nextSibling) {
            const std::uint8_t b = m_nodes[c].byte;
            // Follows the parent's fail chain until some node there has an edge on this byte; the
            // root is the fallback.
            std::int32_t f = m_nodes[u].fail;
            std::int32_t target = child(f, b);
            while (target < 0 && f != 0) {
                f = m_nodes[f].fail;
                target = child(f, b);
            }
            m_nodes[c].fail = target < 0 ? 0 : target;
            const Node &fn = m_nodes[m_nodes[c].fail];
            // dict skips nodes that end no pattern: it is the fail node when that node ends one,
            // else the fail node's own dict. A report can then walk only ending nodes.
            m_nodes[c].dict = fn.firstEnd >= 0 ? m_nodes[c].fail : fn.dict;
            queue.push_back(c);
        }
    }
}

std::int32_t PatternMatcher::child(std::int32_t node, std::uint8_t byte) const
{
    // The +1 keeps every key non-zero (node 0 with byte 0 gives 1), because 0 marks an empty slot.
    const std::uint64_t key = ((static_cast<std::uint64_t>(node) << 8) | byte) + 1;
    const std::size_t mask = m_edgeKeys.size() - 1;
    // Multiplicative hashing; the bits from 20 upward, masked, choose the first slot to probe.
    std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
    // Ends because addEdge keeps at least half the slots empty.
    while (true) {
        if (m_edgeKeys[i] == key)
            return m_edgeTargets[i];
        if (m_edgeKeys[i] == 0)
            return -1;
        i = (i + 1) & mask;
    }
}

void PatternMatcher::addEdge(std::int32_t node, std::uint8_t byte, std::int32_t target)
{
    // Keeps the load at one half or below: with 64 slots, adding the 33rd edge first doubles the
    // table.
    if ((m_edgeCount + 1) * 2 > m_edgeKeys.size())
        growEdges();
    const std::uint64_t key = ((static_cast<std::uint64_t>(node) << 8) | byte) + 1;
    const std::size_t mask = m_edgeKeys.size() - 1;
    std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
    while (m_edgeKeys[i] != 0)
        i = (i + 1) & mask;
    m_edgeKeys[i] = key;
    m_edgeTargets[i] = target;
    ++m_edgeCount;
}

void PatternMatcher::growEdges()
{
    std::vector<std::uint64_t> keys(m_edgeKeys.size() * 2, 0);
    std::vector<std::int32_t> targets(m_edgeKeys.size() * 2, -1);
    const std::size_t mask = keys.size() - 1;
    for (std::size_t j = 0; j < m_edgeKeys.size(); ++j) {
        if (m_edgeKeys[j] == 0)
            continue;
        // A slot depends on the mask, so each key is probed again under the doubled table's mask.
        std::size_t i = (m_edgeKeys[j] * 0x9E3779B97F4A7C15ull) >> 20 & mask;
        while (keys[i] != 0)
            i = (i + 1) & mask;
        keys[i] = m_edgeKeys[j];
        targets[i] = m_edgeTargets[j];
    }
    m_edgeKeys = std::move(keys);
    m_edgeTargets = std::move(targets);
}

bool PatternMatcher::containsAny(std::string_view text) const
{
    bool any = false;
    // Returning true stops the scan at the first match that lies on character boundaries.
    scan(text, [&](std::int32_t) {
        any = true;
        return true;
    });
    return any;
}
} // namespace tabrimo
