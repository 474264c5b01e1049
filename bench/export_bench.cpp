/*
 * Times three export paths: writing a 1,000,000-row result table to .xlsx, the compare job reading
 * a query and a source workbook and writing its result, and a batch of five query by five source
 * workbooks. writeXlsx generates input workbooks into the temporary directory only when they are
 * missing, and they are kept across runs. Only the first run pays for generating them, and that
 * happens before the timed loop. Output files are removed after the first two benchmarks, and the
 * batch clears its output folder before each run. Each timed run builds a fresh workspace and
 * headless Ui, so nothing carries over between iterations.
 */
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "commands/batch.h"
#include "commands/comparejob.h"
#include "commands/export.h"
#include "datagen.h"
#include "quietui.h"
#include "xlsxgen.h"

using namespace tabrimo;
namespace fs = std::filesystem;

namespace
{
using bench::QuietUi;

// One result table of 1,000,000 rows x 10 columns (plus the sequence and numbering columns)
// written to .xlsx.
void BM_ExportXlsx1M(benchmark::State &state)
{
    auto ws = std::make_unique<Workspace>();
    Table &t = ws->result().table(1);
    bench::DataGenerator gen(5);
    // Eleven generated columns plus an inserted numbering column fill the result table directly,
    // without a compare run.
    gen.fillSource(t, 1000000, 11, 1000000);
    t.insertColumn("备注序号");
    t.setHeaderRowCount(1);
    ws->queryTablesInUse = 1;
    const fs::path out = fs::temp_directory_path() / "tabrimo-bench-export.xlsx";
    QuietUi ui;
    for (auto _ : state) {
        const std::string written = writeExport(*ws, ui, {out.string(), false}).path;
        // writeExport reports failure by an empty path, which marks the run as an error.
        if (written.empty())
            state.SkipWithError("export failed");
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    fs::remove(out);
}
BENCHMARK(BM_ExportXlsx1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// tabrimo-cli compare end to end: a 100,000-value query workbook against a 1,000,000-row source
// workbook, .xlsx in and .xlsx out.
void BM_CompareEndToEnd(benchmark::State &state)
{
    const fs::path dir = fs::temp_directory_path();
    const std::string query = (dir / "tabrimo-bench-query-100k.xlsx").string();
    const std::string source = (dir / "tabrimo-bench-1m.xlsx").string();
    if (!fs::exists(query))
        bench::writeXlsx(query, 100000, 10);
    if (!fs::exists(source))
        bench::writeXlsx(source, 1000000, 10);
    const std::string out = (dir / "tabrimo-bench-compare-out.xlsx").string();
    for (auto _ : state) {
        auto ws = std::make_unique<Workspace>();
        QuietUi ui;
        CompareJob job;
        job.queryDocument = query;
        job.sourceDocument = source;
        // The key column is titled 列1, as writeXlsx titles column 1 in its header row.
        job.column = "列1";
        job.output = out;
        if (runCompareJob(*ws, ui, job) != JobOutcome::Completed)
            state.SkipWithError("compare failed");
        state.counters["result_rows"] = ws->result().table(1).rowCount();
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    fs::remove(out);
}
BENCHMARK(BM_CompareEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

namespace
{
// 5 query documents x 5 source documents of 100,000 rows each, exported pair by pair.
void BM_Batch5x5(benchmark::State &state)
{
    const fs::path dir = fs::temp_directory_path() / "tabrimo-bench-batch";
    fs::create_directories(dir / "out");
    std::vector<std::string> queries, sources;
    for (int i = 1; i <= 5; ++i) {
        const std::string q = (dir / ("query" + std::to_string(i) + ".xlsx")).string();
        const std::string s = (dir / ("source" + std::to_string(i) + ".xlsx")).string();
        if (!fs::exists(q))
            bench::writeXlsx(q, 100000, 10);
        if (!fs::exists(s))
            bench::writeXlsx(s, 100000, 10);
        queries.push_back(q);
        sources.push_back(s);
    }
    for (auto _ : state) {
        // The output folder is emptied before each run, so the workbooks counter covers only files
        // written by this run.
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        auto ws = std::make_unique<Workspace>();
        QuietUi ui;
        ui.outputFolder = (dir / "out").string();
        ws->settings.condition1.text = "列1";
        addDocumentPaths(*ws, ui, Side::Query, queries);
        addDocumentPaths(*ws, ui, Side::Source, sources);
        const auto pairs = runBatch(*ws, ui);
        int written = 0;
        // A pair counts as written when its written path is non-empty.
        for (const auto &p : pairs)
            written += !p.written.empty();
        state.counters["workbooks"] = written;
    }
    state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Batch5x5)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
