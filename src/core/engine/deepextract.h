#pragma once

#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
inline constexpr std::string_view kDeepExtractDone = "复制文件过程完成，你可进行再次提取了！";
inline constexpr std::string_view kNothingToExtract = "没有可进一步提取的数据，程序已返回！";

// 深入提取: the result tables become the source tables of the next run, each with a fresh
// sequence column, ticked to take part.
void deepExtract(Workspace &ws, Ui &ui);
} // namespace tabrimo
