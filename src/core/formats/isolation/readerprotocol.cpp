/*
 * Encodes a read result as a stream of records on the helper's side and decodes that stream
 * incrementally in the program. Each record is a kind byte, a length of 8 bytes in this machine's
 * byte order, and a body. A plain sheet's cells travel as raw cell bytes in kRows chunks, and the
 * Decoder copies them straight into its grid. Each chunk is followed by a kLongTexts record
 * carrying the texts that do not fit inside a cell. A sheet written while it was read comes
 * earlier as kStream records and waits in the Decoder by its index until the document's head for
 * that sheet arrives. The Decoder enforces record order and size bounds, and sets a refusal
 * message when a stream is well-formed but too large.
 */
#include "formats/isolation/readerprotocol.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"

namespace tabrimo::readerprotocol
{
namespace
{
// A sheet head's flag byte is 0 for a plain sheet, 1 for a chart, or this value.
constexpr char kSheetStreamed = 2; // in a sheet's head: its cells came while it was read

// A record: its kind, its length (8 bytes), its body.
void recordHead(std::FILE *out, char kind, std::uint64_t bodyBytes)
{
    std::fputc(kind, out);
    std::fwrite(&bodyBytes, sizeof bodyBytes, 1, out);
}

void record(std::FILE *out, char kind, const std::string &body)
{
    recordHead(out, kind, body.size());
    std::fwrite(body.data(), 1, body.size(), out);
}

void put32(std::string &s, std::uint32_t v)
{
    // The value is stored in native byte order, which Reader::u32 reads back with memcpy.
    s.append(reinterpret_cast<const char *>(&v), 4);
}

void putText(std::string &s, std::string_view t)
{
    // The text is prefixed with a 4-byte length, which Reader::text checks against what is left.
    put32(s, static_cast<std::uint32_t>(t.size()));
    s.append(t);
}

void putVarint(std::string &s, std::uint64_t v)
{
    // Each byte carries 7 bits, low bits first, with the high bit set on every byte but the last.
    // For example, 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        s.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    s.push_back(static_cast<char>(v));
}

// Reader is a cursor over a record body. Once ok turns false it stays false, and later reads
// return 0 or empty text, so callers can check ok once after several reads.
struct Reader
{
    std::string_view s;
    bool ok = true;
    std::uint64_t varint()
    {
        std::uint64_t v = 0;
        // A varint may run to at most ten bytes, for shifts 0 through 63. Running out of input, or
        // a tenth byte that still has its high bit set, marks the reader as failed.
        for (int shift = 0; shift < 64; shift += 7) {
            if (s.empty())
                break;
            const auto byte = static_cast<unsigned char>(s[0]);
            s.remove_prefix(1);
            v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return v;
        }
        ok = false;
        return 0;
    }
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

// The body holds the raw bytes of the double. The flush makes the record reach the program at
// once. The decoder accepts a progress record only when its body is exactly sizeof(double) bytes.
void writeProgress(std::FILE *out, double fraction)
{
    std::string body(reinterpret_cast<const char *>(&fraction), sizeof fraction);
    record(out, kProgress, body);
    std::fflush(out);
}

void StreamWriter::begin(int index, const Sheet &sheet)
{
    std::string body;
    put32(body, static_cast<std::uint32_t>(index));
    putText(body, sheet.name);
    put32(body, static_cast<std::uint32_t>(sheet.leadingColumns()));
    record(m_out, kStreamStart, body);
    // Row deltas restart from 0 for each sheet, just as the decoder resets m_streamRow on
    // kStreamStart.
    m_lastRow = 0;
}

void StreamWriter::reserve(int rows, int cols)
{
    // Cells still pending go out first, so the decoder applies them and this record in the order
    // they were given.
    flushCells();
    std::string body;
    // Negative sizes are sent as 0.
    put32(body, static_cast<std::uint32_t>(std::max(rows, 0)));
    put32(body, static_cast<std::uint32_t>(std::max(cols, 0)));
    record(m_out, kStreamReserve, body);
}

// A cell: its row as the change from the cell before (zigzag), its column and its text's
// length as varints, then the text: three or four bytes beside the text for most cells.
void StreamWriter::set(int row, int col, std::string_view text)
{
    // The row is sent as a zigzag-coded change from the previous cell's row. Going from row 5 to
    // row 4 gives a delta of -1, coded as 1. Going from row 4 to row 6 gives a delta of 2, coded
    // as 4.
    const std::int64_t delta = row - m_lastRow;
    m_lastRow = row;
    putVarint(m_cells, static_cast<std::uint64_t>((delta << 1) ^ (delta >> 63)));
    putVarint(m_cells, static_cast<std::uint64_t>(col));
    putVarint(m_cells, text.size());
    m_cells.append(text);
    // Pending cells go out as a kStreamCells record once they reach 1 MiB.
    if (m_cells.size() >= (std::size_t(1) << 20))
        flushCells();
}

void StreamWriter::clearMergedArea(int firstRow, int firstCol, int lastRow, int lastCol)
{
    // Cells set before the merge must reach the decoder before it, or the clearing would hit cells
    // that had not arrived yet.
    flushCells();
    std::string body;
    for (const int v : {firstRow, firstCol, lastRow, lastCol})
        put32(body, static_cast<std::uint32_t>(v));
    record(m_out, kStreamMerge, body);
}

void StreamWriter::end(const Sheet &sheet)
{
    flushCells();
    std::string body;
    // The sheet's final size is sent so that the decoder can check the sheet it rebuilt against
    // it.
    put32(body, static_cast<std::uint32_t>(sheet.rowCount()));
    put32(body, static_cast<std::uint32_t>(sheet.columnCount()));
    record(m_out, kStreamEnd, body);
}

void StreamWriter::flushCells()
{
    // No empty kStreamCells record is ever written.
    if (m_cells.empty())
        return;
    record(m_out, kStreamCells, m_cells);
    m_cells.clear();
}

void writeResult(std::FILE *out, ReadResult &result)
{
    // A failed read sends only the error text.
    if (!result.ok()) {
        record(out, kError, result.error);
        std::fflush(out);
        return;
    }
    Document &doc = result.document;
    std::string body;
    // The document record holds the kind, the number of sheets left out, the notes, the damage
    // texts, one byte per paragraph flag, and the sheet count. The sheet count tells the decoder
    // how many sheet heads to expect.
    put32(body, static_cast<std::uint32_t>(doc.kind));
    put32(body, static_cast<std::uint32_t>(doc.sheetsLeftOut));
    put32(body, static_cast<std::uint32_t>(doc.notes.size()));
    for (const std::string &n : doc.notes)
        putText(body, n);
    put32(body, static_cast<std::uint32_t>(doc.damage.size()));
    for (const std::string &d : doc.damage)
        putText(body, d);
    put32(body, static_cast<std::uint32_t>(doc.paragraphRows.size()));
    for (const bool p : doc.paragraphRows)
        body.push_back(p ? 1 : 0);
    put32(body, static_cast<std::uint32_t>(doc.sheets.size()));
    record(out, kDocument, body);
    // Each sheet goes as a head, then its rows in records of about a megabyte, so the program
    // decodes one while the next is on its way and never holds the whole sheet twice.
    for (Sheet &sheet : doc.sheets) {
        const int rows = sheet.rowCount(), cols = sheet.columnCount(), lead = sheet.leadingColumns();
        // A streamed sheet already sent its cells, and an empty sheet has none, so only the head
        // goes out for either.
        const std::vector<CellText> cells = rows > 0 && cols > 0 && !sheet.streamed() ? sheet.takeCells()
                                                                                      : std::vector<CellText>();
        std::string head;
        putText(head, sheet.name);
        head.push_back(sheet.streamed() ? kSheetStreamed : sheet.chart ? 1 : 0);
        put32(head, static_cast<std::uint32_t>(rows));
        put32(head, static_cast<std::uint32_t>(cols));
        put32(head, static_cast<std::uint32_t>(lead));
        record(out, kSheet, head);
        if (cells.empty())
            continue;
        // Each row carries the leading column as well, so the width is cols + lead.
        const std::size_t width = static_cast<std::size_t>(cols) + lead;
        // As many whole rows as fit in about a megabyte go in each chunk. A row wider than that
        // still travels one per chunk.
        const std::size_t rowsPerChunk = std::max<std::size_t>(
            1, (std::size_t(1) << 20) / (width * CellText::kRawSize));
        std::string texts;
        for (std::size_t first = 0; first < static_cast<std::size_t>(rows); first += rowsPerChunk) {
            // The last chunk holds only the rows that remain.
            const std::size_t count = std::min(rowsPerChunk, static_cast<std::size_t>(rows) - first);
            const CellText *begin = cells.data() + first * width, *end = begin + count * width;
            // The cells go as their raw 16 bytes straight from the grid; the texts too long to
            // live inside them follow in a record of their own.
            const std::uint64_t rawBytes = count * width * CellText::kRawSize;
            const auto rowCount = static_cast<std::uint32_t>(count);
            // The length counts the 4-byte row count plus the raw cells. The decoder requires
            // exactly 4 + rows × width × kRawSize.
            recordHead(out, kRows, sizeof rowCount + rawBytes);
            std::fwrite(&rowCount, sizeof rowCount, 1, out);
            // The raw bytes are written from the first cell of the chunk onward, covering count ×
            // width cells.
            std::fwrite(begin->raw(), 1, rawBytes, out);
            texts.clear();
            for (const CellText *c = begin; c != end; ++c)
                if (!c->isInline())
                    putText(texts, c->view());
            // The long-texts record is written after every chunk, even when it is empty. The
            // decoder accepts nothing else after a kRows chunk until this record arrives.
            record(out, kLongTexts, texts);
        }
    }
    std::fflush(out);
}

bool Decoder::feed(const char *data, std::size_t size)
{
    // Once a stream is judged malformed, every later feed is refused.
    if (m_failed)
        return false;
    // Most of a big sheet is raw cells: they go from the bytes received straight into the grid.
    if (m_rawLeft > 0) {
        // Raw cell bytes still owed by a kRows chunk skip the buffer and are copied straight into
        // the grid.
        const std::size_t take = std::min(size, m_rawLeft);
        takeRaw(data, take);
        data += take;
        size -= take;
        if (size == 0)
            return true;
    }
    // Whatever follows the raw bytes is buffered and parsed as records.
    m_buffer.append(data, size);
    if (!parseBuffer()) {
        m_failed = true;
        return false;
    }
    return true;
}

bool Decoder::parseBuffer()
{
    std::size_t pos = 0;
    while (!m_done) {
        // A chunk's raw bytes can arrive in the same read as its head. Those are taken here, and
        // the loop waits for more data when the chunk is still short.
        if (m_rawLeft > 0) {
            const std::size_t take = std::min(m_buffer.size() - pos, m_rawLeft);
            takeRaw(m_buffer.data() + pos, take);
            pos += take;
            if (m_rawLeft > 0)
                break;
            continue;
        }
        if (m_buffer.size() - pos < 9)
            break;
        const char kind = m_buffer[pos];
        std::uint64_t n;
        std::memcpy(&n, m_buffer.data() + pos + 1, 8);
        // Only the 13-byte head of a kRows record (the 9-byte head plus the row count) is parsed
        // here. Its body then streams as raw bytes and is never held whole in the buffer.
        if (kind == kRows) {
            if (m_buffer.size() - pos < 13)
                break;
            std::uint32_t rows;
            std::memcpy(&rows, m_buffer.data() + pos + 9, 4);
            if (!beginRows(rows, n))
                return false;
            pos += 13;
            continue;
        }
        if (m_buffer.size() - pos - 9 < n) {
            // A big record is on its way: make room for it at once.
            if (pos == 0 && n <= (std::uint64_t(64) << 20))
                m_buffer.reserve(9 + n);
            break;
        }
        const std::string_view body(m_buffer.data() + pos + 9, n);
        // After a chunk of raw cells, only its long-texts record may come next.
        if (m_expectTexts && kind != kLongTexts)
            return false;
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
            // A document with no sheets is complete as soon as its record arrives.
            m_done = m_sheetsExpected == 0;
        } else if (kind == kSheet) {
            // A sheet head is refused while another sheet's rows are still arriving, and refused
            // beyond the announced count.
            if (m_pending || m_result.document.sheets.size() >= m_sheetsExpected || !parseSheet(body))
                return false;
            // A plain sheet with cells is added only later, by finishSheet, so the decoder is not
            // done until its last long-texts record arrives.
            m_done = m_result.document.sheets.size() == m_sheetsExpected;
        } else if (kind == kLongTexts) {
            if (!m_expectTexts || !parseLongTexts(body))
                return false;
            m_done = m_result.document.sheets.size() == m_sheetsExpected;
        } else if (kind == kStreamStart || kind == kStreamCells || kind == kStreamReserve || kind == kStreamMerge
            || kind == kStreamEnd) {
            if (!parseStreamed(kind, body))
                return false;
        } else {
            return false;
        }
        pos += 9 + n;
    }
    // Consumed bytes are dropped, and a partly arrived record stays at the front of the buffer.
    m_buffer.erase(0, pos);
    return true;
}

bool Decoder::parseDocument(std::string_view body)
{
    Reader r{body};
    Document &doc = m_result.document;
    doc.kind = static_cast<DocumentKind>(r.u32());
    doc.sheetsLeftOut = static_cast<int>(r.u32());
    const std::uint32_t notes = r.u32();
    // The loops stop at the first read error, and the paragraph check after them catches it.
    for (std::uint32_t i = 0; i < notes && r.ok; ++i)
        doc.notes.emplace_back(r.text());
    const std::uint32_t damage = r.u32();
    for (std::uint32_t i = 0; i < damage && r.ok; ++i)
        doc.damage.emplace_back(r.text());
    const std::uint32_t paragraphs = r.u32();
    if (!r.ok || r.s.size() < paragraphs)
        return false;
    for (std::uint32_t i = 0; i < paragraphs; ++i)
        doc.paragraphRows.push_back(r.s[i] != 0);
    r.s.remove_prefix(paragraphs);
    m_sheetsExpected = r.u32();
    // A document may announce at most 1000 sheets.
    return r.ok && m_sheetsExpected <= 1000;
}

bool Decoder::parseSheet(std::string_view body)
{
    Reader r{body};
    const std::string_view name = r.text();
    // A head needs the flag byte after the name.
    if (!r.ok || r.s.empty())
        return false;
    const char flag = r.s[0];
    // A flag of 1 marks a chart. A flag of 2 marks a streamed sheet, and any other value marks a
    // plain sheet.
    const bool chart = flag == 1;
    r.s.remove_prefix(1);
    const int rows = static_cast<int>(r.u32()), cols = static_cast<int>(r.u32()), lead = static_cast<int>(r.u32());
    // The leading-column count may only be 0 or 1.
    if (!r.ok || rows < 0 || cols < 0 || lead < 0 || lead > 1)
        return false;
    Sheet sheet(lead);
    sheet.name = std::string(name);
    sheet.chart = chart;
    if (flag == kSheetStreamed) {
        // The cells came while it was read: the head must describe the sheet that came.
        const auto streamed = m_streamedSheets.find(static_cast<std::uint32_t>(m_result.document.sheets.size()));
        if (m_streaming || streamed == m_streamedSheets.end() || streamed->second.name != sheet.name
            || streamed->second.leadingColumns() != lead || streamed->second.rowCount() != rows
            || streamed->second.columnCount() != cols)
            return false;
        m_result.document.sheets.push_back(std::move(streamed->second));
        m_streamedSheets.erase(streamed);
        return true;
    }
    // A sheet with no rows or no columns is complete at once, and no kRows record follows it.
    if (rows == 0 || cols == 0) {
        m_result.document.sheets.push_back(std::move(sheet));
        return true;
    }
    const std::size_t width = static_cast<std::size_t>(cols) + lead;
    // This is a refusal, not a malformed stream. With maxCells at 40,000,000, a sheet of
    // 10,000,000 rows and width 5 needs 50,000,000 cells and is refused.
    if (static_cast<std::size_t>(rows) * width > maxCells) {
        m_refusal = "工作表“" + sheet.name + "”过大（超过 " + std::to_string(maxCells) + " 个单元格）";
        return false;
    }
    m_pending = true;
    m_sheet = std::move(sheet);
    m_rows = rows;
    m_cols = cols;
    m_width = width;
    const std::size_t cells = static_cast<std::size_t>(rows) * width;
    m_cells.clear();
    // A vector with enough capacity is reused. Otherwise the old allocation is released before the
    // new one is reserved, so the two are never held together.
    if (m_cells.capacity() < cells) {
        m_cells = {};
        reserveCells(m_cells, cells);
    }
    return true;
}

bool Decoder::beginRows(std::uint32_t rows, std::uint64_t recordBytes)
{
    // Rows are accepted only for a sheet whose head came, only once the previous chunk's texts
    // have arrived, and only when the chunk has at least one row.
    if (!m_pending || m_expectTexts || rows == 0)
        return false;
    // Rows only ever arrive whole, so the cell count divided by the width gives the rows already
    // received.
    const std::size_t have = m_cells.size() / m_width;
    if (rows > static_cast<std::size_t>(m_rows) - have)
        return false;
    const std::size_t count = rows * m_width;
    // For example, a chunk of 2 rows at width 3 holds 6 cells and must declare 4 + 6 × kRawSize
    // bytes.
    if (recordBytes != 4 + std::uint64_t(count) * CellText::kRawSize)
        return false;
    // The chunk's cells start where the grid ended. Checking for non-inline cells starts there
    // too.
    m_rawFirst = m_checked = m_cells.size();
    m_cells.resize(m_cells.size() + count);
    m_rawLeft = count * CellText::kRawSize;
    // Each chunk has its own list of cells waiting for their texts.
    m_foreign.clear();
    return true;
}

void Decoder::takeRaw(const char *data, std::size_t size)
{
    const std::size_t total = (m_cells.size() - m_rawFirst) * CellText::kRawSize;
    // The bytes already written for this chunk are its total size less what was still owed.
    const std::size_t written = total - m_rawLeft;
    std::memcpy(reinterpret_cast<char *>(m_cells.data() + m_rawFirst) + written, data, size);
    m_rawLeft -= size;
    // A cell's kind lives in its last byte, so a cell only partly arrived still reads as empty.
    // Cells not holding their text inline are emptied as soon as they are complete: what they
    // point at belongs to the helper (or is garbage), and must never be freed or read here.
    const std::size_t complete = m_rawFirst + (written + size) / CellText::kRawSize;
    for (; m_checked < complete; ++m_checked) {
        CellText &c = m_cells[m_checked];
        if (!CellText::rawIsInline(c.raw())) {
            c.forgetRaw();
            m_foreign.push_back(m_checked);
        }
    }
    // The last raw byte of the chunk arrived, so the next record must carry its long texts.
    if (m_rawLeft == 0)
        m_expectTexts = true;
}

bool Decoder::parseLongTexts(std::string_view body)
{
    Reader r{body};
    // The texts come in the same order as the writer's walk over the chunk's non-inline cells,
    // which is the order m_foreign recorded.
    for (const std::size_t i : m_foreign) {
        const std::string_view t = r.text();
        if (!r.ok)
            return false;
        m_cells[i].assign(t);
    }
    // Texts left over beyond the waiting cells make the stream malformed.
    if (!r.s.empty())
        return false;
    m_expectTexts = false;
    m_foreign.clear();
    // Once every row has arrived, the sheet is complete. Otherwise another kRows chunk must
    // follow.
    if (m_cells.size() == static_cast<std::size_t>(m_rows) * m_width)
        finishSheet();
    return true;
}

bool Decoder::parseStreamed(char kind, std::string_view body)
{
    Reader r{body};
    if (kind == kStreamStart) {
        const std::uint32_t index = r.u32();
        const std::string_view name = r.text();
        const std::uint32_t lead = r.u32();
        // A start is refused while another streamed sheet is open, for an index of 1000 or more,
        // for a leading count above 1, or for an index already received.
        if (!r.ok || !r.s.empty() || m_streaming || index >= 1000 || lead > 1 || m_streamedSheets.count(index))
            return false;
        m_streaming = true;
        m_streamIndex = index;
        m_streamRow = 0;
        m_streamSheet = Sheet(static_cast<int>(lead));
        m_streamSheet.name = std::string(name);
        return true;
    }
    // Every other stream record needs an open streamed sheet.
    if (!m_streaming)
        return false;
    Sheet &sheet = m_streamSheet;
    auto refuse = [&] {
        m_refusal = "工作表“" + sheet.name + "”过大（超过 " + std::to_string(maxCells) + " 个单元格）";
        return false;
    };
    if (kind == kStreamCells) {
        while (!r.s.empty()) {
            const std::uint64_t zigzag = r.varint(), col = r.varint(), length = r.varint();
            // The zigzag code is undone and the result added to the previous row. A code of 1
            // gives -1, and a code of 4 gives +2.
            const std::int64_t row = m_streamRow + static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
            // Rows and columns must each stay below 2^30, and a text may not run past the record.
            if (!r.ok || row < 0 || row >= (std::int64_t(1) << 30) || col >= (std::uint64_t(1) << 30)
                || length > r.s.size())
                return false;
            m_streamRow = row;
            // The count cellsWith returns for this cell is held against maxCells, so an overlong
            // sheet becomes a refusal and not a malformed stream.
            if (sheet.cellsWith(static_cast<int>(row), static_cast<int>(col)) > maxCells)
                return refuse();
            sheet.set(static_cast<int>(row), static_cast<int>(col), r.s.substr(0, length));
            r.s.remove_prefix(length);
        }
        return true;
    }
    // The reserve, merge and end records all begin with two 32-bit values.
    const std::uint32_t a = r.u32(), b = r.u32();
    if (kind == kStreamReserve) {
        // Room only within the bounds a real sheet has: the hint comes from a file.
        if (!r.ok || !r.s.empty())
            return false;
        // A hint beyond the bounds is ignored, not refused. With the defaults, 1,000,000 rows × 20
        // columns (20,000,000 cells) is reserved, while 21 columns are not.
        if (a > 0 && b > 0
            && static_cast<std::uint64_t>(a) * (b + sheet.leadingColumns()) <= std::min(maxCells, maxReservedCells))
            sheet.reserve(static_cast<int>(a), static_cast<int>(b));
        return true;
    }
    if (kind == kStreamMerge) {
        const std::uint32_t c = r.u32(), d = r.u32();
        if (!r.ok || !r.s.empty())
            return false;
        // The area's bounds are read back as signed 32-bit values.
        sheet.clearMergedArea(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), static_cast<std::int32_t>(c),
            static_cast<std::int32_t>(d));
        return true;
    }
    // The end: the sheet must have the size the reader gave it.
    if (!r.ok || !r.s.empty() || static_cast<std::uint32_t>(sheet.rowCount()) != a
        || static_cast<std::uint32_t>(sheet.columnCount()) != b)
        return false;
    // The finished sheet waits under its index until the document's head for it arrives.
    m_streamedSheets.emplace(m_streamIndex, std::move(sheet));
    m_streamSheet = Sheet();
    m_streaming = false;
    return true;
}

void Decoder::finishSheet()
{
    // The arrived cells are handed to the sheet with the head's row and column counts. The
    // decoder's own state is then reset for the next sheet.
    m_sheet.adoptCells(m_rows, m_cols, std::move(m_cells));
    m_result.document.sheets.push_back(std::move(m_sheet));
    m_sheet = Sheet();
    m_cells = {};
    m_pending = false;
}
} // namespace tabrimo::readerprotocol
