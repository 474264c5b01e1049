#include <benchmark/benchmark.h>

#include <memory>

#include "datagen.h"
#include "engine/compareextract.h"
#include "ui.h"

using namespace tabrimo;

namespace
{
class QuietUi : public Ui
{
public:
    void message(std::string_view, std::string_view) override {}
    int textWidth(std::string_view text, const std::string &, int) override { return 7 * static_cast<int>(text.size()); }
    std::optional<std::string> openFile(const FileDialogOptions &) override { return std::nullopt; }
    std::string clipboardText() override { return {}; }
    void setClipboardText(std::string_view) override {}

protected:
    void processEvents() override {}
};

// 100,000 query values against 1,000,000 source rows x 10 columns, first match, equal.
void BM_FirstMatchEqual(benchmark::State &state)
{
    const int values = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    auto ws = std::make_unique<Workspace>();
    QuietUi ui;
    bench::prepareFirstMatchRun(*ws, values, rows, 10);
    for (auto _ : state) {
        compareExtract(*ws, ui);
        benchmark::DoNotOptimize(ws->result().table(1).rowCount());
    }
    state.counters["result_rows"] = ws->result().table(1).rowCount();
    state.SetLabel(ws->statusLine.text);
}
BENCHMARK(BM_FirstMatchEqual)->Args({100000, 1000000})->Unit(benchmark::kMillisecond)->Iterations(3);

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
