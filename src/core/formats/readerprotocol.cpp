#include "readerprotocol.h"

#include <cstring>

namespace tabrimo::readerprotocol
{
namespace
{
// A record: its kind, its length (8 bytes), its body.
void record(std::FILE *out, char kind, const std::string &body)
{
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
    // Each sheet streams as a record of its own, its cells written straight out.
    for (Sheet &sheet : doc.sheets) {
        const int rows = sheet.rowCount(), cols = sheet.columnCount(), lead = sheet.leadingColumns();
        const std::vector<CellText> cells = rows > 0 && cols > 0 ? sheet.takeCells() : std::vector<CellText>();
        std::string head;
        putText(head, sheet.name);
        head.push_back(sheet.chart ? 1 : 0);
        put32(head, static_cast<std::uint32_t>(rows));
        put32(head, static_cast<std::uint32_t>(cols));
        put32(head, static_cast<std::uint32_t>(lead));
        // The cells go as their raw 16 bytes, the texts too long to live inside them after.
        std::uint64_t n = head.size() + cells.size() * CellText::kRawSize;
        for (const CellText &c : cells)
            if (!c.isInline())
                n += 4 + c.view().size();
        std::fputc(kSheet, out);
        std::fwrite(&n, sizeof n, 1, out);
        std::fwrite(head.data(), 1, head.size(), out);
        if (!cells.empty())
            std::fwrite(cells.data()->raw(), CellText::kRawSize, cells.size(), out);
        std::string chunk;
        for (const CellText &c : cells) {
            if (c.isInline())
                continue;
            put32(chunk, static_cast<std::uint32_t>(c.view().size()));
            chunk.append(c.view());
            if (chunk.size() >= (1 << 20)) {
                std::fwrite(chunk.data(), 1, chunk.size(), out);
                chunk.clear();
            }
        }
        std::fwrite(chunk.data(), 1, chunk.size(), out);
    }
    std::fflush(out);
}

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
            if (pos == 0 && n < (std::uint64_t(1) << 40))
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
            if (m_result.document.sheets.size() >= m_sheetsExpected || !parseSheet(body))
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
    if (!r.ok || rows < 0 || cols < 0 || lead < 0 || lead > 1)
        return false;
    Sheet sheet(lead);
    sheet.name = std::string(name);
    sheet.chart = chart;
    if (rows > 0 && cols > 0) {
        const std::size_t count = static_cast<std::size_t>(rows) * (cols + lead);
        if (count > r.s.size() / CellText::kRawSize)
            return false;
        const auto *raw = reinterpret_cast<const unsigned char *>(r.s.data());
        r.s.remove_prefix(count * CellText::kRawSize);
        std::vector<CellText> cells(count);
        for (std::size_t i = 0; i < count && r.ok; ++i) {
            const unsigned char *cell = raw + i * CellText::kRawSize;
            if (CellText::rawIsInline(cell))
                cells[i].assignInlineRaw(cell);
            else
                cells[i].assign(r.text());
        }
        if (!r.ok)
            return false;
        sheet.adoptCells(rows, cols, std::move(cells));
    }
    m_result.document.sheets.push_back(std::move(sheet));
    return true;
}
} // namespace tabrimo::readerprotocol
