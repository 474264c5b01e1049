/*
 * Builds random run cases for comparing the engine with the model. A Generator draws the request,
 * additions, and one to three query and source sheets from one mt19937, so a seed always gives the
 * same case. load writes a case into a Workspace, and describe prints it for a failure message.
 * difference adds one line for each mismatch it finds in status, messages, ticks, result names,
 * shapes, row notes, cell texts, colours and highlights, and returns "" when there are none.
 */
#pragma once

// Cases of the run for comparing the engine with the reference model (runmodel.h): a seeded
// generator of small workspaces and requests, how a case is loaded, and the first difference
// between what the engine left and what the model says. Used by the model's test and its fuzz
// target.

#include <random>
#include <sstream>

#include "commands/headlessui.h"
#include "model/tableops.h"
#include "runmodel.h"
#include "tables.h"

namespace tabrimo::testing
{
// Texts that meet each other in interesting ways: equal under one option and not another,
// contained in each other, numbers written several ways, spaces of every kind, the header text.
inline const std::vector<std::string> kWords = {"张三", "张三丰", "张 三", "张　三", "张\t三", "张\u00a0三", "李四",
    "王五", "王", "名", "姓名", "临时序号", "A1", "a1", "Ａ１", "ab", "AB", "aB", "xaby", "12", "120", "012", "12.0",
    "1,234", "1234", "12,34", "5%", "0.05", "-0", "0", "+12", "12.5", "125", "北京市（朝阳区）", "北京市朝阳区",
    "A-123", "A123", "ΩΜΕΓΑ", "ωμεγα", "ПРИВЕТ", "привет", "北京市朝阳区第一中学", "北京朝阳区第一中学", "书", "2", "1",
    "", "", " ", "　"};

// The additions text holds lines joined by CRLF.
struct Case
{
    struct Sheet
    {
        Rows rows;
        std::string name;
        bool ticked = true;
        std::string sequencePrefix; // source tables: the sequence column's prefix ("" numbers 1, 2, …)
    };
    std::vector<Sheet> queries, sources;
    RunRequest request;
    std::string additions;
    std::string describe() const;
};

// Each cell is printed in brackets, so empty cells and cells holding only spaces stay visible.
inline std::string Case::describe() const
{
    std::ostringstream out;
    out << "op1=" << operatorText(request.op1) << " c1=" << request.condition1 << " c2=" << request.condition2
        << " op2=" << operatorText(request.op2) << " join=" << conjunctionText(request.join)
        << " all=" << request.allMatches << " additions=" << request.includeAdditions
        << " options=" << request.options.describe() << "\n";
    auto sheets = [&](const char *side, const std::vector<Sheet> &list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            out << side << " " << i + 1 << (list[i].ticked ? "" : " (unticked)") << " seq='" << list[i].sequencePrefix
                << "'\n";
            for (const auto &row : list[i].rows) {
                out << "   ";
                for (const auto &cell : row)
                    out << " [" << cell << "]";
                out << "\n";
            }
        }
    };
    sheets("query", queries);
    sheets("source", sources);
    return out.str();
}

class Generator
{
public:
    // The same seed gives the same sequence of cases.
    explicit Generator(std::uint32_t seed)
        : m_random(seed)
    {
    }
    // Seeded from bytes (a fuzzer's input).
    explicit Generator(std::seed_seq &seed)
        : m_random(seed)
    {
    }

    // Everything is drawn in one fixed order from m_random. Reordering or adding a draw changes
    // the case that every existing seed produces.
    Case next()
    {
        Case c;
        RunRequest &r = c.request;
        const MatchOperator ops[] = {
            MatchOperator::Equal, MatchOperator::Contains, MatchOperator::NotContains, MatchOperator::NotEqual};
        r.op1 = ops[pick(4)];
        // The spaced condition " 姓 名 " tests a condition text containing spaces against the
        // headers.
        r.condition1 = chance(0.1) ? " 姓 名 " : "姓名";
        if (chance(0.35)) {
            r.condition2 = "单位";
            r.op2 = chance(0.5) ? MatchOperator::Equal : MatchOperator::Contains;
            r.join = chance(0.5) ? Conjunction::And : Conjunction::Or;
        }
        // This is drawn after condition 2, so a blank or full-width-space condition 1 can come
        // together with a condition 2.
        if (chance(0.02))
            r.condition1 = chance(0.5) ? "" : "　";
        r.allMatches = chance(0.5);
        r.includeAdditions = chance(0.3);
        // Zero to three words, separated by CRLF.
        for (int i = pick(4); i > 0; --i)
            c.additions += (c.additions.empty() ? "" : "\r\n") + word();
        // A run has two conditions only when condition 2 is set and op1 is Equal or Contains;
        // similar is then never switched on.
        const bool twoConditions = !r.condition2.empty()
            && (r.op1 == MatchOperator::Equal || r.op1 == MatchOperator::Contains);
        MatchOptions &o = r.options;
        o.ignoreCase = chance(0.2);
        o.foldWidth = chance(0.2);
        o.ignoreWhitespace = chance(0.2);
        o.ignorePunctuation = chance(0.2);
        o.numeric = chance(0.2);
        // 相似匹配 with one condition: what "most similar" means for a pair of conditions is the
        // engine's own choice, not a rule to check.
        o.similar = !twoConditions && chance(0.15);
        // The threshold is drawn even when similar is off.
        o.thresholdPermille = std::vector<int>{600, 750, 900}[pick(3)];

        const int queries = 1 + pick(3), sources = 1 + pick(3);
        for (int i = 0; i < queries; ++i)
            c.queries.push_back(sheet(false));
        for (int i = 0; i < sources; ++i)
            c.sources.push_back(sheet(true));
        // Now and then nothing ticked on a side.
        if (chance(0.02))
            for (auto &s : chance(0.5) ? c.queries : c.sources)
                s.ticked = false;
        return c;
    }

private:
    // Returns a value from 0 to n-1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    std::string word() { return kWords[pick(static_cast<int>(kWords.size()))]; }

    Case::Sheet sheet(bool source)
    {
        Case::Sheet s;
        // Because of precedence, every source sheet is named 源, and query sheets get 查 followed by
        // a number from 0 to 99.
        s.name = source ? "源" : "查" + std::to_string(pick(100));
        s.ticked = !chance(0.1);
        s.sequencePrefix = chance(0.4) ? "" : std::string(1, static_cast<char>('A' + pick(3)));
        // Usually no rows sit above the header; otherwise there are one or two.
        const int depth = chance(0.7) ? 0 : 1 + pick(2);
        const int columns = 2 + pick(3);
        // The header columns, in some order among the others.
        std::vector<std::string> header(columns, "");
        // One column holds the 姓名 header, sometimes written with a space or replaced by a header
        // that matches no condition.
        header[pick(columns)] = chance(0.05) ? "别的" : (chance(0.15) ? "姓 名" : "姓名");
        // Up to four tries look for a free column for 单位; with two columns and an unlucky draw, no
        // 单位 header appears.
        for (int tries = 0; tries < 4; ++tries) {
            const int at = pick(columns);
            if (header[at].empty()) {
                header[at] = chance(0.05) ? "" : "单位";
                break;
            }
        }
        for (auto &h : header)
            if (h.empty() && chance(0.5))
                h = "备注";
        for (int r = 0; r < depth; ++r)
            s.rows.push_back(std::vector<std::string>(columns, r == 0 && chance(0.5) ? "名单" : ""));
        s.rows.push_back(header);
        const int rows = pick(7);
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            for (int col = 0; col < columns; ++col)
                row.push_back(word());
            s.rows.push_back(row);
        }
        // A table whose first rows are blank has no data.
        if (chance(0.05))
            for (int r = 1; r < static_cast<int>(s.rows.size()); ++r)
                for (auto &cell : s.rows[r])
                    cell.clear();
        return s;
    }

    std::mt19937 m_random;
};

// Sheet i goes into table i+1 while tabNames is indexed from 0. Only source tables get a sequence
// column, built from the sheet's prefix.
inline void load(Workspace &ws, const Case &c)
{
    for (std::size_t i = 0; i < c.queries.size(); ++i) {
        fill(ws.query().table(static_cast<int>(i) + 1), c.queries[i].rows);
        ws.query().tabNames[i] = c.queries[i].name;
        ws.query().box(static_cast<int>(i) + 1) = CheckBox{"", true, c.queries[i].ticked};
    }
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        Table &t = ws.source().table(static_cast<int>(i) + 1);
        fill(t, c.sources[i].rows);
        addSequenceColumn(t, c.sources[i].sequencePrefix);
        ws.source().box(static_cast<int>(i) + 1) = CheckBox{"", true, c.sources[i].ticked};
    }
    ws.additionsText = c.additions;
}

// Only these four background colours count as a highlight; any other colour, like no colour,
// compares as not highlighted.
inline bool highlight(std::optional<Rgb> colour)
{
    if (!colour)
        return false;
    for (const Rgb h : {rgb(0, 255, 255), rgb(255, 168, 255), rgb(255, 255, 0), rgb(0, 255, 0)})
        if (*colour == h)
            return true;
    return false;
}

// The first difference between what the engine left in `ws` and what the model says, or "".
inline std::string difference(const Workspace &ws, const HeadlessUi &ui, const model::Outcome &m)
{
    std::ostringstream d;
    // The status colour is compared only when the texts agree.
    if (ws.statusLine.text != m.status)
        d << "status: engine \"" << ws.statusLine.text << "\" model \"" << m.status << "\"\n";
    else if (ws.statusLine.textColour != m.statusColour)
        d << "status colour differs\n";
    // Messages are compared one by one only when the engine and the model hold the same number of
    // them.
    if (ui.messages.size() != m.messages.size())
        d << "messages: engine " << ui.messages.size() << " model " << m.messages.size() << "\n";
    else
        for (std::size_t i = 0; i < m.messages.size(); ++i)
            if (ui.messages[i].title != m.messages[i].title || ui.messages[i].text != m.messages[i].text)
                d << "message " << i << ": engine " << ui.messages[i].text << " model " << m.messages[i].text << "\n";
    if (ws.queryTablesInUse != m.queryTablesInUse || ws.sourceTablesInUse != m.sourceTablesInUse)
        d << "tables in use: engine " << ws.queryTablesInUse << "/" << ws.sourceTablesInUse << " model "
          << m.queryTablesInUse << "/" << m.sourceTablesInUse << "\n";
    // Tables are numbered from 1, and the model's arrays are indexed from 0.
    for (int i = 1; i <= kTablesPerGroup; ++i) {
        const CheckBox &eq = ws.query().box(i), &es = ws.source().box(i);
        const CheckBox &mq = m.queryBoxes[i - 1], &ms = m.sourceBoxes[i - 1];
        if (eq.checked != mq.checked || eq.enabled != mq.enabled || es.checked != ms.checked
            || es.enabled != ms.enabled)
            d << "ticks of table " << i << " differ\n";
        if (ws.result().tabNames[i - 1] != m.resultNames[i - 1])
            d << "result " << i << " name: engine " << ws.result().tabNames[i - 1] << " model " << m.resultNames[i - 1]
              << "\n";
        const Table &e = ws.result().table(i);
        const model::ResultTable &r = m.results[i - 1];
        const int rows = static_cast<int>(r.rows.size());
        // When the shapes differ, both tables are dumped whole and the cell comparison is skipped,
        // because the indexes would not line up.
        if (e.rowCount() != rows || e.columnCount() != r.columns || e.headerRowCount() != r.headerRows) {
            d << "result " << i << ": engine " << e.rowCount() << "x" << e.columnCount() << " header "
              << e.headerRowCount() << ", model " << rows << "x" << r.columns << " header " << r.headerRows << "\n";
            for (const auto &row : contents(e)) {
                d << "  engine";
                for (const auto &cell : row)
                    d << " [" << cell << "]";
                d << "\n";
            }
            for (const auto &row : r.rows) {
                d << "  model ";
                for (const auto &cell : row)
                    d << " [" << cell.text << "]";
                d << "\n";
            }
            continue;
        }
        for (int row = 0; row < rows; ++row) {
            // Notes are compared for every row, header rows included.
            if (e.rowNote(row) != r.notes[row])
                d << "result " << i << " row " << row << " note: engine \"" << e.rowNote(row) << "\" model \""
                  << r.notes[row] << "\"\n";
            for (int c = 0; c < r.columns; ++c) {
                const model::Cell &mc = r.rows[row][c];
                if (e.text(row, c) != mc.text)
                    d << "result " << i << " (" << row << "," << c << "): engine [" << e.text(row, c) << "] model ["
                      << mc.text << "]\n";
                // Colours compare as optionals, so a cell coloured on one side and uncoloured on
                // the other is reported.
                if (e.cellTextColour(row, c) != mc.colour)
                    d << "result " << i << " (" << row << "," << c << ") colour: engine "
                      << (e.cellTextColour(row, c) ? colourName(*e.cellTextColour(row, c)) : "none") << " model "
                      << (mc.colour ? colourName(*mc.colour) : "none") << "\n";
                if (highlight(e.cellBackColour(row, c)) != mc.highlighted)
                    d << "result " << i << " (" << row << "," << c << ") highlighted: model " << mc.highlighted << "\n";
            }
        }
    }
    // Empty when nothing differed.
    return d.str();
}
} // namespace tabrimo::testing
