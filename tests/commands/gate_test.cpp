/*
 * Checks that the busy gate refuses every table-changing command while a compare-extract run, a
 * batch or an import is under way, still lets read-only commands through, and that a cancel or an
 * exception leaves the workspace not busy with no half results. MeddlingUi hooks event processing,
 * so long work that yields to the window also runs a test callback, as a person clicking mid-run
 * would. fillRun builds a fixed query and source pair, and meddlers lists the changing commands.
 * GateWithFiles registers two query and two source workbooks in a per-process temporary folder.
 * Most tests compare the disturbed outcome with an undisturbed run of the same input.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

#include "commands/batch.h"
#include "commands/comparejob.h"
#include "commands/deepextract.h"
#include "commands/editing.h"
#include "commands/export.h"
#include "commands/gate.h"
#include "commands/import.h"
#include "commands/run.h"
#include "commands/sorting.h"
#include "commands/tablecommands.h"
#include "fakeui.h"
#include "formats/documentreader.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;
namespace fs = std::filesystem;

namespace
{
// Root of the import samples; TABRIMO_TEST_DATA comes from the build.
const fs::path kData = fs::path(TABRIMO_TEST_DATA) / "import";

// A window whose person acts at every chance long work gives them: each round of event
// processing runs `onEvents`.
class MeddlingUi : public FakeUi
{
public:
    // Yields are left unthrottled so the hook gets the most chances to run while the work is in
    // progress.
    MeddlingUi() { setYieldThrottled(false); }
    std::function<void()> onEvents;

protected:
    void processEvents() override
    {
        // The base processing runs first; the hook then fires while the long command is still on
        // the stack, which is the situation the gate has to handle.
        FakeUi::processEvents();
        if (onEvents)
            onEvents();
    }
};

// Query names are n0, n7, n14 and so on, and source names run n0 to n(sourceRows-1) with sequence
// numbers A1, A2 and so on. With 400 query rows the largest query name is n2793 (399 × 7), which
// is below 5000, so every query row finds a source row.
void fillRun(Workspace &ws, int queryRows, int sourceRows)
{
    Rows q{{"姓名"}};
    for (int r = 0; r < queryRows; ++r)
        q.push_back({"n" + std::to_string(r * 7)});
    fill(ws.query().table(1), q);
    Rows s{{"临时序号", "姓名", "备注"}};
    for (int r = 0; r < sourceRows; ++r)
        s.push_back({"A" + std::to_string(r + 1), "n" + std::to_string(r), "x" + std::to_string(r)});
    fill(ws.source().table(1), s);
    ws.query().box(1) = CheckBox{"", true, true};
    ws.source().box(1) = CheckBox{"", true, true};
    ws.settings.condition1.text = "姓名";
}

// Everything a person can do to the tables from the window, as the window runs it.
std::vector<std::pair<const char *, std::function<void()>>> meddlers(Workspace &ws, Ui &ui)
{
    // The path is captured by copy because it is a local. ws and ui are captured by reference, so
    // the returned commands must not outlive them.
    const std::string file = (kData / "basic.xlsx").string();
    return {
        {"drop on the source tabs", [&ws, &ui, file] { dropFiles(ws, ui, Side::Source, {file}); }},
        {"清除 source", [&ws, &ui] { clearCommand(ws, ui, Group::Source); }},
        {"清除 result", [&ws, &ui] { clearCommand(ws, ui, Group::Result); }},
        {"自动比对", [&ws, &ui] { runBatch(ws, ui); }},
        {"比对提取", [&ws, &ui] { compareExtractClicked(ws, ui); }},
        {"深入提取", [&ws, &ui] { deepExtract(ws, ui); }},
        {"query cell edit", [&ws, &ui] { editCell(ws, ui, Group::Query, 1, 1, 0, "changed"); }},
        {"title double-click", [&ws] { resultTitleDoubleClicked(ws, 1, 1); }},
        {"插入多行", [&ws, &ui] { insertRowsCommand(ws, ui, "1000"); }},
        {"整行删除 source",
            [&ws, &ui] {
                // Selects a block of the source table's first column before deleting the rows it
                // covers.
                ws.source().table(1).selectRange({1, 0, 50, 0});
                deleteSelectedRowsCommand(ws, ui, Group::Source);
            }},
        {"删除选定列 result",
            [&ws, &ui] {
                ws.result().table(1).selectRange({0, 0, 0, 1});
                deleteSelectedColumnsCommand(ws, ui, Group::Result);
            }},
        {"导出", [&ws, &ui] { exportResults(ws, ui); }},
    };
}
} // namespace

// Every changing command tried in the middle of a run is refused; the run ends exactly as an
// undisturbed one. (Built with the sanitizers, a command let through shows as a use of freed
// memory in the run's index.)
TEST(BusyGate, NothingChangesTheTablesUnderARun)
{
    // Reference run with a plain FakeUi, so no commands interfere. The later tables and status
    // line must match it exactly.
    Workspace quiet;
    FakeUi quietUi;
    fillRun(quiet, 400, 5000);
    ASSERT_EQ(runCommand(quiet, quietUi, Access::Changes, [&] { compareExtractClicked(quiet, quietUi); }),
        CommandOutcome::Done);

    Workspace ws;
    MeddlingUi ui;
    fillRun(ws, 400, 5000);
    const auto tries = meddlers(ws, ui);
    std::map<std::string, int> refused;
    int rounds = 0;
    // Each round of event processing tries the next meddler in turn (rounds modulo the list size)
    // and always checks that a read-only copy is still accepted.
    ui.onEvents = [&] {
        EXPECT_TRUE(ws.busy());
        const auto &[name, command] = tries[rounds++ % tries.size()];
        // Only refusals are counted; a meddler that was let through would show up in the content
        // comparisons below.
        if (runCommand(ws, ui, Access::Changes, command) == CommandOutcome::Refused) {
            ++refused[name];
            // A refused click is answered on the status line, not dropped in silence.
            EXPECT_EQ(ws.busyNote, "正在比对提取，请稍候或按取消");
        }
        // Looking stays possible.
        EXPECT_EQ(
            runCommand(ws, ui, Access::Looks, [&] { ws.query().table(1).copySelection(); }), CommandOutcome::Done);
    };
    ASSERT_EQ(runCommand(ws, ui, Access::Changes, [&] { compareExtractClicked(ws, ui); }), CommandOutcome::Done);
    // The hook is cleared so that the commands after the run are not disturbed.
    ui.onEvents = nullptr;

    // At least one full cycle is needed, or some meddler would never have been tried.
    ASSERT_GE(rounds, static_cast<int>(tries.size()));
    for (const auto &[name, command] : tries)
        EXPECT_GE(refused[name], 1) << name;
    // The names are distinct, so this also shows that no refusal was counted under an unexpected
    // key.
    EXPECT_EQ(refused.size(), tries.size());
    EXPECT_EQ(contents(ws.result().table(1)), contents(quiet.result().table(1)));
    EXPECT_EQ(contents(ws.source().table(1)), contents(quiet.source().table(1)));
    EXPECT_EQ(ws.statusLine.text, quiet.statusLine.text);
    EXPECT_FALSE(ws.busy());
    EXPECT_TRUE(ws.busyNote.empty()); // the run's own text is back
    // Once the run is over, commands are taken again.
    EXPECT_EQ(runCommand(ws, ui, Access::Changes, [&] { clearCommand(ws, ui, Group::Result); }), CommandOutcome::Done);
}

class GateWithFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes apart; removing first clears anything
        // left by an earlier run with the same id.
        dir = fs::temp_directory_path() / ("tabrimo-gate-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        for (const char *name : {"q1.xlsx", "q2.xlsx"})
            fs::copy_file(kData / "basic.xlsx", dir / name);
        for (const char *name : {"s1.xls", "s2.xls"})
            fs::copy_file(kData / "basic.xls", dir / name);
        ws.settings.condition1.text = "姓名";
        addDocumentPaths(ws, ui, Side::Query, {path("q1.xlsx"), path("q2.xlsx")});
        addDocumentPaths(ws, ui, Side::Source, {path("s1.xls"), path("s2.xls")});
        // Answers the batch's folder dialog once; each later batch needs another answer queued.
        ui.folderAnswers.push_back((dir / "out").string());
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char *name) const { return (dir / name).string(); }
    int written() const
    {
        // Counts every entry in the output folder, so leftover temporary files would count too.
        return static_cast<int>(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()));
    }

    fs::path dir;
    Workspace ws;
    MeddlingUi ui;
};

TEST_F(GateWithFiles, NothingChangesTheTablesUnderABatch)
{
    const auto tries = meddlers(ws, ui);
    std::map<std::string, int> refused;
    int rounds = 0;
    ui.onEvents = [&] {
        // Rounds that come before batchMode is set are skipped, so they are not counted as
        // refusals.
        if (!ws.batchMode)
            return; // the folder dialog comes before the batch holds the tables
        const auto &[name, command] = tries[rounds++ % tries.size()];
        if (runCommand(ws, ui, Access::Changes, command) == CommandOutcome::Refused)
            ++refused[name];
    };
    std::vector<PairOutcome> pairs;
    ASSERT_EQ(runCommand(ws, ui, Access::Changes, [&] { pairs = runBatch(ws, ui); }), CommandOutcome::Done);
    ui.onEvents = nullptr;
    ASSERT_GE(rounds, static_cast<int>(tries.size()));
    for (const auto &[name, command] : tries)
        EXPECT_GE(refused[name], 1) << name;
    EXPECT_EQ(refused.size(), tries.size());
    // Two query documents by two source documents give 4 pairs.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(written(), 4);
    EXPECT_FALSE(ws.busy());

    // Each workbook holds exactly what the same batch writes when nobody meddles.
    Workspace alone;
    MeddlingUi aloneUi;
    alone.settings.condition1.text = "姓名";
    addDocumentPaths(alone, aloneUi, Side::Query, {path("q1.xlsx"), path("q2.xlsx")});
    addDocumentPaths(alone, aloneUi, Side::Source, {path("s1.xls"), path("s2.xls")});
    // A separate output folder lets each workbook be matched with its twin by file name.
    fs::create_directories(dir / "alone");
    aloneUi.folderAnswers.push_back((dir / "alone").string());
    ASSERT_EQ(runCommand(alone, aloneUi, Access::Changes, [&] { runBatch(alone, aloneUi); }), CommandOutcome::Done);
    auto cellsOf = [](const fs::path &file) {
        const ReadResult read = readDocument(file.string());
        EXPECT_TRUE(read.ok()) << file << ": " << read.error;
        std::vector<Rows> sheets;
        for (const Sheet &sheet : read.document.sheets)
            sheets.push_back(contents(sheet));
        return sheets;
    };
    int compared = 0;
    for (const auto &entry : fs::directory_iterator(dir / "out")) {
        const std::vector<Rows> meddled = cellsOf(entry.path());
        EXPECT_FALSE(meddled.empty()) << entry.path();
        // Compares the cell contents of every sheet, not the file bytes.
        EXPECT_EQ(meddled, cellsOf(dir / "alone" / entry.path().filename())) << entry.path();
        ++compared;
    }
    EXPECT_EQ(compared, 4);
}

TEST_F(GateWithFiles, ABatchStopsBetweenPairsWhenCancelled)
{
    std::vector<PairOutcome> pairs;
    // The per-pair callback asks for a cancel after the first pair, so the batch must stop before
    // the second pair.
    runCommand(
        ws, ui, Access::Changes, [&] { pairs = runBatch(ws, ui, [&](const PairOutcome &) { ui.requestCancel(); }); });
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_FALSE(pairs[0].written.empty());
    EXPECT_EQ(written(), 1);
    // The query workbook's third sheet has no 姓名: the pair wrote what it found and failed.
    EXPECT_EQ(
        ws.statusLine.text, "批量比对已取消：完成 1 / 4 对，写出 1 个工作簿，保存在“" + ws.batchFolder + "”，1 对失败");
    EXPECT_EQ(ws.statusLine.textColour, colours::red);
    EXPECT_FALSE(ws.busy());
    // The next command starts uncancelled.
    pairs.clear();
    // The first answer was used up by the cancelled batch.
    ui.folderAnswers.push_back((dir / "out").string());
    runCommand(ws, ui, Access::Changes, [&] { pairs = runBatch(ws, ui); });
    EXPECT_EQ(pairs.size(), 4u);
}

TEST_F(GateWithFiles, ACancelledImportEndsTheHelperAndLeavesTheTables)
{
    // A million rows: the reading helper is still at work when 取消 comes.
    {
        // The file is closed at the end of this scope, before the import reads it.
        std::ofstream big(dir / "big.csv");
        big << "姓名,备注\n";
        for (int r = 0; r < 1'000'000; ++r)
            big << 'n' << r << ",x\n";
    }
    fill(ws.query().table(1), {{"姓名"}, {"张三"}});
    const Rows before = contents(ws.query().table(1));
    // Cancel is requested at every chance, so the read is interrupted as early as possible.
    ui.onEvents = [&] { ui.requestCancel(); };
    bool loaded = true;
    runCommand(ws, ui, Access::Changes, [&] { loaded = importDocument(ws, ui, Side::Query, path("big.csv")); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(contents(ws.query().table(1)), before);
    EXPECT_EQ(ws.statusLine.text, "已取消导入“big.csv”，表格未做任何改动。");
    EXPECT_EQ(ws.statusLine.textColour, colours::red);
    // A cancel is reported only on the status line, never in a message box.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(ws.busy());
}

TEST_F(GateWithFiles, ACancelledExportWritesNothing)
{
    fillRun(ws, 50, 500);
    runCommand(ws, ui, Access::Changes, [&] { compareExtractClicked(ws, ui); });
    // Answers the save dialog; the cancel from the hook then has to keep this file from appearing.
    ui.saveAnswers.push_back(path("out/cancelled.xlsx"));
    ui.onEvents = [&] { ui.requestCancel(); };
    ExportOutcome outcome;
    runCommand(ws, ui, Access::Changes, [&] { outcome = exportResultsDetailed(ws, ui); });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.path.empty());
    EXPECT_EQ(written(), 0); // neither the workbook nor its temporary file
    EXPECT_EQ(ws.statusLine.text, "已取消导出，未写出“cancelled.xlsx”。");
    EXPECT_FALSE(ws.busy());
}

TEST(BusyGate, ACancelledRunLeavesNoHalfResults)
{
    Workspace ws;
    MeddlingUi ui;
    // Both operators are tried; fillRun refills the tables each time, so the second pass starts
    // from the same input.
    for (const char *op : {"等同", "不等"}) {
        fillRun(ws, 3000, 20000);
        ws.settings.setOperator1(*operatorNamed(op));
        int rounds = 0;
        ui.onEvents = [&] {
            // Cancelling on the 20th round lets the run get well under way before it is stopped.
            if (++rounds == 20)
                ui.requestCancel();
        };
        runCommand(ws, ui, Access::Changes, [&] { compareExtractClicked(ws, ui); });
        ui.onEvents = nullptr;
        EXPECT_EQ(ws.statusLine.text, status::kCancelled) << op;
        // Every cell of every result table must be empty, not just the first table.
        for (const Table &t : ws.result().tables)
            for (int r = 0; r < t.rowCount(); ++r)
                for (int c = 0; c < t.columnCount(); ++c)
                    ASSERT_TRUE(t.text(r, c).empty()) << op;
        EXPECT_FALSE(ws.busy());
        // The controls that were locked for the run must be enabled again after the cancel.
        EXPECT_TRUE(ws.settings.operator1.enabled);
        EXPECT_TRUE(ws.compareExtractButton.enabled);
    }
}

// An exception deep inside a command (here: memory running out while the run lets the window
// breathe) is reported, and the run's busy state and locks are released.
TEST(BusyGate, AnExceptionNeverEscapesACommand)
{
    Workspace ws;
    MeddlingUi ui;
    fillRun(ws, 300, 3000);
    // Throwing from the event hook makes the exception unwind through the middle of the run.
    ui.onEvents = [] { throw std::bad_alloc(); };
    EXPECT_EQ(runCommand(ws, ui, Access::Changes, [&] { compareExtractClicked(ws, ui); }), CommandOutcome::Failed);
    ui.onEvents = nullptr;
    // Exactly one message box is shown for the failure.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "操作未能完成：内存不足。");
    EXPECT_EQ(ws.statusLine.textColour, colours::red);
    EXPECT_FALSE(ws.busy());
    EXPECT_TRUE(ws.settings.operator1.enabled);
    EXPECT_TRUE(ws.compareExtractButton.enabled);
    EXPECT_FALSE(ws.settings.condition1.readOnly);

    // The same for an import: the flag that refuses the next import is released. The person
    // reads what went wrong in Chinese, never the library's English text.
    const std::string file = (kData / "basic.xlsx").string();
    // Each thrown kind maps to its own Chinese text: runtime_error to an internal error,
    // filesystem_error to a file read/write error, length_error to out of memory, and anything
    // that is not a std::exception to an unknown error.
    const std::pair<std::function<void()>, const char *> failures[] = {
        {[] { throw std::runtime_error("disk failure"); }, "操作未能完成：程序内部出错。"},
        {[] { throw std::filesystem::filesystem_error("cannot open", std::error_code()); },
            "操作未能完成：文件读写出错。"},
        {[] { throw std::length_error("vector::reserve"); }, "操作未能完成：内存不足。"},
        {[] { throw 42; }, "操作未能完成：未知错误。"},
    };
    for (const auto &[thrower, words] : failures) {
        ui.onEvents = thrower;
        EXPECT_EQ(runCommand(ws, ui, Access::Changes, [&] { importDocument(ws, ui, Side::Query, file); }),
            CommandOutcome::Failed);
        ui.onEvents = nullptr;
        EXPECT_FALSE(ws.importInProgress);
        EXPECT_EQ(ui.messages.back().text, words);
    }
    // After four failed imports in a row, a clean import still goes through, showing that
    // importInProgress was cleared every time.
    EXPECT_EQ(
        runCommand(ws, ui, Access::Changes, [&] { importDocument(ws, ui, Side::Query, file); }), CommandOutcome::Done);
    EXPECT_EQ(ws.queryFileLabel.text, "basic.xlsx");

    // A read on a thread of its own hands what it throws to the command waiting for it, instead
    // of ending the program.
    Workspace fresh;
    // A reader that throws on its own thread instead of returning a result.
    const auto outOfMemory = [](const std::string &, const ReadOptions &, const ReadObserver &) -> ReadResult {
        throw std::bad_alloc();
    };
    EXPECT_EQ(runCommand(fresh, ui, Access::Changes,
                  [&] {
                      // The read starts on its own thread when it is constructed; importDocument
                      // is where the thrown exception has to arrive.
                      PendingRead read(file, ReadOptions{}, outOfMemory);
                      importDocument(fresh, ui, Side::Query, read);
                  }),
        CommandOutcome::Failed);
    EXPECT_EQ(ui.messages.back().text, "操作未能完成：内存不足。");
    EXPECT_FALSE(fresh.importInProgress);
}
