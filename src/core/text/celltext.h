#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tabrimo
{
// The text of one cell in 16 bytes. Most cells of real sheets are short (numbers, names,
// codes), so texts of up to 15 bytes live inside the object and a million-row sheet costs
// no allocation per cell; longer texts go to the heap.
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

    // The object's 16 bytes, for handing whole grids to another process: an inline text is
    // complete in them, a heap text is not (its bytes go separately).
    static constexpr std::size_t kRawSize = 16;
    bool isInline() const noexcept { return !isHeap(); }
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
        if (isHeap()) {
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
