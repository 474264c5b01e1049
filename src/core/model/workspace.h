#pragma once

#include <array>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/matchoptions.h"
#include "model/table.h"
#include "text/text.h"

namespace tabrimo
{
constexpr int kTablesPerGroup = 10;

enum class Group
{
    Query = 0,  // 需提取: the values to look for
    Source = 1, // 被提取: the data searched
    Result = 2, // 被提出: rows extracted by a run
};

struct CheckBox
{
    std::string caption;
    bool enabled = true;
    bool checked = false;
};

struct Label
{
    std::string text;
    bool enabled = true;
    bool visible = true;
    Rgb textColour = colours::black;
    // A folder or file a click on the label opens (the folder a batch wrote to); empty for none.
    std::string link;
    // A text with its colour: a status text never keeps the red of an earlier failure, nor the
    // link of an earlier text.
    void show(std::string_view shown, Rgb colour = colours::black)
    {
        text = shown;
        textColour = colour;
        link.clear();
    }
};

struct EditBox
{
    std::string text;
    bool enabled = true;
    bool readOnly = false;
};

struct Button
{
    std::string caption;
    bool enabled = true;
};

// The two sides of a comparison: the documents that hold the values to look for, and those
// searched. Imports, the document lists of a batch and the two upper groups of tables each
// come in these two.
enum class Side
{
    Query,
    Source,
};

constexpr Group groupOf(Side side)
{
    return side == Side::Query ? Group::Query : Group::Source;
}

// One tab control with its ten tables. Only the query and source groups use the participation
// check boxes.
struct TableGroup
{
    std::array<Table, kTablesPerGroup> tables;
    std::array<std::string, kTablesPerGroup> tabNames;
    std::array<CheckBox, kTablesPerGroup> participation;
    int currentTab = 0;   // 0-based tab the tab control shows; -1 when none is selected
    int currentTable = 0; // the table commands act on; keeps its value when no tab is selected

    Table &table(int number) { return tables[number - 1]; } // tables count from 1
    const Table &table(int number) const { return tables[number - 1]; }
    CheckBox &box(int number) { return participation[number - 1]; }
    const CheckBox &box(int number) const { return participation[number - 1]; }
};

// A table group as an edit found it (or an undo left it), to go back to: its tables, tabs and
// boxes, and what the window shows of the group beside them.
struct GroupState
{
    Group group = Group::Query;
    TableGroup tables;
    std::string fileLabel;
    bool imported = false;
    bool fitColumnsEnabled = false;
    bool includeAdditions = false; // the query group's 含增添
    int tablesInUse = 0;
    // The revisions of the group's tables the step applies to: a step whose tables changed since
    // by what cannot be undone (an import, a run) no longer applies.
    std::array<std::uint64_t, kTablesPerGroup> revisions{};
    // The revisions the tables had in the state kept here: once it is put back (under new
    // revisions), the next step that applied to it applies to them.
    std::array<std::uint64_t, kTablesPerGroup> origin{};
};

// The edits a person made to the tables, to undo and redo (commands/undo.h).
struct EditHistory
{
    std::deque<GroupState> undo, redo;
    // Bounds: steps kept, cells of one step (a group larger than that is edited without a way
    // back), cells of all steps together (the oldest go first). A cell of a typical sheet takes
    // some 40 bytes in a copy: 5 million cells, about 200 MB.
    static constexpr std::size_t kMaxSteps = 30;
    static constexpr std::size_t kMaxStepCells = 1'000'000;
    static constexpr std::size_t kMaxCells = 5'000'000;
};

// How values must match: the operators of the panel's labels.
enum class MatchOperator
{
    Equal,       // 等同
    Contains,    // 包含
    NotContains, // 不含: contains none of the query values
    NotEqual,    // 不等: equals none of the query values
};

// How two conditions join.
enum class Conjunction
{
    And,
    Or,
};

constexpr std::string_view operatorText(MatchOperator op)
{
    switch (op) {
    case MatchOperator::Equal: return "等同";
    case MatchOperator::Contains: return "包含";
    case MatchOperator::NotContains: return "不含";
    case MatchOperator::NotEqual: return "不等";
    }
    return "等同";
}

constexpr std::string_view conjunctionText(Conjunction c)
{
    return c == Conjunction::And ? "and" : "or";
}

constexpr bool isExclusion(MatchOperator op)
{
    return op == MatchOperator::NotContains || op == MatchOperator::NotEqual;
}

// The match settings as the panel below the tables shows them. The operators and the
// conjunction are values; their labels show their texts (set only through the setters).
struct MatchSettings
{
    EditBox condition1; // the header of the first condition column
    EditBox condition2; // the header of the second condition column
    Label operator1;    // the first condition's operator: 等同 包含 不含 不等
    Label operator2;    // the second condition's operator: 等同 包含
    Label conjunction;  // and / or
    CheckBox allEqual;  // 所有等同 / 分表提取
    Label condition1Title;
    Label condition2Title;

    MatchOperator op1 = MatchOperator::Equal;
    MatchOperator op2 = MatchOperator::Equal;
    Conjunction join = Conjunction::And;
    MatchOptions options; // 匹配选项: kept for the session

    void setOperator1(MatchOperator op)
    {
        op1 = op;
        operator1.text = operatorText(op);
    }
    void setOperator2(MatchOperator op)
    {
        op2 = op;
        operator2.text = operatorText(op);
    }
    void setConjunction(Conjunction c)
    {
        join = c;
        conjunction.text = conjunctionText(c);
    }
};

// What a run counts of one query table's values: every mode counts each value (or pair of
// values) once, through add().
struct ValueCounts
{
    int lookedFor = 0; // non-blank values (pairs) looked for
    int found = 0;     // of those, found in some source row
    int notFound = 0;
    int blank = 0; // blank values (pairs), not looked for

    void add(bool isBlank, bool isFound)
    {
        if (isBlank) {
            ++blank;
            return;
        }
        ++lookedFor;
        isFound ? ++found : ++notFound;
    }
};

// The columns of the summary sheet's table of counts, after the query table's name: a new
// count is a member of ValueCounts, its counting in add() and its column here.
struct SummaryColumn
{
    const char *heading;
    int ValueCounts::*count;
};
inline constexpr SummaryColumn kSummaryColumns[] = {
    {"查找值", &ValueCounts::lookedFor},
    {"找到", &ValueCounts::found},
    {"未找到", &ValueCounts::notFound},
    {"空值", &ValueCounts::blank},
};

// What the last run looked for and found, for the export's summary sheet.
struct RunSummary
{
    struct TableCounts
    {
        int table = 0;    // the query table, 1..10
        std::string name; // its tab name
        ValueCounts values;
    };
    // A result row found by 相似匹配 and not as it is: the query value(s), the source's text(s)
    // and how alike they are (0 to 1).
    struct SimilarFind
    {
        int table = 0; // the query table, 1..10
        std::string value;
        std::string matched;
        double similarity = 0;
    };
    bool made = false;      // a run has filled it
    std::string conditions; // the conditions as the panel showed them
    std::string options;    // the match options that were on, empty for none
    std::string mode;       // first match, all matches, or which exclusion
    std::vector<TableCounts> tables;
    bool similar = false; // 相似匹配 was on for an equal run: similarFinds says what it added
    std::vector<SimilarFind> similarFinds;
    std::string failure; // why the run stopped before its end (a header not found); empty if it did not
};

inline const char *const kDefaultTabNames[kTablesPerGroup] = {
    "表一", "表二", "表三", "表四", "表五", "表六", "表七", "表八", "表九", "表十"};

// "Tabrimo    当前版本:" and the program's version, the one the packages carry (the project's
// version in CMakeLists.txt).
std::string windowTitleText();
inline constexpr std::string_view kStatusIdle = "文档提取结果";

// Everything the user works on in the main window, for the life of the window. The window holds
// no state of its own: it shows this and forwards events to commands.
class Workspace
{
public:
    Workspace();

    TableGroup &group(Group g) { return m_groups[static_cast<int>(g)]; }
    const TableGroup &group(Group g) const { return m_groups[static_cast<int>(g)]; }
    TableGroup &query() { return group(Group::Query); }
    TableGroup &source() { return group(Group::Source); }
    TableGroup &result() { return group(Group::Result); }
    const TableGroup &query() const { return group(Group::Query); }
    const TableGroup &source() const { return group(Group::Source); }
    const TableGroup &result() const { return group(Group::Result); }

    // Takes the group's current tab as its current table (an unselected tab control leaves the
    // previous one) and returns it.
    Table &resolveCurrentTable(Group g);
    int resolveCurrentTableNumber(Group g);
    // The same table, only looked at: what a command that only reads acts on, without taking the
    // current table (which a run writes as it goes).
    const Table &shownCurrentTable(Group g) const;

    std::string windowTitle = windowTitleText();

    Label queryFileLabel;         // the query document's file name
    Label sourceFileLabel;        // the source document's file name
    Label statusLine;             // the status line under the upper tables
    Label statusLine2;            // the status line shown instead while the result area is maximized
    Label queryGroupTitle;        // the query group's title: carries the mode tint
    Label resultToggle;           // 最大化 / 还原: shows resultMaximized
    bool resultMaximized = false; // the result tables fill the table area

    MatchSettings settings;

    Button compareExtractButton;  // 比对提取
    Button deepExtractButton;     // 深入提取
    Button helpButton;            // 帮助更新
    Button autoCompareButton;     // 自动比对: the batch
    Button documentListButton;    // 添加比对文档: shows the document lists
    CheckBox multiDocumentBox;    // 开启多文档
    Button additionButton;        // 增添: shows the addition editor
    CheckBox includeAdditionsBox; // 含增添: the additions join the query values
    CheckBox macroBox;            // 表包含宏

    // The addition list: extra query values, one a line.
    std::string additionsText;
    bool additionEditorVisible = false;
    // What the main window gave up when the editor opened beside it (moved right by the first,
    // narrower by the second), given back when the editor closes.
    int roomGivenLeft = 0;
    int roomGivenWidth = 0;

    // The "调整列宽" items of the query and source menus, one for all ten tables of a group.
    bool queryFitColumnsEnabled = false;
    bool sourceFitColumnsEnabled = true;

    bool runInProgress = false;
    bool importInProgress = false;
    bool exportInProgress = false; // an export holds the busy guard of imports
    // The macro-name bar's text (表包含宏): names of macros, separated by commas.
    std::string macroNames;
    bool batchMode = false;
    // A command that changes tables or settings is under way (set by runCommand).
    bool commandRunning = false;

    // Whether some work holds the tables: while it does, only looking, scrolling and 取消 are
    // taken (runCommand refuses every other command).
    bool busy() const { return commandRunning || runInProgress || importInProgress || exportInProgress || batchMode; }
    // What a command refused while work runs was told; the status line shows it until the work
    // ends and its own text comes back.
    std::string busyNote;

    int queryTablesInUse = 0;
    int sourceTablesInUse = 0;
    std::string conditionText;
    RunSummary lastRun;
    bool resultsExported = false; // the last run's results were written to a workbook since
    bool queryImported = false;
    bool sourceImported = false;
    std::string exportNameStem;
    EditHistory history;     // 撤销 / 重做
    std::string batchFolder; // where batch runs save their workbooks; empty for the default
    // The documents imported one at a time (not a batch's), the latest first, each once, at most
    // kRecentImports of them: the window's 最近导入 and what it keeps for the next start.
    std::vector<std::string> recentImports;
    static constexpr std::size_t kRecentImports = 10;
    void rememberImport(const std::string &path)
    {
        std::erase(recentImports, path);
        recentImports.insert(recentImports.begin(), path);
        if (recentImports.size() > kRecentImports)
            recentImports.resize(kRecentImports);
    }
    // The code page of old documents that do not say theirs (an iconv name); empty: decided by
    // each document's locale, else GB18030. The command line's --codepage sets it.
    std::string legacyCodePage;

    // The document lists of multi-document mode: column 0 the tick, column 1 the path, row 0
    // the header row.
    Table queryDocuments;            // the list of query documents of a batch
    Table sourceDocuments;           // the list of source documents of a batch
    bool documentListsShown = false; // the document lists stand in place of the result tabs

    // The sort memory of the result tables' title double-clicks, one for all ten tables.
    int sortColumn = 0;
    bool sortedDescending = false; // the last sort of sortColumn was descending
    // The result table the last title double-click sorted (1..10; 0: none) and its revision
    // then: its title shows the sort's arrow until the table changes.
    int sortedTable = 0;
    std::uint64_t sortedRevision = 0;
    bool showsSortArrow(int number) const
    {
        return sortedTable == number && result().table(number).revision() == sortedRevision;
    }

    std::mt19937 random;

private:
    std::array<TableGroup, 3> m_groups;
};
} // namespace tabrimo
