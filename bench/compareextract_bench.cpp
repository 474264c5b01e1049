/*
 * Times the compare-and-extract command over generated tables in several match modes. Alongside
 * it, it measures the memory of a 1,000,000-row source table, the sorting of a result table, and
 * similar matching through the index against a plain pairwise edit-distance scan. runMode keeps
 * one workspace per data shape (single values or pairs) in function-level statics. The 1,000,000
 * source rows are therefore generated once per process for each shape, and each benchmark only
 * rewrites the settings before its timed runs. The similarity benchmarks build their own
 * address-like data with AddressGenerator and prepareSimilar, and memory counters come from the
 * readers in datagen.
 */
#include <memory>

#include <benchmark/benchmark.h>

#include "commands/run.h"
#include "datagen.h"
#include "model/ui.h"
#include "quietui.h"

using namespace tabrimo;

namespace
{
using bench::QuietUi;

// Match settings for one run, copied field by field into the shared workspace by runMode.
// condition2 is the title of the second key column and is left empty where only one condition is
// used; options defaults to every flag off.
struct Settings
{
    MatchOperator op1;
    MatchOperator op2;
    const char *condition2;
    bool allEqual;
    Conjunction conjunction;
    MatchOptions options = {};
};
// Short names keep each Settings initializer below on one line.
constexpr auto Eq = MatchOperator::Equal;
constexpr auto Has = MatchOperator::Contains;
constexpr auto And = Conjunction::And;
constexpr auto Or = Conjunction::Or;

// 100,000 query values (or pairs) against 1,000,000 source rows x 10 columns, one mode per run.
void runMode(benchmark::State &state, const Settings &s, bool pairs)
{
    // These statics outlive each benchmark, so every later benchmark of the same shape reuses the
    // tables, and their memory stays resident until exit. peak_MB counters read afterwards are
    // process-wide highs and include them.
    static std::unique_ptr<Workspace> single, paired;
    std::unique_ptr<Workspace> &ws = pairs ? paired : single;
    // Only the first call for a shape generates data; prepareRun also ticks both tables and sets
    // condition1.
    if (!ws) {
        ws = std::make_unique<Workspace>();
        bench::prepareRun(*ws, 100000, 1000000, 10, pairs);
    }
    QuietUi ui;
    // Every setting is written on every call because the workspace is shared: a field left out
    // would keep the value of whichever benchmark ran before.
    ws->settings.setOperator1(s.op1);
    ws->settings.setOperator2(s.op2);
    ws->settings.condition2.text = s.condition2;
    ws->settings.allEqual.checked = s.allEqual;
    ws->settings.setConjunction(s.conjunction);
    ws->settings.options = s.options;
    for (auto _ : state) {
        // Both tables are ticked again before each timed run, so every iteration starts from the
        // same selection as the first.
        ws->query().box(1) = CheckBox{"", true, true};
        ws->source().box(1) = CheckBox{"", true, true};
        runCompareExtract(*ws, ui);
        benchmark::DoNotOptimize(ws->result().table(1).rowCount());
    }
    // The counter and label come from the last iteration's result and status line.
    state.counters["result_rows"] = ws->result().table(1).rowCount();
    state.SetLabel(ws->statusLine.text);
}

void BM_FirstMatchEqual(benchmark::State &state)
{
    // First match on plain equality, one condition and no folding: the plainest mode here.
    runMode(state, {Eq, Eq, "", false, And}, false);
}
// Case, width, whitespace and numbers as numbers all on: every key folded once per run.
void BM_FirstMatchAllFoldingOptions(benchmark::State &state)
{
    MatchOptions o;
    o.ignoreCase = o.foldWidth = o.ignoreWhitespace = o.numeric = true;
    runMode(state, {Eq, Eq, "", false, And, o}, false);
    // Peak resident size is read after the timed runs, so it covers them and everything earlier in
    // the process.
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
void BM_AllEqual(benchmark::State &state)
{
    runMode(state, {Eq, Eq, "", true, And}, false);
}
void BM_Contains(benchmark::State &state)
{
    runMode(state, {Has, Eq, "", false, And}, false);
}
void BM_ExclusionNotEqual(benchmark::State &state)
{
    runMode(state, {MatchOperator::NotEqual, Eq, "", false, And}, false);
}
void BM_ExclusionNotContains(benchmark::State &state)
{
    runMode(state, {MatchOperator::NotContains, Eq, "", true, And}, false);
}
void BM_FirstMatchTwoConditions(benchmark::State &state)
{
    // Pairs data: query column 1 holds the 列2 values that fillQueryPairs copies from source column
    // 2, so the second condition compares them. A fifth of the pairs differ only in that column.
    runMode(state, {Eq, Eq, "列2", false, And}, true);
}
void BM_AllMatchesTwoConditionsOr(benchmark::State &state)
{
    runMode(state, {Eq, Eq, "列2", true, Or}, true);
}
void BM_AllMatchesTwoConditionsContains(benchmark::State &state)
{
    runMode(state, {Eq, Has, "列2", false, And}, true);
}

// Iteration counts are fixed, so each mode runs exactly two or three times instead of as many
// times as the library would choose.
BENCHMARK(BM_FirstMatchEqual)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstMatchAllFoldingOptions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllEqual)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Contains)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExclusionNotEqual)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExclusionNotContains)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FirstMatchTwoConditions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllMatchesTwoConditionsOr)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AllMatchesTwoConditionsContains)->Unit(benchmark::kMillisecond)->Iterations(2);

// Resident memory taken by a 1,000,000 x 10 table of short texts.
void BM_SourceTableMemory(benchmark::State &state)
{
    // table_MB is the growth of resident size across building the table, so it also counts
    // anything the generator left allocated. The table is freed only after both readings, at the
    // end of the iteration.
    for (auto _ : state) {
        const std::size_t before = bench::residentBytes();
        auto table = std::make_unique<Table>(7, 5);
        bench::DataGenerator gen(1);
        gen.fillSource(*table, 1000000, 10, 1000000);
        const std::size_t after = bench::residentBytes();
        state.counters["table_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["process_MB"] = static_cast<double>(after) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_SourceTableMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

#include "commands/sorting.h"

namespace
{
// A result table of 1,000,000 rows sorted by a text column and by the numbering column.
void BM_SortResult1M(benchmark::State &state)
{
    // Data is generated outside the timed loop. With one iteration, each sort starts from the
    // generated order rather than from an already sorted table.
    Table t(7, 5);
    bench::DataGenerator gen(9);
    gen.fillSource(t, 1000000, 10, 1000000);
    t.setHeaderRowCount(1);
    // Arg(0) sorts by column 1 with numeric off; Arg(1) sorts by column 9 with numeric on.
    const bool numeric = state.range(0) == 1;
    for (auto _ : state)
        sortResultTable(t, numeric ? 9 : 1, 0, numeric);
}
BENCHMARK(BM_SortResult1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

#include <random>

#include "engine/similarity.h"

namespace
{
// Names of schools, firms and addresses as office lists hold them, 8 to 20 characters, and query
// values copied from them with up to two characters left out, added or mistyped (a quarter
// untouched), a fifth of the values in no source row at all.
class AddressGenerator
{
public:
    explicit AddressGenerator(std::uint64_t seed)
        : m_gen(seed)
    {
    }

    // Builds a name in this order: a city, a district in two cases of three, one to three pool
    // characters, a kind, and in one case of four a number from 1 to 300.
    std::string text()
    {
        static const char *const cities[] = {"北京市", "上海市", "广州市", "深圳市", "杭州市", "成都市", "武汉市",
            "西安市", "南京市", "重庆市", "天津市", "苏州市", "郑州市", "长沙市", "沈阳市", "青岛市"};
        static const char *const districts[] = {"朝阳区", "海淀区", "浦东新区", "天河区", "南山区", "西湖区", "武侯区",
            "江汉区", "雁塔区", "鼓楼区", "渝中区", "和平区", "姑苏区", "金水区", "岳麓区", "市南区"};
        static const char *const kinds[] = {"第一中学", "实验小学", "人民医院", "财政局", "科技有限公司",
            "贸易有限公司", "建筑工程有限公司", "商贸中心", "图书馆", "税务所", "路", "大街"};
        // Every pool character takes three bytes in UTF-8. A substr at a multiple of 3 with length
        // 3 therefore takes one whole character, and pool.size() / 3 is the character count.
        const std::string pool = "华新东南西北中兴盛达通利源丰泰和平安康宏远金鑫明光信诚德顺隆昌福祥瑞海天山水林木春秋";
        std::string s = cities[pick(16)];
        if (pick(3) != 0)
            s += districts[pick(16)];
        const int name = 1 + static_cast<int>(pick(3));
        for (int i = 0; i < name; ++i)
            s += pool.substr(3 * pick(pool.size() / 3), 3);
        s += kinds[pick(12)];
        if (pick(4) == 0)
            s += std::to_string(1 + pick(300)) + "号";
        return s;
    }

    // Up to two edits of whole characters.
    std::string typo(const std::string &original)
    {
        // Edits work on decoded code points, so a deletion or insertion never splits a multi-byte
        // character.
        std::vector<char32_t> chars;
        decodeCharacters(original, chars);
        const int edits = static_cast<int>(pick(4)); // 0 (a quarter), 1, 2 or 3 ... capped below
        // Capping at two makes zero edits a quarter, one edit a quarter and two edits a half of
        // the values. The size check stops editing once two characters or fewer remain: a
        // three-character value loses at most one character to deletion.
        for (int e = 0; e < std::min(edits, 2) && chars.size() > 2; ++e) {
            const std::size_t at = pick(chars.size());
            // Each edit deletes the character at `at`, replaces it with a fixed character, or
            // inserts a fixed character before it. Because `at` is below the size, an insertion
            // never lands after the last character.
            switch (pick(3)) {
            case 0: chars.erase(chars.begin() + static_cast<long>(at)); break;
            case 1: chars[at] = U'乙'; break;
            default: chars.insert(chars.begin() + static_cast<long>(at), U'丙'); break;
            }
        }
        std::string out;
        // Re-encodes ASCII as one byte and every other code point as a three-byte UTF-8 sequence.
        // That form holds for U+0800 to U+FFFF, where the generated text and both fixed characters
        // lie.
        for (const char32_t c : chars) {
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }

    // Draws in [0, n) by remainder; n must not be zero.
    std::uint64_t pick(std::uint64_t n) { return m_gen() % n; }

private:
    std::mt19937_64 m_gen;
};

// Fills source table 1 with address-like names in column 1, then query table 1 with one name per
// row. The source must come first: hits are typo'd copies read back from source cells, and one
// generator draws both in that order.
void prepareSimilar(Workspace &ws, int queryValues, int sourceRows, int columns)
{
    AddressGenerator gen(20261216);
    Table &source = ws.source().table(1);
    source.setColumnCount(columns);
    // One extra row holds the titles in row 0; data rows run from 1 to sourceRows.
    source.setRowCount(sourceRows + 1);
    source.writeCell(0, 0, "临时序号");
    source.writeCell(0, 1, "单位");
    for (int c = 2; c < columns; ++c)
        source.writeCell(0, c, "列" + std::to_string(c));
    for (int r = 1; r <= sourceRows; ++r) {
        source.writeCell(r, 0, "A" + std::to_string(r));
        source.writeCell(r, 1, gen.text());
        for (int c = 2; c < columns; ++c)
            source.writeCell(r, c, "v" + std::to_string(gen.pick(1000000)));
    }
    Table &query = ws.query().table(1);
    query.setColumnCount(1);
    query.setRowCount(queryValues + 1);
    query.writeCell(0, 0, "单位");
    for (int r = 1; r <= queryValues; ++r) {
        const bool hit = gen.pick(100) < 80;
        // 1 + pick(sourceRows) picks a data row from 1 to sourceRows, never the title row. Misses
        // put a marker text before a fresh name, and no generated source name starts with it,
        // since those start with a city.
        query.writeCell(r, 0,
            hit ? gen.typo(std::string(source.text(1 + static_cast<int>(gen.pick(sourceRows)), 1)))
                : "无此单位" + gen.text());
    }
    // Ticks both tables and keys the run on 单位, the title of column 1 in source and query alike.
    ws.source().box(1) = CheckBox{"", true, true};
    ws.query().box(1) = CheckBox{"", true, true};
    ws.settings.condition1.text = "单位";
}

// 相似匹配 at 90 % in first-match mode: Arg(0) 10,000 values x 100,000 rows, Arg(1) 100,000 x
// 1,000,000 (10 columns), index building included.
void BM_SimilarFirstMatch(benchmark::State &state)
{
    // A fresh workspace per benchmark keeps the similarity data apart from runMode's shared
    // tables.
    const bool large = state.range(0) == 1;
    Workspace ws;
    prepareSimilar(ws, large ? 100000 : 10000, large ? 1000000 : 100000, 10);
    // similar is the only option set; the other MatchOptions keep their defaults.
    ws.settings.options.similar = true;
    QuietUi ui;
    for (auto _ : state) {
        ws.query().box(1) = CheckBox{"", true, true};
        ws.source().box(1) = CheckBox{"", true, true};
        runCompareExtract(ws, ui);
    }
    state.SetLabel(ws.statusLine.text);
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SimilarFirstMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same question answered by measuring every pair (with the bound, so that most pairs stop at
// their lengths or after a few characters): 1,000 of the small run's 10,000 values, to be scaled
// by ten. What the index saves.
void BM_SimilarPairwiseScan(benchmark::State &state)
{
    Workspace ws;
    // Two columns suffice, since only column 1 is compared.
    prepareSimilar(ws, 10000, 100000, 2);
    const Table &source = ws.source().table(1);
    const Table &query = ws.query().table(1);
    // Every source row is decoded once before the timed loop, so only the distance checks are
    // timed. rows[0] stays empty for the title row and is never read.
    std::vector<std::vector<char32_t>> rows(source.rowCount());
    for (int r = 1; r < source.rowCount(); ++r)
        decodeCharacters(source.text(r, 1), rows[r]);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        std::vector<char32_t> value;
        // Only query rows 1 to 1,000 are scanned; found_of_1000 counts those with a source row
        // within bound.
        for (int q = 1; q <= 1000; ++q) {
            decodeCharacters(query.text(q, 0), value);
            for (int r = 1; r < source.rowCount(); ++r) {
                // The bound comes from the longer of the two lengths, so it is the same whichever
                // side is longer.
                const int longer = static_cast<int>(std::max(value.size(), rows[r].size()));
                const int bound = allowedDistance(longer, 900);
                // As in first-match mode, the scan stops at the first row within bound. A hit can
                // end early, while a miss compares against every source row.
                if (boundedLevenshtein(value, rows[r], bound) <= bound) {
                    ++found;
                    break;
                }
            }
        }
    }
    state.counters["found_of_1000"] = found;
}
BENCHMARK(BM_SimilarPairwiseScan)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
