#include <benchmark/benchmark.h>

#include <memory>

#include "datagen.h"
#include "quietui.h"
#include "engine/compareextract.h"
#include "ui.h"

using namespace tabrimo;

namespace
{
using bench::QuietUi;

struct Settings
{
    const char *op1;
    const char *op2;
    const char *condition2;
    bool allEqual;
    const char *conjunction;
};

// 100,000 query values (or pairs) against 1,000,000 source rows x 10 columns, one mode per run.
void runMode(benchmark::State &state, const Settings &s, bool pairs)
{
    static std::unique_ptr<Workspace> single, paired;
    std::unique_ptr<Workspace> &ws = pairs ? paired : single;
    if (!ws) {
        ws = std::make_unique<Workspace>();
        bench::prepareRun(*ws, 100000, 1000000, 10, pairs);
    }
    QuietUi ui;
    ws->settings.operator1.text = s.op1;
    ws->settings.operator2.text = s.op2;
    ws->settings.condition2.text = s.condition2;
    ws->settings.allEqual.checked = s.allEqual;
    ws->settings.conjunction.text = s.conjunction;
    for (auto _ : state) {
        ws->query().box(1) = CheckBox{"", true, true};
        ws->source().box(1) = CheckBox{"", true, true};
        compareExtract(*ws, ui);
        benchmark::DoNotOptimize(ws->result().table(1).rowCount());
    }
    state.counters["result_rows"] = ws->result().table(1).rowCount();
    state.SetLabel(ws->statusLine.text);
}

void BM_FirstMatchEqual(benchmark::State &state)
{
    runMode(state, {"等同", "等同", "", false, "and"}, false);
}
void BM_AllEqual(benchmark::State &state)
{
    runMode(state, {"等同", "等同", "", true, "and"}, false);
}
void BM_Contains(benchmark::State &state)
{
    runMode(state, {"包含", "等同", "", false, "and"}, false);
}
void BM_ExclusionNotEqual(benchmark::State &state)
{
    runMode(state, {"不等", "等同", "", false, "and"}, false);
}
void BM_ExclusionNotContains(benchmark::State &state)
{
    runMode(state, {"不含", "等同", "", true, "and"}, false);
}
void BM_FirstMatchTwoConditions(benchmark::State &state)
{
    runMode(state, {"等同", "等同", "列2", false, "and"}, true);
}
void BM_AllMatchesTwoConditionsOr(benchmark::State &state)
{
    runMode(state, {"等同", "等同", "列2", true, "or"}, true);
}
void BM_AllMatchesTwoConditionsContains(benchmark::State &state)
{
    runMode(state, {"等同", "包含", "列2", false, "and"}, true);
}

BENCHMARK(BM_FirstMatchEqual)->Unit(benchmark::kMillisecond)->Iterations(3);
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
    Table t(7, 5);
    bench::DataGenerator gen(9);
    gen.fillSource(t, 1000000, 10, 1000000);
    t.setHeaderRowCount(1);
    const bool numeric = state.range(0) == 1;
    for (auto _ : state)
        sortResultTable(t, numeric ? 9 : 1, 0, numeric);
}
BENCHMARK(BM_SortResult1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
