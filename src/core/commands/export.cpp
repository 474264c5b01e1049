#include "commands/export.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "commands/import.h"
#include "commands/messages.h"
#include "formats/documentreader.h"
#include "formats/workbookwriter.h"
#include "platform/childprocess.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace tabrimo
{
namespace
{
namespace fs = std::filesystem;

// The block of a result table that goes into the workbook: every row, and every column but the
// sequence column in front and the numbering column at the end.
SheetData sheetOf(const Table &t, const std::string &name)
{
    SheetData s;
    s.name = name;
    s.fontColour = t.textColour();
    if (t.rowCount() <= 1)
        return s; // a table with only its header row leaves its sheet empty
    // Whatever row the run took the heading from, a copied sequence column is left out by its mark.
    const int first = t.hasSequenceColumn() ? 1 : 0;
    int last = t.columnCount() - 1;
    if (last >= first && t.hasNumberingColumn())
        --last;
    s.rows = t.rowCount();
    s.columns = std::max(0, last - first + 1);
    s.cell = [&t, first](int r, int c) { return t.text(r, c + first); };
    // The workbook shows what the table shows: the red of values that found nothing, the run's
    // highlight colours and backgrounds.
    s.colours = [&t, first](int r, int c) {
        return CellColours{t.cellTextColour(r, c + first), t.cellBackColour(r, c + first)};
    };
    return s;
}

// The sheet "比对摘要": what the last run compared, how, and per query table how many values it
// looked for, found, did not find and left blank.
std::vector<std::vector<std::string>> summaryRows(const Workspace &ws)
{
    const RunSummary &run = ws.lastRun;
    std::vector<std::vector<std::string>> rows = {
        {"需提取文档", ws.queryFileLabel.text},
        {"被提取文档", ws.sourceFileLabel.text},
        {"比对条件", run.conditions},
        {"提取方式", run.mode},
        {"匹配选项", run.options.empty() ? std::string("无") : run.options},
        {},
        {"需提取表"},
    };
    for (const SummaryColumn &column : kSummaryColumns)
        rows.back().push_back(column.heading);
    for (const RunSummary::TableCounts &t : run.tables) {
        rows.push_back({t.name});
        for (const SummaryColumn &column : kSummaryColumns)
            rows.back().push_back(std::to_string(t.values.*column.count));
    }
    // What 相似匹配 found that an exact run would not have, row by row.
    if (run.similar) {
        rows.push_back({});
        rows.push_back({messages::similarFinds(run.similarFinds.size())});
        if (!run.similarFinds.empty())
            rows.push_back({"需提取表", "查找值", "匹配值", "相似度"});
        for (const RunSummary::SimilarFind &f : run.similarFinds)
            rows.push_back({ws.query().tabNames[static_cast<std::size_t>(f.table - 1)], f.value, f.matched,
                messages::similarityPercent(f.similarity)});
    }
    return rows;
}

bool resultsHaveData(const Workspace &ws)
{
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        const Table &t = ws.result().table(n);
        for (int r = 0; r < t.rowCount(); ++r)
            for (int c = 1; c < t.columnCount(); ++c)
                if (!t.text(r, c).empty())
                    return true;
    }
    return false;
}

// Writes next to the target and renames over it only when the whole file is written, so that a
// failed or interrupted save leaves any earlier file as it was and no half-written one.
// Temporary files of exports that were killed before they could finish: ".name.tmp-PID-N" of
// a process that no longer runs.
void removeStaleTemporaries(const fs::path &folder, const std::string &name)
{
    std::error_code ec;
    const std::string prefix = "." + name + ".tmp-";
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const std::string file = utf8FromPath(entry.path().filename());
        if (file.rfind(prefix, 0) != 0)
            continue;
        const long pid = std::atol(file.c_str() + prefix.size());
        if (pid > 0 && pid != currentProcessId() && !processExists(pid))
            fs::remove(entry.path(), ec);
    }
}

// ".xlsx": what a name gets that ends in no extension the export writes.
std::string defaultExportExtension()
{
    return "." + std::string(defaultExportFormat().extensions.front());
}

WriteResult saveAtomically(
    const std::string &target, const std::vector<SheetData> &sheets, const WriteProgress &progress)
{
    static int counter = 0;
    const fs::path path = pathFromUtf8(target);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = utf8FromPath(path.filename());
    removeStaleTemporaries(folder, name);
    const std::string temporary = utf8FromPath(folder
        / pathFromUtf8("." + name + ".tmp-" + std::to_string(currentProcessId()) + "-" + std::to_string(++counter)));
    const DocumentFormat *format = writableFormatOf(target);
    WriteResult written = (format ? *format : defaultExportFormat()).exported.write(temporary, sheets, progress);
    std::error_code ec;
    if (!written.ok()) {
        fs::remove(pathFromUtf8(temporary), ec);
        return written;
    }
    // The workbook's bytes reach the disk before its name does: a power cut after the rename
    // must not leave an empty file under the name.
    if (const std::string why = replaceFile(temporary, target); !why.empty()) {
        fs::remove(pathFromUtf8(temporary), ec);
        return messages::cannotSave(why);
    }
    return {};
}

} // namespace

std::string batchExportPath(Workspace &ws, const std::string &stem)
{
    std::string folder = ws.batchFolder;
    if (isBlank(folder)) {
        folder = todaysBatchFolder();
        ws.batchFolder = folder;
    }
    std::error_code ec;
    fs::create_directories(pathFromUtf8(folder), ec);
    std::string name = fileNameOf(stem);
    if (!writableFormatOf(name))
        name = utf8FromPath(pathFromUtf8(name).replace_extension(defaultExportExtension()));
    return unusedPath(paths::join(folder, name));
}

std::string todaysBatchFolder()
{
    const std::tm local = localTime(std::time(nullptr));
    return defaultBatchFolder(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string proposedExportPath(const std::string &stem, const std::string &conditionText)
{
    // Nothing imported yet (tables typed or pasted by hand): a visible name in the documents
    // folder rather than the hidden ".xlsx".
    if (stem.empty())
        return paths::join(documentsFolder(), "比对结果" + defaultExportExtension());
    std::string path;
    const std::string marker = "◇";
    for (std::size_t i = 0; i < stem.size();) {
        if (stem.compare(i, marker.size(), marker) == 0) {
            path += marker + conditionText + marker;
            i += marker.size();
        } else {
            path.push_back(stem[i++]);
        }
    }
    if (!writableFormatOf(path))
        path = utf8FromPath(pathFromUtf8(path).replace_extension(defaultExportExtension()));
    return path;
}

std::string unusedPath(const std::string &path)
{
    std::error_code ec;
    if (!fs::exists(pathFromUtf8(path), ec))
        return path;
    const fs::path p = pathFromUtf8(path);
    for (int n = 2;; ++n) {
        const fs::path candidate = p.parent_path()
            / pathFromUtf8(utf8FromPath(p.stem()) + " (" + std::to_string(n) + ")" + utf8FromPath(p.extension()));
        if (!fs::exists(candidate, ec))
            return utf8FromPath(candidate);
    }
}

std::string exportResults(Workspace &ws, Ui &ui)
{
    return exportResultsDetailed(ws, ui).path;
}

ExportOutcome exportResultsDetailed(Workspace &ws, Ui &ui)
{
    const bool summary = ws.settings.options.exportSummary;
    if (ws.batchMode)
        return writeExport(ws, ui, {batchExportPath(ws, ws.exportNameStem), summary});
    const auto chosen = ui.saveFile(
        {"", exportFileFilter(), "", proposedExportPath(ws.exportNameStem, ws.conditionText), FileDialogKind::Export});
    if (!chosen)
        return {};
    std::string target = *chosen;
    if (!writableFormatOf(target))
        target += defaultExportExtension();
    std::error_code ec;
    if (fs::exists(pathFromUtf8(target), ec)
        && !ui.question(messages::kTitle, messages::replaceQuestion(fileNameOf(target))))
        return {};
    return writeExport(ws, ui, {target, summary});
}

ExportOutcome writeExport(Workspace &ws, Ui &ui, const ExportRequest &request)
{
    ExportOutcome outcome;
    const std::string &target = request.path;
    if (!resultsHaveData(ws)) {
        if (!ws.batchMode)
            ui.message(messages::kTitle, kNoDataToExport);
        outcome.noData = true;
        return outcome;
    }

    const int sheets = std::max(1, ws.queryTablesInUse);
    std::vector<SheetData> data;
    for (int n = 1; n <= sheets; ++n)
        data.push_back(sheetOf(ws.result().table(n), ws.result().tabNames[n - 1]));
    std::vector<std::vector<std::string>> summary;
    if (request.summary && ws.lastRun.made) {
        summary = summaryRows(ws);
        SheetData sheet;
        sheet.name = "比对摘要";
        sheet.rows = static_cast<int>(summary.size());
        // As wide as its widest row: the table of counts grows with its column table.
        std::size_t widest = 0;
        for (const auto &row : summary)
            widest = std::max(widest, row.size());
        sheet.columns = static_cast<int>(widest);
        sheet.cell = [&summary](int r, int c) {
            const auto &row = summary[r];
            return c < static_cast<int>(row.size()) ? std::string_view(row[c]) : std::string_view();
        };
        data.push_back(std::move(sheet));
    }

    ws.exportInProgress = true;
    ws.statusLine.show(messages::exporting(target));
    // In a batch the bar is the batch's: the export only keeps the window alive and listens
    // for 取消.
    const bool ownBar = !ws.batchMode;
    if (ownBar)
        ui.progress(0);
    const WriteResult written = saveAtomically(
        target, data, [&ui, ownBar](double f) { return ownBar ? ui.progress(f) : ui.keepGoing(); });
    if (ownBar)
        ui.progress(-1);
    ws.exportInProgress = false;
    if (written.cancelled()) {
        ws.statusLine.show(messages::exportCancelled(fileNameOf(target)), colours::red);
        outcome.cancelled = true;
        return outcome;
    }
    if (!written.ok()) {
        ws.statusLine.show(messages::exportFailedStatus(target), colours::red);
        if (!ws.batchMode)
            ui.message(messages::kTitle, messages::exportFailed(target, written.error));
        outcome.error = written.error;
        return outcome;
    }
    ws.statusLine.show(messages::exported(target), colours::magenta);
    ws.resultsExported = true;
    outcome.path = target;
    return outcome;
}

bool closingAllowed(Workspace &ws, Ui &ui)
{
    if (!ws.lastRun.made || ws.resultsExported || !resultsHaveData(ws))
        return true;
    switch (ui.choose(messages::kTitle, kResultsNotExported, {"导出", "不导出直接退出", "取消"})) {
    case 0: return !exportResults(ws, ui).empty();
    case 1: return true;
    default: return false;
    }
}

void exportAndOpen(Workspace &ws, Ui &ui)
{
    const std::string written = exportResults(ws, ui);
    if (!written.empty() && !ui.openWithDefaultApp(written))
        ws.statusLine.show(messages::exportedNoApplication(written), colours::magenta);
}
} // namespace tabrimo
