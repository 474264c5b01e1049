// A BIFF8 writer of our own: the Workbook stream built in memory, then put into an OLE2
// container of our own.

#include <algorithm>
#include <map>
#include <unordered_map>

#include "formats/cfb/compoundfile.h"
#include "formats/workbookwriter.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
constexpr std::size_t kMaxRecord = 8224;

class Stream
{
public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // A record whose payload `body` fills in; returns the payload's offset.
    template<typename Fn>
    std::size_t record(std::uint16_t type, Fn body)
    {
        u16(type);
        const std::size_t sizeAt = bytes.size();
        u16(0);
        const std::size_t start = bytes.size();
        body();
        const std::size_t size = bytes.size() - start;
        bytes[sizeAt] = static_cast<std::uint8_t>(size);
        bytes[sizeAt + 1] = static_cast<std::uint8_t>(size >> 8);
        return start;
    }
};

std::vector<std::uint16_t> utf16(std::string_view text)
{
    // A broken byte (from a damaged source document) becomes U+FFFD.
    const std::string valid = isValidUtf8(text) ? std::string() : toValidUtf8(text);
    const std::string_view s = valid.empty() ? text : std::string_view(valid);
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        int len;
        if (c < 0x80) {
            cp = c, len = 1;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), len = 4;
        } else {
            cp = 0xFFFD, len = 1;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
        i += len;
    }
    return out;
}

void shortString(Stream &s, std::string_view text)
{
    const std::vector<std::uint16_t> units = utf16(text);
    s.u8(static_cast<std::uint8_t>(std::min<std::size_t>(units.size(), 255)));
    s.u8(1); // UTF-16
    for (std::size_t i = 0; i < units.size() && i < 255; ++i)
        s.u16(units[i]);
}

// The 56 colours of the default palette (indices 8 to 63).
const std::uint32_t kPalette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC,
    0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF,
    0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966, 0x003300, 0x333300,
    0x993300, 0x993366, 0x333399, 0x333333};

// `fill`: the palette index of a solid background, or -1 for none.
void xf(Stream &s, std::uint16_t font, std::uint16_t format, bool style, int fill = -1)
{
    s.record(0x00E0, [&] {
        s.u16(font);
        s.u16(format);
        s.u16(style ? 0xFFF5 : 0x0001); // style XF: parent none; cell XF: locked, parent 0
        s.u8(0x20);                     // bottom aligned
        s.u8(0);
        s.u8(0);
        // A cell XF sets its own number format and font, and its background when it has one.
        s.u8(style ? 0x00 : fill >= 0 ? 0x4C : 0x0C);
        s.u32(0);
        s.u32(fill >= 0 ? 1u << 26 : 0); // fill pattern 1: solid
        // Pattern colour (the solid colour) and pattern background: the system's by default.
        s.u16(static_cast<std::uint16_t>((fill >= 0 ? fill : 0x40) | 0x41 << 7));
    });
}

// The looks' colours and cell formats in the format's terms: a palette of 56 colours, one font
// per text colour and one cell format (XF) per pair of font and background.
struct XlsStyles
{
    std::vector<std::uint32_t> palette;
    std::map<int, int> fontOf;                // font index by palette index
    std::vector<std::pair<int, int>> cellXfs; // font and palette index of the fill (-1: none)
    std::vector<std::uint16_t> lookXf;        // the cell format of every look
};

// Colours: the format has a palette of 56 and some 4,000 cell formats. The looks' colours
// take palette slots, the most used first: a colour the default palette has keeps its slot,
// any other takes a slot from the last down; when the slots run out, a colour is shown as the
// nearest one the palette has. Returns the palette index (8 to 63) of every colour a look has.
std::map<Rgb, int> placeColours(const CellLooks &looks, std::vector<std::uint32_t> &palette)
{
    std::vector<bool> pinned(palette.size(), false);
    std::map<Rgb, std::size_t> weight;
    std::vector<Rgb> byWeight;
    auto count = [&](Rgb c, std::size_t n) {
        if (!weight.count(c))
            byWeight.push_back(c);
        weight[c] += n + 1; // + 1: a sheet's own colour counts even when no cell takes it
    };
    for (std::size_t k = 0; k < looks.looks().size(); ++k) {
        count(looks.looks()[k].text, looks.uses()[k]);
        if (looks.looks()[k].back)
            count(*looks.looks()[k].back, looks.uses()[k]);
    }
    std::stable_sort(byWeight.begin(), byWeight.end(), [&](Rgb a, Rgb b) { return weight[a] > weight[b]; });
    std::map<Rgb, int> colourIndex;
    int freeSlot = static_cast<int>(palette.size()) - 1;
    for (const Rgb c : byWeight) {
        int slot = static_cast<int>(std::find(palette.begin(), palette.end(), c) - palette.begin());
        if (slot == static_cast<int>(palette.size())) {
            while (freeSlot >= 0 && pinned[static_cast<std::size_t>(freeSlot)])
                --freeSlot;
            if (freeSlot >= 0) {
                slot = freeSlot--;
                palette[static_cast<std::size_t>(slot)] = c;
            } else {
                slot = 0;
                for (std::size_t k = 1; k < palette.size(); ++k)
                    if (colourDistance(palette[k], c) < colourDistance(palette[static_cast<std::size_t>(slot)], c))
                        slot = static_cast<int>(k);
            }
        }
        pinned[static_cast<std::size_t>(slot)] = true;
        colourIndex[c] = 8 + slot;
    }
    return colourIndex;
}

XlsStyles xlsStyles(const CellLooks &looks)
{
    XlsStyles st;
    st.palette.assign(std::begin(kPalette), std::end(kPalette));
    std::map<Rgb, int> colourIndex = placeColours(looks, st.palette);
    // Fonts 5, 6, ... (index 4 is never stored) and cell formats 16, 17, ...
    std::map<std::pair<int, int>, int> xfOf;
    for (const CellLooks::Look &l : looks.looks()) {
        const int text = colourIndex[l.text];
        const int font = st.fontOf.emplace(text, 5 + static_cast<int>(st.fontOf.size())).first->second;
        const std::pair<int, int> key{font, l.back ? colourIndex[*l.back] : -1};
        const auto [it, added] = xfOf.emplace(key, 16 + static_cast<int>(st.cellXfs.size()));
        if (added)
            st.cellXfs.push_back(key);
        st.lookXf.push_back(static_cast<std::uint16_t>(it->second));
    }
    return st;
}

// The shared strings, in the order the cells use them.
struct SharedStrings
{
    std::vector<std::string_view> strings;
    std::unordered_map<std::string_view, std::uint32_t> index;
    std::uint32_t total = 0; // cells with a string
};

template<typename GoOn>
WriteResult collectStrings(const std::vector<SheetData> &sheets, GoOn &goOn, SharedStrings &sst)
{
    for (const SheetData &s : sheets)
        for (int r = 0; r < s.rows; ++r) {
            if (!goOn(r))
                return WriteResult::stopped();
            for (int c = 0; c < s.columns; ++c) {
                const std::string_view t = s.cell(r, c);
                if (t.empty())
                    continue;
                if (utf16(t).size() > 32767)
                    return "工作表“" + s.name + "”中有单元格超过 32767 个字符，无法写入工作簿。";
                ++sst.total;
                if (sst.index.emplace(t, static_cast<std::uint32_t>(sst.strings.size())).second)
                    sst.strings.push_back(t);
            }
        }
    return {};
}

// The substream of sheet `i`; false when told to stop.
template<typename GoOn>
bool writeSheet(Stream &st, const SheetData &s, std::size_t i, const CellLooks &looks,
    const std::vector<std::uint16_t> &lookXf, SharedStrings &sst, GoOn &goOn)
{
    const std::uint16_t cellXf = lookXf[static_cast<std::size_t>(looks.ofSheet(i))];
    st.record(0x0809, [&] {
        st.u16(0x0600);
        st.u16(0x0010);
        st.u16(0x0DBB);
        st.u16(0x07CC);
        st.u32(0);
        st.u32(6);
    });
    st.record(0x0200, [&] {
        st.u32(0);
        st.u32(static_cast<std::uint32_t>(s.rows));
        st.u16(0);
        st.u16(static_cast<std::uint16_t>(s.columns));
        st.u16(0);
    });
    const std::vector<double> widths = fittedColumnWidths(s);
    for (int c = 0; c < s.columns; ++c)
        st.record(0x007D, [&] {
            st.u16(static_cast<std::uint16_t>(c));
            st.u16(static_cast<std::uint16_t>(c));
            st.u16(static_cast<std::uint16_t>(std::min(255.0, widths[c]) * 256));
            st.u16(cellXf);
            st.u16(0);
            st.u16(0);
        });
    st.record(0x023E, [&] {
        st.u16(i == 0 ? 0x06B6 : 0x00B6);
        st.u16(0);
        st.u16(0);
        st.u32(64);
        st.u16(0);
        st.u16(0);
        st.u32(0);
    });
    for (int r = 0; r < s.rows; ++r) {
        if (!goOn(r))
            return false;
        for (int c = 0; c < s.columns; ++c) {
            const std::string_view t = s.cell(r, c);
            const int look = looks.of(i, r, c);
            if (t.empty() && !looks.showsEmpty(look))
                continue;
            const std::uint16_t lookFormat = lookXf[static_cast<std::size_t>(look)];
            if (t.empty()) {
                st.record(0x0201, [&] { // BLANK: an empty cell that shows its background
                    st.u16(static_cast<std::uint16_t>(r));
                    st.u16(static_cast<std::uint16_t>(c));
                    st.u16(lookFormat);
                });
                continue;
            }
            st.record(0x00FD, [&] {
                st.u16(static_cast<std::uint16_t>(r));
                st.u16(static_cast<std::uint16_t>(c));
                st.u16(lookFormat);
                st.u32(sst.index[t]);
            });
        }
    }
    st.record(0x000A, [] {});
    return true;
}

// The workbook globals up to the shared strings: fonts, cell formats, palette and one
// BOUNDSHEET per sheet. Returns where each BOUNDSHEET's offset of its sheet is to be patched.
std::vector<std::size_t> writeGlobals(Stream &g, const XlsStyles &styles, const std::vector<std::string> &names)
{
    g.record(0x0809, [&] {
        g.u16(0x0600);
        g.u16(0x0005);
        g.u16(0x0DBB);
        g.u16(0x07CC);
        g.u32(0);
        g.u32(6);
    });
    g.record(0x0042, [&] { g.u16(1200); });
    g.record(0x003D, [&] {
        g.u16(0);
        g.u16(0);
        g.u16(0x3000);
        g.u16(0x2000);
        g.u16(0x0038);
        g.u16(0);
        g.u16(0);
        g.u16(1);
        g.u16(600);
    });
    auto font = [&](std::uint16_t colour) {
        g.record(0x0031, [&] {
            g.u16(220); // 11 pt
            g.u16(0);
            g.u16(colour);
            g.u16(400);
            g.u16(0);
            g.u8(0);
            g.u8(0);
            g.u8(134); // GB2312 character set
            g.u8(0);
            shortString(g, "宋体");
        });
    };
    for (int k = 0; k < 4; ++k)
        font(0x7FFF);
    std::vector<int> fontColours(styles.fontOf.size());
    for (const auto &[colour, index] : styles.fontOf)
        fontColours[static_cast<std::size_t>(index - 5)] = colour;
    for (const int colour : fontColours)
        font(static_cast<std::uint16_t>(colour));
    for (int k = 0; k < 15; ++k)
        xf(g, 0, 0, true);
    xf(g, 0, 0, false);
    for (const auto &[fontIndex, fill] : styles.cellXfs)
        xf(g, static_cast<std::uint16_t>(fontIndex), 49, false, fill); // 49 is the built-in text format "@"
    g.record(0x0293, [&] {
        g.u16(0x8000);
        g.u8(0);
        g.u8(0xFF);
    });
    g.record(0x0092, [&] {
        g.u16(56);
        for (const std::uint32_t rgb : styles.palette) {
            g.u8(static_cast<std::uint8_t>(rgb >> 16));
            g.u8(static_cast<std::uint8_t>(rgb >> 8));
            g.u8(static_cast<std::uint8_t>(rgb));
            g.u8(0);
        }
    });
    std::vector<std::size_t> sheetOffsetAt;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t at = g.record(0x0085, [&] {
            g.u32(0); // patched below
            g.u8(0);
            g.u8(0);
            shortString(g, names[i]);
        });
        sheetOffsetAt.push_back(at);
    }
    return sheetOffsetAt;
}

// The shared string table: a string that does not fit continues in a CONTINUE record, whose
// first byte repeats the flags for the rest of its characters.
// EXTSST indexes the table in at most 128 buckets, of 8 strings or more: with more buckets
// its record would outgrow the largest a record can be.
void writeSharedStrings(Stream &g, const SharedStrings &sst)
{
    const std::vector<std::string_view> &strings = sst.strings;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> bucketStarts;
    const std::size_t perBucket = std::clamp<std::size_t>((strings.size() + 127) / 128, 8, 0xFFFF);
    {
        std::size_t recordStart = 0;
        auto open = [&](std::uint16_t type) {
            g.u16(type);
            g.u16(0);
            recordStart = g.bytes.size();
        };
        auto close = [&] {
            const std::size_t size = g.bytes.size() - recordStart;
            g.bytes[recordStart - 2] = static_cast<std::uint8_t>(size);
            g.bytes[recordStart - 1] = static_cast<std::uint8_t>(size >> 8);
        };
        auto room = [&] { return kMaxRecord - (g.bytes.size() - recordStart); };
        open(0x00FC);
        g.u32(sst.total);
        g.u32(static_cast<std::uint32_t>(strings.size()));
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const std::vector<std::uint16_t> units = utf16(strings[i]);
            if (room() < 5) { // the count, the flags and one character stay together
                close();
                open(0x003C);
            }
            if (i % perBucket == 0)
                bucketStarts.emplace_back(static_cast<std::uint32_t>(g.bytes.size()),
                    static_cast<std::uint16_t>(g.bytes.size() - recordStart + 4));
            g.u16(static_cast<std::uint16_t>(units.size()));
            g.u8(1);
            for (const std::uint16_t u : units) {
                if (room() < 2) {
                    close();
                    open(0x003C);
                    g.u8(1);
                }
                g.u16(u);
            }
        }
        close();
    }
    g.record(0x00FF, [&] {
        g.u16(static_cast<std::uint16_t>(perBucket));
        for (const auto &[offset, inRecord] : bucketStarts) {
            g.u32(offset);
            g.u16(inRecord);
            g.u16(0);
        }
    });
}
} // namespace

WriteResult writeXlsWorkbook(
    const std::string &path, const std::vector<SheetData> &sheets, const WriteProgress &progress)
{
    const std::size_t rowsInAll = totalRows(sheets);
    std::size_t rowsDone = 0;
    // Strings and cells are two passes over the rows.
    auto goOn = [&](int row) {
        ++rowsDone;
        return !progress || (row & 0x3FF) != 0 || progress(0.5 * rowsDone / std::max<std::size_t>(1, rowsInAll));
    };
    for (const SheetData &s : sheets)
        if (s.rows > kXlsMaxRows || s.columns > kXlsMaxColumns)
            return "工作表“" + s.name + "”有 " + std::to_string(s.rows) + " 行、" + std::to_string(s.columns)
                + " 列，超出 .xls 格式的范围（65536 行、256 列）。请选择 .xlsx 格式保存。";
    const std::vector<std::string> names = validSheetNames(sheets);

    const CellLooks looks(sheets, 3000);
    const XlsStyles styles = xlsStyles(looks);
    SharedStrings sst;
    if (WriteResult r = collectStrings(sheets, goOn, sst); !r.ok())
        return r;
    std::vector<Stream> sheetStreams(sheets.size());
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (!writeSheet(sheetStreams[i], sheets[i], i, looks, styles.lookXf, sst, goOn))
            return WriteResult::stopped();
    Stream g;
    const std::vector<std::size_t> sheetOffsetAt = writeGlobals(g, styles, names);
    writeSharedStrings(g, sst);
    g.record(0x000A, [] {});

    // Sheet offsets now that the globals' size is known.
    std::uint32_t offset = static_cast<std::uint32_t>(g.bytes.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        std::uint8_t *p = &g.bytes[sheetOffsetAt[i]];
        p[0] = static_cast<std::uint8_t>(offset);
        p[1] = static_cast<std::uint8_t>(offset >> 8);
        p[2] = static_cast<std::uint8_t>(offset >> 16);
        p[3] = static_cast<std::uint8_t>(offset >> 24);
        offset += static_cast<std::uint32_t>(sheetStreams[i].bytes.size());
    }

    // The workbook stream is kept in regular sectors, never in the mini stream, as the common
    // writers keep it: a smaller one is padded up to the mini stream's limit.
    CompoundStreamData workbook{"Workbook", {g.bytes}};
    std::size_t size = g.bytes.size();
    for (const Stream &st : sheetStreams) {
        workbook.pieces.emplace_back(st.bytes);
        size += st.bytes.size();
    }
    const std::vector<std::uint8_t> padding(size < 4096 ? 4096 - size : 0, 0);
    workbook.pieces.emplace_back(padding);
    return writeCompoundFile(path, {workbook});
}
} // namespace tabrimo
