#pragma once

#include <cstdint>
#include <string>

#include "model/table.h"
#include "model/workspace.h"

namespace tabrimo::bench
{
// Deterministic data for benchmarks: the same seed always gives the same tables.
class DataGenerator
{
public:
    explicit DataGenerator(std::uint64_t seed)
        : m_state(seed)
    {
    }

    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A source sheet as an import leaves it: row 0 the titles, column 0 the sequence column
    // ("A1", "A2", ...), column 1 the key "姓名" drawn from `keySpace` distinct keys, the other
    // columns short texts.
    void fillSource(Table &t, int rows, int columns, int keySpace);
    // A query sheet: titles in row 0, one value per row in column 0; `hitPercent` of them are
    // keys of the source key space, the rest are keys no source row holds.
    void fillQuery(Table &t, int values, int keySpace, int hitPercent);
    // A query sheet of pairs ("姓名", "列2"): `hitPercent` of them copied from random source rows.
    void fillQueryPairs(Table &t, const Table &source, int values, int hitPercent);

private:
    std::uint64_t m_state;
};

// Fills source table 1 and query table 1 of a workspace and ticks both, ready for a run on "姓名"
// (and "列2" with `pairs`).
void prepareRun(Workspace &ws, int queryValues, int sourceRows, int columns, bool pairs = false);

// Resident memory of this process in bytes, now and at its peak.
std::size_t residentBytes();
std::size_t peakResidentBytes();
} // namespace tabrimo::bench
