#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "sheet.h"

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
constexpr char kRows = 'R';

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
    std::function<void(double)> progress;
    // A sheet announcing more cells than this is refused before anything is set aside for it.
    std::size_t maxCells = 40'000'000;

private:
    bool parseDocument(std::string_view body);
    bool parseSheet(std::string_view body);
    bool parseRows(std::string_view body);
    void finishSheet();
    std::size_t m_sheetsExpected = 0;

    // The sheet whose rows are arriving.
    bool m_pending = false;
    Sheet m_sheet;
    int m_rows = 0, m_cols = 0;
    std::size_t m_width = 0;
    std::vector<CellText> m_cells;

    std::string m_buffer;
    bool m_done = false;
    ReadResult m_result;
};
} // namespace readerprotocol
} // namespace tabrimo
