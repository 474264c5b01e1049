/*
 * Indexes one column's space-stripped, optionally folded texts in an open-addressing hash table
 * with linear probing. Rows with equal keys form a chain through m_next, kept in row order by
 * tracking each chain's tail in m_last, which is freed once building ends. firstRow probes for a
 * key's chain head, and nextRow walks the rest.
 */
#include "engine/equalindex.h"

#include <functional>

#include "text/text.h"

namespace tabrimo
{
namespace
{
std::uint32_t hashOf(std::string_view s)
{
    const std::size_t h = std::hash<std::string_view>{}(s);
    // Folds the upper half into the lower 32 bits, so both halves affect the slot chosen.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}
} // namespace

EqualIndex::EqualIndex(const Table &table, int column, const KeyFolder *folder)
{
    const int rows = table.rowCount();
    m_keys.resize(rows);
    m_next.assign(rows, -1);
    std::size_t capacity = 16;
    // A power of two at least twice the row count keeps the table at most half full; for 20 rows
    // it grows 16 → 32 → 64.
    while (capacity < static_cast<std::size_t>(rows) * 2)
        capacity <<= 1;
    m_slots.assign(capacity, Slot());
    m_last.assign(capacity, -1);
    m_mask = static_cast<std::uint32_t>(capacity - 1);

    // Keys and hashes first, then the slots: the slots are touched at random, and knowing the
    // hashes ahead lets the next rows' slots be fetched while a row is placed.
    std::vector<std::uint32_t> hashes(rows);
    for (int r = 0; r < rows; ++r) {
        std::string_view key = table.text(r, column);
        if (hasSpaces(key))
            key = m_stripped.emplace_back(stripSpaces(key));
        if (folder && folder->active()) {
            std::string buffer;
            const std::string_view folded = folder->fold(key, buffer);
            // Only a view into buffer must be kept alive; a deque keeps earlier strings in place
            // as it grows.
            if (folded.data() == buffer.data())
                key = m_stripped.emplace_back(std::move(buffer));
        }
        m_keys[r] = key;
        hashes[r] = hashOf(key);
    }
    constexpr int kAhead = 16;
    for (int r = 0; r < rows; ++r) {
        if (r + kAhead < rows) {
            const std::uint32_t ahead = hashes[r + kAhead] & m_mask;
            __builtin_prefetch(&m_slots[ahead], 1);
            __builtin_prefetch(&m_last[ahead], 1);
        }
        const std::string_view key = m_keys[r];
        const std::uint32_t h = hashes[r];
        std::uint32_t i = h & m_mask;
        while (true) {
            Slot &slot = m_slots[i];
            if (slot.row < 0) {
                slot.hash = h;
                slot.row = r;
                m_last[i] = r;
                break;
            }
            if (slot.hash == h && m_keys[slot.row] == key) {
                // The new row goes after the chain's tail, so chains list rows top down.
                m_next[m_last[i]] = r;
                m_last[i] = r;
                break;
            }
            i = (i + 1) & m_mask;
        }
    }
    m_last.clear();
    m_last.shrink_to_fit();
}

const EqualIndex::Slot *EqualIndex::find(std::string_view key, std::uint32_t hash) const
{
    std::uint32_t i = hash & m_mask;
    while (true) {
        const Slot &slot = m_slots[i];
        // Reaching an empty slot means the key was never placed, since probing never skips one.
        if (slot.row < 0)
            return nullptr;
        if (slot.hash == hash && m_keys[slot.row] == key)
            return &slot;
        i = (i + 1) & m_mask;
    }
}

int EqualIndex::firstRow(std::string_view stripped) const
{
    const Slot *slot = find(stripped, hashOf(stripped));
    return slot ? slot->row : -1;
}
} // namespace tabrimo
