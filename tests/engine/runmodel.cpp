/*
 * Looks up the values of ticked query tables in the rows of source tables and builds the result
 * tables, status line and messages of an Outcome. Texts are compared after folding (spaces, other
 * whitespace, width, case, number form, punctuation), by equality, containment or Levenshtein
 * similarity. runModel builds a Run whose go() checks participation, scans for tables in use and
 * clears the results. It then either searches each query table (first match or all matches) or
 * runs an exclusion pass. Matching source rows are copied column for column; finish trims them and
 * can drop repeats, and number appends a numbering column. Run's members carry state across these
 * steps: an abort after a missing header ends later loops, and the found and total counters feed
 * the status line.
 */
#include "runmodel.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "engine/runtexts.h"

namespace tabrimo::model
{
namespace
{
// ---- Texts -------------------------------------------------------------------------------

std::u32string decode(std::string_view s)
{
    // Decodes UTF-8 by the lead byte alone: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // else four, each continuation byte adding its low six bits. For example C3 A9 gives (0x03 <<
    // 6) | 0x29 = U+00E9. Continuation bytes past the end are skipped, and i still advances by n,
    // which ends the loop.
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += c;
        i += n;
    }
    return out;
}

// Encodes each code point in the one- to four-byte UTF-8 form chosen by its value, so U+3000
// becomes E3 80 80; texts can be decoded, edited as code points and encoded again.
std::string encode(const std::u32string &s)
{
    std::string out;
    for (const char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Every ASCII space and every full-width space removed, nothing else.
std::string spaceStripped(std::string_view text)
{
    // Works on code points so the three-byte U+3000 is removed as one character rather than byte
    // by byte.
    std::u32string s = decode(text);
    std::erase_if(s, [](char32_t c) { return c == U' ' || c == U'\u3000'; });
    return encode(s);
}

// A text is blank when nothing but ASCII and full-width spaces remain after stripping; an empty
// text is blank too.
bool blank(std::string_view text)
{
    return spaceStripped(text).empty();
}

// Unicode's White_Space, besides the two spaces every run removes.
bool whiteSpace(char32_t c)
{
    // Covers tab through carriage return, NEL, no-break space, the Ogham space, U+2000–U+200A, the
    // line and paragraph separators, the narrow no-break space and the medium mathematical space.
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F;
}

// Lower-cases by fixed offsets: ASCII, full-width Latin and the basic Greek and Cyrillic capitals
// move up by 0x20 (U+0410 to U+0430), U+03A2 is skipped as it holds no letter, and Cyrillic
// U+0400–U+040F move up by 0x50 to U+0450–U+045F. Every other code point is returned unchanged.
char32_t lower(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2)
        || (c >= 0x0410 && c <= 0x042F))
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    return c;
}

// Unicode's punctuation (the P categories) in the blocks lists are typed in.
bool punctuation(char32_t c)
{
    // ASCII symbols such as $, +, <, =, ^ and | are not in the list and so are kept by punctuation
    // removal.
    if (c < 0x80)
        return std::u32string_view(U"!\"#%&'()*,-./:;?@[\\]_{}").find(c) != std::u32string_view::npos;
    if (c < 0x100)
        return c == 0xA1 || c == 0xA7 || c == 0xAB || c == 0xB6 || c == 0xB7 || c == 0xBB || c == 0xBF;
    if (c >= 0x2010 && c <= 0x2027)
        return true;
    // The General Punctuation range counts except the fraction slash U+2044 and the commercial
    // minus U+2052, which are math symbols.
    if (c >= 0x2030 && c <= 0x205E)
        return c != 0x2044 && c != 0x2052;
    if ((c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) || (c >= 0x3014 && c <= 0x301F) || c == 0x3030
        || c == 0x303D || c == 0x30A0 || c == 0x30FB)
        return true;
    // Below U+FF5F a full-width form is judged by its ASCII counterpart, so U+FF0C maps back by
    // 0xFEE0 to ','; from U+FF5F to U+FF65 every code point counts.
    if (c >= 0xFF01 && c <= 0xFF65) // full-width forms of ASCII punctuation and the half-width CJK marks
        return c >= 0xFF5F || punctuation(c - 0xFEE0);
    return false;
}

// A decimal number: sign, digits (separated in whole groups of three or not at all), a decimal
// part and a trailing %; its canonical form, or nothing.
std::optional<std::string> canonicalNumber(std::string_view t)
{
    // Parses left to right with one index: optional sign, digits and commas, an optional '.' with
    // at least one digit, an optional '%', and anything left over rejects the text. For example
    // '+1,234.50%' gives whole 1234 and fraction 50; the percent shift and trimming then give
    // '12.345'.
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    std::string whole;
    const std::size_t start = i;
    bool grouped = false;
    // Commas are dropped from `whole` but kept in `digits` so the grouping can be checked
    // afterwards.
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == ',')) {
        if (t[i] == ',')
            grouped = true;
        else
            whole += t[i];
        ++i;
    }
    const std::string_view digits = t.substr(start, i - start);
    // No digit before the point, as in '.5', '-' or '%', rejects the text.
    if (whole.empty())
        return std::nullopt;
    if (grouped) {
        // 1,234,567: a first group of one to three digits, then groups of exactly three.
        std::vector<std::string_view> groups;
        // Splits `digits` at each comma; a trailing comma yields an empty last group, which the
        // size check rejects.
        for (std::size_t from = 0;;) {
            const std::size_t comma = digits.find(',', from);
            groups.push_back(
                digits.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (comma == std::string_view::npos)
                break;
            from = comma + 1;
        }
        // '12,345' passes, while '1,23', ',123' and '1234,567' are rejected.
        if (groups[0].empty() || groups[0].size() > 3)
            return std::nullopt;
        for (std::size_t g = 1; g < groups.size(); ++g)
            if (groups[g].size() != 3)
                return std::nullopt;
    }
    std::string fraction;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            fraction += t[i++];
        if (fraction.empty())
            return std::nullopt;
    }
    const bool percent = i < t.size() && t[i] == '%';
    if (percent)
        ++i;
    if (i != t.size())
        return std::nullopt;
    if (percent) { // move the point two places to the left
        // Padding to three digits keeps at least one digit in `whole` after two move into the
        // fraction: '5%' becomes '005', then whole '0' and fraction '05', giving '0.05'.
        while (whole.size() < 3)
            whole.insert(whole.begin(), '0');
        fraction = whole.substr(whole.size() - 2) + fraction;
        whole.resize(whole.size() - 2);
    }
    // An all-zero `whole` makes find_first_not_of return npos, clamped to the size so everything
    // is erased and replaced by '0' below.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.empty())
        whole = "0";
    // Trailing fraction zeros go, so '1.50' and '1.5' share one form and '2.0' becomes '2'.
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // A zero value drops its sign, so '-0.00' and '+0' both give '0'.
    const bool zero = whole == "0" && fraction.empty();
    return std::string(negative && !zero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

// Edit distance (insert, delete, substitute, each costing one) kept in a single row of length
// b.size() + 1; `diagonal` holds the previous row's value at j − 1 before it is overwritten.
// 'kitten' and 'sitting' give 3.
std::size_t levenshtein(const std::u32string &a, const std::u32string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// 1 − edits ÷ the longer length, on characters.
double similarity(const std::string &a, const std::string &b)
{
    const std::u32string x = decode(a), y = decode(b);
    const std::size_t longer = std::max(x.size(), y.size());
    // Two empty texts are fully similar; for 'kitten' and 'sitting' the result is 1 − 3 ÷ 7 ≈
    // 0.571.
    return longer == 0 ? 1.0 : 1.0 - static_cast<double>(levenshtein(x, y)) / static_cast<double>(longer);
}

// Compares in integers so the threshold has no rounding: matched characters (longer − edits) times
// 1000 against permille times the longer length. For 'kitten' and 'sitting', 4000 passes up to 571
// ‰ (3997) and fails at 572 (4004). The edit count never exceeds the longer length, so the
// subtraction cannot wrap.
bool similarEnough(const std::string &a, const std::string &b, int permille)
{
    const std::u32string x = decode(a), y = decode(b);
    const std::size_t longer = std::max(x.size(), y.size());
    return longer == 0 || (longer - levenshtein(x, y)) * 1000 >= static_cast<std::size_t>(permille) * longer;
}

// Only A–Z change; every byte of a multi-byte UTF-8 character is at least 0x80 and passes through,
// so the result stays valid UTF-8.
std::string asciiLower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// ---- Tables ------------------------------------------------------------------------------

bool tableHasData(const Table &t, int firstColumn)
{
    // Looks only at rows 1 to 5 and from `firstColumn` rightwards, so a table with text only in
    // row 0 or only below row 5 counts as empty, as does one of a single row.
    for (int r = 1; r <= std::min(t.rowCount() - 1, 5); ++r)
        for (int c = firstColumn; c < t.columnCount(); ++c)
            if (!blank(t.text(r, c)))
                return true;
    return false;
}

// Scans row by row, left to right, returning the first cell whose space-stripped text equals the
// header, which the caller must already have space-stripped.
std::optional<std::pair<int, int>> headerCell(const Table &t, const std::string &strippedHeader)
{
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            if (spaceStripped(t.text(r, c)) == strippedHeader)
                return std::pair{r, c};
    return std::nullopt;
}

// Added rows get `columns` cells each; `notes` is resized with the rows so the two stay index for
// index. A negative count gives an empty table.
void setRows(ResultTable &t, int rows)
{
    t.rows.resize(static_cast<std::size_t>(std::max(0, rows)), std::vector<Cell>(static_cast<std::size_t>(t.columns)));
    t.notes.resize(t.rows.size());
}

// Rows added later by setRows take their width from `columns`, so both the field and the existing
// rows change here.
void setColumns(ResultTable &t, int columns)
{
    t.columns = columns;
    for (auto &row : t.rows)
        row.resize(static_cast<std::size_t>(columns));
}

int rowCount(const ResultTable &t)
{
    return static_cast<int>(t.rows.size());
}

void appendRow(ResultTable &t)
{
    setRows(t, rowCount(t) + 1);
}

// A row or column outside the table is dropped rather than grown.
void write(ResultTable &t, int r, int c, const std::string &text)
{
    if (r >= 0 && r < rowCount(t) && c >= 0 && c < t.columns)
        t.rows[r][c].text = text;
}

// Sets the text colour of every cell in row r; an out-of-range row is ignored.
void colourRow(ResultTable &t, int r, Rgb colour)
{
    if (r >= 0 && r < rowCount(t))
        for (Cell &cell : t.rows[r])
            cell.colour = colour;
}

// Column 0 is not looked at, and r must be a valid row; callers use it on row 0 to learn whether a
// header row has been copied in yet.
bool emptyFromColumn1(const ResultTable &t, int r)
{
    for (int c = 1; c < t.columns; ++c)
        if (!t.rows[r][c].text.empty())
            return false;
    return true;
}

// Deleting a header row lowers the number of header rows.
void eraseRow(ResultTable &t, int r)
{
    // The row leaves both `rows` and `notes` so they stay aligned.
    if (r < t.headerRows)
        --t.headerRows;
    t.rows.erase(t.rows.begin() + r);
    t.notes.erase(t.notes.begin() + r);
}

// Where a result row came from, for duplicate removal.
struct Origin
{
    // Source table number, counted from 1 like the workspace tables.
    int table = 0;
    // Source row index; −1 by default, as in entry 0 of an origins vector, which stands for the
    // result's header row.
    int row = -1;
    // Set when the copied row is the source's condition-1 header row; finish removes such rows as
    // repeats by their column-0 text.
    bool headerRow = false;
};

// ---- The run -----------------------------------------------------------------------------

class Run
{
public:
    // Keeps a reference to the workspace, which must outlive the run, and copies the request and
    // its match options.
    Run(const Workspace &ws, const RunRequest &request)
        : ws(ws)
        , rq(request)
        , opt(request.options)
    {
    }

    // Counters and flags are members that go() never resets, so a Run serves a single call.
    Outcome go()
    {
        // The outcome starts as a copy of the workspace's boxes, counts and tab names, so a
        // refused run hands them back unchanged.
        for (int i = 0; i < kTablesPerGroup; ++i) {
            out.queryBoxes[i] = ws.query().participation[i];
            out.sourceBoxes[i] = ws.source().participation[i];
        }
        out.queryTablesInUse = ws.queryTablesInUse;
        out.sourceTablesInUse = ws.sourceTablesInUse;
        for (int i = 0; i < kTablesPerGroup; ++i)
            out.resultNames[i] = ws.result().tabNames[i];
        // `status` is rewritten by later steps and only becomes the outcome's status line at a
        // refusal or at the end.
        status = std::string(status::kRunStart);

        // Participation: the first ticked box of each side.
        auto anyTicked = [](const std::array<CheckBox, kTablesPerGroup> &boxes) {
            return std::any_of(boxes.begin(), boxes.end(), [](const CheckBox &b) { return b.checked; });
        };
        const bool queryTicked = anyTicked(out.queryBoxes), sourceTicked = anyTicked(out.sourceBoxes);
        std::string_view refusal;
        // Refusals are tried in this order, so with no box ticked anywhere kNoTables is reported,
        // and a blank condition 1 only once both sides have a ticked box.
        if (!queryTicked && sourceTicked)
            refusal = messages::kNoQueryTable;
        else if (queryTicked && !sourceTicked)
            refusal = messages::kNoSourceTable;
        else if (!queryTicked && !sourceTicked)
            refusal = messages::kNoTables;
        else if (blank(rq.condition1))
            refusal = messages::kNoCondition;
        if (!refusal.empty()) {
            out.messages.push_back({std::string(messages::kTitle), std::string(refusal)});
            out.status = status;
            // The result tables were not cleared: they are what they were.
            for (int i = 1; i <= kTablesPerGroup; ++i)
                out.results[i - 1] = copyOf(ws.result().table(i));
            return out;
        }

        // Runs only for an accepted run, before any loop reads the counts in use it sets.
        scan();
        for (int i = 1; i <= kTablesPerGroup; ++i) {
            out.results[i - 1] = ResultTable{};
            // Each result is cleared to seven empty rows under its default tab name; a searched
            // query table later replaces both.
            setRows(out.results[i - 1], 7);
            out.results[i - 1].rows[0][0].colour = colours::black; // the clear leaves cell (0, 0) black
            out.resultNames[i - 1] = kDefaultTabNames[i - 1];
        }

        // Stored space-stripped because headerCell compares against space-stripped cell texts.
        headers[0] = spaceStripped(rq.condition1);
        headers[1] = spaceStripped(rq.condition2);
        const bool second = !blank(rq.condition2);
        // Exclusion uses condition 1 alone: `two` stays false under either negative operator even
        // when condition 2 is filled in.
        const bool exclusion = rq.op1 == MatchOperator::NotEqual || rq.op1 == MatchOperator::NotContains;
        two = !exclusion && second;
        // The result width is that of the widest source table, ticked or not, so rows copied from
        // any of them fit.
        for (int s = 1; s <= kTablesPerGroup; ++s)
            resultWidth = std::max(resultWidth, ws.source().table(s).columnCount());

        // All-matches under exclusion keeps one result per query table; otherwise the values of
        // all query tables are pooled and one result is made per source table.
        if (exclusion) {
            rq.allMatches ? excludePerQueryTable() : excludeOverAll();
        } else {
            // The loop stops at the first missing header, leaving later query tables' results as
            // cleared.
            for (int i = 1; i <= out.queryTablesInUse && !abort; ++i)
                queryTable(i);
        }

        out.status = status;
        // A header failure is appended to whatever status the search had reached, and turns the
        // line red.
        if (!failure.empty()) {
            out.status += "  " + failure;
            out.statusColour = colours::red;
        }
        // The similarity count is reported only when an Equal comparison could have used
        // similarity, since Contains never does.
        const bool similarSummary = opt.similar && !exclusion
            && (rq.op1 == MatchOperator::Equal || (two && rq.op2 == MatchOperator::Equal));
        if (similarSummary)
            out.status += "  " + messages::similarFinds(similarFinds);
        if (opt.any())
            out.status += "  （匹配选项：" + opt.describe() + "）";
        return out;
    }

private:
    // Copies text, text colour and a highlight flag set wherever the cell has any background
    // colour; used to hand the results back unchanged on refusal.
    static ResultTable copyOf(const Table &t)
    {
        ResultTable r;
        r.columns = t.columnCount();
        r.headerRows = t.headerRowCount();
        setRows(r, t.rowCount());
        for (int row = 0; row < t.rowCount(); ++row)
            for (int c = 0; c < t.columnCount(); ++c) {
                r.rows[row][c].text = std::string(t.text(row, c));
                r.rows[row][c].colour = t.cellTextColour(row, c);
                r.rows[row][c].highlighted = t.cellBackColour(row, c).has_value();
            }
        return r;
    }

    // The highest-numbered table with data of each side is its count in use; empty tables above
    // it are unticked and disabled.
    void scan()
    {
        // Side 0 is the query group, checked for data from column 0; side 1 is the source group,
        // checked from column 1.
        for (int side = 0; side < 2; ++side) {
            const TableGroup &g = side == 0 ? ws.query() : ws.source();
            auto &boxes = side == 0 ? out.queryBoxes : out.sourceBoxes;
            // Tables are checked from the highest number down; the first with data sets the count
            // and stops the walk, so lower tables keep their boxes. If none has data, every box is
            // unticked and the count keeps the value copied from the workspace.
            for (int t = kTablesPerGroup; t >= 1; --t) {
                if (tableHasData(g.table(t), side == 0 ? 0 : 1)) {
                    (side == 0 ? out.queryTablesInUse : out.sourceTablesInUse) = t;
                    break;
                }
                boxes[t - 1].checked = false;
                boxes[t - 1].enabled = false;
            }
        }
        // "No source table in use counts as one" is made once here rather than per query table:
        // the same for every mode that searches (it only changes the count in use, which deep
        // extraction and the export go by, as soon as a ticked query table has data).
        for (int i = 1; i <= out.queryTablesInUse && out.sourceTablesInUse == 0; ++i)
            if (out.queryBoxes[i - 1].checked && tableHasData(ws.query().table(i), 0))
                out.sourceTablesInUse = 1;
    }

    std::string fold(std::string_view text) const { return foldedText(text, opt); }

    // Records a missing header: optionally a message box, always the failure text and the abort
    // flag every search loop checks. `missingCondition` is 0 or 1 and picks the header named.
    void stop(bool querySide, int missingCondition, bool message = true)
    {
        if (message)
            out.messages.push_back({std::string(messages::kHeaderTitle),
                std::string(querySide ? messages::kQueryHeaderMissing : messages::kSourceHeaderMissing)});
        // The status line names the side and the header that was not found.
        failure = messages::headerMissing(querySide, headers[missingCondition]);
        abort = true;
    }

    // A ticked source table takes part only when it has data right of column 0 in rows 1 to 5.
    bool sourceTakesPart(int s) const
    {
        return out.sourceBoxes[s - 1].checked && tableHasData(ws.source().table(s), 1);
    }

    // Copies source row `row` of table s into result row `to`, columns 0 .. source columns − 1.
    void copyRow(int s, int row, ResultTable &result, int to)
    {
        // Result column c receives source column c, so a source column index such as lastColumn
        // addresses the same field in the result.
        const Table &src = ws.source().table(s);
        for (int c = 0; c < src.columnCount(); ++c)
            write(result, to, c, std::string(src.text(row, c)));
        // The flag is indexed by the result's position in out.results, so `result` must be one of
        // those tables.
        if (src.hasSequenceColumn())
            sequence[&result - out.results.data()] = true;
    }

    void copyHeaderRow(int s, int headerRow, ResultTable &result)
    {
        copyRow(s, headerRow, result, 0);
        // Changed on purpose: a header below row 0 (a Word table under its title) still gives
        // column 0 the sequence column's heading, not the header row's number.
        const Table &src = ws.source().table(s);
        if (src.hasSequenceColumn() && headerRow > 0)
            write(result, 0, 0, std::string(src.text(0, 0)));
    }

    // Step I: a visit of source table s for the current result table. False on abort.
    bool visit(int s, ResultTable &result)
    {
        // Each visit gives the result the common width before rows are written into it.
        setColumns(result, resultWidth);
        const Table &src = ws.source().table(s);
        std::array<std::optional<std::pair<int, int>>, 2> h;
        // Every condition header must exist in this source table; with two conditions a missing
        // second header stops the run even when the first was found.
        for (int c = 0; c < (two ? 2 : 1); ++c) {
            h[c] = headerCell(src, headers[c]);
            if (!h[c]) {
                stop(false, c);
                return false;
            }
        }
        // Remembers the source column of each header; firstMatches writes unmatched values there,
        // and the run colouring compares result texts there.
        lastColumn[0] = h[0]->second;
        if (two)
            lastColumn[1] = h[1]->second;
        // The header row is copied only once, so a later source table with its header in another
        // row does not overwrite it.
        if (emptyFromColumn1(result, 0))
            copyHeaderRow(s, h[0]->first, result);
        return true;
    }

    // Whether the row's text(s) of source table s match value(s) k, and how alike (under 相似匹配).
    struct Test
    {
        // Whether the combined conditions match this row.
        bool holds = false;
        // Mean over the tested conditions: a failed one counts 0, a match without similarity 1.
        double similarity = 1;
        // Whether the match holds by plain equality or containment, without similarity.
        bool exact = true;
    };

    // Requires that visit already found every header in table s, since headerCell's result is
    // dereferenced. Each condition is judged alone and then joined by And or Or; under Or with
    // condition 1 at similarity 0.8 and condition 2 failing, the row holds with similarity 0.4.
    Test test(int s, int row, const std::array<std::string, 2> &keys)
    {
        const Table &src = ws.source().table(s);
        Test t;
        std::array<bool, 2> holds{};
        std::array<bool, 2> exact{};
        double sum = 0;
        for (int c = 0; c < (two ? 2 : 1); ++c) {
            const int column = headerCell(src, headers[c])->second;
            const std::string text = fold(src.text(row, column));
            const MatchOperator op = c == 0 ? rq.op1 : rq.op2;
            if (op == MatchOperator::Contains) {
                // A blank value is contained in every text that is not empty.
                holds[c] = !text.empty() && text.find(keys[c]) != std::string::npos;
                exact[c] = holds[c];
                sum += holds[c] ? 1 : 0;
            } else if (opt.similar) {
                holds[c] = similarEnough(text, keys[c], opt.thresholdPermille);
                exact[c] = text == keys[c];
                sum += holds[c] ? similarity(text, keys[c]) : 0;
            } else {
                holds[c] = text == keys[c];
                exact[c] = holds[c];
                sum += holds[c] ? 1 : 0;
            }
        }
        // `exact` is joined like `holds`, so under Or a single exact condition makes the match
        // exact.
        const bool both = rq.join == Conjunction::And;
        t.holds = two ? (both ? holds[0] && holds[1] : holds[0] || holds[1]) : holds[0];
        t.exact = two ? (both ? exact[0] && exact[1] : exact[0] || exact[1]) : exact[0];
        t.similarity = sum / (two ? 2 : 1);
        return t;
    }

    // Builds the note from the unfolded query value(s), joined by ' / ' under two conditions, and
    // counts it for the status summary.
    void noteSimilar(ResultTable &result, int r, const std::array<std::string, 2> &shown, double alike)
    {
        std::string value = shown[0];
        if (two)
            value += " / " + shown[1];
        result.notes[r] = messages::similarFindNote(value, alike);
        ++similarFinds;
    }

    // Steps F to M for query table i, in the first-match and all-matches modes.
    void queryTable(int i)
    {
        // An unticked query table leaves its result cleared under the default tab name.
        if (!out.queryBoxes[i - 1].checked)
            return;
        out.resultNames[i - 1] = ws.query().tabNames[i - 1];
        const Table &query = ws.query().table(i);
        // A ticked table without data in rows 1 to 5 keeps the query tab name, but its result
        // stays cleared.
        if (!tableHasData(query, 0))
            return;
        ResultTable &result = out.results[i - 1];
        // One result row per query row, so value k can be written to result row k + 1.
        setRows(result, query.rowCount());

        std::array<std::optional<std::pair<int, int>>, 2> h;
        for (int c = 0; c < (two ? 2 : 1); ++c) {
            h[c] = headerCell(query, headers[c]);
            if (!h[c]) {
                stop(true, c);
                return;
            }
        }
        // Values: one per row below the header row of condition 1 (condition 2 from the same rows).
        std::vector<std::array<std::string, 2>> values;
        // Condition 2 is read from the same rows as condition 1, in its own header's column; the
        // condition-2 header's row is not used.
        for (int r = h[0]->first + 1; r < query.rowCount(); ++r)
            values.push_back({spaceStripped(query.text(r, h[0]->second)),
                two ? spaceStripped(query.text(r, h[1]->second)) : std::string()});
        // The additions text joins only a single-condition Contains search.
        const bool contains = !two && rq.op1 == MatchOperator::Contains;
        if (contains && rq.includeAdditions && !ws.additionsText.empty()) {
            const std::string text = spaceStripped(ws.additionsText);
            for (std::size_t pos = 0;;) {
                // Lines are split at CRLF only; the piece after the last CRLF, even an empty one,
                // is also a value.
                const std::size_t eol = text.find("\r\n", pos);
                values.push_back({text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos), {}});
                if (eol == std::string::npos)
                    break;
                pos = eol + 2;
            }
        }
        status = std::string(status::kWorking);

        // First-match mode needs every operator to be Equal; any Contains sends the search to
        // allMatches even when all matches were not asked for.
        const bool firstMatch = !rq.allMatches && rq.op1 == MatchOperator::Equal
            && (!two || rq.op2 == MatchOperator::Equal);
        if (firstMatch)
            firstMatches(result, values);
        else
            allMatches(result, values, contains);
        // Runs after numbering, so it can recognise the added numbering column by its heading.
        markSimilarRows(result);
    }

    // Fills result row k + 1 for each value k with the best source row or, when none matches, the
    // value itself in red. `found` and `notFound` are members, so they add up across the query
    // tables of the run.
    void firstMatches(ResultTable &result, const std::vector<std::array<std::string, 2>> &values)
    {
        for (std::size_t k = 0; k < values.size() && !abort; ++k) {
            const std::array<std::string, 2> keys{fold(values[k][0]), fold(values[k][1])};
            // A blank value still visits the source tables, so their header row gets copied, but
            // is not searched.
            const bool isBlank = keys[0].empty() && (!two || keys[1].empty());
            int bestTable = 0, bestRow = -1;
            Test best;
            // Starting below any real similarity makes the first holding row the best so far.
            best.similarity = -1;
            for (int s = 1; s <= out.sourceTablesInUse; ++s) {
                if (!sourceTakesPart(s))
                    continue;
                // A missing header stops this value's search; the abort check below then ends the
                // outer loop.
                if (!visit(s, result))
                    break;
                if (isBlank)
                    continue;
                const Table &src = ws.source().table(s);
                for (int row = 0; row < src.rowCount(); ++row) {
                    const Test t = test(s, row, keys);
                    // The first match; under 相似匹配 the most similar, the first of equals.
                    if (t.holds && t.similarity > best.similarity) {
                        best = t;
                        bestTable = s;
                        bestRow = row;
                    }
                    if (bestRow >= 0 && !opt.similar)
                        break;
                }
                // Without similarity any match ends the search; with it only a similarity of 1.0
                // does, so a better row in a later table can still win.
                if (bestRow >= 0 && (!opt.similar || best.similarity >= 1.0))
                    break; // later tables are not visited
            }
            if (abort)
                break;
            const int r = static_cast<int>(k) + 1;
            if (bestRow >= 0) {
                ++found;
                copyRow(bestTable, bestRow, result, r);
                if (opt.similar && !best.exact)
                    noteSimilar(result, r, values[k], best.similarity);
            } else {
                // A blank value is not counted as not found, yet its row is still written (empty)
                // and coloured red.
                if (!isBlank)
                    ++notFound;
                write(result, r, lastColumn[0], values[k][0]);
                if (two)
                    write(result, r, lastColumn[1], values[k][1]);
                colourRow(result, r, colours::red);
            }
        }
        // finish and number run once `found` is above zero; until then the result keeps its
        // query-sized rows.
        if (found > 0) {
            finish(result, nullptr);
            number(result);
        }
        if (found < 1)
            status = std::string(status::kNothingFound);
        else
            status = std::string(status::kFoundPrefix) + std::to_string(found) + "   未找到项: "
                + std::to_string(notFound) + (two ? "  空查找内容不在统计内" : "  空查找内容不在统计内 ");
    }

    // Appends a result row for every source row that holds, value by value, so one source row can
    // appear once per value it matches. `count` is this query table's hit count and the index of
    // the last written result row.
    void allMatches(ResultTable &result, const std::vector<std::array<std::string, 2>> &values, bool contains)
    {
        int count = 0;
        // Only Contains mode records origins; entry r describes result row r, entry 0 the header
        // row.
        std::vector<Origin> origins(1);
        for (std::size_t k = 0; k < values.size() && !abort; ++k) {
            const std::array<std::string, 2> keys{fold(values[k][0]), fold(values[k][1])};
            const bool isBlank = keys[0].empty() && (!two || keys[1].empty());
            for (int s = 1; s <= out.sourceTablesInUse; ++s) {
                if (!sourceTakesPart(s))
                    continue;
                if (!visit(s, result))
                    break;
                if (isBlank)
                    continue;
                const Table &src = ws.source().table(s);
                // Flags a hit on the source header row itself, which Contains can match.
                const int headerRow = headerCell(src, headers[0])->first;
                for (int row = 0; row < src.rowCount(); ++row) {
                    const Test t = test(s, row, keys);
                    if (!t.holds)
                        continue;
                    // Contains appends one row per hit on top of the query-sized rows, leaving
                    // blank rows at the end for finish to trim.
                    if (contains) {
                        appendRow(result);
                        copyRow(s, row, result, count + 1);
                        ++count;
                        origins.push_back({s, row, row == headerRow});
                    } else {
                        ++count;
                        setRows(result, count + 1);
                        copyRow(s, row, result, count);
                    }
                    // Runs of rows with the same condition text(s): blue on a newly drawn colour.
                    bool run = true;
                    for (int c = 0; c < (two ? 2 : 1); ++c) {
                        const int column = headerCell(src, headers[c])->second;
                        // Compares the previous result row with this hit in each condition column;
                        // for the first hit the previous row is header row 0.
                        run = run && fold(result.rows[count - 1][lastColumn[c]].text) == fold(src.text(row, column));
                    }
                    if (run)
                        for (int r : {count - 1, count}) {
                            colourRow(result, r, colours::blue);
                            for (Cell &cell : result.rows[r])
                                cell.highlighted = true;
                        }
                    if (opt.similar && !t.exact)
                        noteSimilar(result, count, values[k], t.similarity);
                }
            }
        }
        // Hits are added to the total before finish, which lowers it once per repeated row
        // removed.
        if (contains) {
            total += count;
            finish(result, &origins);
            if (total > 0)
                number(result);
            status = std::string(status::kFoundPrefix) + std::to_string(total);
            return;
        }
        // Without hits the result is left untrimmed; the status still counts earlier query tables
        // through `total`.
        if (count > 0) {
            finish(result, nullptr);
            total += count;
        }
        if (total < 1) {
            status = std::string(status::kNothingFound);
        } else {
            number(result);
            status = std::string(status::kFoundPrefix) + std::to_string(total);
        }
    }

    // Step K: fixed header row, trailing blank rows and columns gone; with `origins`, repeated
    // rows too, each lowering the total.
    void finish(ResultTable &t, std::vector<Origin> *origins)
    {
        // The result is given exactly one header row, whatever it had.
        t.headerRows = 1;
        auto rowEmpty = [&](int r) {
            return std::all_of(t.rows[r].begin(), t.rows[r].end(), [](const Cell &c) { return c.text.empty(); });
        };
        // Blank trailing rows go first, so the column check sees only the rows that remain.
        while (rowCount(t) > 0 && rowEmpty(rowCount(t) - 1))
            eraseRow(t, rowCount(t) - 1);
        // A column is empty when every row below the header is; its header text does not keep it.
        auto columnEmpty = [&](int c) {
            for (int r = 1; r < rowCount(t); ++r)
                if (!t.rows[r][c].text.empty())
                    return false;
            return true;
        };
        while (t.columns > 0 && columnEmpty(t.columns - 1))
            setColumns(t, t.columns - 1);
        if (!origins)
            return;
        // Changed on purpose: a data row is a repeat when it is the same row of the same source
        // table (tables numbered 1, 2, … share their column-0 texts); a copy of a header row when
        // its column 0 repeats an earlier row's, as the column-0 rule had it.
        std::vector<bool> remove(t.rows.size(), false);
        std::set<std::pair<int, int>> seenRows;
        std::set<std::string> seenTexts;
        // Rows past the origins are kept unjudged. Every row's column-0 text is recorded, so a
        // copied header row also repeats an earlier data row with the same text.
        for (int r = 1; r < rowCount(t) && r < static_cast<int>(origins->size()); ++r) {
            const Origin &o = (*origins)[r];
            // If values 'ab' and 'abc' both hit row 7 of source table 2 under Contains, the second
            // copy finds {2, 7} already seen and is removed.
            const bool again = !seenRows.insert({o.table, o.row}).second;
            const bool textAgain = !seenTexts.insert(t.rows[r][0].text).second;
            remove[r] = again || (o.headerRow && textAgain);
        }
        // Removal runs bottom up so earlier indices stay valid; the total stops at zero.
        for (int r = rowCount(t) - 1; r >= 1; --r)
            if (remove[r]) {
                eraseRow(t, r);
                if (total > 0)
                    --total;
            }
    }

    // Step L: the "备注序号" column, column 0 as the sequence column.
    void number(ResultTable &t)
    {
        // A column inserted into a table without rows (and header rows) first makes it one header
        // row and one header column.
        if (rowCount(t) == 0 && t.headerRows == 0) {
            setColumns(t, 1);
            setRows(t, 1);
            t.headerRows = 1;
        }
        // Adds one column at the right: '备注序号' in row 0 and 1, 2, … below, all blue, while column
        // 0 of every row turns magenta.
        setColumns(t, t.columns + 1);
        const int last = t.columns - 1;
        write(t, 0, last, "备注序号");
        for (int r = 0; r < rowCount(t); ++r) {
            t.rows[r][last].colour = colours::blue;
            if (r > 0)
                t.rows[r][last].text = std::to_string(r);
            t.rows[r][0].colour = colours::magenta;
        }
    }

    // Changed on purpose (made visible): rows found by similarity alone take a colour of their
    // own, all but their sequence and numbering cells.
    void markSimilarRows(ResultTable &t)
    {
        // Recognises the numbering column by its heading in row 0 and leaves it uncoloured; column
        // 0 is spared when the result is numbered or came from a source with a sequence column.
        int last = t.columns - 1;
        const bool numbered = last >= 0 && rowCount(t) > 0 && t.rows[0][last].text == "备注序号";
        const bool seq = sequence[&t - out.results.data()];
        const int first = numbered || seq ? 1 : 0;
        if (numbered)
            --last;
        for (int r = 1; r < rowCount(t); ++r)
            if (!t.notes[r].empty())
                for (int c = first; c <= last; ++c)
                    t.rows[r][c].colour = colours::similarMatch;
    }

    // ---- Exclusion ---------------------------------------------------------------------------

    bool excluded(const std::string &text, const std::vector<std::string> &keys) const
    {
        // An empty source text is never excluded, so it is always kept; empty values are skipped.
        if (text.empty())
            return false;
        for (const std::string &v : keys) {
            if (v.empty())
                continue;
            // NotContains compares case-insensitively in ASCII only, on texts the caller folded;
            // NotEqual uses equality, or similarity when that option is on.
            if (rq.op1 == MatchOperator::NotContains) {
                if (asciiLower(text).find(asciiLower(v)) != std::string::npos)
                    return true;
            } else if (opt.similar ? similarEnough(text, v, opt.thresholdPermille) : text == v) {
                return true;
            }
        }
        return false;
    }

    // A visit of source table s: rows below its header row that no value excludes are appended.
    // False when the header is missing (the message is shown in batches too).
    bool visitForExclusion(int s, ResultTable &result, const std::vector<std::string> &keys, int &count,
        std::vector<Origin> &origins, bool colour)
    {
        // A missing header stops the run before anything is written.
        setColumns(result, resultWidth);
        const Table &src = ws.source().table(s);
        const auto h = headerCell(src, headers[0]);
        if (!h) {
            stop(false, 0);
            return false;
        }
        // Only rows below the header row are judged, so the header is never copied as data.
        for (int row = h->first + 1; row < src.rowCount(); ++row) {
            if (excluded(fold(src.text(row, h->second)), keys))
                continue;
            // Before the first kept row a row is added and the source header row is copied into
            // row 0.
            if (emptyFromColumn1(result, 0)) {
                appendRow(result);
                copyHeaderRow(s, h->first, result);
            }
            // Each kept row appends a blank row and is written at index count + 1, leaving a blank
            // surplus at the end for finish to trim.
            appendRow(result);
            copyRow(s, row, result, count + 1);
            ++count;
            // origins grows to cover index count; no entry is flagged as a header row, since the
            // header row is never kept here.
            if (origins.size() <= static_cast<std::size_t>(count))
                origins.resize(static_cast<std::size_t>(count) + 1);
            origins[count] = {s, row, false};
            // Per-query-table exclusion colours and highlights every kept row; the pooled mode
            // leaves colours alone.
            if (colour) {
                colourRow(result, count, colours::blue);
                for (Cell &cell : result.rows[count])
                    cell.highlighted = true;
            }
        }
        return true;
    }

    // Collects the folded, space-stripped text of every row below the header in its column; blank
    // rows give empty keys, which excluded skips.
    std::vector<std::string> valuesOf(const Table &query, std::pair<int, int> h) const
    {
        std::vector<std::string> keys;
        for (int r = h.first + 1; r < query.rowCount(); ++r)
            keys.push_back(fold(spaceStripped(query.text(r, h.second))));
        return keys;
    }

    // finish removes repeated rows and lowers the total once for each.
    void finishExclusion(ResultTable &result, int count, std::vector<Origin> &origins)
    {
        total += count;
        finish(result, &origins);
    }

    // Each ticked query table excludes, by its own values, rows from every participating source
    // table, and the kept rows of all of them follow one another in the result with the query
    // table's number.
    void excludePerQueryTable()
    {
        for (int i = 1; i <= out.queryTablesInUse && !abort; ++i) {
            if (!out.queryBoxes[i - 1].checked)
                continue;
            const Table &query = ws.query().table(i);
            // A query table without the header ends the pass, yet endExclusion still numbers what
            // was made.
            const auto h = headerCell(query, headers[0]);
            if (!h) {
                stop(true, 0);
                break;
            }
            const std::vector<std::string> keys = valuesOf(query, *h);
            status = std::string(status::kWorking);
            ResultTable &result = out.results[i - 1];
            int count = 0;
            std::vector<Origin> origins(1);
            for (int s = 1; s <= out.sourceTablesInUse && !abort; ++s)
                if (sourceTakesPart(s))
                    visitForExclusion(s, result, keys, count, origins, true);
            if (abort)
                break;
            finishExclusion(result, count, origins);
        }
        endExclusion(out.queryBoxes, out.queryTablesInUse);
    }

    // Pools the values of all ticked query tables, then builds one result per participating source
    // table, in the slot with that table's number.
    void excludeOverAll()
    {
        std::vector<std::string> pool;
        for (int i = 1; i <= out.queryTablesInUse && !abort; ++i) {
            if (!out.queryBoxes[i - 1].checked)
                continue;
            const Table &query = ws.query().table(i);
            const auto h = headerCell(query, headers[0]);
            if (!h) {
                stop(true, 0);
                break;
            }
            for (std::string &v : valuesOf(query, *h))
                pool.push_back(std::move(v));
            // The addition list after every query table.
            if (rq.includeAdditions && !ws.additionsText.empty()) {
                // The list is appended once per ticked query table, so its lines repeat in the
                // pool; repeated keys exclude nothing more.
                const std::string text = spaceStripped(ws.additionsText);
                for (std::size_t pos = 0;;) {
                    const std::size_t eol = text.find("\r\n", pos);
                    pool.push_back(fold(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos)));
                    if (eol == std::string::npos)
                        break;
                    pos = eol + 2;
                }
            }
        }
        if (!abort) {
            status = std::string(status::kWorking);
            for (int s = 1; s <= out.sourceTablesInUse && !abort; ++s) {
                if (!sourceTakesPart(s))
                    continue;
                ResultTable &result = out.results[s - 1];
                int count = 0;
                std::vector<Origin> origins(1);
                // A source table missing the header aborts the run and is not finished.
                if (visitForExclusion(s, result, pool, count, origins, false))
                    finishExclusion(result, count, origins);
            }
        }
        endExclusion(out.sourceBoxes, out.sourceTablesInUse);
    }

    // Numbering and status, also after an abort.
    void endExclusion(const std::array<CheckBox, kTablesPerGroup> &boxes, int count)
    {
        // Numbers every result on the given side whose box is ticked and which has a row, up to
        // the count in use, including those made before an abort.
        for (int i = 1; i <= count; ++i)
            if (boxes[i - 1].checked && rowCount(out.results[i - 1]) >= 1)
                number(out.results[i - 1]);
        status = std::string(status::kFoundPrefix) + std::to_string(total);
    }

    // Borrowed, not owned; must outlive the run.
    const Workspace &ws;
    RunRequest rq;
    MatchOptions opt;
    // Built up through the run and returned by value from go.
    Outcome out;
    std::string status;
    // Text of a missing-header failure, appended to the status when set.
    std::string failure;
    std::array<std::string, 2> headers;
    // True when condition 2 takes part; loops run over two conditions or one.
    bool two = false;
    // Set by stop and checked by every search loop to end early.
    bool abort = false;
    // found and notFound count first-match results, total the all-matches and exclusion rows; none
    // is reset between query tables.
    int found = 0, notFound = 0, total = 0;
    int resultWidth = 0;
    // Source column of each condition header in the last visited source table.
    int lastColumn[2] = {0, 0};
    int similarFinds = 0;
    std::array<bool, kTablesPerGroup> sequence{}; // a result row came from a table with a sequence column
};
} // namespace

// Folds in a fixed order: spaces stripped, then other whitespace, full-width forms, case, number
// form and punctuation, each step only when its option is on. With no option on, the result equals
// spaceStripped.
std::string foldedText(std::string_view text, const MatchOptions &options)
{
    std::u32string s = decode(spaceStripped(text));
    if (options.ignoreWhitespace)
        std::erase_if(s, whiteSpace);
    // U+FF01–U+FF5E map onto ASCII 0x21–0x7E by subtracting 0xFEE0, so full-width letters reach
    // case folding as ASCII.
    if (options.foldWidth)
        for (char32_t &c : s)
            if (c >= 0xFF01 && c <= 0xFF5E)
                c -= 0xFEE0;
    if (options.ignoreCase)
        for (char32_t &c : s)
            c = lower(c);
    const std::string folded = encode(s);
    // A text that parses as a number returns its canonical form at once, skipping punctuation
    // removal, which lets commas, points and '%' count. With width folding, '１，２３４' becomes
    // '1,234' and then '1234'.
    if (options.numeric)
        if (const auto number = canonicalNumber(folded))
            return *number;
    if (options.ignorePunctuation)
        std::erase_if(s, punctuation);
    return encode(s);
}

// Each call builds a fresh Run, so no state carries from one run to the next.
Outcome runModel(const Workspace &ws, const RunRequest &request)
{
    return Run(ws, request).go();
}
} // namespace tabrimo::model
