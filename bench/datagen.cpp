/*
 * Fills benchmark tables from a DataGenerator's single deterministic sequence and reads this
 * process's resident memory from Linux /proc files. Every fill method draws from that one
 * sequence, so prepareRun's order (source before query) fixes what both tables hold.
 * fillQueryPairs also copies its values out of the source, which must already be filled.
 */
#include "datagen.h"

#include <cstdio>
#include <unistd.h>

namespace tabrimo::bench
{
namespace
{
std::string key(std::uint64_t n)
{
    // Source keys start with K and fillQuery misses start with Q, so a miss never equals any key.
    return "K" + std::to_string(n);
}
} // namespace

void DataGenerator::fillSource(Table &t, int rows, int columns, int keySpace)
{
    t.setColumnCount(columns);
    t.setRowCount(rows + 1);
    t.writeCell(0, 0, "临时序号");
    t.writeCell(0, 1, "姓名");
    for (int c = 2; c < columns; ++c)
        t.writeCell(0, c, "列" + std::to_string(c));
    for (int r = 1; r <= rows; ++r) {
        t.writeCell(r, 0, "A" + std::to_string(r));
        // Keys are drawn modulo keySpace, so some repeat and some are never drawn, even when
        // keySpace equals rows.
        t.writeCell(r, 1, key(next() % static_cast<std::uint64_t>(keySpace)));
        for (int c = 2; c < columns; ++c)
            t.writeCell(r, c, "v" + std::to_string(next() % 1000000));
    }
}

void DataGenerator::fillQuery(Table &t, int values, int keySpace, int hitPercent)
{
    t.setColumnCount(1);
    t.setRowCount(values + 1);
    t.writeCell(0, 0, "姓名");
    for (int r = 1; r <= values; ++r) {
        const bool hit = static_cast<int>(next() % 100) < hitPercent;
        const std::uint64_t n = next() % static_cast<std::uint64_t>(keySpace);
        t.writeCell(r, 0, hit ? key(n) : "Q" + std::to_string(n));
    }
}

void DataGenerator::fillQueryPairs(Table &t, const Table &source, int values, int hitPercent)
{
    t.setColumnCount(2);
    t.setRowCount(values + 1);
    t.writeCell(0, 0, "姓名");
    t.writeCell(0, 1, "列2");
    for (int r = 1; r <= values; ++r) {
        // Picks a data row from 1 to rowCount - 1, skipping the titles. The source needs at least
        // one data row, or the remainder divides by zero.
        const int row = 1 + static_cast<int>(next() % static_cast<std::uint64_t>(source.rowCount() - 1));
        if (static_cast<int>(next() % 100) < hitPercent) {
            t.writeCell(r, 0, source.text(row, 1));
            t.writeCell(r, 1, source.text(row, 2));
        } else {
            // A miss keeps a real name but pairs it with a none text, which no source column-2
            // cell holds, since those all start with v.
            t.writeCell(r, 0, source.text(row, 1));
            t.writeCell(r, 1, "none" + std::to_string(r));
        }
    }
}

void prepareRun(Workspace &ws, int queryValues, int sourceRows, int columns, bool pairs)
{
    DataGenerator gen(20261216);
    gen.fillSource(ws.source().table(1), sourceRows, columns, sourceRows);
    if (pairs)
        gen.fillQueryPairs(ws.query().table(1), ws.source().table(1), queryValues, 80);
    else
        gen.fillQuery(ws.query().table(1), queryValues, sourceRows, 80);
    ws.source().box(1) = CheckBox{"", true, true};
    ws.query().box(1) = CheckBox{"", true, true};
    ws.settings.condition1.text = "姓名";
}

std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        // The second field of statm is the resident page count; a failed read reports 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
} // namespace tabrimo::bench

namespace tabrimo::bench
{
std::size_t peakResidentBytes()
{
    std::size_t kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // VmHWM is the peak resident size in kB; if no line matches, the result is 0.
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb * 1024;
}
} // namespace tabrimo::bench
