#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ending.h"
#include "text/celltext.h"

namespace tabrimo
{
class Sheet;

// Takes a sheet's cells as a reader writes them, in place of the sheet holding them: the reading
// helper sends them on at once, so a big sheet is never held whole in the helper and the
// program builds its copy while the helper still reads. Told everything that changes the
// sheet, in order, so that replaying it on an empty sheet gives the sheet the reader made.
class SheetStream
{
public:
    virtual ~SheetStream() = default;
    virtual void begin(int index, const Sheet &sheet) = 0; // its name and leading columns are set
    virtual void reserve(int rows, int cols) = 0;
    virtual void set(int row, int col, std::string_view text) = 0;
    virtual void clearMergedArea(int firstRow, int firstCol, int lastRow, int lastCol) = 0;
    virtual void end(const Sheet &sheet) = 0;
};

// One sheet of a document as cell texts, from A1 to its last used cell. Knows nothing of tables.
class Sheet
{
public:
    // `leadingColumns` empty columns stand in front of the sheet's own cells (room for the
    // sequence column of the source side, so that adding it moves no cell).
    explicit Sheet(int leadingColumns = 0)
        : m_lead(leadingColumns)
    {
    }

    std::string name;
    bool chart = false; // a chart sheet: a name and no cells

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_cols; }
    std::size_t cellCount() const { return static_cast<std::size_t>(m_rows) * m_cols; }

    // From now on the cells go to `stream` (told the sheet is number `index` of its document):
    // the sheet keeps its size only, until endStream(); then it is streamed().
    void streamTo(SheetStream &stream, int index)
    {
        m_stream = &stream;
        stream.begin(index, *this);
    }
    void endStream()
    {
        m_stream->end(*this);
        m_stream = nullptr;
        m_streamed = true;
    }
    bool streaming() const { return m_stream != nullptr; }
    bool streamed() const { return m_streamed; }

    // Room for a block the file announces; growing past it later still works.
    void reserve(int rows, int cols);
    // The cells the sheet would span once it holds (row, col): what a limit on a sheet's size
    // has to check, as cells may come in any order.
    std::size_t cellsWith(int row, int col) const
    {
        return static_cast<std::size_t>(std::max(m_rows, row + 1))
            * static_cast<std::size_t>(std::max(m_cols, col + 1));
    }
    // Grows the sheet to hold (row, col), as writing a cell there would.
    void extendTo(int row, int col)
    {
        if (m_stream)
            grow(row, col);
        else
            slot(row, col);
    }
    // Writes a cell, growing the sheet to hold it.
    void set(int row, int col, std::string_view text)
    {
        if (m_stream) {
            grow(row, col);
            m_stream->set(row, col, text);
        } else if (!CellText::fitsInside(text.size())) {
            if (!m_texts)
                m_texts = std::make_shared<TextArena>();
            slot(row, col).assignKept(m_texts->store(text));
        } else {
            slot(row, col).assign(text);
        }
    }
    std::string_view at(int row, int col) const
    {
        return row < m_rows && col < m_cols ? m_cells[static_cast<std::size_t>(row) * m_stride + col + m_lead].view()
                                            : std::string_view();
    }
    int leadingColumns() const { return m_lead; }
    // A merged range shows only its top-left cell: the texts the other cells may still hold
    // are hidden in the office application, and go here too.
    void clearMergedArea(int firstRow, int firstCol, int lastRow, int lastCol);
    // Hands the cells over row-major with leadingColumns() + columnCount() cells a row, the
    // leading ones empty. Their long texts may be kept in texts(), which must then be kept too.
    std::vector<CellText> takeCells();
    const std::shared_ptr<TextArena> &texts() const { return m_texts; }
    // Takes over cells laid out as takeCells() hands them (rows * (leading + columns) of them).
    void adoptCells(int rows, int columns, std::vector<CellText> cells);

private:
    CellText &slot(int row, int col)
    {
        if (row < m_rows && col < m_cols)
            return m_cells[static_cast<std::size_t>(row) * m_stride + col + m_lead];
        return grownSlot(row, col);
    }
    CellText &grownSlot(int row, int col);
    void restride(int stride);
    void grow(int row, int col)
    {
        m_rows = std::max(m_rows, row + 1);
        m_cols = std::max(m_cols, col + 1);
    }

    int m_lead = 0;
    int m_rows = 0;
    int m_cols = 0;
    int m_stride = 0;              // cells a row, the leading ones included
    std::vector<CellText> m_cells; // row-major, m_stride cells a row
    SheetStream *m_stream = nullptr;
    bool m_streamed = false;
    std::shared_ptr<TextArena> m_texts; // long texts written by set(row, col, text)
};

// What a document holds, which decides how it is loaded into tables. The numbers travel in the
// reading helper's stream.
enum class DocumentKind
{
    Workbook = 0, // sheets of a workbook (or a text file): sequence texts carry the sheet's letter
    Database = 1, // user tables of a database: field names in row 0
    Word = 2,     // the text of a word-processor document in sheet 0
};

// What a reader makes of a file.
struct Document
{
    DocumentKind kind = DocumentKind::Workbook;
    std::vector<Sheet> sheets;
    int sheetsLeftOut = 0; // sheets (or tables) after the tenth
    std::vector<std::string> notes;
    // What of a damaged document could not be read ("工作表“Sheet1”第 96 行之后已损坏，未能读出"):
    // the rest was read and is shown, but never as if it were the whole.
    std::vector<std::string> damage;
    // Word documents: for each row of sheet 0, whether it is a paragraph (split at TAB and comma
    // like a paste) rather than a table row (one cell per table cell, kept whole).
    std::vector<bool> paragraphRows;
};

// How a document is read: bounds that keep a hostile file from taking the machine, and what the
// tables want of the sheets.
struct ReadOptions
{
    int maxSheets = 10;
    std::size_t maxCells = 40'000'000;               // 640 MB of cells: a million rows of 40 columns
    std::size_t maxCellBytes = 4 * 1024 * 1024;      // one cell
    std::size_t maxPartBytes = std::size_t(3) << 29; // one inflated XML part: 1.5 GB
    int maxRows = 1'048'576;
    int maxColumns = 16'384;
    // Empty columns to leave in front of every sheet (see Sheet).
    int leadingColumns = 0;
    // The code page (an iconv name) of 8-bit text whose file does not say which one it is
    // (Access 97 databases); empty: what the file's locale implies, else GB18030.
    std::string legacyCodePage;
    // The system's own code page for such text (what systemLegacyCodePage() says); empty: ask
    // the system. 0: the system names none, so the text itself decides.
    std::optional<int> systemCodePage;
};

// Who follows a read. Either may be left empty.
struct ReadObserver
{
    // Told now and then how far reading has come (0 to 1), or asked with a negative fraction while
    // there is no news (waiting for the reading helper); false stops the read, which then ends
    // cancelled (ReadResult::stopped()).
    std::function<bool(double fraction)> progress;
    // Where the big sheets' cells go as they are read, if anywhere (see SheetStream): the
    // document's sheets are then streamed() and hold none. Workbooks only.
    SheetStream *stream = nullptr;

    bool goOn(double fraction) const { return !progress || progress(fraction); }
};

// What a read that threw says (the library's own English text is never shown).
inline constexpr const char *kReadOutOfMemory = "读取时内存不足（文件过大或已损坏）";
inline constexpr const char *kReadFailed = "读取时出错（文件可能已损坏）";

// A reader's answer: the document, or why there is none.
struct ReadResult
{
    Document document;
    Ending ending = Ending::Done;
    std::string error; // why there is no document (also for a cancelled read)

    bool ok() const { return ending == Ending::Done; }
    bool cancelled() const { return ending == Ending::Cancelled; }
    static ReadResult failure(std::string why)
    {
        ReadResult r;
        r.ending = Ending::Failed;
        r.error = std::move(why);
        return r;
    }
    // Stopped because its observer said so.
    static ReadResult stopped()
    {
        ReadResult r;
        r.ending = Ending::Cancelled;
        r.error = "读取已取消";
        return r;
    }
};
} // namespace tabrimo
