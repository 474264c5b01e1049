#pragma once

#include <string>

#include "commands/messages.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// "导出": writes the result tables of the query tables in use into a new workbook, one sheet
// each, under the proposed name (a save dialog, or the batch folder in batch mode). Returns the
// path written, empty when nothing was written.
std::string exportResults(Workspace &ws, Ui &ui);

// What an export writes, asked for as a value: the result tables into `path` (its extension
// names the format), and the summary sheet 比对摘要 after them when `summary` is set (and a run
// was made). The window fills it from its save dialog and 匹配选项, a batch from its folder and
// request, the command line from its arguments.
struct ExportRequest
{
    std::string path;
    bool summary = false;
};

struct ExportOutcome
{
    std::string path;  // the workbook written, empty when none
    std::string error; // why writing failed
    bool noData = false;
    bool cancelled = false; // the person cancelled writing; nothing was written
};
// The same, saying why nothing was written.
ExportOutcome exportResultsDetailed(Workspace &ws, Ui &ui);
// Writes the export asked for, asking nothing: the caller chose the file (an existing one is
// replaced). Messages go to the person only outside a batch.
ExportOutcome writeExport(Workspace &ws, Ui &ui, const ExportRequest &request);
// Whether the window may close: yes unless the last run's results were never exported, when the
// person is asked "比对结果尚未导出，确定退出吗？" (导出 / 不导出直接退出 / 取消); 导出 closes once
// the workbook is written.
bool closingAllowed(Workspace &ws, Ui &ui);
// "导出并打开": the export, then the written file opened with its application.
void exportAndOpen(Workspace &ws, Ui &ui);

// The name an interactive export proposes: the export name stem with the condition text around
// its marker, and .xlsx when the stem's extension is not a workbook's.
std::string proposedExportPath(const std::string &stem, const std::string &conditionText);
// Where a batch saves its workbooks when no folder was chosen: today's dated folder in the
// documents folder.
std::string todaysBatchFolder();
// Where a batch writes the workbook named `stem` (a file name; .xlsx unless it names a workbook
// format): in the batch folder (today's, set when none was chosen), under a name no file has.
std::string batchExportPath(Workspace &ws, const std::string &stem);
// A path that names no existing file: "名单◇数据.xlsx", else "名单◇数据 (2).xlsx" and so on.
std::string unusedPath(const std::string &path);
} // namespace tabrimo
