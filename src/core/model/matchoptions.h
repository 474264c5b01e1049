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
// Every option starts off; with all off a run compares exactly as it always has. Each option is
// also an entry of kMatchOptions below, which everything that shows, reads or writes it goes by.
struct MatchOptions
{
    bool ignoreCase = false;
    bool foldWidth = false;
    bool ignoreWhitespace = false;
    bool ignorePunctuation = false;
    bool numeric = false;
    bool similar = false;        // 等同 and 不等 mean "similar at or above the threshold"
    int thresholdPermille = 900; // of 相似匹配: 500..1000 (90 % is 900)
    bool exportSummary = false;  // the export adds the sheet "比对摘要"

    // Whether any option changes how texts compare (the summary changes only the export).
    bool any() const;
    // Whether texts are rewritten before they are compared.
    bool folds() const;

    // The options that are on, by their captions joined with "、" ("相似匹配 90%" with its
    // threshold); empty when none is.
    std::string describe() const;
};

inline constexpr int kMinSimilarityPermille = 500;

// What an option does to a run.
enum class OptionRole
{
    Folds,   // rewrites both sides' texts before they compare (engine/keyfolding.cpp)
    Similar, // 相似匹配: compares by similarity, with its threshold
    Exports, // changes only what the export writes
};

// One entry per option, in the order the dialog, the JSON, describe() and the help list them.
// A new option is an entry here, its member above and, for a folding one, its rewriting in
// KeyFolder; the dialog, the command line (flag, usage, JSON), the panel's count, the status
// line and the help follow from this table.
struct MatchOptionEntry
{
    bool MatchOptions::*member;
    OptionRole role;
    const char *caption;     // the dialog's box, describe(), the proposed export name
    const char *explanation; // the dialog's line under the box
    const char *helpEffect;  // the help's table: what it does
    const char *helpExample; // the help's table: for example
    const char *flag;        // the command line
    const char *jsonKey;     // the command line's JSON
};

inline constexpr MatchOptionEntry kMatchOptions[] = {
    {&MatchOptions::ignoreCase, OptionRole::Folds, "忽略大小写",
        "字母不分大小写：身份证号末位 x 与 X 相同；希腊、俄文字母同样。",
        "拉丁字母（含全角）、希腊字母和俄文字母不分大小写", "身份证号“11010119900101123x”与“…123X”相同",
        "--ignore-case", "ignoreCase"},
    {&MatchOptions::foldWidth, OptionRole::Folds, "全角半角视为相同",
        "全角字母、数字、符号按半角比较：“ＡＢＣ１２３”与“ABC123”相同；。和、不变。",
        "全角字母、数字和符号（Ａ～ｚ、０～９、！～～）按对应的半角比较；句号“。”和顿号“、”不变",
        "“ＡＢＣ１２３”与“ABC123”相同", "--fold-width", "foldWidth"},
    {&MatchOptions::ignoreWhitespace, OptionRole::Folds, "忽略所有空白",
        "除空格外，制表符、换行和网页复制来的不换行空格也不计：单元格里多出的换行不再使“张三”对不上。",
        "除空格和全角空格外，制表符、换行、不换行空格（网页复制来的文字常有）等也不计",
        "单元格里多出的换行不再使“张三”对不上", "--ignore-whitespace", "ignoreWhitespace"},
    {&MatchOptions::ignorePunctuation, OptionRole::Folds, "忽略标点",
        "中英文标点都不计：“北京市（朝阳区）”与“北京市朝阳区”相同，“A-123”与“A123”相同。",
        "中英文标点（逗号、句号、顿号、引号、括号、书名号、破折号、省略号、间隔号、连字符等 Unicode 标点）都不计；"
        "同时开启“数字按数值比较”时，读作数字的内容仍按数值比较",
        "“北京市（朝阳区）”与“北京市朝阳区”相同；“A-123”与“A123”相同", "--ignore-punctuation", "ignorePunctuation"},
    {&MatchOptions::numeric, OptionRole::Folds, "数字按数值比较",
        "两边都是数字时按数值比较：“00123”“123”“123.0”相同，“1,234”与“1234”相同，“5%”即 0.05；"
        "夹有其他字符的（如“A00123”）仍按文字比较。",
        "两边都是数字时按数值比较：可带正负号、前导零、千位分隔符（每三位一个逗号）、小数，末尾的 % 表示百分之几；\n"
        "夹有其他字符的内容仍按文字比较。“包含”方式下比较的是数字的规范写法",
        "“00123”“123”“123.0”相同；“1,234”与“1234”相同；“5%”与“0.05”相同；“A00123”仍是文字", "--numeric", "numeric"},
    {&MatchOptions::similar, OptionRole::Similar, "相似匹配",
        "“等同”取相似度不低于下面阈值的行，“不等”取与所有值都不相似的行。相似度 = 1 − 改动的字数 ÷ 较长一方的字数："
        "“北京市朝阳区第一中学”与“北京朝阳区第一中学”少一个字，相似度 90%。只取第一个匹配时取最相似的一行。",
        "“等同”改为“相似度不低于阈值”，“不等”改为“与所有查找内容都不相似”；“包含”“不含”不受影响。\n"
        "相似度 = 1 − 编辑距离 ÷ 较长一方的字数（编辑距离是把一方改成另一方最少要增、删、改的字数）。\n"
        "只取第一个匹配时取最相似的一行（一样相似时取靠前的一行），“所有等同”时取所有达到阈值的行。阈值默认 90%，可设 "
        "50%～100%。\n"
        "靠相似而非完全相同找到的行以<span "
        "style=\"color:#c05000\">橙色文字</span>显示，鼠标停在该行上可看到它是为哪个查找值找到的、相似度多少；\n"
        "状态栏注明“其中相似匹配 N 项”，导出摘要中逐行列出（查找值、匹配值、相似度）",
        "“北京市朝阳区第一中学”与“北京朝阳区第一中学”相似度 90%；四个字的姓名只有完全相同才达到 "
        "90%，“欧阳建国”与“欧阳建华”相似度 75%",
        "--similar", "similar"},
    {&MatchOptions::exportSummary, OptionRole::Exports, "导出摘要",
        "导出的工作簿最后加一张“比对摘要”表：两个文档、条件和选项，以及每张需提取表查找、找到、未找到和空值的个数。",
        "导出的工作簿最后多一张“比对摘要”表：两个文档、比对条件、选项，每张需提取表查找、找到、未找到和空值的个数，\n"
        "开启相似匹配时还有相似匹配找到的各行；其他工作表不变",
        "", "--summary", "summary"},
};

inline bool MatchOptions::any() const
{
    for (const MatchOptionEntry &e : kMatchOptions)
        if (e.role != OptionRole::Exports && this->*e.member)
            return true;
    return false;
}

inline bool MatchOptions::folds() const
{
    for (const MatchOptionEntry &e : kMatchOptions)
        if (e.role == OptionRole::Folds && this->*e.member)
            return true;
    return false;
}

inline std::string MatchOptions::describe() const
{
    std::string s;
    for (const MatchOptionEntry &e : kMatchOptions) {
        if (e.role == OptionRole::Exports || !(this->*e.member))
            continue;
        if (!s.empty())
            s += "、";
        s += e.caption;
        if (e.role == OptionRole::Similar)
            s += " " + percentText(thresholdPermille);
    }
    return s;
}
} // namespace tabrimo
