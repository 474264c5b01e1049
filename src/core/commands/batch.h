#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/messages.h"
#include "engine/compareextract.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{

Table &documentList(Workspace &ws, Side list);
const Table &documentList(const Workspace &ws, Side list);

// 开启多文档 clicked: the box is now `ticked`.
void multiDocumentToggled(Workspace &ws, bool ticked);
// 添加比对文档 / 退出添加文档: swaps the document lists and the result tables.
void documentListButtonClicked(Workspace &ws);
// "添加文件": paths from a multi-select dialog join the list once each; every row is ticked.
void addDocuments(Workspace &ws, Ui &ui, Side list);
// Adds paths as the dialog would hand them over.
void addDocumentPaths(Workspace &ws, Ui &ui, Side list, const std::vector<std::string> &paths);
// "删除选定文件": the selected rows go.
void deleteSelectedDocuments(Workspace &ws, Ui &ui, Side list);
// "清空列表": every row but the header row goes.
void clearDocuments(Workspace &ws, Side list);
// A click on a row's tick cell.
void toggleDocument(Workspace &ws, Side list, int row);

// What became of one pair of a batch.
struct PairOutcome
{
    std::string query;
    std::string source;
    int rowsExtracted = 0;
    std::string written; // the workbook, empty when none was written
    // Why the pair failed (a document unreadable, its run refused or stopped, the export
    // failed), also when it wrote a workbook of what it found before; empty otherwise.
    std::string failure;
};

// 自动比对: every ticked query document against every ticked source document, in list order,
// one workbook per pair in the chosen folder. Each document is read once for the whole batch.
// `onPair` hears of each pair as it ends. Returns the pairs run (empty when refused). Each pair
// runs with the panel's settings, or with `request` (the command line's).
std::vector<PairOutcome> runBatch(Workspace &ws, Ui &ui, const std::function<void(const PairOutcome &)> &onPair = {});
std::vector<PairOutcome> runBatch(
    Workspace &ws, Ui &ui, const RunRequest &request, const std::function<void(const PairOutcome &)> &onPair);
} // namespace tabrimo
