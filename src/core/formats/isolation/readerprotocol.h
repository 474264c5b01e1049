#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "formats/sheet.h"

namespace tabrimo
{
// The stream a reading helper process writes and the program reads back: progress records,
// then the document or the reason there is none.
namespace readerprotocol
{
constexpr char kProgress = 'P';
constexpr char kDocument = 'D';
constexpr char kError = 'E';
constexpr char kSheet = 'S';
constexpr char kRows = 'R';      // rows of raw cells
constexpr char kLongTexts = 'L'; // the texts of the rows before that are not inside their cells
// A sheet sent while it is read (see SheetStream): its start, its cells, room to set aside,
// merged areas to clear, its end; its head in the document then only says it came that way.
constexpr char kStreamStart = 'T';
constexpr char kStreamCells = 'C';
constexpr char kStreamReserve = 'V';
constexpr char kStreamMerge = 'M';
constexpr char kStreamEnd = 'Z';

// Sends the cells of sheets as a reader writes them (see ReadObserver::stream), in records of
// about a megabyte.
class StreamWriter : public SheetStream
{
public:
    explicit StreamWriter(std::FILE *out)
        : m_out(out)
    {
    }
    void begin(int index, const Sheet &sheet) override;
    void reserve(int rows, int cols) override;
    void set(int row, int col, std::string_view text) override;
    void clearMergedArea(int firstRow, int firstCol, int lastRow, int lastCol) override;
    void end(const Sheet &sheet) override;

private:
    void flushCells();
    std::FILE *m_out;
    std::string m_cells;
    std::int64_t m_lastRow = 0;
};

// Writes a progress record.
void writeProgress(std::FILE *out, double fraction);
// Writes the whole result (a document or an error).
void writeResult(std::FILE *out, ReadResult &result);

// Reads records from the bytes received so far; `done` once a result came. Progress records are
// handed to `progress`. Returns false on a malformed stream.
class Decoder
{
public:
    bool feed(const char *data, std::size_t size);
    bool done() const { return m_done; }
    ReadResult &result() { return m_result; }
    // Why the stream was refused, when it was well-formed but beyond a bound; else empty.
    const std::string &refusal() const { return m_refusal; }
    std::function<void(double)> progress;
    // A sheet announcing more cells than this is refused before anything is set aside for it.
    std::size_t maxCells = 40'000'000;
    // Room a streamed sheet may ask for ahead: a file that lies about its size costs no more
    // than a real sheet of a million rows and twenty columns would.
    std::size_t maxReservedCells = 20'000'000;

private:
    bool parseDocument(std::string_view body);
    bool parseSheet(std::string_view body);
    bool parseBuffer();
    bool beginRows(std::uint32_t rows, std::uint64_t recordBytes);
    void takeRaw(const char *data, std::size_t size);
    bool parseLongTexts(std::string_view body);
    void finishSheet();
    bool parseStreamed(char kind, std::string_view body);

    // The sheet arriving cell by cell, and those that arrived so, by their number.
    bool m_streaming = false;
    std::uint32_t m_streamIndex = 0;
    std::int64_t m_streamRow = 0;
    Sheet m_streamSheet;
    std::map<std::uint32_t, Sheet> m_streamedSheets;
    std::size_t m_sheetsExpected = 0;

    // The sheet whose rows are arriving.
    bool m_pending = false;
    Sheet m_sheet;
    int m_rows = 0, m_cols = 0;
    std::size_t m_width = 0;
    std::vector<CellText> m_cells;
    // Raw cells on their way: where they began, how many bytes are still to come, how far the
    // arrived ones were checked, and which ones wait for their text.
    std::size_t m_rawFirst = 0, m_rawLeft = 0, m_checked = 0;
    std::vector<std::size_t> m_foreign;
    bool m_expectTexts = false;
    bool m_failed = false;
    std::string m_refusal;

    std::string m_buffer;
    bool m_done = false;
    ReadResult m_result;
};
} // namespace readerprotocol
} // namespace tabrimo
