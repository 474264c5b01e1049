#pragma once

// The messages and status texts of the user's commands, in one place; the run's own texts come
// with it.

#include <string_view>

#include "engine/runtexts.h"

namespace tabrimo
{
// Import and export
inline constexpr std::string_view kBusyMessage = "正在导入或导出，请稍候继续……";
inline constexpr std::string_view kNoDataToExport = "没有可导出数据，程序已返回！";

// Batch
inline constexpr std::string_view kNoBatchCondition = "你还未填入比对列头条件！";
inline constexpr std::string_view kNoBatchDocuments = "你还未添加需提取或被提取的文件！";
inline constexpr std::string_view kBatchFolderTitle = "请选择比对结果保存的目录，如果未选择默认保存在 ";

// Table editing and the addition list
inline constexpr std::string_view kEmptyClipboard = "剪切板中没有内容，请重新复制！";
inline constexpr std::string_view kNoRowsToInsert = "你输入的数小于、等于0或为空，将按不插入处理！";
inline constexpr std::string_view kEmptyAdditionMessage = "添加内容为空，不能进行！";

// The guard at start
inline constexpr std::string_view kThunderQuestion = "系统中迅雷已开启，将影响程序正确操作，请问是否关闭迅雷？";
} // namespace tabrimo
