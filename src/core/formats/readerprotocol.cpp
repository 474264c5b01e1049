/*
 * Turns a ReadResult into a stream of records and back again. Each record is a kind byte, an
 * 8-byte length and a body, with integers in native byte order. The writer sends a document
 * record, then for each sheet a sheet record followed, if the sheet has cells, by row records of
 * about a megabyte each; an error record replaces all of these. Decoder::feed buffers incoming
 * bytes and handles each complete record. parseSheet opens a pending sheet, parseRows fills it,
 * and finishSheet adds it to the document once rows × width cells have arrived.
 */
#include "readerprotocol.h"

#include <algorithm>
#include <cstring>

namespace tabrimo::readerprotocol
{
namespace
{
// A record: its kind, its length (8 bytes), its body.
void record(std::FILE *out, char kind, const std::string &body)
{
    // The 1 + 8 byte header written here is the 9 bytes that Decoder::feed waits for before it
    // reads a body.
    std::fputc(kind, out);
    const std::uint64_t n = body.size();
    std::fwrite(&n, sizeof n, 1, out);
    std::fwrite(body.data(), 1, body.size(), out);
}

void put32(std::string &s, std::uint32_t v)
{
    s.append(reinterpret_cast<const char *>(&v), 4);
}

void putText(std::string &s, std::string_view t)
{
    put32(s, static_cast<std::uint32_t>(t.size()));
    s.append(t);
}

// Consumes from the front of s. Once ok is false it is never set back, so a caller can make
// several reads and test ok once at the end.
struct Reader
{
    std::string_view s;
    bool ok = true;
    std::uint32_t u32()
    {
        if (s.size() < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t v;
        std::memcpy(&v, s.data(), 4);
        s.remove_prefix(4);
        return v;
    }
    std::string_view text()
    {
        const std::uint32_t n = u32();
        if (!ok || s.size() < n) {
            ok = false;
            return {};
        }
        const std::string_view t = s.substr(0, n);
        s.remove_prefix(n);
        return t;
    }
};
} // namespace

void writeProgress(std::FILE *out, double fraction)
{
    // The body is the raw 8 bytes of the double. The decoder accepts a progress record only at
    // exactly that size and treats any other size as a malformed stream.
    std::string body(reinterpret_cast<const char *>(&fraction), sizeof fraction);
    record(out, kProgress, body);
    std::fflush(out);
}

void writeResult(std::FILE *out, ReadResult &result)
{
    if (!result.ok()) {
        record(out, kError, result.error);
        std::fflush(out);
        return;
    }
    Document &doc = result.document;
    std::string body;
    put32(body, static_cast<std::uint32_t>(doc.source));
    put32(body, static_cast<std::uint32_t>(doc.sheetsLeftOut));
    put32(body, static_cast<std::uint32_t>(doc.notes.size()));
    for (const std::string &n : doc.notes)
        putText(body, n);
    put32(body, static_cast<std::uint32_t>(doc.paragraphRows.size()));
    for (const bool p : doc.paragraphRows)
        body.push_back(p ? 1 : 0);
    put32(body, static_cast<std::uint32_t>(doc.sheets.size()));
    record(out, kDocument, body);
    // Each sheet goes as a head, then its rows in records of about a megabyte, so the program
    // decodes one while the next is on its way and never holds the whole sheet twice.
    for (Sheet &sheet : doc.sheets) {
        const int rows = sheet.rowCount(), cols = sheet.columnCount(), lead = sheet.leadingColumns();
        // takeCells empties the sheet, but long texts stay in the sheet's arena, which lives
        // through this loop while their views are written.
        const std::vector<CellText> cells = rows > 0 && cols > 0 ? sheet.takeCells() : std::vector<CellText>();
        std::string head;
        putText(head, sheet.name);
        head.push_back(sheet.chart ? 1 : 0);
        put32(head, static_cast<std::uint32_t>(rows));
        put32(head, static_cast<std::uint32_t>(cols));
        put32(head, static_cast<std::uint32_t>(lead));
        record(out, kSheet, head);
        if (cells.empty())
            continue;
        const std::size_t width = static_cast<std::size_t>(cols + lead);
        // With 40 columns plus 1 leading column, a row takes 41 × 16 = 656 bytes, so 1048576 / 656
        // gives 1598 rows per record. A single row wider than a megabyte still goes one row per
        // record.
        const std::size_t rowsPerChunk = std::max<std::size_t>(1, (std::size_t(1) << 20) / (width * CellText::kRawSize));
        std::string chunk;
        for (std::size_t first = 0; first < static_cast<std::size_t>(rows); first += rowsPerChunk) {
            // For 4000 rows this gives chunks of 1598, 1598 and 804.
            const std::size_t count = std::min(rowsPerChunk, static_cast<std::size_t>(rows) - first);
            const CellText *begin = cells.data() + first * width, *end = begin + count * width;
            // The cells go as their raw 16 bytes, the texts too long to live inside them after.
            chunk.clear();
            put32(chunk, static_cast<std::uint32_t>(count));
            chunk.append(reinterpret_cast<const char *>(begin->raw()), count * width * CellText::kRawSize);
            // The texts follow the raw block in the same cell order, which is the order parseRows
            // takes them back.
            for (const CellText *c = begin; c != end; ++c)
                if (!c->isInline())
                    putText(chunk, c->view());
            record(out, kRows, chunk);
        }
    }
    std::fflush(out);
}

// Bytes after the record that finished the result are left unread in the buffer, and a partial
// record stays at the front for the next call.
bool Decoder::feed(const char *data, std::size_t size)
{
    m_buffer.append(data, size);
    std::size_t pos = 0;
    while (!m_done && m_buffer.size() - pos >= 9) {
        const char kind = m_buffer[pos];
        std::uint64_t n;
        std::memcpy(&n, m_buffer.data() + pos + 1, 8);
        if (m_buffer.size() - pos - 9 < n) {
            // A big record is on its way: make room for it at once.
            if (pos == 0 && n <= (std::uint64_t(64) << 20))
                m_buffer.reserve(9 + n);
            break;
        }
        const std::string_view body(m_buffer.data() + pos + 9, n);
        if (kind == kProgress && n == sizeof(double)) {
            double f;
            std::memcpy(&f, body.data(), sizeof f);
            if (progress)
                progress(f);
        } else if (kind == kError) {
            m_result = ReadResult::failure(std::string(body));
            m_done = true;
        } else if (kind == kDocument) {
            if (!parseDocument(body))
                return false;
            m_done = m_sheetsExpected == 0;
        } else if (kind == kSheet) {
            // A sheet record is refused while the previous sheet still awaits rows, or once the
            // announced count is reached. Before any document record that count is 0, so such a
            // sheet is refused too.
            if (m_pending || m_result.document.sheets.size() >= m_sheetsExpected || !parseSheet(body))
                return false;
            // A sheet with rows to come is not yet in the document, so the stream is done only
            // after its last rows record.
            m_done = m_result.document.sheets.size() == m_sheetsExpected;
        } else if (kind == kRows) {
            if (!m_pending || !parseRows(body))
                return false;
            m_done = m_result.document.sheets.size() == m_sheetsExpected;
        } else {
            return false;
        }
        pos += 9 + n;
    }
    m_buffer.erase(0, pos);
    return true;
}

bool Decoder::parseDocument(std::string_view body)
{
    Reader r{body};
    Document &doc = m_result.document;
    doc.source = static_cast<Document::Source>(r.u32());
    doc.sheetsLeftOut = static_cast<int>(r.u32());
    const std::uint32_t notes = r.u32();
    for (std::uint32_t i = 0; i < notes && r.ok; ++i)
        doc.notes.emplace_back(r.text());
    const std::uint32_t paragraphs = r.u32();
    if (!r.ok || r.s.size() < paragraphs)
        return false;
    for (std::uint32_t i = 0; i < paragraphs; ++i)
        doc.paragraphRows.push_back(r.s[i] != 0);
    r.s.remove_prefix(paragraphs);
    m_sheetsExpected = r.u32();
    return r.ok && m_sheetsExpected <= 1000;
}

bool Decoder::parseSheet(std::string_view body)
{
    Reader r{body};
    const std::string_view name = r.text();
    if (!r.ok || r.s.empty())
        return false;
    const bool chart = r.s[0] != 0;
    r.s.remove_prefix(1);
    const int rows = static_cast<int>(r.u32()), cols = static_cast<int>(r.u32()), lead = static_cast<int>(r.u32());
    // Only 0 or 1 leading columns are accepted.
    if (!r.ok || rows < 0 || cols < 0 || lead < 0 || lead > 1)
        return false;
    Sheet sheet(lead);
    sheet.name = std::string(name);
    sheet.chart = chart;
    if (rows == 0 || cols == 0) {
        m_result.document.sheets.push_back(std::move(sheet));
        return true;
    }
    const std::size_t width = static_cast<std::size_t>(cols) + lead;
    // The size is checked against maxCells before the whole grid is reserved, so later row records
    // append without reallocating.
    if (static_cast<std::size_t>(rows) * width > maxCells)
        return false;
    m_pending = true;
    m_sheet = std::move(sheet);
    m_rows = rows;
    m_cols = cols;
    m_width = width;
    m_cells.clear();
    m_cells.reserve(static_cast<std::size_t>(rows) * width);
    return true;
}

bool Decoder::parseRows(std::string_view body)
{
    Reader r{body};
    const std::size_t rows = r.u32();
    const std::size_t have = m_cells.size() / m_width;
    // have counts whole rows received so far: for 4000 rows with 3196 already in, a record may
    // carry at most 804.
    if (!r.ok || rows == 0 || rows > static_cast<std::size_t>(m_rows) - have)
        return false;
    const std::size_t count = rows * m_width;
    if (count > r.s.size() / CellText::kRawSize)
        return false;
    // raw points at the cell block; after remove_prefix, r.s starts at the texts of the non-inline
    // cells.
    const auto *raw = reinterpret_cast<const unsigned char *>(r.s.data());
    r.s.remove_prefix(count * CellText::kRawSize);
    for (std::size_t i = 0; i < count && r.ok; ++i) {
        const unsigned char *cell = raw + i * CellText::kRawSize;
        CellText &c = m_cells.emplace_back();
        if (CellText::rawIsInline(cell))
            c.assignInlineRaw(cell);
        else
            c.assign(r.text());
    }
    // Bytes left over after the last text make the record malformed.
    if (!r.ok || !r.s.empty())
        return false;
    if (m_cells.size() == static_cast<std::size_t>(m_rows) * m_width)
        finishSheet();
    return true;
}

void Decoder::finishSheet()
{
    m_sheet.adoptCells(m_rows, m_cols, std::move(m_cells));
    m_result.document.sheets.push_back(std::move(m_sheet));
    m_sheet = Sheet();
    // Releases the moved-from vector's storage; clearing m_pending lets the next sheet record in.
    m_cells = {};
    m_pending = false;
}
} // namespace tabrimo::readerprotocol
