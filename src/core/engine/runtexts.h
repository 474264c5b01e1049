#pragma once

// What a run shows: its status texts and its messages.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace tabrimo
{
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
inline constexpr std::string_view kQueryHeaderMissing
    = "需提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";
inline constexpr std::string_view kSourceHeaderMissing
    = "被提取的文档中存在：\r\n\r\n没有你输入的表列头的工作表\r\n请重新输入！\r\n程序已中止提取！";

// What a run that stopped at a missing header says of it where no message box does (a batch's
// list of failed pairs).
inline std::string headerMissing(bool querySide, std::string_view header)
{
    return std::string(querySide ? "需提取" : "被提取") + "的文档中没有找到表列头“" + std::string(header) + "”";
}

// A similarity as a whole percentage, never rounded up to 100 % (the row is not identical).
inline std::string similarityPercent(double similarity)
{
    const int percent = std::min(99, static_cast<int>(std::floor(similarity * 100 + 1e-9)));
    return std::to_string(percent) + "%";
}

// What hovering a row found by 相似匹配 shows.
inline std::string similarFindNote(const std::string &value, double similarity)
{
    return "相似匹配：查找值“" + value + "”，相似度 " + similarityPercent(similarity);
}

// How many of the run's finds 相似匹配 made (the counts already include them).
inline std::string similarFinds(std::size_t count)
{
    return "其中相似匹配 " + std::to_string(count) + " 项";
}
} // namespace messages

inline constexpr std::string_view kDeepExtractDone = "复制文件过程完成，你可进行再次提取了！";
inline constexpr std::string_view kNothingToExtract = "没有可进一步提取的数据，程序已返回！";
} // namespace tabrimo
