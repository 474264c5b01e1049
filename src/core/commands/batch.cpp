#include "commands/batch.h"

#include <map>
#include <memory>

#include "commands/export.h"
#include "commands/import.h"
#include "commands/run.h"
#include "formats/documentreader.h"
#include "formats/isolation/isolatedreader.h"
#include "platform/paths.h"
#include "text/text.h"

namespace tabrimo
{
namespace
{
std::vector<std::string> tickedPaths(const Table &list)
{
    std::vector<std::string> paths;
    for (int r = 1; r < list.rowCount(); ++r)
        if (list.readCell(r, 0) == Table::kTrueText)
            paths.emplace_back(list.text(r, 1));
    return paths;
}

// What the workbooks of pairs that would share a name add to it so that they do not: per pair
// and side, whether the side's document is named with its extension and with its folder.
struct NameDetail
{
    bool extension[2] = {false, false};
    bool folder[2] = {false, false};
};

std::string lowered(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A document as a pair's workbook name shows it: its name before the extension, and where that
// is not enough the extension ("名单.xls") and the folder it lies in ("名单（一班）").
std::string shownName(const std::string &path, bool extension, bool folder)
{
    std::string name(extension ? paths::fileName(path) : paths::stem(path));
    if (folder) {
        std::string_view dir = paths::folder(path);
        if (!dir.empty())
            dir.remove_suffix(1);
        name += "（" + std::string(paths::fileName(dir)) + "）";
    }
    return name;
}

// The workbook name of every pair (query-major, as the batch runs them), or empty where the
// import's own name ("query◇source" with the source's extension) is the pair's alone. Pairs that
// would share a name carry what tells their documents apart: the extension where the file names
// differ in it, else the folder. Names that still meet (the same document listed twice, folders
// of one name) are numbered when written, as a file already there is.
std::vector<std::string> distinctPairNames(
    const std::vector<std::string> &queries, const std::vector<std::string> &sources)
{
    const std::size_t pairs = queries.size() * sources.size();
    std::vector<NameDetail> detail(pairs);
    auto pathOf = [&](std::size_t pair, int side) -> const std::string & {
        return side == 0 ? queries[pair / sources.size()] : sources[pair % sources.size()];
    };
    auto nameOf = [&](std::size_t pair) {
        const NameDetail &d = detail[pair];
        return shownName(pathOf(pair, 0), d.extension[0], d.folder[0]) + "◇"
            + shownName(pathOf(pair, 1), d.extension[1], d.folder[1]) + std::string(paths::extension(pathOf(pair, 1)));
    };
    bool changed = true;
    for (int round = 0; changed && round < 4; ++round) {
        changed = false;
        std::map<std::string, std::vector<std::size_t>> byName;
        for (std::size_t p = 0; p < pairs; ++p)
            byName[lowered(nameOf(p))].push_back(p);
        for (const auto &[name, members] : byName) {
            if (members.size() < 2)
                continue;
            for (int side = 0; side < 2; ++side) {
                std::map<std::string, int> paths, fileNames;
                for (const std::size_t p : members) {
                    ++paths[lowered(pathOf(p, side))];
                    ++fileNames[lowered(std::string(paths::fileName(pathOf(p, side))))];
                }
                if (paths.size() < 2)
                    continue; // the same document on this side: nothing to tell apart
                const bool byExtension = fileNames.size() > 1;
                for (const std::size_t p : members) {
                    bool &flag = byExtension ? detail[p].extension[side] : detail[p].folder[side];
                    changed = changed || !flag;
                    flag = true;
                }
            }
        }
    }
    std::vector<std::string> names(pairs);
    for (std::size_t p = 0; p < pairs; ++p) {
        const NameDetail &d = detail[p];
        if (d.extension[0] || d.extension[1] || d.folder[0] || d.folder[1])
            names[p] = nameOf(p);
    }
    return names;
}

// Rows the run copied from the source: a row of a value that found nothing (listed in red)
// holds no sequence number.
int rowsExtracted(const Workspace &ws)
{
    int rows = 0;
    for (const Table &t : ws.result().tables) {
        if (t.headerRowCount() != 1)
            continue;
        if (!t.hasSequenceColumn()) {
            rows += t.rowCount() - 1;
            continue;
        }
        for (int r = 1; r < t.rowCount(); ++r)
            rows += t.text(r, 0).empty() ? 0 : 1;
    }
    return rows;
}

// Documents read once for the whole batch; each pair loads a copy, exactly as a fresh import
// of the file would.
class DocumentCache
{
public:
    explicit DocumentCache(std::string legacyCodePage)
        : m_legacyCodePage(std::move(legacyCodePage))
    {
    }

    const ReadResult &get(const std::string &path, Side side, Ui &ui)
    {
        const auto key = std::make_pair(path, side);
        auto it = m_read.find(key);
        if (it == m_read.end()) {
            prefetch(path, side);
            auto pending = m_pending.find(key);
            // The batch's bar is the batch's own: a read only keeps the window alive and listens
            // for 取消.
            it = m_read.emplace(key, pending->second->wait(ui, false)).first;
            m_pending.erase(pending);
        }
        return it->second;
    }

    // Starts reading a document the batch will want next, while the current pair runs.
    void prefetch(const std::string &path, Side side)
    {
        const auto key = std::make_pair(path, side);
        if (m_read.count(key) || m_pending.count(key))
            return;
        ReadOptions options;
        options.leadingColumns = side == Side::Source ? 1 : 0;
        options.legacyCodePage = m_legacyCodePage;
        m_pending.emplace(key, std::make_unique<PendingRead>(path, options));
    }

private:
    std::string m_legacyCodePage;
    std::map<std::pair<std::string, Side>, ReadResult> m_read;
    std::map<std::pair<std::string, Side>, std::unique_ptr<PendingRead>> m_pending;
};

bool loadCopy(Workspace &ws, Ui &ui, Side side, const std::string &path, const ReadResult &read)
{
    if (!read.ok())
        return false;
    ws.importInProgress = true;
    loadDocument(ws, ui, side, path, read.document);
    ws.importInProgress = false;
    return true;
}
} // namespace

Table &documentList(Workspace &ws, Side list)
{
    return list == Side::Query ? ws.queryDocuments : ws.sourceDocuments;
}

const Table &documentList(const Workspace &ws, Side list)
{
    return list == Side::Query ? ws.queryDocuments : ws.sourceDocuments;
}

void multiDocumentToggled(Workspace &ws, bool ticked)
{
    ws.multiDocumentBox.checked = ticked;
    if (!ticked && ws.documentListsShown)
        documentListButtonClicked(ws);
    ws.documentListButton.enabled = ticked;
    ws.autoCompareButton.enabled = ticked;
    ws.compareExtractButton.enabled = !ticked;
    ws.deepExtractButton.enabled = !ticked;
}

void documentListButtonClicked(Workspace &ws)
{
    if (!ws.documentListsShown) {
        ws.documentListButton.caption = "退出添加文档";
        ws.documentListsShown = true;
        for (Table *list : {&ws.queryDocuments, &ws.sourceDocuments}) {
            list->setAlignRange({0, 0}, Align::Centre);
            list->setColumnWidth(0, 40);
            list->writeCell(0, 0, "选定");
            list->writeCell(0, 1, "导入比对文件名");
        }
    } else {
        ws.documentListButton.caption = "设置多文档";
        ws.documentListsShown = false;
    }
}

void addDocumentPaths(Workspace &ws, Ui &ui, Side which, const std::vector<std::string> &paths)
{
    Table &list = documentList(ws, which);
    for (const std::string &path : paths) {
        bool listed = false;
        for (int r = 1; r < list.rowCount() && !listed; ++r)
            listed = list.text(r, 1) == path;
        ui.yield();
        if (listed)
            continue;
        list.insertRow();
        list.writeCell(list.rowCount() - 1, 1, path);
    }
    // Adding ticks every row again, earlier ones included.
    list.setEditable(true);
    list.setColumnKind(0, ColumnKind::CheckBox);
    for (int r = 1; r < list.rowCount(); ++r)
        list.writeCell(r, 0, true);
    list.setEditable(false);
}

void addDocuments(Workspace &ws, Ui &ui, Side which)
{
    addDocumentPaths(
        ws, ui, which, ui.openFiles({"请选择文件", importFileFilter(), "", "", FileDialogKind::BatchDocuments}));
}

void deleteSelectedDocuments(Workspace &ws, Ui &ui, Side which)
{
    Table &list = documentList(ws, which);
    const int top = list.selectionTop(), bottom = list.selectionBottom();
    if (top < 1 || bottom < top)
        return; // nothing selected (the header row stays)
    for (int n = 0; n < bottom - top + 1; ++n) {
        list.deleteRow(top);
        ui.yield();
    }
    list.clearSelection();
}

void clearDocuments(Workspace &ws, Side which)
{
    Table &list = documentList(ws, which);
    while (list.rowCount() > 1)
        list.deleteRow(list.rowCount() - 1);
}

void toggleDocument(Workspace &ws, Side which, int row)
{
    Table &list = documentList(ws, which);
    if (row < 1 || row >= list.rowCount())
        return;
    list.writeCell(row, 0, list.readCell(row, 0) != Table::kTrueText);
}

namespace
{
// Refuses a batch without a condition or without documents on both lists (saying so), else asks
// for its folder and enters batch mode.
bool startBatch(Workspace &ws, Ui &ui, const RunRequest &request)
{
    if (isBlank(request.condition1)) {
        ui.message(messages::kHeaderTitle, kNoBatchCondition);
        return false;
    }
    if (ws.queryDocuments.rowCount() <= 1 || ws.sourceDocuments.rowCount() <= 1) {
        ui.message(messages::kHeaderTitle, kNoBatchDocuments);
        return false;
    }
    std::string folder = ui.chooseFolder(std::string(kBatchFolderTitle) + shownPath(todaysBatchFolder()));
    while (!folder.empty() && (folder.front() == ' ' || folder.back() == ' '))
        folder.erase(folder.front() == ' ' ? folder.begin() : folder.end() - 1);
    ws.batchFolder = folder;
    ws.batchMode = true;
    ws.compareExtractButton.enabled = false;
    ws.deepExtractButton.enabled = false;
    return true;
}

// The run of a pair whose documents are loaded, and its workbook under the pair's name (if it
// needs one to tell it apart). False when 取消 came.
// `damage`: what of the pair's documents could not be read (they were imported in part).
bool runAndExport(Workspace &ws, Ui &ui, const RunRequest &request, const std::string &name, PairOutcome &pair,
    const std::string &damage)
{
    const RunResult ran = runCompareExtract(ws, ui, request);
    if (ran.ending == RunResult::Ending::Cancelled || ui.cancelRequested())
        return false;
    pair.rowsExtracted = rowsExtracted(ws);
    // A run that did not finish (refused, or stopped at a missing header, perhaps after some
    // tables) fails the pair with its reason; the rows it did extract are still written, and the
    // list of failures says so. A finished run that extracted nothing writes no workbook and is
    // counted apart.
    if (!ran.finished())
        pair.failure = ran.reason;
    // A document read in part gives a part of the result: the pair is not a success either.
    if (!damage.empty())
        pair.failure += (pair.failure.empty() ? "" : "；") + damage;
    const ExportOutcome exported = pair.rowsExtracted > 0
        ? writeExport(
            ws, ui, {batchExportPath(ws, name.empty() ? ws.exportNameStem : name), request.options.exportSummary})
        : ExportOutcome{};
    if (exported.cancelled)
        return false;
    if (!exported.path.empty()) {
        pair.written = exported.path;
        if (!pair.failure.empty())
            pair.failure += messages::pairWroteIncomplete(pair.rowsExtracted, fileNameOf(exported.path));
    } else if (!exported.error.empty()) {
        pair.failure += (pair.failure.empty() ? "" : "；") + messages::pairExportFailed(exported.error);
    }
    return true;
}

// The batch's end on the status line: how many pairs wrote, found nothing or failed, and where
// the workbooks are (a click opens the folder); the failed pairs with their reasons in a message.
void sayBatchDone(Workspace &ws, Ui &ui, const std::vector<PairOutcome> &outcomes, std::size_t total, bool cancelled)
{
    int written = 0, failed = 0, empty = 0;
    std::string failures;
    // A pair that failed part-way may still have written what it found: its workbook counts
    // as written, the pair as failed.
    for (const PairOutcome &p : outcomes) {
        if (!p.written.empty())
            ++written;
        if (!p.failure.empty()) {
            ++failed;
            failures += fileNameOf(p.query) + " ◇ " + fileNameOf(p.source) + "：" + p.failure + "\r\n";
        } else if (p.written.empty())
            ++empty;
    }
    ws.statusLine.show(messages::batchDone(cancelled, outcomes.size(), total, written, empty, failed, ws.batchFolder),
        failed > 0 || cancelled ? colours::red : colours::magenta);
    // A click on the status line opens the folder the workbooks are in.
    if (written > 0)
        ws.statusLine.link = ws.batchFolder;
    if (failed > 0)
        ui.message(messages::kTitle, messages::batchFailures(failed, failures));
}
} // namespace

std::vector<PairOutcome> runBatch(Workspace &ws, Ui &ui, const std::function<void(const PairOutcome &)> &onPair)
{
    return runBatch(ws, ui, runRequestOf(ws), onPair);
}

std::vector<PairOutcome> runBatch(
    Workspace &ws, Ui &ui, const RunRequest &request, const std::function<void(const PairOutcome &)> &onPair)
{
    if (!startBatch(ws, ui, request))
        return {};

    const std::vector<std::string> queries = tickedPaths(ws.queryDocuments);
    const std::vector<std::string> sources = tickedPaths(ws.sourceDocuments);
    const std::size_t total = queries.size() * sources.size();
    const std::vector<std::string> pairNames = distinctPairNames(queries, sources);
    std::vector<PairOutcome> outcomes;
    DocumentCache cache(ws.legacyCodePage);
    ui.progress(0);
    bool cancelled = false;
    for (std::size_t qi = 0; qi < queries.size(); ++qi) {
        const std::string &q = queries[qi];
        if (cancelled)
            break;
        ui.yield();
        const ReadResult &query = cache.get(q, Side::Query, ui);
        if (ui.cancelRequested()) {
            cancelled = true;
            break;
        }
        const bool queryLoaded = loadCopy(ws, ui, Side::Query, q, query);
        for (std::size_t si = 0; si < sources.size(); ++si) {
            const std::string &s = sources[si];
            ui.yield();
            // 取消 stops between pairs; a pair under way when it came is not counted.
            if (ui.cancelRequested()) {
                cancelled = true;
                break;
            }
            PairOutcome pair{q, s, 0, {}, {}};
            ws.statusLine.show(
                messages::batchPair(outcomes.size() + 1, total, fileNameOf(q), fileNameOf(s)), colours::black);
            ui.yield();
            if (!queryLoaded) {
                pair.failure = messages::queryUnreadable(query.error);
            } else {
                const ReadResult &source = cache.get(s, Side::Source, ui);
                // The next pair's documents are read while this pair runs.
                if (si + 1 < sources.size())
                    cache.prefetch(sources[si + 1], Side::Source);
                else if (qi + 1 < queries.size())
                    cache.prefetch(queries[qi + 1], Side::Query);
                if (ui.cancelRequested()) {
                    cancelled = true;
                    break;
                }
                if (!loadCopy(ws, ui, Side::Source, s, source)) {
                    pair.failure = messages::sourceUnreadable(source.error);
                } else if (!runAndExport(ws, ui, request, pairNames[qi * sources.size() + si], pair,
                               messages::documentsDamaged(query.document.damage, source.document.damage))) {
                    cancelled = true;
                    break;
                }
            }
            outcomes.push_back(pair);
            ui.progress(static_cast<double>(outcomes.size()) / std::max<std::size_t>(total, 1));
            if (onPair)
                onPair(outcomes.back());
        }
    }
    ui.progress(-1);
    // The batch is over: a later export from the menu asks for its file again.
    ws.batchMode = false;
    // The single-run buttons come back as after a run, unless multi-document mode is still on,
    // in which they stay off.
    ws.compareExtractButton.enabled = !ws.multiDocumentBox.checked;
    ws.deepExtractButton.enabled = !ws.multiDocumentBox.checked;

    sayBatchDone(ws, ui, outcomes, total, cancelled);
    return outcomes;
}
} // namespace tabrimo
