#include <algorithm>

#include "model/table.h"

// How cells look: each row keeps the numbers of its cells' formats, the formats themselves are
// kept once each in the table's list.
namespace tabrimo
{
std::uint32_t Table::RowFormats::at(int col) const
{
    if (m_first.col == col)
        return m_first.format;
    if (!m_more || col < m_first.col)
        return 0;
    const auto it = std::lower_bound(
        m_more->begin(), m_more->end(), col, [](const FormatEntry &e, int c) { return e.col < c; });
    return it != m_more->end() && it->col == col ? it->format : 0;
}

void Table::RowFormats::set(int col, std::uint32_t format)
{
    if (m_first.col == col || empty()) {
        if (format != 0) {
            m_first = {col, format};
        } else if (m_first.col == col) {
            // The next cell moves into place.
            if (m_more && !m_more->empty()) {
                m_first = m_more->front();
                m_more->erase(m_more->begin());
            } else {
                m_first = {-1, 0};
            }
        }
    } else if (col < m_first.col) {
        if (format == 0)
            return;
        if (!m_more)
            m_more = std::make_unique<std::vector<FormatEntry>>();
        m_more->insert(m_more->begin(), m_first);
        m_first = {col, format};
    } else {
        if (!m_more) {
            if (format == 0)
                return;
            m_more = std::make_unique<std::vector<FormatEntry>>();
        }
        const auto it = std::lower_bound(
            m_more->begin(), m_more->end(), col, [](const FormatEntry &e, int c) { return e.col < c; });
        if (it != m_more->end() && it->col == col) {
            if (format != 0)
                it->format = format;
            else
                m_more->erase(it);
        } else if (format != 0) {
            m_more->insert(it, {col, format});
        }
    }
    if (m_more && m_more->empty())
        m_more.reset();
}

const CellFormat *Table::formatAt(int row, int col) const
{
    if (m_formats.empty() || !contains(row, col))
        return nullptr;
    const std::uint32_t format = m_formats[row].at(col);
    return format != 0 ? &m_formatList[format] : nullptr;
}

std::uint32_t Table::numberOfFormat(const CellFormat &f)
{
    if (f.isDefault())
        return 0;
    const std::uint64_t key = (std::uint64_t(f.textColour.value_or(0)) << 32 ^ f.backColour.value_or(0))
        ^ (std::uint64_t(f.textColour.has_value()) << 56 | std::uint64_t(f.backColour.has_value()) << 57
            | std::uint64_t(f.readOnly) << 58 | std::uint64_t(f.align) << 59)
        ^ std::uint64_t(f.note) << 24;
    std::vector<std::uint32_t> &same = m_formatNumbers[key];
    for (const std::uint32_t n : same)
        if (m_formatList[n] == f)
            return n;
    m_formatList.push_back(f);
    same.push_back(static_cast<std::uint32_t>(m_formatList.size() - 1));
    return same.back();
}

void Table::clearFormats()
{
    m_formats.clear();
    m_formatList.resize(1);
    m_formatNumbers.clear();
    m_notes.clear();
}

template<typename Fn>
bool Table::forEachFormat(const Range &range, Fn fn)
{
    int r1, c1, r2, c2;
    if (!resolve(range, r1, c1, r2, c2))
        return false;
    if (m_formats.empty())
        m_formats.resize(m_rows);
    // Neighbouring cells mostly share their format: the change is worked out again only where
    // the format differs from the cell before.
    std::uint32_t lastFrom = 0, lastTo = 0;
    bool known = false;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            const std::uint32_t from = m_formats[r].at(c);
            if (!known || from != lastFrom) {
                CellFormat f = m_formatList[from];
                fn(f);
                lastTo = numberOfFormat(f);
                lastFrom = from;
                known = true;
            }
            if (lastTo != from)
                m_formats[r].set(c, lastTo);
        }
    touch();
    return true;
}

bool Table::setTextColourRange(const Range &range, Rgb colour)
{
    return forEachFormat(range, [colour](CellFormat &f) { f.textColour = colour; });
}

bool Table::setBackColourRange(const Range &range, Rgb colour)
{
    return forEachFormat(range, [colour](CellFormat &f) { f.backColour = colour; });
}

bool Table::setAlignRange(const Range &range, Align alignment)
{
    return forEachFormat(range, [alignment](CellFormat &f) { f.align = alignment; });
}

bool Table::setReadOnlyRange(const Range &range, bool readOnly)
{
    return forEachFormat(range, [readOnly](CellFormat &f) { f.readOnly = readOnly; });
}

bool Table::setRowNote(int row, std::string_view text)
{
    if (!contains(row, 0))
        return false;
    std::uint32_t note = 0;
    if (!text.empty()) {
        m_notes.emplace_back(text);
        note = static_cast<std::uint32_t>(m_notes.size());
    }
    return forEachFormat(Range(row, 0, row, m_cols - 1), [note](CellFormat &f) { f.note = note; });
}

std::string_view Table::rowNote(int row) const
{
    for (int c = 0; c < m_cols; ++c)
        if (const CellFormat *f = formatAt(row, c); f && f->note > 0 && f->note <= m_notes.size())
            return m_notes[f->note - 1];
    return {};
}

Rgb Table::shownTextColour(int row, int col) const
{
    const CellFormat *f = formatAt(row, col);
    return f && f->textColour ? *f->textColour : m_textColour;
}

std::optional<Rgb> Table::cellTextColour(int row, int col) const
{
    const CellFormat *f = formatAt(row, col);
    return f ? f->textColour : std::nullopt;
}

std::optional<Rgb> Table::cellBackColour(int row, int col) const
{
    const CellFormat *f = formatAt(row, col);
    return f ? f->backColour : std::nullopt;
}

Align Table::cellAlign(int row, int col) const
{
    const CellFormat *f = formatAt(row, col);
    return f ? f->align : Align::Left;
}

bool Table::cellReadOnly(int row, int col) const
{
    const CellFormat *f = formatAt(row, col);
    return f && f->readOnly;
}
} // namespace tabrimo
