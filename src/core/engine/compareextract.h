#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// How a run matches query values with source rows, chosen from the match settings.
enum class RunMode
{
    FirstMatchEqual,     // 等同, one condition, first match
    AllEqual,            // 等同 with 所有等同 ticked
    Contains,            // 包含, one condition
    FirstMatchTwo,       // two conditions, both 等同, first match
    AllTwo,              // two conditions, every other combination
    ExclusionPerQuery,   // 不等 / 不含 with 分表提取 ticked
    ExclusionOverAll,    // 不等 / 不含 over all query tables
};

RunMode selectMode(const MatchSettings &settings);

namespace status
{
inline constexpr std::string_view kRunStart = "文档比对提取结果";
inline constexpr std::string_view kWorking = "§文档比对提取结果§  正在提取中，请稍候…………";
inline constexpr std::string_view kNothingFound = "§文档比对提取结果§  未找到符合条件的项";
inline constexpr std::string_view kFoundPrefix = "§文档比对提取结果§  共找到项: ";
inline constexpr std::string_view kCancelled = "§文档比对提取结果§  已取消，结果表已清空";
} // namespace status

namespace messages
{
inline constexpr std::string_view kTitle = "温馨提示！";
inline constexpr std::string_view kHeaderTitle = "温馨提示";
inline constexpr std::string_view kNoQueryTable = "请选择需提取的文档表格";
inline constexpr std::string_view kNoSourceTable = "请选择被提取的文档表格";
inline constexpr std::string_view kNoTables = "请选择 \"需提取的和被提取\" 文档表格";
inline constexpr std::string_view kNoCondition = "请填入比对条件！然后继续！";
inline constexpr std::string_view kQueryHeaderMissing =
    "需提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";
inline constexpr std::string_view kSourceHeaderMissing =
    "被提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";
} // namespace messages

// The 比对提取 button: clears the batch mode, locks the settings, records the condition text and
// runs compareExtract.
void compareExtractClicked(Workspace &ws, Ui &ui);

// The end of every run, also of one that stopped early: settings unlocked, progress hidden.
void endRun(Workspace &ws, Ui &ui);

// One compare-extract run over the ticked query and source tables into the result tables.
void compareExtract(Workspace &ws, Ui &ui);

// Building blocks shared by the run's modes.
struct HeaderCell
{
    int row = -1;
    int column = -1;
};
// The first cell, row by row and left to right, whose space-stripped text equals the
// space-stripped header.
std::optional<HeaderCell> findHeader(const Table &table, std::string_view strippedHeader);
// A query table has data when one of its cells in rows 1..5 is not blank; a source table is
// judged without its sequence column 0.
bool hasData(const Table &table, int firstColumn);
// Finishing: fixed header row, trailing blank rows and columns removed, widths fitted. With
// `dedupeTotal`, rows whose column 0 repeats an earlier row's go too, each lowering the total.
void finishResultTable(Table &result, Ui &ui, int *dedupeTotal = nullptr);
// Numbering: a "备注序号" column counting the rows, column 0 marked as the sequence column.
void numberResultTable(Table &result);
} // namespace tabrimo
