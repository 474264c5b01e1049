#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tabrimo
{
// Texts kept one after another in big blocks, for the many long cell texts of a big sheet: one
// allocation a megabyte instead of one a text, and no allocator's bookkeeping beside each.
// Texts are never freed one by one; the blocks go with the arena.
class TextArena
{
public:
    // Copies `text` in and says where it now is.
    std::string_view store(std::string_view text)
    {
        if (text.size() > m_left) {
            const std::size_t size = std::max(kBlock, text.size());
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size)); // written before it is read
            m_next = m_blocks.back().get();
            m_left = size;
        }
        char *at = m_next;
        std::memcpy(at, text.data(), text.size());
        m_next += text.size();
        m_left -= text.size();
        return {at, text.size()};
    }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_next = nullptr;
    std::size_t m_left = 0;
};

// The text of one cell in 16 bytes. Most cells of real sheets are short (numbers, names,
// codes), so texts of up to 15 bytes live inside the object and a million-row sheet costs
// no allocation per cell; longer texts go to the heap, or stay in a TextArena that whoever
// holds the cell keeps alive (a copy of such a cell has its own text).
class CellText
{
public:
    CellText() noexcept { setEmpty(); }
    explicit CellText(std::string_view text) { assignNew(text); }
    CellText(const CellText &other) { assignNew(other.view()); }
    CellText(CellText &&other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.setEmpty();
    }
    ~CellText() { release(); }

    CellText &operator=(const CellText &other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    CellText &operator=(CellText &&other) noexcept
    {
        if (this != &other) {
            release();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.setEmpty();
        }
        return *this;
    }

    void assign(std::string_view text)
    {
        release();
        assignNew(text);
    }
    void clear()
    {
        release();
        setEmpty();
    }
    // Takes `other`'s text: a text kept in an arena is pointed at, not copied (whoever holds
    // this cell must keep that arena too); any other is copied.
    void shareFrom(const CellText &other)
    {
        if (&other == this)
            return;
        if (other.m_bytes[kTag] == kKeptTag) {
            release();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        } else {
            assign(other.view());
        }
    }
    // Points at a long text kept elsewhere (in a TextArena) for as long as the cell, or a moved
    // copy of it, lives; a short text goes inside as ever.
    void assignKept(std::string_view kept)
    {
        release();
        if (fitsInside(kept.size())) {
            assignNew(kept);
            return;
        }
        HeapRep h;
        h.data = const_cast<char *>(kept.data());
        h.size = static_cast<std::uint32_t>(kept.size());
        h.tagWord = 0;
        std::memcpy(m_bytes, &h, sizeof h);
        m_bytes[kTag] = kKeptTag;
    }

    // The object's 16 bytes, for handing whole grids to another process: an inline text is
    // complete in them, a heap text is not (its bytes go separately).
    static constexpr std::size_t kRawSize = 16;
    bool isInline() const noexcept { return m_bytes[kTag] <= kInline; }
    // Whether a text of `size` bytes lives inside the cell (longer ones are worth an arena).
    static constexpr bool fitsInside(std::size_t size) noexcept { return size <= static_cast<std::size_t>(kInline); }
    const unsigned char *raw() const noexcept { return m_bytes; }
    // True when 16 raw bytes hold a complete inline text.
    static bool rawIsInline(const unsigned char *raw) noexcept { return raw[kTag] <= kInline; }
    // Forgets raw bytes copied in from elsewhere without freeing what they may point at (a
    // heap text of another process, or garbage), leaving the cell empty.
    void forgetRaw() noexcept { setEmpty(); }
    // Takes an inline text from its raw bytes (rawIsInline must hold).
    void assignInlineRaw(const unsigned char *raw) noexcept
    {
        release();
        std::memcpy(m_bytes, raw, sizeof m_bytes);
    }

    std::string_view view() const noexcept
    {
        if (m_bytes[kTag] >= kKeptTag) {
            HeapRep h;
            std::memcpy(&h, m_bytes, sizeof h);
            return {h.data, h.size};
        }
        return {reinterpret_cast<const char *>(m_bytes), static_cast<std::size_t>(kInline - m_bytes[kTag])};
    }
    bool empty() const noexcept { return view().empty(); }

private:
    static constexpr int kInline = 15;
    static constexpr int kTag = 15;
    static constexpr unsigned char kHeapTag = 0xFF;
    static constexpr unsigned char kKeptTag = 0xFE; // a text in an arena: not this cell's to free
    struct HeapRep
    {
        char *data;
        std::uint32_t size;
        std::uint32_t tagWord; // the top byte overlaps m_bytes[kTag]
    };
    static_assert(sizeof(HeapRep) == 16);

    bool isHeap() const noexcept { return m_bytes[kTag] == kHeapTag; }
    void setEmpty() noexcept { m_bytes[kTag] = kInline; }
    void release() noexcept
    {
        if (isHeap()) {
            HeapRep h;
            std::memcpy(&h, m_bytes, sizeof h);
            delete[] h.data;
        }
    }
    void assignNew(std::string_view text)
    {
        if (text.size() <= static_cast<std::size_t>(kInline)) {
            std::memcpy(m_bytes, text.data(), text.size());
            m_bytes[kTag] = static_cast<unsigned char>(kInline - text.size());
        } else {
            HeapRep h;
            h.data = new char[text.size()];
            std::memcpy(h.data, text.data(), text.size());
            h.size = static_cast<std::uint32_t>(text.size());
            h.tagWord = 0;
            std::memcpy(m_bytes, &h, sizeof h);
            m_bytes[kTag] = kHeapTag;
        }
    }

    alignas(8) unsigned char m_bytes[16];
};
static_assert(sizeof(CellText) == 16);
} // namespace tabrimo
