#pragma once

#include <string>

namespace tabrimo
{
// A threshold in per mille as a person reads it: 900 → "90%", 925 → "92.5%".
inline std::string percentText(int permille)
{
    std::string s = std::to_string(permille / 10);
    if (permille % 10 != 0)
        s += "." + std::to_string(permille % 10);
    return s + "%";
}

// How two texts are compared beyond the run's own rule (spaces and full-width spaces ignored).
// Every option starts off; with all off a run compares exactly as it always has.
struct MatchOptions
{
    bool ignoreCase = false;       // 忽略大小写
    bool foldWidth = false;        // 全角半角视为相同
    bool ignoreWhitespace = false; // 忽略所有空白
    bool numeric = false;          // 数字按数值比较
    bool similar = false;          // 相似匹配: 等同 and 不等 mean "similar at or above the threshold"
    int thresholdPermille = 900;   // of 相似匹配: 500..1000 (90 % is 900)
    bool exportSummary = false;    // 导出摘要: the export adds the sheet "比对摘要"

    // Whether any option changes how texts compare (the summary changes only the export).
    bool any() const { return ignoreCase || foldWidth || ignoreWhitespace || numeric || similar; }
    // Whether texts are rewritten before they are compared.
    bool folds() const { return ignoreCase || foldWidth || ignoreWhitespace || numeric; }

    // The options that are on, by their captions joined with "、" ("相似匹配 90%" with its
    // threshold); empty when none is.
    std::string describe() const
    {
        std::string s;
        auto add = [&s](const std::string &name) {
            if (!s.empty())
                s += "、";
            s += name;
        };
        if (ignoreCase)
            add("忽略大小写");
        if (foldWidth)
            add("全角半角视为相同");
        if (ignoreWhitespace)
            add("忽略所有空白");
        if (numeric)
            add("数字按数值比较");
        if (similar)
            add("相似匹配 " + percentText(thresholdPermille));
        return s;
    }
};

inline constexpr int kMinSimilarityPermille = 500;
} // namespace tabrimo
