/*
 * Tests the match options from the key they build up to a whole run. KeyFolding checks what each
 * option folds or strips. The Similarity tests measure boundedLevenshtein and SimilarityIndex
 * against the local full-table distance and a scan of every pair. The MatchOptionsRun fixture
 * fills table 1 of the query and source sides, sets options, operator and the all-matches flag,
 * clicks compare-extract and reads the sequence column of result table 1. optionsFrom, levenshtein
 * and similarPlain serve as the reference throughout, with thresholds in permille, so 900 is 90 %.
 */
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "commands/comparejob.h"
#include "commands/run.h"
#include "engine/keyfolding.h"
#include "engine/similarity.h"
#include "fakeui.h"
#include "tables.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
// Each flag is set by a substring search, so "punct numeric width" turns on three of them and ""
// turns all six off. Any other word in the list is ignored, and thresholdPermille keeps
// MatchOptions' default.
MatchOptions optionsFrom(std::string_view names)
{
    MatchOptions o;
    o.ignoreCase = names.find("case") != std::string_view::npos;
    o.foldWidth = names.find("width") != std::string_view::npos;
    o.ignoreWhitespace = names.find("space") != std::string_view::npos;
    o.ignorePunctuation = names.find("punct") != std::string_view::npos;
    o.numeric = names.find("numeric") != std::string_view::npos;
    o.similar = names.find("similar") != std::string_view::npos;
    return o;
}

// The plain Levenshtein distance on characters, the whole table.
int levenshtein(std::string_view a, std::string_view b)
{
    // Both texts are decoded into code points, so a three-byte character such as 北 costs one edit,
    // not three.
    std::vector<char32_t> x, y;
    decodeCharacters(a, x);
    decodeCharacters(b, y);
    // Only two rows of the table are kept: prev is row i-1 and cur is row i. Row 0 is the distance
    // from an empty prefix, which is j insertions.
    std::vector<int> prev(y.size() + 1), cur(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j)
        prev[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= x.size(); ++i) {
        cur[0] = static_cast<int>(i);
        // Each cell takes the cheapest of a substitution (free when the characters agree), a
        // deletion and an insertion.
        for (std::size_t j = 1; j <= y.size(); ++j)
            cur[j] = std::min({prev[j - 1] + (x[i - 1] != y[j - 1]), prev[j] + 1, cur[j - 1] + 1});
        // The swap makes the row just filled the previous one. The answer is therefore read from
        // prev, which is also right when x is empty and the loop never runs.
        std::swap(prev, cur);
    }
    return prev[y.size()];
}

// Two texts are similar when the unchanged characters reach permille/1000 of the longer text,
// compared in integers. Example: 10 and 9 characters one deletion apart give 1000*(10-1)=9000 >=
// 900*10, so they are similar at 900; with two edits, 8000 < 9000 and they are not.
bool similarPlain(std::string_view a, std::string_view b, int permille)
{
    // Without this guard, two empty texts would give 0 >= 0 and count as similar; here an empty
    // text is similar to nothing.
    if (a.empty() || b.empty())
        return false;
    std::vector<char32_t> x, y;
    decodeCharacters(a, x);
    decodeCharacters(b, y);
    const int longer = static_cast<int>(std::max(x.size(), y.size()));
    return 1000 * (longer - levenshtein(a, b)) >= permille * longer;
}
} // namespace

// The first case has every option off and expects the text back unchanged; every other case names
// the options that must cause the change shown.
TEST(KeyFolding, EachOptionFoldsOnlyWhatItNames)
{
    struct Case
    {
        const char *options;
        const char *text;
        const char *folded;
    };
    const Case cases[] = {
        {"", "ＡＢＣ１２３x\t", "ＡＢＣ１２３x\t"}, {"case", "ID11010X", "id11010x"},
        {"case", "ÀÉÎ Straße ΣΑΣ ς ПРИВЕТ Ёж Ｘ", "àéî straße σασ σ привет ёж ｘ"}, {"case", "Łódź Ÿ", "łódź ÿ"},
        // Every capital with a small letter, from Unicode's own table; İ and the final sigma fold
        // as they always did.
        {"case", "ΆΡΤΑ ΈΉΊΌΎΏΪΫ", "άρτα έήίόύώϊϋ"}, {"case", "ҚАЗАҚСТАН ҐӘҒҢӨҮҰҺ Ѡ", "қазақстан ґәғңөүұһ ѡ"},
        {"case", "İ ǅ ẞ Ա Ｚ", "ı ǆ ß ա ｚ"}, {"case", "中文ＡＢ한국", "中文ａｂ한국"},
        {"width", "ＡＢＣ１２３，！", "ABC123,!"}, {"width", "。、「」ｶ", "。、「」ｶ"}, // no other folding
        {"width case", "ＡＢＣ", "abc"}, {"space", "a\tb\r\nc\u00a0d\u2003e\u200bf", "abcdef"},
        {"", "a\u00a0b", "a\u00a0b"}, {"numeric", "00123", "123"}, {"numeric", "123.0", "123"},
        {"numeric", "+1,234.50", "1234.5"}, {"numeric", "-0.00", "0"}, {"numeric", "5%", "0.05"},
        {"numeric", "12,300%", "123"}, {"numeric", ".5", "0.5"},
        {"numeric", "1,23", "1,23"},                                    // separators only in whole groups of three
        {"numeric", "1234,567", "1234,567"}, {"numeric", "1e5", "1e5"}, // no exponent
        {"numeric", "123abc", "123abc"}, {"numeric", "-", "-"}, {"numeric width", "００１２３", "123"},
        {"numeric space", "1 2\t3", "1 23"}, // ASCII spaces are the run's to strip, before folding
        // Unicode's punctuation, ASCII's symbols that are not punctuation stay.
        {"punct", "北京市（朝阳区）", "北京市朝阳区"}, {"punct", "A-123", "A123"},
        {"punct", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~a", "$+<=>^`|~a"},
        {"punct", "，。、；：？！“”‘’（）【】《》—…·「」〔〕～", "～"}, {"punct", "ＡＢ－１＄", "ＡＢ１＄"},
        {"punct width", "ＡＢ－１＄", "AB1$"},
        // Under 数字按数值比较 a number is read whole; only what is not a number loses its punctuation.
        {"punct numeric", "1,234.50", "1234.5"}, {"punct numeric", "-5%", "-0.05"},
        {"punct numeric", "A-1,2.3", "A123"}, {"punct numeric", "(0123)", "123"},
        {"punct",
            "\xff,"
            "A",
            "\xff"
            "A"}, // a broken byte stays, the comma after it goes
        {"case",
            "\xff\xfe"
            "A",
            "\xff\xfe"
            "a"}, // broken bytes stay
    };
    // The options and the input go into the failure message, so the failing row can be told apart
    // among the many cases.
    for (const Case &c : cases)
        EXPECT_EQ(KeyFolder(optionsFrom(c.options)).folded(c.text), c.folded) << c.options << " / " << c.text;
}

// boundedLevenshtein may stop once the distance passes bound, but it must then report exactly
// bound + 1. Any distance within the bound must equal the full table's result.
TEST(Similarity, BoundedDistanceAgreesWithTheWholeTable)
{
    // The fixed seed makes the 3000 pairs the same on every run.
    std::mt19937 rng(3);
    const char *alphabet[] = {"a", "b", "c", "北", "京", "市"};
    auto word = [&] {
        // Words have 0 to 8 characters and mix one-byte and three-byte characters, so empty words
        // and multi-byte edits are both covered.
        std::string s;
        for (int n = rng() % 9; n > 0; --n)
            s += alphabet[rng() % 6];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string a = word(), b = word();
        std::vector<char32_t> x, y;
        decodeCharacters(a, x);
        decodeCharacters(b, y);
        // bound runs from 0 to 4. With bound 0, any difference at all must come back as 1.
        const int bound = rng() % 5;
        const int plain = levenshtein(a, b);
        EXPECT_EQ(boundedLevenshtein(x, y, bound), std::min(plain, bound + 1)) << a << " / " << b << " / " << bound;
    }
}

// For each threshold the index must return exactly the ids that similarPlain accepts, in ascending
// id order, because expected is built in that order and compared as a vector. Each reported
// distance must be the full distance, and anySimilar must agree with whether anything was found.
TEST(Similarity, IndexFindsExactlyWhatAPairwiseScanFinds)
{
    std::mt19937 rng(11);
    const char *alphabet[] = {"张", "王", "伟", "芳", "北", "京", "a", "1"};
    auto word = [&](int maxLength) {
        std::string s;
        for (int n = rng() % (maxLength + 1); n > 0; --n)
            s += alphabet[rng() % 8];
        return s;
    };
    for (const int permille : {500, 667, 800, 900, 950, 1000}) {
        std::vector<std::string> store;
        // Every third text has at most 4 characters and the rest up to 16, so lengths differ
        // widely and some texts are empty.
        for (int i = 0; i < 400; ++i)
            store.push_back(word(i % 3 == 0 ? 4 : 16));
        const std::vector<std::string_view> texts(store.begin(), store.end());
        const SimilarityIndex index(texts, permille);
        // found is reused across queries. The exact comparison below holds only if similar leaves
        // just the current query's matches in it.
        std::vector<SimilarityIndex::Match> found;
        for (int q = 0; q < 150; ++q) {
            // One query in four is copied from the store, so identical hits occur; the others are
            // fresh words of up to 5 or 16 characters.
            const std::string query = q % 4 == 0 ? store[rng() % store.size()] : word(q % 2 ? 5 : 16);
            std::vector<std::int32_t> expected;
            for (std::size_t id = 0; id < store.size(); ++id)
                if (similarPlain(query, store[id], permille))
                    expected.push_back(static_cast<std::int32_t>(id));
            index.similar(query, found);
            std::vector<std::int32_t> ids;
            for (const auto &m : found) {
                ids.push_back(m.id);
                // The distance is checked against the unbounded table, not against
                // boundedLevenshtein.
                EXPECT_EQ(m.distance, levenshtein(query, store[m.id]));
            }
            EXPECT_EQ(ids, expected) << permille << " " << query;
            EXPECT_EQ(index.anySimilar(query), !expected.empty()) << permille << " " << query;
        }
    }
}

// Texts beyond 64 characters are measured without the bit-parallel path.
TEST(Similarity, LongTextsToo)
{
    // Texts have 60 to 74 characters, so some lie below 64 and some beyond. Each query is a stored
    // text n characters long with two characters added, exactly two edits away from it. At 800,
    // 1000*n >= 800*(n+2) holds whenever n >= 8, which is why expected can never be empty.
    std::mt19937 rng(17);
    std::vector<std::string> store;
    for (int i = 0; i < 60; ++i) {
        std::string s;
        for (int n = 60 + rng() % 15; n > 0; --n)
            s += rng() % 2 ? "甲" : "b";
        store.push_back(s);
    }
    const std::vector<std::string_view> texts(store.begin(), store.end());
    const SimilarityIndex index(texts, 800);
    std::vector<SimilarityIndex::Match> found;
    for (int q = 0; q < 60; ++q) {
        std::string query = store[rng() % store.size()];
        // 乙 never occurs in the stored texts, so the two added characters are two insertions,
        // placed at the front for odd q and at the back for even q.
        query = q % 2 ? "乙乙" + query : query + "乙乙";
        std::vector<std::int32_t> expected;
        for (std::size_t id = 0; id < store.size(); ++id)
            if (similarPlain(query, store[id], 800))
                expected.push_back(static_cast<std::int32_t>(id));
        index.similar(query, found);
        std::vector<std::int32_t> ids;
        for (const auto &m : found)
            ids.push_back(m.id);
        EXPECT_EQ(ids, expected) << query;
        EXPECT_FALSE(expected.empty());
    }
}

// Names and addresses as office data gets them wrong, with the pairs a person would accept at 90 %
// and 80 %.
TEST(Similarity, ChineseNamesAndCompanies)
{
    // The trailing numbers are the indexes that Match.id reports.
    const std::vector<std::string> source = {
        "北京市朝阳区第一中学",                 // 0
        "上海浦东新区张江高科技园区管理委员会", // 1
        "深圳市腾讯计算机系统有限公司",         // 2
        "广州市天河区体育西路103号",            // 3
        "欧阳建国",                             // 4
        "欧阳建华",                             // 5
        "杭州阿里巴巴网络技术有限公司",         // 6
    };
    const std::vector<std::string_view> texts(source.begin(), source.end());
    struct Case
    {
        const char *query;
        int permille;
        std::vector<std::int32_t> similar;
    };
    // Worked numbers: "北京市朝阳区第二中学校" is a substitution plus an insertion from the ten-character
    // text 0, so longer is 11 and 1000*9=9000 < 900*11=9900. For the four-character pair at 750,
    // one edit gives 1000*3=3000 >= 750*4=3000, while at 900 it needs 3600.
    const Case cases[] = {
        {"北京朝阳区第一中学", 900, {0}},               // a character left out of ten
        {"北京市朝阳区第二中学", 900, {0}},             // one mistyped
        {"北京市朝阳区第二中学校", 900, {}},            // two edits in eleven
        {"上海浦东新区张江高科技园区管委会", 800, {1}}, // an abbreviation: 3 of 18 gone
        {"上海浦东新区张江高科技园区管委会", 900, {}},
        {"深圳市腾讯计算机系统有限公司", 1000, {2}},
        {"深圳腾讯计算机系统有限公司", 900, {2}},
        {"广州市天河区体育西路130号", 900, {}}, // two digits swapped: two edits in fourteen
        {"广州市天河区体育西路130号", 850, {3}},
        {"欧阳建国", 900, {4}}, // four characters: only identical reaches 90 %
        {"欧阳建国", 750, {4, 5}},
        {"杭州阿里巴巴网络科技有限公司", 900, {}}, // 科技 for 技术: two edits in fourteen
        {"杭州阿里巴巴网络科技有限公司", 850, {6}},
    };
    std::vector<SimilarityIndex::Match> found;
    for (const Case &c : cases) {
        // A fresh index is built for each case, because the threshold is fixed when the index is
        // constructed.
        const SimilarityIndex index(texts, c.permille);
        index.similar(c.query, found);
        std::vector<std::int32_t> ids;
        for (const auto &m : found)
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.similar) << c.query << " at " << c.permille;
    }
}

// Runs the real command on a Workspace that holds only query and source table 1. The rows passed
// in include the header row, and condition 1 is always the header 姓名.
class MatchOptionsRun : public ::testing::Test
{
protected:
    void setQuery(const Rows &rows)
    {
        // The box gets the same value that load in runcases.h gives a ticked table.
        fill(ws.query().table(1), rows);
        ws.query().box(1) = CheckBox{"", true, true};
    }
    void setSource(const Rows &rows)
    {
        fill(ws.source().table(1), rows);
        ws.source().box(1) = CheckBox{"", true, true};
    }
    void run(std::string_view op, std::string_view options, bool all = false)
    {
        ws.settings.options = optionsFrom(options);
        // The result of operatorNamed is dereferenced without a check, so op must be a name it
        // knows.
        ws.settings.setOperator1(*operatorNamed(op));
        ws.settings.allEqual.checked = all;
        ws.settings.condition1.text = "姓名";
        compareExtractClicked(ws, ui);
    }
    // The sequence texts of the result rows.
    std::vector<std::string> resultRows()
    {
        std::vector<std::string> rows;
        const Table &r = ws.result().table(1);
        // Row 0 of the result is skipped as the header. Column 0 holds the sequence text copied
        // from the source's 序 column, such as S1.
        for (int i = 1; i < r.rowCount(); ++i)
            rows.emplace_back(r.text(i, 0));
        return rows;
    }

    Workspace ws;
    FakeUi ui;
};

// One query value against one source cell, in every mode that compares: whether they match.
TEST_F(MatchOptionsRun, EachOptionInEachMode)
{
    // Each case gives the outcome for 等同 and 包含 only; 不等 and 不含 are derived from them below.
    struct Case
    {
        const char *options;
        const char *query;
        const char *cell;
        bool equal;           // 等同 finds the row (不等 then leaves it out)
        bool contains;        // 包含 finds the row (不含 then leaves it out)
        int notContains = -1; // 不含 keeps the row, where it differs from !contains: 不含 always
                              // compared ASCII letters without case
    };
    const Case cases[] = {
        {"", "id11010x", "ID11010X", false, false, 0}, {"case", "id11010x", "ID11010X", true, true},
        {"case", "11010x", "ID11010X", false, true}, {"", "ABC123", "ＡＢＣ１２３", false, false},
        {"width", "ABC123", "ＡＢＣ１２３", true, true}, {"width case", "abc", "ＡＢＣ１２３", false, true},
        {"width", "abc", "ＡＢＣ１２３", false, false, 0}, {"", "张三", "张\u00a0三", false, false},
        {"space", "张三", "张\u00a0三\t", true, true}, {"numeric", "123", "00123", true, true},
        {"numeric", "123.0", "00123", true, true}, {"numeric", "1234", "1,234", true, true},
        {"numeric", "0123", "A00123", false, true}, // a text with other characters stays text
        {"", "123", "00123", false, true}, {"similar", "北京朝阳区第一中学", "北京市朝阳区第一中学", true, false},
        {"similar", "北京市", "北京市朝阳区第一中学", false, true}, // 包含 stays containment
        {"similar case", "北京朝阳区第一中学abc", "北京市朝阳区第一中学ABC", true, false},
        {"", "北京市（朝阳区）", "北京市朝阳区", false, false},
        {"punct", "北京市（朝阳区）", "北京市朝阳区", true, true}, {"punct", "A-123", "编号A123。", false, true},
        {"punct numeric", "1,234.5", "1234.50", true, true},
        {"punct numeric", "12.5", "125", false, false}, // numbers keep their decimal point
    };
    for (const Case &c : cases) {
        for (const char *op : {"等同", "包含", "不等", "不含"}) {
            // A fresh Workspace for every case and operator means no result or setting carries
            // over from the run before.
            ws = Workspace();
            setQuery({{"姓名"}, {c.query}});
            // S2 holds a value that no case matches, and only whether S1 appears is checked.
            setSource({{"序", "姓名"}, {"S1", c.cell}, {"S2", "其他"}});
            run(op, c.options);
            const std::vector<std::string> rows = resultRows();
            const bool found = std::find(rows.begin(), rows.end(), "S1") != rows.end();
            const std::string_view o(op);
            // Example: the first case has contains false but notContains 0. With every option off,
            // 不含 still drops S1, because it compares ASCII letters without case, so "id11010x" and
            // "ID11010X" meet.
            const bool keptByNotContains = c.notContains >= 0 ? c.notContains == 1 : !c.contains;
            // 不等 is always the complement of 等同; only 不含 may differ from the complement of 包含.
            const bool expected = o == "等同" ? c.equal
                : o == "包含"                 ? c.contains
                : o == "不等"                 ? !c.equal
                                              : keptByNotContains;
            EXPECT_EQ(found, expected) << c.options << " / " << c.query << " / " << c.cell << " / " << op;
        }
    }
}

TEST_F(MatchOptionsRun, FirstMatchTakesTheMostSimilarAllMatchesTakeEvery)
{
    // The query holds an identical value, a value no row matches, and a blank value.
    setQuery({{"姓名"}, {"北京市朝阳区第一中学"}, {"无关的值无关的值"}, {""}});
    setSource({{"序", "姓名"}, {"S1", "北京市朝阳区第一中学校"}, // 10 of 11
        {"S2", "北京市朝阳区第一中学"},                          // identical
        {"S3", "北京朝阳区第一中学"},                            // 9 of 10
        {"S4", "北京市朝阳区第一中学"}});                        // identical, later
    run("等同", "similar");
    const Table &r = ws.result().table(1);
    // S2 wins over S1 and S3 by being identical, and over S4 by coming earlier in source order.
    EXPECT_EQ(r.text(1, 0), "S2");
    EXPECT_EQ(r.text(2, 1), "无关的值无关的值");
    // The unmatched value appears in its own result row, in red.
    EXPECT_EQ(r.shownTextColour(2, 1), colours::red);
    // Only an identical row was found: similarity added nothing, and the status line says so.
    EXPECT_EQ(ws.statusLine.text,
        "§文档比对提取结果§  共找到项: 1   未找到项: 1  空查找内容不在统计内   "
        "其中相似匹配 0 项  （匹配选项：相似匹配 90%）");
    EXPECT_TRUE(r.rowNote(1).empty());
    EXPECT_EQ(ws.conditionText, "等同◇相似匹配 90%");
    // The blank query value is counted in blank only. lookedFor counts the other two, which split
    // into one found and one not found.
    EXPECT_EQ(ws.lastRun.tables.at(0).values.lookedFor, 2);
    EXPECT_EQ(ws.lastRun.tables.at(0).values.found, 1);
    EXPECT_EQ(ws.lastRun.tables.at(0).values.notFound, 1);
    EXPECT_EQ(ws.lastRun.tables.at(0).values.blank, 1);

    // Ties go to the first in source order; most similar wins over earlier rows.
    ws = Workspace();
    // S1 is one deletion from the nine-character query (9000 >= 9000). S2 is one substitution in
    // nine characters (8000 < 8100) and is not similar. S3 is identical, so S3 wins even though S1
    // comes first.
    setQuery({{"姓名"}, {"北京朝阳区第一中学"}});
    setSource(
        {{"序", "姓名"}, {"S1", "北京市朝阳区第一中学"}, {"S2", "北京朝阳区第二中学"}, {"S3", "北京朝阳区第一中学"}});
    run("等同", "similar");
    EXPECT_EQ(ws.result().table(1).text(1, 0), "S3");
    // Rewriting S3's name to another one-substitution variant leaves S1 as the only similar row.
    ws.source().table(1).writeCell(3, 1, "北京朝阳区第三中学");
    run("等同", "similar");
    EXPECT_EQ(ws.result().table(1).text(1, 0), "S1");

    ws = Workspace();
    // S1 (one deletion) and S2 (one substitution) both reach 9000 >= 9000 against the
    // ten-character query. S3 is identical, and S4 is two edits away (8000) and drops out.
    // First-match mode takes S3; all-matches mode takes every similar row in source order.
    setQuery({{"姓名"}, {"北京市朝阳区第一中学"}});
    setSource({{"序", "姓名"}, {"S1", "北京朝阳区第一中学"}, {"S2", "北京市朝阳区第二中学"},
        {"S3", "北京市朝阳区第一中学"}, {"S4", "北京朝阳区第二中学"}});
    run("等同", "similar");
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"S3"}));
    run("等同", "similar", true);
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"S1", "S2", "S3"}));
}

// Two conditions: each 等同 condition is measured, 包含 stays containment; the first-match mode takes
// the row whose similarities add up to the most.
TEST_F(MatchOptionsRun, TwoConditionsUnderSimilarity)
{
    // The school names are measured on their own: S1 is three edits from the query's school in ten
    // characters (7000 < 9000), S2 one edit and S3 identical.
    setQuery({{"姓名", "单位"}, {"欧阳建国", "北京朝阳区第一中学"}});
    setSource(
        {{"序", "姓名", "单位"}, {"S1", "欧阳建国", "北京市海淀区第一中学"}, // name identical, school too different
            {"S2", "欧阳建国", "北京市朝阳区第一中学"},                      // 100 % + 90 %
            {"S3", "欧阳建国", "北京朝阳区第一中学"}});                      // 100 % + 100 %
    // Condition 2 uses the 单位 column of both tables. Its operator is left as the setting already
    // stands until setOperator2 is called below.
    ws.settings.condition2.text = "单位";
    run("等同", "similar");
    // S3 scores 100 % on both conditions and beats S2's 100 % + 90 %, so first-match mode returns
    // S3 alone.
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"S3"}));
    run("等同", "similar", true);
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"S2", "S3"}));
    ws.settings.setOperator2(MatchOperator::Contains);
    // The query's 单位 value becomes 第一中学, which all three schools contain, so S1 now passes as
    // well.
    ws.query().table(1).writeCell(1, 1, "第一中学");
    run("等同", "similar", true);
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"S1", "S2", "S3"}));
}

// Rows found by similarity and not as they are look different (their own text colour, a note on
// hovering with the query value and the similarity, which moves with the row), and the run
// lists them; identical finds stay as they were, in both modes.
TEST_F(MatchOptionsRun, SimilarFindsAreMarkedAndListed)
{
    // Both modes are expected to mark and list the single similar find in the same way.
    for (const bool all : {false, true}) {
        ws = Workspace();
        setQuery({{"姓名"}, {"北京朝阳区第一中学"}, {"上海"}});
        setSource({{"序", "姓名"}, {"S1", "北京市朝阳区第一中学"}, {"S2", "上海"}});
        run("等同", "similar", all);
        Table &r = ws.result().table(1);
        ASSERT_EQ(resultRows(), (std::vector<std::string>{"S1", "S2"})) << all;
        // The note carries the query value and 90 %, which is 9 of 10 characters kept.
        EXPECT_EQ(r.rowNote(1), "相似匹配：查找值“北京朝阳区第一中学”，相似度 90%");
        EXPECT_EQ(r.shownTextColour(1, 1), colours::similarMatch);
        // Only the matched cell takes the similar-match colour; the sequence column and the last
        // column keep their own colours.
        EXPECT_EQ(r.shownTextColour(1, 0), colours::magenta); // the sequence column keeps its colour
        EXPECT_EQ(r.shownTextColour(1, r.columnCount() - 1), colours::blue);
        EXPECT_TRUE(r.rowNote(2).empty());
        EXPECT_NE(r.shownTextColour(2, 1), colours::similarMatch);
        EXPECT_NE(ws.statusLine.text.find("其中相似匹配 1 项"), std::string::npos) << ws.statusLine.text;
        ASSERT_EQ(ws.lastRun.similarFinds.size(), 1u);
        const RunSummary::SimilarFind &f = ws.lastRun.similarFinds[0];
        EXPECT_EQ(f.table, 1);
        EXPECT_EQ(f.value, "北京朝阳区第一中学");
        EXPECT_EQ(f.matched, "北京市朝阳区第一中学");
        // The listed similarity is a fraction, while the threshold is in permille.
        EXPECT_DOUBLE_EQ(f.similarity, 0.9);
        // Sorting moves the note with its row.
        r.reorderRows(1, {1, 0});
        EXPECT_TRUE(r.rowNote(1).empty());
        EXPECT_EQ(r.rowNote(2), "相似匹配：查找值“北京朝阳区第一中学”，相似度 90%");
    }
    // Without the option nothing is noted or listed.
    run("等同", "");
    EXPECT_EQ(ws.statusLine.text.find("其中相似匹配"), std::string::npos);
    EXPECT_TRUE(ws.lastRun.similarFinds.empty());
}

TEST_F(MatchOptionsRun, ExclusionUnderSimilarityKeepsRowsSimilarToNoValue)
{
    // 上海市 is one edit in three characters (2000 < 2700), so it is not similar to 上海. S2 is three
    // edits from the first value, so S2 and S4 are the only rows no query value reaches.
    setQuery({{"姓名"}, {"北京朝阳区第一中学"}, {"上海"}});
    setSource({{"序", "姓名"}, {"S1", "北京市朝阳区第一中学"}, {"S2", "北京市海淀区第一中学"}, {"S3", "上海"},
        {"S4", "上海市"}});
    run("不等", "similar");
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"S2", "S4"}));
    // Kept rows are no finds: nothing is noted or counted as found by similarity.
    EXPECT_EQ(ws.statusLine.text.find("其中相似匹配"), std::string::npos);
    EXPECT_TRUE(ws.result().table(1).rowNote(1).empty());
}

TEST_F(MatchOptionsRun, AllOffIsTheRunAsItWas)
{
    // With every option off, case decides: "a" matches S2 only, and the condition text and status
    // line carry no options part.
    setQuery({{"姓名"}, {"a"}});
    setSource({{"序", "姓名"}, {"S1", "A"}, {"S2", "a"}});
    run("等同", "");
    EXPECT_EQ(resultRows(), (std::vector<std::string>{"S2"}));
    EXPECT_EQ(ws.statusLine.text, "§文档比对提取结果§  共找到项: 1   未找到项: 0  空查找内容不在统计内 ");
    EXPECT_EQ(ws.conditionText, "等同");
}

// Every indexed path with options on against a plain scan of every pair with the same folding.
TEST_F(MatchOptionsRun, IndexedPathsEqualAPlainScan)
{
    std::mt19937 rng(5);
    // The parts give every option something to act on: full-width and ASCII letters and digits,
    // CJK characters, a tab, a no-break space, separators and punctuation.
    const char *parts[] = {"Ａ", "a", "A", "1", "0", "１", "北", "京", "\t", "\u00a0", ",", ".", "（", "-"};
    auto word = [&] {
        std::string s;
        for (int n = rng() % 6; n > 0; --n)
            s += parts[rng() % std::size(parts)];
        return s;
    };
    for (const char *options : {"case width", "space numeric", "case width space numeric", "similar width",
             "similar case space", "punct", "punct numeric width", "similar punct"}) {
        // The three operators checked here are the ones the plain scan below can model.
        for (const char *op : {"等同", "包含", "不等"}) {
            for (const bool all : {false, true}) {
                ws = Workspace();
                Rows query{{"姓名"}}, source{{"序", "姓名"}};
                for (int i = 0; i < 40; ++i)
                    query.push_back({word()});
                for (int i = 0; i < 80; ++i)
                    source.push_back({"S" + std::to_string(i + 1), word()});
                setQuery(query);
                setSource(source);
                run(op, options, all);

                const MatchOptions o = optionsFrom(options);
                const KeyFolder folder(o);
                // The key strips spaces first and then folds, the same order the KeyFolding case
                // "numeric space" relies on.
                auto key = [&](const std::string &t) { return folder.folded(stripSpaces(t)); };
                // 包含 stays whole-character containment of non-empty keys even under similar.
                // Similar 等同 and 不等 use similarPlain, which already rejects empty keys. Otherwise
                // the keys must be equal and non-empty.
                auto matches = [&](const std::string &value, const std::string &cell) {
                    const std::string v = key(value), c = key(cell);
                    if (std::string_view(op) == "包含")
                        return !v.empty() && !c.empty() && containsWhole(c, v);
                    if (o.similar)
                        return similarPlain(v, c, o.thresholdPermille);
                    return !v.empty() && v == c;
                };
                std::vector<std::string> expected;
                // 不等 keeps, in source order, each source row that no query value matches.
                if (std::string_view(op) == "不等") {
                    for (std::size_t r = 1; r < source.size(); ++r) {
                        bool excluded = false;
                        for (std::size_t q = 1; q < query.size() && !excluded; ++q)
                            excluded = matches(query[q][0], source[r][1]);
                        if (!excluded)
                            expected.push_back(source[r][0]);
                    }
                } else if (std::string_view(op) == "等同" && !all) {
                    for (std::size_t q = 1; q < query.size(); ++q) {
                        // The most similar row, the first among equals (exact matching: the first).
                        int best = -1;
                        double bestScore = -1;
                        for (std::size_t r = 1; r < source.size(); ++r) {
                            if (!matches(query[q][0], source[r][1]))
                                continue;
                            double score = 1;
                            if (o.similar) {
                                const std::string v = key(query[q][0]), c = key(source[r][1]);
                                std::vector<char32_t> x, y;
                                decodeCharacters(v, x);
                                decodeCharacters(c, y);
                                const double longer = static_cast<double>(std::max(x.size(), y.size()));
                                // longer is never zero here, because matches has already rejected
                                // empty keys through similarPlain.
                                score = (longer - levenshtein(v, c)) / longer;
                            }
                            if (score > bestScore) {
                                bestScore = score;
                                best = static_cast<int>(r);
                            }
                            if (!o.similar)
                                break;
                        }
                        // A value without a match still gives a result row, with an empty sequence
                        // text.
                        expected.push_back(best < 0 ? "" : source[best][0]);
                    }
                    while (!expected.empty() && expected.back().empty())
                        expected.pop_back(); // finishing drops trailing rows without a match text
                } else {
                    // 等同 in all-matches mode and 包含 in either mode list every matching pair, query
                    // value first and source row second. Under 包含, a source row is listed only the
                    // first time it matches; under 等同 it repeats for each value that matches it.
                    std::set<std::string> seen;
                    for (std::size_t q = 1; q < query.size(); ++q)
                        for (std::size_t r = 1; r < source.size(); ++r)
                            if (matches(query[q][0], source[r][1])
                                && (std::string_view(op) != "包含" || seen.insert(source[r][0]).second))
                                expected.push_back(source[r][0]);
                }
                std::vector<std::string> got = resultRows();
                // Trailing rows without a sequence text are trimmed on both sides, so the count of
                // unmatched rows at the end does not matter.
                if (std::string_view(op) == "等同" && !all)
                    while (!got.empty() && got.back().empty())
                        got.pop_back();
                EXPECT_EQ(got, expected) << options << " / " << op << " / " << all;
            }
        }
    }
}

TEST(MatchOptions, ThresholdsAsPeopleWriteThem)
{
    // "1" reads as a fraction (1000) while "90" reads as a percentage (900). Anything below 0.5,
    // above 100 %, negative, empty or not a number gives no threshold.
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"0.9", 900},
        {"90%", 900},
        {"90", 900},
        {"0.925", 925},
        {"92.5%", 925},
        {"1", 1000},
        {"100%", 1000},
        {"0.5", 500},
        {"0.49", std::nullopt},
        {"101%", std::nullopt},
        {"-0.9", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"%", std::nullopt},
    };
    for (const auto &[text, permille] : cases)
        EXPECT_EQ(similarityThresholdNamed(text), permille) << text;
    MatchOptions o;
    // With every option off, the description is an empty string.
    EXPECT_EQ(o.describe(), "");
    o.ignoreCase = o.numeric = o.similar = o.ignorePunctuation = true;
    o.thresholdPermille = 925;
    // The parts come in a fixed order no matter how the flags were set, and the threshold prints
    // with one decimal: 925 becomes 92.5%.
    EXPECT_EQ(o.describe(), "忽略大小写、忽略标点、数字按数值比较、相似匹配 92.5%");
}
