/*
 * Holds the fixed message texts as string_view constants and, in the messages namespace, the texts
 * built from a file name, count or reason. Every builder is an inline function with no state,
 * returning a new string. Paths that are shown pass through shownPath, while plain file names are
 * used as given. grouped formats row counts for imported. The batch texts add a part only when its
 * count is non-zero or its folder is named.
 */
#pragma once

// The messages and status texts of the user's commands, in one place; the run's own texts come
// with it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtexts.h"
#include "platform/paths.h"

namespace tabrimo
{
using paths::shownPath;

// Import and export
inline constexpr std::string_view kBusyMessage = "正在导入或导出，请稍候继续……";
// This is asked before quitting while results are unexported.
inline constexpr std::string_view kResultsNotExported = "比对结果尚未导出，确定退出吗？";
inline constexpr std::string_view kNoDataToExport = "没有可导出数据，程序已返回！";

// Batch
inline constexpr std::string_view kNoBatchCondition = "你还未填入比对列头条件！";
// Both lists must have at least one ticked document before a batch runs.
inline constexpr std::string_view kNoBatchDocuments = "你还未添加需提取或被提取的文件！";
// The default folder's name is appended after this text.
inline constexpr std::string_view kBatchFolderTitle = "请选择比对结果保存的目录，如果未选择默认保存在 ";

// Table editing and the addition list
inline constexpr std::string_view kEmptyClipboard = "剪切板中没有内容，请重新复制！";
// A count of zero, below zero or blank means nothing is inserted.
inline constexpr std::string_view kNoRowsToInsert = "你输入的数小于、等于0或为空，将按不插入处理！";
inline constexpr std::string_view kEmptyAdditionMessage = "添加内容为空，不能进行！";

// The guard at start
inline constexpr std::string_view kThunderQuestion = "系统中迅雷已开启，将影响程序正确操作，请问是否关闭迅雷？";

// Texts made with a file name, a count or a reason.
namespace messages
{
inline std::string sheetsLeftOut(int count)
{
    // count is the number of sheets beyond the ten imported.
    return "已导入前 10 张表，另有 " + std::to_string(count) + " 张未导入。";
}

inline std::string reading(const std::string &file)
{
    return "正在读取“" + file + "”……";
}

inline std::string importCancelled(const std::string &file)
{
    return "已取消导入“" + file + "”，表格未做任何改动。";
}

// 1204 -> "1,204": counts a person reads at a glance.
inline std::string grouped(long long n)
{
    // The sign is taken off first, so commas only ever go between digits.
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    // -1204 becomes "1,204" and then "-1,204".
    return n < 0 ? "-" + digits : digits;
}

inline std::string imported(const std::string &file, int tables, long long rows)
{
    return "已导入“" + file + "”：" + std::to_string(tables) + " 张表，共 " + grouped(rows) + " 行";
}

inline std::string importFailedStatus(const std::string &file)
{
    return "导入失败：" + file;
}

inline std::string importFailed(const std::string &file, const std::string &why)
{
    // The second line, after CRLF, says the tables are unchanged.
    return "无法导入“" + file + "”：" + why + "\r\n表格未做任何改动。";
}

inline std::string macrosNotRun(const std::string &names)
{
    return "工作簿中的宏（" + names + "）未运行：导入的是工作簿中保存的数值。";
}

inline std::string droppedMany(std::size_t count, const std::string &first)
{
    // count includes the first file, so the rest is count - 1. Three dropped files read as one
    // imported and 2 not.
    return "一次拖入了 " + std::to_string(count) + " 个文件，只导入了第一个“" + first + "”，其余 "
        + std::to_string(count - 1) + " 个未导入。";
}

inline std::string cannotSave(const std::string &why)
{
    return "无法保存到目标位置（" + why + "）";
}

inline std::string replaceQuestion(const std::string &file)
{
    return "文件“" + file + "”已经存在，要替换它吗？";
}

inline std::string exporting(const std::string &target)
{
    // The target goes through shownPath, as in all export texts, while import texts use the file
    // name as given.
    return "正在导出到 " + shownPath(target) + " ……";
}

inline std::string exportCancelled(const std::string &file)
{
    return "已取消导出，未写出“" + file + "”。";
}

inline std::string exportFailedStatus(const std::string &target)
{
    return "导出失败：" + shownPath(target);
}

inline std::string exportFailed(const std::string &target, const std::string &why)
{
    return "导出到“" + shownPath(target) + "”失败：" + why;
}

inline std::string exported(const std::string &target)
{
    return "导出到  " + shownPath(target) + "   成功";
}

inline std::string exportedNoApplication(const std::string &target)
{
    return "导出到  " + shownPath(target) + "   成功；系统中没有能打开它的程序，请到该位置打开。";
}

inline std::string batchPair(std::size_t number, std::size_t total, const std::string &query, const std::string &source)
{
    // number and total are shown as given, so a caller numbering from 1 shows "第 1 / 4 对".
    return "批量比对：第 " + std::to_string(number) + " / " + std::to_string(total) + " 对  " + query + " ◇ " + source;
}

inline std::string queryUnreadable(const std::string &why)
{
    return "需提取文档无法读取：" + why;
}

inline std::string sourceUnreadable(const std::string &why)
{
    return "被提取文档无法读取：" + why;
}

// After the reason a pair's run did not finish: the rows it had extracted were written all the same.
inline std::string pairWroteIncomplete(int rows, const std::string &file)
{
    return "（已将提取到的 " + std::to_string(rows) + " 行写入“" + file + "”，结果不完整）";
}

// A damaged document whose readable part was imported: what is missing.
inline std::string importedInPart(const std::string &file, const std::vector<std::string> &damage)
{
    // Each damage entry gets its own CRLF line after the heading.
    std::string text = "“" + file + "”已损坏，只导入了能读出的部分：";
    for (const std::string &d : damage)
        text += "\r\n" + d;
    return text;
}

// What of a batch pair's documents could not be read; empty when both were whole.
inline std::string documentsDamaged(const std::vector<std::string> &query, const std::vector<std::string> &source)
{
    std::string text;
    // Query entries come first and all are joined by "；". For example, query {"A"} and source
    // {"B"} give "需提取文档已损坏：A；被提取文档已损坏：B". Two empty lists give "".
    for (const auto &[side, damage] : {std::pair{"需提取", &query}, std::pair{"被提取", &source}})
        for (const std::string &d : *damage)
            text += (text.empty() ? "" : "；") + std::string(side) + "文档已损坏：" + d;
    return text;
}

inline std::string pairExportFailed(const std::string &why)
{
    return "导出失败：" + why;
}

// `folder`: where the workbooks were written, named when there are any.
inline std::string batchDone(bool cancelled, std::size_t done, std::size_t total, int written, int empty, int failed,
    const std::string &folder = {})
{
    // A cancelled batch shows done / total, for example "批量比对已取消：完成 3 / 5 对，写出 2 个工作簿…". A
    // finished one shows only "共 5 对". The folder appears only when workbooks were written and it
    // is named.
    return std::string(cancelled ? "批量比对已取消：完成 " : "批量比对完成：共 ") + std::to_string(done)
        + (cancelled ? " / " + std::to_string(total) : std::string()) + " 对，写出 " + std::to_string(written)
        + " 个工作簿" + (written > 0 && !folder.empty() ? "，保存在“" + shownPath(folder) + "”" : std::string())
        + (empty > 0 ? "，" + std::to_string(empty) + " 对无可导出数据" : std::string())
        + (failed > 0 ? "，" + std::to_string(failed) + " 对失败" : std::string());
}

inline constexpr const char *kOpenFolderTip = "单击打开保存结果的文件夹";

inline std::string cannotOpenFolder(const std::string &folder)
{
    return "无法打开文件夹“" + shownPath(folder) + "”";
}

inline std::string batchFailures(int failed, const std::string &list)
{
    return "以下 " + std::to_string(failed) + " 对文档未能完成：\r\n" + list;
}

inline std::string additionFileUnreadable(const std::string &path)
{
    // The text promises the list is unchanged, so callers show it only before altering the list.
    return "无法读取文件“" + shownPath(path) + "”：文件不存在、无法打开或不是文本文件。列表未改动。";
}

inline std::string tooManyRows(int left, int most)
{
    return "最多还能插入 " + std::to_string(left) + " 行（一张表最多 " + std::to_string(most) + " 行），未插入任何行。";
}

inline std::string commandFailedStatus(const std::string &why)
{
    return "操作未能完成：" + why;
}

inline std::string commandFailed(const std::string &why)
{
    // This is the message-box form, ending with a full stop, while the status form omits it.
    return "操作未能完成：" + why + "。";
}

inline std::string helpWrittenNoApplication(const std::string &path)
{
    // This is shown when the help was written but could not be opened.
    return "帮助文档已写到 " + shownPath(path) + "，但系统中没有能打开它的程序，请到该位置打开。";
}
} // namespace messages
} // namespace tabrimo
