#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/celltext.h"
#include "text/text.h"

namespace tabrimo
{
enum class ColumnKind
{
    Plain,
    Numeric,
    Date,
    List,
    CheckBox,
    Picture,
    Currency,
};

enum class Align : std::uint8_t
{
    Left = 1,
    Centre = 2,
    Right = 3,
};

// A rectangle of cells; an omitted second corner equals the first one.
struct Range
{
    Range(int r1, int c1)
        : row1(r1)
        , col1(c1)
    {
    }
    Range(int r1, int c1, int r2, int c2)
        : row1(r1)
        , col1(c1)
        , row2(r2)
        , col2(c2)
    {
    }
    int row1;
    int col1;
    std::optional<int> row2;
    std::optional<int> col2;
};

// Per-cell formatting beyond the text. Kept sparse: most cells have none.
struct CellFormat
{
    std::optional<Rgb> textColour;
    std::optional<Rgb> backColour;
    Align align = Align::Left;
    bool readOnly = false;
    std::uint32_t note = 0; // 1 + the number of the table's note shown on hovering the cell; 0: none

    bool isDefault() const { return !textColour && !backColour && align == Align::Left && !readOnly && note == 0; }
    bool operator==(const CellFormat &) const = default;
};

// The grid every command works on: a rectangle of text cells numbered from 0, header rows and
// columns included. Operations never throw: positions outside the table read as the logical
// false ("假") and make writes do nothing and return false.
class Table
{
public:
    static constexpr int kDefaultColumnWidth = 200;
    static constexpr int kDefaultRowHeight = 24;
    static constexpr std::string_view kFalseText = "假";
    static constexpr std::string_view kTrueText = "真";
    // The rows of a worksheet: no table is let grow beyond them.
    static constexpr int kMaxRows = 1'048'576;

    Table() = default;
    Table(int rows, int columns);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_cols; }
    // Counts of 0 or less are ignored; growing appends empty rows/columns, shrinking drops
    // them from the end.
    void setRowCount(int rows);
    void setColumnCount(int columns);
    // Takes over a whole grid of cells (row-major, rows * columns of them) as the table's content;
    // formatting, kinds and widths start afresh.
    // Takes over cells laid out row-major, and the arena their long texts may be kept in.
    void adoptCells(int rows, int columns, std::vector<CellText> cells, std::shared_ptr<TextArena> texts = {});
    // Room for `rows` rows without reallocating, for a table about to grow row by row.
    // Room for `rows` rows, and as many columns more as `spareColumns` (a column added at the end
    // then moves no cell out of the grid).
    void reserveRows(int rows, int spareColumns = 0)
    {
        m_cells.reserve(static_cast<std::size_t>(std::max(rows, 0)) * (m_cols + std::max(spareColumns, 0)));
    }

    int headerRowCount() const { return m_headerRows; }
    int headerColumnCount() const { return m_headerCols; }
    void setHeaderRowCount(int n);
    void setHeaderColumnCount(int n);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    Rgb textColour() const { return m_textColour; }
    void setTextColour(Rgb colour);

    const std::string &fontName() const { return m_fontName; }
    int fontSize() const { return m_fontSize; }
    void setFont(std::string name, int size);
    std::string getCellFontName(int row, int col) const;
    int getCellFontSize(int row, int col) const;

    bool contains(int row, int col) const { return row >= 0 && col >= 0 && row < m_rows && col < m_cols; }

    // The cell's text; "假" outside the table. A check-box column yields its tick as 真/假.
    std::string readCell(int row, int col) const;
    // The stored text without the fallbacks of readCell: empty outside the table. For loops
    // that must not copy.
    std::string_view text(int row, int col) const
    {
        return contains(row, col) ? m_cells[index(row, col)].view() : std::string_view();
    }

    bool writeCell(int row, int col, std::string_view text);
    // Writes row `fromRow` of `from` into row `toRow` as writeCell would, cell by cell; long texts
    // `from` keeps in an arena are shared with it rather than copied.
    void copyRowFrom(const Table &from, int fromRow, int toRow);
    bool writeCell(int row, int col, const char *text) { return writeCell(row, col, std::string_view(text)); }
    bool writeCell(int row, int col, double number);
    bool writeCell(int row, int col, long long number);
    bool writeCell(int row, int col, int number) { return writeCell(row, col, static_cast<long long>(number)); }
    bool writeCell(int row, int col, bool tick);

    bool insertRow(
        std::optional<std::string_view> firstCell = std::nullopt, std::optional<int> position = std::nullopt);
    // As `count` calls of insertRow(nullopt, position), in one move.
    bool insertRows(int count, std::optional<int> position = std::nullopt);
    bool insertColumn(std::optional<std::string_view> title = std::nullopt, std::optional<int> position = std::nullopt);
    bool deleteRow(int row);
    bool deleteColumn(int col);
    // Puts rows first .. first + order.size() - 1 in the given order (row first + k receives row
    // first + order[k]): each row's texts with its cells' formatting and its height, so a red
    // not-found row stays red wherever it goes.
    void reorderRows(int first, const std::vector<int> &order);
    // Deletes every row whose flag is set, in one pass; as deleteRow on each of them, bottom up.
    void deleteRows(const std::vector<char> &remove);
    void resetTable();

    int columnWidth(int col) const;
    bool setColumnWidth(int col, int pixels);
    int rowHeight(int row) const;
    bool setRowHeight(int row, int pixels);

    ColumnKind columnKind(int col) const;
    bool setColumnKind(int col, ColumnKind kind);
    int columnDecimals(int col) const;
    bool setColumnDecimals(int col, int decimals);

    bool setTextColourRange(const Range &range, Rgb colour);
    bool setBackColourRange(const Range &range, Rgb colour);
    bool setAlignRange(const Range &range, Align alignment);
    bool setReadOnlyRange(const Range &range, bool readOnly);

    // A text shown on hovering any cell of a row (what a similar match was found for). It is
    // kept with the row's cells' formatting, so it moves with the row as its colours do.
    bool setRowNote(int row, std::string_view text);
    std::string_view rowNote(int row) const; // empty for none

    Rgb shownTextColour(int row, int col) const;               // its own, else the table's
    std::optional<Rgb> cellTextColour(int row, int col) const; // the cell's own, if any
    std::optional<Rgb> cellBackColour(int row, int col) const;
    Align cellAlign(int row, int col) const;
    bool cellReadOnly(int row, int col) const;

    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorCol; }
    void setCursor(int row, int col);
    void clearCursor();

    int selectionTop() const { return m_selTop; }
    int selectionLeft() const { return m_selLeft; }
    int selectionBottom() const { return m_selBottom; }
    int selectionRight() const { return m_selRight; }
    bool selectRange(const Range &range);
    void selectAll();
    void clearSelection();

    // The selected rectangle as clipboard text: cells joined by TAB, rows by LF, an empty cell
    // written as one blank; hidden rows and columns (size 0) skipped.
    std::string copySelection() const;
    // Spreads clipboard text over the table from the cursor, as a paste does.
    void pasteAtCursor(std::string_view clipboard);

    // Column 0 is a sequence column ("临时序号": the row numbers of a loaded source table, or
    // copied from one into a result). Set by whoever fills it; any change that moves or empties
    // column 0 clears it.
    bool hasSequenceColumn() const { return m_sequenceColumn; }
    void setSequenceColumn(bool on) { m_sequenceColumn = on && m_cols > 0; }
    // The last column is the run's numbering ("备注序号": the result rows counted). Set by the run;
    // a column added after it, or its own removal, clears it.
    bool hasNumberingColumn() const { return m_numberingColumn; }
    void setNumberingColumn(bool on) { m_numberingColumn = on && m_cols > 0; }

    // Becomes `earlier` (a copy kept to go back to) as a change like any other: the revisions
    // go on counting up, never back to the copy's.
    void restoreFrom(Table earlier)
    {
        const std::uint64_t revision = m_revision, shape = m_shapeRevision;
        *this = std::move(earlier);
        m_revision = revision + 1;
        m_shapeRevision = shape + 1;
    }

    // Bumped by every change; `shapeRevision` only by changes of the row or column count and of
    // the header counts. Views compare them to know what to refresh.
    std::uint64_t revision() const { return m_revision; }
    std::uint64_t shapeRevision() const { return m_shapeRevision; }

private:
    void fitCursorAndSelection();
    // A formatted cell: its column and the number of its format in m_formatList.
    struct FormatEntry
    {
        std::int32_t col;
        std::uint32_t format;
    };
    // A row's formatted cells in column order. Nearly every formatted row has just one (a
    // sequence or numbering column): it lives in place, so a million formatted rows cost no
    // allocation each; further cells go to a list of their own.
    class RowFormats
    {
    public:
        RowFormats() = default;
        // A copy (of a table kept to go back to) has lists of its own.
        RowFormats(const RowFormats &other)
            : m_first(other.m_first)
            , m_more(other.m_more ? std::make_unique<std::vector<FormatEntry>>(*other.m_more) : nullptr)
        {
        }
        RowFormats &operator=(const RowFormats &other)
        {
            if (this != &other)
                *this = RowFormats(other);
            return *this;
        }
        // A row moved away leaves no format behind.
        RowFormats(RowFormats &&other) noexcept
            : m_first(std::exchange(other.m_first, FormatEntry{-1, 0}))
            , m_more(std::move(other.m_more))
        {
        }
        RowFormats &operator=(RowFormats &&other) noexcept
        {
            m_first = std::exchange(other.m_first, FormatEntry{-1, 0});
            m_more = std::move(other.m_more);
            return *this;
        }
        bool empty() const { return m_first.col < 0; }
        std::uint32_t at(int col) const;         // 0 when the cell has no format
        void set(int col, std::uint32_t format); // format 0 takes the cell's format away
        // Moves every cell to column `to(col)`, or drops it where that is negative; `to` keeps
        // the columns' order.
        template<typename To>
        void moveColumns(To to);
        template<typename Fn>
        void forEach(Fn fn) const
        {
            if (empty())
                return;
            fn(m_first);
            if (m_more)
                for (const FormatEntry &e : *m_more)
                    fn(e);
        }

    private:
        FormatEntry m_first{-1, 0};
        std::unique_ptr<std::vector<FormatEntry>> m_more; // after m_first, by column
    };

    std::size_t index(int row, int col) const { return static_cast<std::size_t>(row) * m_cols + col; }
    bool resolve(const Range &range, int &r1, int &c1, int &r2, int &c2) const;
    const CellFormat *formatAt(int row, int col) const;
    // The number of format `f` in m_formatList, which it joins if it is new.
    std::uint32_t numberOfFormat(const CellFormat &f);
    void clearFormats();
    template<typename Fn>
    bool forEachFormat(const Range &range, Fn fn);
    void resizeColumns(int columns, int insertAt, int removeAt);
    int insertBlankRows(int count, std::optional<int> position);
    bool growHeaderCorner();
    void touch() { ++m_revision; }
    void touchShape()
    {
        ++m_revision;
        ++m_shapeRevision;
    }
    bool isHiddenRow(int row) const { return rowHeight(row) == 0; }
    bool isHiddenColumn(int col) const { return columnWidth(col) == 0; }

    int m_rows = 0;
    int m_cols = 0;
    std::vector<CellText> m_cells;                   // row-major, m_rows * m_cols
    std::vector<std::shared_ptr<TextArena>> m_texts; // where adopted cells keep long texts
    std::vector<RowFormats> m_formats;               // empty, or one per row
    // Every format a cell of the table has had since the formats were last cleared, the default
    // first, and each one's number by its contents.
    std::vector<CellFormat> m_formatList{CellFormat()};
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_formatNumbers;
    std::vector<std::string> m_notes; // the texts of CellFormat::note
    std::vector<int> m_columnWidths;
    std::vector<ColumnKind> m_columnKinds;
    std::vector<int> m_columnDecimals;
    std::vector<int> m_rowHeights; // empty while every row has the default height

    int m_headerRows = 0;
    int m_headerCols = 0;
    bool m_editable = true;
    bool m_sequenceColumn = false;
    bool m_numberingColumn = false;
    Rgb m_textColour = colours::black;
    std::string m_fontName = "宋体";
    int m_fontSize = 9;

    int m_cursorRow = -1;
    int m_cursorCol = -1;
    int m_selTop = -1, m_selLeft = -1, m_selBottom = -1, m_selRight = -1;

    std::uint64_t m_revision = 0;
    std::uint64_t m_shapeRevision = 0;
};
} // namespace tabrimo
