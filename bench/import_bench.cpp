#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "commands/import.h"
#include "datagen.h"
#include "formats/documentreader.h"
#include "formats/isolation/isolatedreader.h"
#include "quietui.h"
#include "xlsxgen.h"

using namespace tabrimo;

namespace
{
// CPU seconds of this process and of the helpers it has waited for: steadier than wall time on
// a shared machine.
double cpuSeconds()
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto sec = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
    return sec(self.ru_utime) + sec(self.ru_stime) + sec(children.ru_utime) + sec(children.ru_stime);
}

using bench::QuietUi;

std::string bigXlsx(bench::TextCells texts = bench::TextCells::Pooled)
{
    static const char *const names[] = {"pooled", "distinct", "inline"};
    const std::string p = (std::filesystem::temp_directory_path()
        / ("tabrimo-bench-1m-" + std::string(names[static_cast<int>(texts)]) + ".xlsx"))
                              .string();
    if (!std::filesystem::exists(p))
        bench::writeXlsx(p, 1000000, 10, texts);
    return p;
}

std::string xls65k()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "tabrimo-bench-65k.xls").string();
        if (!std::filesystem::exists(p)) {
            const std::string command = "/usr/bin/python3 " TABRIMO_BENCH_DIR "/make_xls.py '" + p + "' 65000";
            if (std::system(command.c_str()) != 0)
                return std::string();
        }
        return p;
    }();
    return path;
}

// A 65,000 x 10 .xls into the source side (written by xlwt; needs python3-xlwt).
void BM_ImportXls65k(benchmark::State &state)
{
    const std::string path = xls65k();
    if (path.empty()) {
        state.SkipWithError("python3-xlwt is needed to write the benchmark's .xls");
        return;
    }
    for (auto _ : state) {
        auto ws = std::make_unique<Workspace>();
        QuietUi ui;
        importDocument(*ws, ui, Side::Source, path);
        state.counters["rows"] = ws->source().table(1).rowCount();
    }
}
BENCHMARK(BM_ImportXls65k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading alone: the file to sheets of cell texts. Arg: 0 pooled texts, 1 distinct texts in a
// big shared-string part, 2 the same texts inline.
void BM_ReadXlsx1M(benchmark::State &state)
{
    const std::string path = bigXlsx(static_cast<bench::TextCells>(state.range(0)));
    for (auto _ : state) {
        ReadOptions options;
        options.leadingColumns = 1; // as the import reads, and as the isolated run below reads
        ReadResult r = readDocument(path, options);
        if (!r.ok())
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.document.sheets.size());
    }
}
BENCHMARK(BM_ReadXlsx1M)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reading alone, in the helper process.
void BM_ReadXlsx1MIsolated(benchmark::State &state)
{
    const std::string path = bigXlsx();
    for (auto _ : state) {
        ReadOptions options;
        options.leadingColumns = 1;
        ReadResult r = readDocumentIsolated(path, options);
        if (!r.ok())
            state.SkipWithError(r.error.c_str());
    }
}
BENCHMARK(BM_ReadXlsx1MIsolated)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole import into the source side, as the window does it; peak memory reported.
void BM_ImportXlsx1M(benchmark::State &state)
{
    const std::string path = bigXlsx();
    for (auto _ : state) {
        auto ws = std::make_unique<Workspace>();
        QuietUi ui;
        const double before = cpuSeconds();
        importDocument(*ws, ui, Side::Source, path);
        state.counters["cpu_s"] = cpuSeconds() - before;
        state.counters["rows"] = ws->source().table(1).rowCount();
        state.counters["peak_MB"] = static_cast<double>(bench::peakResidentBytes()) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_ImportXlsx1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same import with the document read in this process, to measure what isolating the reader
// costs.
void BM_ImportXlsx1MInProcess(benchmark::State &state)
{
    const std::string path = bigXlsx();
    for (auto _ : state) {
        auto ws = std::make_unique<Workspace>();
        QuietUi ui;
        ReadOptions options;
        options.leadingColumns = 1;
        const double before = cpuSeconds();
        ReadResult read = readDocument(path, options);
        loadDocument(*ws, ui, Side::Source, path, std::move(read.document));
        state.counters["cpu_s"] = cpuSeconds() - before;
        state.counters["rows"] = ws->source().table(1).rowCount();
    }
}
BENCHMARK(BM_ImportXlsx1MInProcess)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
