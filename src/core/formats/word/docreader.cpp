#include "formats/word/docreader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "formats/cfb/compoundfile.h"
#include "formats/littleendian.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
// Collects the main text, character by character, into rows of paragraphs and table cells.
struct Collector
{
    Sheet *sheet;
    std::vector<bool> *paragraphRows;
    const ReadOptions *options;
    std::string failure;

    bool inTable = false;    // the current paragraph lies in a table cell
    bool rowEndMark = false; // the current paragraph is a table row's end mark
    // Open fields, innermost last: true while in the field's code (before its separator), whose
    // text is not shown; false in its result, which is.
    std::vector<bool> fields;
    bool word97 = true;        // Word 97 and later; else Word 6/95
    std::string bytes;         // 8-bit text of a Word 6/95 document, decoded a run at a time
    std::string bytesCodePage; // the code page of those bytes
    std::string text;          // the paragraph or cell being read
    std::vector<std::string> cells;
    std::uint16_t pendingHigh = 0;
    bool textCut = false; // the main text is longer than its pieces, or ends inside a paragraph

    void addRow(const std::vector<std::string> &row, bool paragraph)
    {
        const int r = static_cast<int>(paragraphRows->size());
        if (r >= options->maxRows) {
            failure = "文档的行数超过 " + std::to_string(options->maxRows);
            return;
        }
        paragraphRows->push_back(paragraph);
        for (std::size_t c = 0; c < row.size() && c < static_cast<std::size_t>(options->maxColumns); ++c)
            if (!row[c].empty())
                sheet->set(r, static_cast<int>(c), row[c]);
        if (sheet->rowCount() <= r)
            sheet->set(r, 0, "");
    }

    void append(std::uint32_t cp)
    {
        if (text.size() > options->maxCellBytes) {
            failure = "段落或单元格内容过长";
            return;
        }
        appendUtf8(text, cp);
    }

    bool inFieldCode() const { return std::find(fields.begin(), fields.end(), true) != fields.end(); }

    // A byte of 8-bit text in `codePage`: printable bytes wait for the rest of their run, so
    // that a double-byte character is decoded whole and iconv runs once a run, not once a byte.
    void byte(std::uint8_t b, const std::string &codePage)
    {
        if (b < 0x20) {
            character(b); // a paragraph, cell or field mark
            return;
        }
        if (codePage != bytesCodePage)
            flushBytes();
        bytesCodePage = codePage;
        bytes.push_back(static_cast<char>(b));
    }

    void flushBytes()
    {
        if (bytes.empty())
            return;
        const std::string decoded
            = convertToUtf8(bytes, bytesCodePage.c_str()).value_or(convertToUtf8(bytes, "ISO-8859-1").value_or(""));
        bytes.clear();
        if (inFieldCode())
            return;
        if (text.size() + decoded.size() > options->maxCellBytes) {
            failure = "段落或单元格内容过长";
            return;
        }
        text += decoded;
    }

    void character(std::uint16_t ch)
    {
        flushBytes();
        switch (ch) {
        case 0x13: // field begin: its code follows
            fields.push_back(true);
            return;
        case 0x14: // field separator: the shown result follows
            if (!fields.empty())
                fields.back() = false;
            return;
        case 0x15: // field end
            if (!fields.empty())
                fields.pop_back();
            return;
        default: break;
        }
        if (inFieldCode())
            return;
        switch (ch) {
        case 0x07: // end of a table cell, or of a row on the row's end mark
            if (rowEndMark) {
                addRow(cells, false);
                cells.clear();
            } else {
                cells.push_back(text);
            }
            text.clear();
            return;
        case 0x0D: // end of a paragraph
            if (inTable)
                text.push_back('\n'); // a further paragraph of the same cell
            else {
                addRow({text}, true);
                text.clear();
            }
            return;
        case 0x0B: // line break
            text.push_back('\n');
            return;
        case 0x0C: // page or section break
        case 0x01: // picture
        case 0x08: // drawn object
        case 0x1F: // optional hyphen
            return;
        case 0x1E: // non-breaking hyphen
            text.push_back('-');
            return;
        case 0xA0: text.push_back(' '); return;
        default: break;
        }
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            pendingHigh = ch;
            return;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF) {
            if (pendingHigh)
                append(0x10000 + ((pendingHigh - 0xD800) << 10) + (ch - 0xDC00));
            pendingHigh = 0;
            return;
        }
        if (ch < 0x20 && ch != '\t')
            return;
        append(ch);
    }
};

constexpr const char *kNotWord = "文件不是有效的 Word 97-2003 文档（已损坏或格式不受支持）";

std::uint16_t u16(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return at + 2 <= b.size() ? le::u16(b.data() + at) : 0;
}
std::uint32_t u32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return at + 4 <= b.size() ? le::u32(b.data() + at) : 0;
}
// Whether [offset, offset + size) lies inside `b`.
bool within(const std::vector<std::uint8_t> &b, std::uint64_t offset, std::uint64_t size)
{
    return offset <= b.size() && size <= b.size() - offset;
}

// Where the parts of the text lie: the file information block at the head of the WordDocument
// stream. Word 97 and later keep the tables it points to in a table stream of their own, Word 6
// and 95 in the WordDocument stream itself.
struct Fib
{
    bool word97 = true;
    bool encrypted = false;
    bool complex = false;
    bool tableStream1 = false;
    int lid = 0;
    std::uint32_t fcMin = 0, fcMac = 0;
    std::size_t end = 0; // where the block ends: no text lies before
    std::uint32_t ccpText = 0;
    std::uint32_t fcClx = 0, lcbClx = 0;
    std::uint32_t fcPlcfBtePapx = 0, lcbPlcfBtePapx = 0;
    std::uint32_t fcPlcfBteChpx = 0, lcbPlcfBteChpx = 0;
    std::uint32_t fcSttbfFfn = 0, lcbSttbfFfn = 0; // the font table (read for Word 97 and later)
    // Word 6/95: bin tables cut short when saved, their pages then following each other
    std::uint32_t pnPapFirst = 0, cpnBtePap = 0, pnChpFirst = 0, cpnBteChp = 0;
};

enum class FibStatus
{
    Ok,
    Damaged,
    Unsupported,
};

FibStatus parseFib(const std::vector<std::uint8_t> &w, Fib &fib)
{
    if (w.size() < 0x20)
        return FibStatus::Damaged;
    const std::uint16_t ident = u16(w, 0), nFib = u16(w, 2), flags = u16(w, 0x0A);
    fib.encrypted = flags & 0x0100;
    fib.complex = flags & 0x0004;
    fib.tableStream1 = flags & 0x0200;
    fib.lid = u16(w, 6);
    fib.fcMin = u32(w, 0x18);
    fib.fcMac = u32(w, 0x1C);
    if (fib.encrypted)
        return FibStatus::Ok; // refused by the caller in words of its own
    if (ident == 0x37FE || nFib < 101)
        return FibStatus::Unsupported; // Word 2 and older, Word for DOS
    fib.word97 = nFib > 105;
    if (!fib.word97) {
        if (w.size() < 0x194)
            return FibStatus::Damaged;
        fib.ccpText = u32(w, 0x34);
        fib.fcPlcfBteChpx = u32(w, 0xB8);
        fib.lcbPlcfBteChpx = u32(w, 0xBC);
        fib.fcPlcfBtePapx = u32(w, 0xC0);
        fib.lcbPlcfBtePapx = u32(w, 0xC4);
        fib.fcClx = u32(w, 0x160);
        fib.lcbClx = u32(w, 0x164);
        fib.pnChpFirst = u16(w, 0x18A);
        fib.cpnBteChp = u16(w, 0x18E);
        fib.pnPapFirst = u16(w, 0x18C);
        fib.cpnBtePap = u16(w, 0x190);
        fib.end = 0x194;
        return FibStatus::Ok;
    }
    // Word 97 and later: arrays of 16-bit, 32-bit and offset/length fields, each led by its
    // count, so later versions can grow them.
    std::size_t at = 0x20;
    const std::size_t csw = u16(w, at);
    at += 2 + 2 * csw;
    const std::size_t cslw = u16(w, at);
    const std::size_t longs = at + 2;
    at = longs + 4 * cslw;
    const std::size_t pairs = u16(w, at);
    const std::size_t fcLcb = at + 2;
    if (cslw < 4 || pairs <= 33 || !within(w, fcLcb, 8 * 34))
        return FibStatus::Damaged;
    fib.end = fcLcb + 8 * pairs;
    if (within(w, fib.end, 2))
        fib.end += 2 + 2 * std::size_t(u16(w, fib.end)); // the newer versions' fields
    fib.ccpText = u32(w, longs + 12);
    fib.fcPlcfBteChpx = u32(w, fcLcb + 12 * 8);
    fib.lcbPlcfBteChpx = u32(w, fcLcb + 12 * 8 + 4);
    fib.fcPlcfBtePapx = u32(w, fcLcb + 13 * 8);
    fib.lcbPlcfBtePapx = u32(w, fcLcb + 13 * 8 + 4);
    fib.fcSttbfFfn = u32(w, fcLcb + 15 * 8);
    fib.lcbSttbfFfn = u32(w, fcLcb + 15 * 8 + 4);
    fib.fcClx = u32(w, fcLcb + 33 * 8);
    fib.lcbClx = u32(w, fcLcb + 33 * 8 + 4);
    return FibStatus::Ok;
}

// A run of text with the same place in the stream: characters [cp, cpEnd) from byte `fc` on, one
// byte each (8-bit) or two (UTF-16).
struct Piece
{
    std::uint32_t cp = 0, cpEnd = 0;
    std::uint32_t fc = 0;
    bool eightBit = false;
    std::uint16_t prm = 0; // paragraph properties the piece changes, for fast-saved documents
};

// The properties of a run of text the reader needs.
struct Props
{
    bool inTable = false; // a paragraph in a table cell
    bool rowEnd = false;  // a table row's end mark
    bool special = false; // characters that stand for something else (pictures, notes, symbols)
    int font = -1;        // the font of the run's Latin text, by its number in the font table
    // A symbol inserted from a font (Insert ▸ Symbol): its font and code, the text holding a
    // stand-in character.
    int symbolFont = -1;
    int symbolChar = -1;
};

// Where sprms that do not fit in a page are kept (the Data stream), read when first needed.
using HugeSprms = std::function<const std::vector<std::uint8_t> *()>;

// Walks a list of sprms (property changes) and applies those the reader needs. Word 97 sprms
// have a two-byte code whose top bits tell the operand's size; Word 6/95 ones one byte, whose
// operand sizes are known per code (word6Size: the sprm's whole size, code included).

// The operand sizes of the Word 6/95 sprms by code: a fixed number of bytes (one for the codes
// not named here), a count byte before the operand (kCounted), or the tab stops' own layout.
constexpr std::uint8_t kCounted = 0xFF, kTabStops = 0xFE;
constexpr std::array<std::uint8_t, 256> kWord6Operands = [] {
    std::array<std::uint8_t, 256> size{};
    for (std::uint8_t &s : size)
        s = 1;
    for (const int code :
        {2, 16, 17, 18, 19, 21, 22, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 45, 46, 47, 48, 49,
            69, 72, 80, 93, 96, 97, 99, 101, 105, 106, 107, 109, 110, 121, 122, 123, 124, 140, 141, 144, 145, 148, 149,
            154, 155, 156, 157, 160, 161, 164, 165, 166, 167, 168, 169, 170, 171, 182, 183, 184, 189, 195, 197, 198})
        size[code] = 2;
    for (const int code : {73, 95, 136, 137})
        size[code] = 3;
    for (const int code : {20, 70, 74, 192, 194, 196, 200})
        size[code] = 4;
    for (const int code : {68, 193, 199})
        size[code] = 5;
    for (const int code : {120, 187})
        size[code] = 12;
    for (const int code : {3, 12, 15, 81, 103, 108, 188, 190, 191})
        size[code] = kCounted;
    size[23] = kTabStops;
    return size;
}();

int word6Size(const std::uint8_t *p, std::size_t left)
{
    const std::uint8_t operand = kWord6Operands[p[0]];
    if (operand == kCounted)
        return left >= 2 ? 2 + p[1] : -1;
    if (operand != kTabStops)
        return 1 + operand;
    // Tab stops changed: counted, or with 255 two lists of counted parts.
    if (left < 2)
        return -1;
    if (p[1] != 255)
        return 2 + p[1];
    if (left < 3)
        return -1;
    const std::size_t del = p[2];
    if (left < 4 + 4 * del)
        return -1;
    const std::size_t add = p[3 + 4 * del];
    return static_cast<int>(4 + 4 * del + 3 * add);
}

int word97OperandSize(std::uint16_t code, const std::uint8_t *operand, std::size_t left)
{
    switch (code >> 13) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 5: return 2;
    case 3: return 4;
    case 7: return 3;
    default: break;
    }
    if (left < 1)
        return -1;
    if (code == 0xD608 || code == 0xD609) { // a table's cell definitions: a 16-bit count, one too many
        if (left < 2)
            return -1;
        const std::size_t cb = operand[0] | operand[1] << 8;
        return static_cast<int>(cb + 1);
    }
    if (code == 0xC615 && operand[0] == 255) { // tab stops changed, with two lists
        if (left < 2)
            return -1;
        const std::size_t del = operand[1];
        if (left < 3 + 4 * del)
            return -1;
        const std::size_t add = operand[2 + 4 * del];
        return static_cast<int>(1 + 1 + 4 * del + 1 + 3 * add);
    }
    return 1 + operand[0];
}

void applySprms(const std::uint8_t *p, std::size_t size, bool word97, Props &props, const HugeSprms *huge = nullptr)
{
    std::size_t at = 0;
    while (at < size) {
        if (word97) {
            if (size - at < 2)
                return;
            const std::uint16_t code = static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
            const int n = word97OperandSize(code, p + at + 2, size - at - 2);
            if (n < 0 || static_cast<std::size_t>(n) > size - at - 2)
                return;
            const std::uint8_t *operand = p + at + 2;
            switch (code) {
            case 0x2416: props.inTable = operand[0] != 0; break;
            case 0x2417: props.rowEnd = operand[0] != 0; break;
            case 0x0855: props.special = operand[0] != 0; break;
            case 0x6A09: // a symbol font's character, special too
                props.special = true;
                props.symbolFont = operand[0] | operand[1] << 8;
                props.symbolChar = operand[2] | operand[3] << 8;
                break;
            case 0x4A4F: props.font = operand[0] | operand[1] << 8; break;
            case 0x6646: // the paragraph's sprms are too many for its page: they lie in the Data stream
                if (huge && *huge)
                    if (const std::vector<std::uint8_t> *data = (*huge)()) {
                        const std::size_t offset = operand[0] | operand[1] << 8 | operand[2] << 16
                            | std::size_t(operand[3]) << 24;
                        if (within(*data, offset, 2)) {
                            const std::size_t cb = u16(*data, offset);
                            if (within(*data, offset + 2, cb))
                                applySprms(data->data() + offset + 2, cb, true, props);
                        }
                    }
                break;
            default: break;
            }
            at += 2 + n;
        } else {
            const int n = word6Size(p + at, size - at);
            if (n < 0 || static_cast<std::size_t>(n) > size - at)
                return;
            if (p[at] == 74)
                props.special = true; // a symbol font's character
            if (n == 2) {
                const bool on = p[at + 1] != 0;
                switch (p[at]) {
                case 24: props.inTable = on; break;
                case 25: props.rowEnd = on; break;
                case 117: props.special = on; break;
                default: break;
                }
            }
            at += n;
        }
    }
}

// Properties by position in the WordDocument stream: the runs of the formatted disk pages (FKPs)
// that a bin table names. Paragraph runs end with a paragraph mark; character runs hold
// characters formatted alike.
class PropertyRuns
{
public:
    enum class Kind
    {
        Paragraph,
        Character,
    };
    // The bin table at [fc, fc + lcb) of `table`; Word 6/95 may have written fewer entries than
    // pages (`stated` from `first` on), the rest following each other.
    PropertyRuns(Kind kind, const std::vector<std::uint8_t> &word, const std::vector<std::uint8_t> &table,
        std::uint32_t fc, std::uint32_t lcb, bool word97, std::uint32_t first, std::uint32_t stated,
        const HugeSprms &huge)
    {
        // Each page covers the positions its bin table entry names, from the first on; pages
        // beyond the entries (Word 6/95) are known only by their number.
        std::map<std::uint32_t, std::optional<std::uint32_t>> pages;
        const std::size_t pnSize = word97 ? 4 : 2;
        if (lcb != 0 && (lcb < 4 || !within(table, fc, lcb) || (lcb - 4) % (4 + pnSize) != 0)) {
            m_damaged = true;
        } else if (lcb != 0) {
            const std::size_t n = (lcb - 4) / (4 + pnSize);
            const std::size_t pns = fc + (n + 1) * 4;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t pn = word97 ? u32(table, pns + 4 * i) & 0x3FFFFF : u16(table, pns + 2 * i);
                const std::uint32_t from = u32(table, fc + 4 * i);
                if (from >= u32(table, fc + 4 * (i + 1)))
                    m_damaged = true;
                pages.emplace(pn, from);
            }
            if (!word97 && stated > n)
                for (std::uint32_t i = 0; i < stated && i < word.size() / kPage; ++i)
                    pages.emplace(first + i, std::nullopt);
        }
        for (const auto &[pn, from] : pages)
            readPage(kind, word, pn, from, word97, huge);
        std::sort(m_runs.begin(), m_runs.end(), [](const Run &a, const Run &b) { return a.fc < b.fc; });
    }

    // Where runs end: a paragraph run right after a paragraph mark.
    std::vector<std::uint32_t> ends() const
    {
        std::vector<std::uint32_t> out;
        for (const Run &r : m_runs)
            out.push_back(r.fcEnd);
        return out;
    }

    // Whether the bin table or a page it names lies outside its stream or contradicts itself:
    // then runs are missing, and with them what the properties say (the tables' cells).
    bool damaged() const { return m_damaged; }

    Props at(std::uint32_t fc) const
    {
        auto it = std::upper_bound(
            m_runs.begin(), m_runs.end(), fc, [](std::uint32_t f, const Run &r) { return f < r.fc; });
        if (it == m_runs.begin())
            return {};
        --it;
        return fc < it->fcEnd ? it->props : Props{};
    }

private:
    static constexpr std::size_t kPage = 512;
    struct Run
    {
        std::uint32_t fc, fcEnd;
        Props props;
    };

    void readPage(Kind kind, const std::vector<std::uint8_t> &word, std::uint32_t pn,
        std::optional<std::uint32_t> firstFc, bool word97, const HugeSprms &huge)
    {
        const std::uint64_t start = std::uint64_t(pn) * kPage;
        if (!within(word, start, kPage)) {
            m_damaged = true;
            return;
        }
        const std::uint8_t *page = word.data() + start;
        const std::size_t runs = page[kPage - 1];
        // After the run bounds, one entry per run: a paragraph's is its offset and a height
        // (13 bytes, Word 6/95 7), a character run's its offset alone.
        const std::size_t entrySize = kind == Kind::Character ? 1 : word97 ? 13 : 7;
        const std::size_t entriesAt = (runs + 1) * 4;
        const std::size_t entriesEnd = entriesAt + runs * entrySize;
        if (runs == 0 || entriesEnd > kPage - 1) {
            m_damaged = true;
            return;
        }
        auto fcAt = [&](std::size_t i) {
            const std::uint8_t *p = page + 4 * i;
            return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
        };
        if (firstFc && fcAt(0) != *firstFc)
            m_damaged = true;
        for (std::size_t i = 0; i < runs; ++i) {
            Run run{fcAt(i), fcAt(i + 1), {}};
            if (run.fc >= run.fcEnd)
                m_damaged = true;
            const std::size_t at = 2 * std::size_t(page[entriesAt + i * entrySize]);
            if (at != 0 && (at < entriesEnd || at >= kPage - 1))
                m_damaged = true;
            if (at != 0 && at < kPage - 1) {
                std::size_t size = 0, from = at + 1, skip = 0;
                if (kind == Kind::Character) {
                    size = page[at]; // a count of bytes
                } else if (!word97) {
                    size = 2 * std::size_t(page[at]); // a count of words
                    skip = 2;                         // the style
                } else if (page[at] != 0) {
                    size = 2 * std::size_t(page[at]) - 1; // words less one byte
                    skip = 2;
                } else {
                    size = 2 * std::size_t(page[at + 1]); // a second count, of words
                    from = at + 2;
                    skip = 2;
                }
                if (size >= skip && from + size <= kPage - 1)
                    applySprms(page + from + skip, size - skip, word97, run.props, &huge);
                else
                    m_damaged = true;
            }
            if (run.fc < run.fcEnd)
                m_runs.push_back(run);
        }
    }

    std::vector<Run> m_runs;
    bool m_damaged = false;
};

// The piece table (CLX): first property lists (Prc) that pieces may point at, then the pieces.
bool parseClx(const std::vector<std::uint8_t> &t, const Fib &fib, std::vector<Piece> &pieces,
    std::vector<std::pair<std::size_t, std::size_t>> &prcs)
{
    if (!within(t, fib.fcClx, fib.lcbClx))
        return false;
    std::size_t at = fib.fcClx;
    const std::size_t end = at + fib.lcbClx;
    while (at < end) {
        if (t[at] == 1) {
            if (end - at < 3)
                return false;
            const std::size_t cb = u16(t, at + 1);
            if (cb > end - at - 3)
                return false;
            prcs.emplace_back(at + 3, cb);
            at += 3 + cb;
            continue;
        }
        if (t[at] != 2 || end - at < 5)
            return false;
        const std::size_t lcb = u32(t, at + 1);
        at += 5;
        if (lcb < 4 || lcb > end - at)
            return false;
        const std::size_t n = (lcb - 4) / 12;
        const std::size_t pcds = at + (n + 1) * 4;
        for (std::size_t i = 0; i < n; ++i) {
            Piece p;
            p.cp = u32(t, at + 4 * i);
            p.cpEnd = u32(t, at + 4 * (i + 1));
            const std::uint32_t fc = u32(t, pcds + 8 * i + 2);
            p.prm = u16(t, pcds + 8 * i + 6);
            if (fib.word97 && (fc & 0x40000000)) {
                p.eightBit = true;
                p.fc = (fc & 0x3FFFFFFF) / 2;
            } else {
                p.eightBit = !fib.word97;
                p.fc = fc;
            }
            if (p.cpEnd < p.cp || (!pieces.empty() && p.cp < pieces.back().cpEnd))
                return false;
            pieces.push_back(p);
        }
        return true;
    }
    return false;
}

// The fonts of the font table that are the Symbol font, by number. Each entry is a byte of length
// and the font's description, whose name (UTF-16, ended by a zero) begins at its 40th byte.
std::vector<bool> symbolFonts(const std::vector<std::uint8_t> &table, const Fib &fib)
{
    std::vector<bool> symbol;
    if (!fib.word97 || fib.lcbSttbfFfn < 4 || !within(table, fib.fcSttbfFfn, fib.lcbSttbfFfn))
        return symbol;
    const std::size_t end = fib.fcSttbfFfn + fib.lcbSttbfFfn;
    const std::size_t count = u16(table, fib.fcSttbfFfn);
    std::size_t at = fib.fcSttbfFfn + 4;
    for (std::size_t i = 0; i < count && at < end; ++i) {
        const std::size_t size = table[at];
        const std::size_t next = at + 1 + size;
        if (next > end)
            break;
        std::u16string name;
        for (std::size_t k = at + 40; k + 2 <= next; k += 2) {
            const char16_t c = static_cast<char16_t>(u16(table, k));
            if (c == 0)
                break;
            name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c - 'A' + 'a') : c);
        }
        symbol.push_back(name == u"symbol");
        at = next;
    }
    return symbol;
}

// What the Symbol font draws at a code (0x20 to 0xFF, or its private-use form U+F020 to
// U+F0FF), or 0.
std::uint16_t fromSymbolFont(std::uint32_t code)
{
    static constexpr std::uint16_t kSymbol[224] = {
#include "formats/word/symbolfont.inc"
    };
    if (code >= 0xF020 && code <= 0xF0FF)
        code -= 0xF000;
    return code >= 0x20 && code <= 0xFF ? kSymbol[code - 0x20] : 0;
}

// Word 97's stand-ins for C1 control codes in 8-bit pieces, which are Windows-1252: that code
// page's punctuation (’ “ ” – …), never a control character.
std::uint16_t fromWindows1252(std::uint16_t ch)
{
    static const std::uint16_t cp1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
        0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    return ch >= 0x80 && ch < 0xA0 ? cp1252[ch - 0x80] : ch;
}
// The WordDocument stream, its FIB and, for Word 97 and later, the table stream the FIB names;
// why not, or nothing.
std::string readWordStreams(const CompoundFile &ole, const ReadOptions &options, std::vector<std::uint8_t> &word,
    Fib &fib, std::vector<std::uint8_t> &tableBytes)
{
    const CompoundFile::Entry *wordEntry = ole.ok() ? ole.find("WordDocument") : nullptr;
    if (!wordEntry || wordEntry->storage)
        return kNotWord;
    std::string why;
    switch (ole.read(*wordEntry, options.maxPartBytes, word, why)) {
    case CompoundFile::ReadStatus::TooBig: return "文档数据过大";
    case CompoundFile::ReadStatus::Damaged: return kNotWord;
    case CompoundFile::ReadStatus::Ok: break;
    }
    const FibStatus fibStatus = parseFib(word, fib);
    if (fibStatus == FibStatus::Damaged)
        return kNotWord;
    if (fib.encrypted)
        return "文档已加密（受密码保护），无法读取";
    if (fibStatus == FibStatus::Unsupported)
        return "不支持的 Word 文档版本";
    if (fib.word97) {
        const CompoundFile::Entry *t = ole.find(fib.tableStream1 ? "1Table" : "0Table");
        if (!t || t->storage)
            return kNotWord;
        switch (ole.read(*t, options.maxPartBytes, tableBytes, why)) {
        case CompoundFile::ReadStatus::TooBig: return "文档数据过大";
        case CompoundFile::ReadStatus::Damaged: return kNotWord;
        case CompoundFile::ReadStatus::Ok: break;
        }
    }
    return {};
}

// Where the pieces' text lies in the WordDocument stream, up to character `limit`: the bytes
// [from, to) and the width of a character, in the order of the stream.
struct ByteSpan
{
    std::uint64_t from, to;
    unsigned width;
};
std::vector<ByteSpan> byteSpansOf(const std::vector<Piece> &pieces, std::uint32_t limit)
{
    std::vector<ByteSpan> spans;
    for (const Piece &p : pieces)
        if (p.cp < limit) {
            const unsigned width = p.eightBit ? 1 : 2;
            spans.push_back({p.fc, p.fc + std::uint64_t(std::min(p.cpEnd, limit) - p.cp) * width, width});
        }
    std::sort(spans.begin(), spans.end(), [](const ByteSpan &a, const ByteSpan &b) { return a.from < b.from; });
    return spans;
}

// Whether the pieces can be where the piece table says: the text begins at its first character,
// lies after the information block, and, in a document saved whole (not fast), each byte of it
// belongs to one piece only.
bool piecesInPlace(const std::vector<Piece> &pieces, const Fib &fib)
{
    if (pieces.empty())
        return true;
    if (pieces.front().cp != 0)
        return false;
    const std::vector<ByteSpan> spans = byteSpansOf(pieces, std::numeric_limits<std::uint32_t>::max());
    if (spans.front().from < fib.end)
        return false;
    if (fib.complex)
        return true;
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].from < spans[i - 1].to)
            return false;
    return true;
}

// Whether each paragraph run that ends inside the main text ends right after a paragraph mark
// (a cell's or row's mark, or a section break): a run ending elsewhere has been moved, and the
// properties of the paragraphs around it (in a table cell or not) are not theirs.
bool runsEndAtMarks(const std::vector<std::uint8_t> &word, const std::vector<Piece> &pieces, std::uint32_t mainText,
    const std::vector<std::uint32_t> &ends)
{
    const std::vector<ByteSpan> spans = byteSpansOf(pieces, mainText);
    for (const std::uint32_t end : ends) {
        auto it = std::upper_bound(
            spans.begin(), spans.end(), end, [](std::uint64_t e, const ByteSpan &s) { return e <= s.from; });
        if (it == spans.begin())
            continue;
        const ByteSpan &s = *std::prev(it);
        if (end > s.to || end <= s.from)
            continue;
        if ((end - s.from) % s.width != 0)
            return false;
        const std::uint16_t ch = s.width == 1 ? word[end - 1] : static_cast<std::uint16_t>(u16(word, end - 2));
        if (ch != 0x0D && ch != 0x07 && ch != 0x0C)
            return false;
    }
    return true;
}

// Paragraph properties a fast-saved piece changes: a list of sprms in the piece table, or
// (Word 6/95) a single one in the piece itself. False when it changes none.
bool pieceChanges(const Piece &piece, const std::vector<std::uint8_t> &table,
    const std::vector<std::pair<std::size_t, std::size_t>> &prcs, bool word97, Props &changed)
{
    if (piece.prm & 1) {
        const std::size_t i = piece.prm >> 1;
        if (i < prcs.size()) {
            applySprms(table.data() + prcs[i].first, prcs[i].second, word97, changed);
            return true;
        }
    } else if (!word97 && (piece.prm & 0xFE)) {
        const std::uint8_t sprm[2] = {
            static_cast<std::uint8_t>((piece.prm >> 1) & 0x7F), static_cast<std::uint8_t>(piece.prm >> 8)};
        applySprms(sprm, 2, false, changed);
        return true;
    }
    return false;
}

// Where a document's text and its properties lie, for collecting its main text.
struct WordText
{
    const std::vector<std::uint8_t> &word;
    const std::vector<std::uint8_t> &table;
    const Fib &fib;
    const std::vector<Piece> &pieces;
    const std::vector<std::pair<std::size_t, std::size_t>> &prcs;
    const PropertyRuns &paragraphs;
    const PropertyRuns &characters;
    const std::vector<bool> &symbolFonts;
};

// Only the main text counts: headers, footers, footnotes, endnotes, comments and text boxes
// follow it in the character positions. Each character takes a byte of the stream at least:
// pieces that claim more (laid over each other) are damaged, and are not read for ever.
// False when a piece lies beyond the stream.
bool collectMainText(const WordText &doc, const std::string &codePageText, Collector &collector)
{
    const std::vector<std::uint8_t> &word = doc.word;
    const Fib &fib = doc.fib;
    const std::uint32_t mainText = static_cast<std::uint32_t>(std::min<std::uint64_t>(fib.ccpText, word.size()));
    std::uint32_t read = 0;
    std::uint16_t last = 0;
    for (const Piece &piece : doc.pieces) {
        if (piece.cp >= mainText || !collector.failure.empty())
            break;
        const std::uint32_t count = std::min(piece.cpEnd, mainText) - piece.cp;
        const std::size_t width = piece.eightBit ? 1 : 2;
        if (!within(word, piece.fc, std::uint64_t(count) * width))
            return false;
        Props changed;
        const bool changes = pieceChanges(piece, doc.table, doc.prcs, fib.word97, changed);
        for (std::uint32_t k = 0; k < count && collector.failure.empty(); ++k) {
            const std::size_t at = piece.fc + std::size_t(k) * width;
            std::uint16_t ch = piece.eightBit ? word[at] : static_cast<std::uint16_t>(word[at] | word[at + 1] << 8);
            last = ch;
            if (ch == 0x07 || ch == 0x0D) {
                // A paragraph's properties are those of its mark.
                Props para = doc.paragraphs.at(static_cast<std::uint32_t>(at));
                if (changes) {
                    para.inTable = para.inTable || changed.inTable;
                    para.rowEnd = para.rowEnd || changed.rowEnd;
                }
                collector.inTable = para.inTable;
                collector.rowEndMark = para.rowEnd;
            }
            // Special characters other than field marks (pictures, objects, note references) stand
            // for no text; a symbol stands for the character its font draws, and a character of
            // the Symbol font's private-use codes for the one that font draws there. A symbol of
            // another font (Wingdings, …) keeps its code: nothing of it is lost.
            const Props chars = doc.characters.at(static_cast<std::uint32_t>(at));
            auto isSymbolFont = [&](int ftc) {
                return ftc >= 0 && static_cast<std::size_t>(ftc) < doc.symbolFonts.size() && doc.symbolFonts[ftc];
            };
            if (ch != 0x13 && ch != 0x14 && ch != 0x15 && chars.special) {
                if (chars.symbolChar <= 0)
                    continue;
                const std::uint16_t drawn = isSymbolFont(chars.symbolFont) ? fromSymbolFont(chars.symbolChar) : 0;
                collector.character(drawn ? drawn : static_cast<std::uint16_t>(chars.symbolChar));
                continue;
            }
            if (ch >= 0xF020 && ch <= 0xF0FF && isSymbolFont(chars.font))
                if (const std::uint16_t drawn = fromSymbolFont(ch))
                    ch = drawn;
            if (!fib.word97) {
                // Word 6/95 keeps 8-bit text in the code page of its language (GBK for Chinese).
                collector.byte(static_cast<std::uint8_t>(ch), codePageText);
                continue;
            }
            collector.character(fromWindows1252(ch));
        }
        read = piece.cp + count;
    }
    // The main text ends with a paragraph mark, and its pieces hold all of it.
    collector.textCut = read < fib.ccpText || (fib.ccpText > 0 && last != 0x0D);
    return true;
}
} // namespace

ReadResult readDoc(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    const CompoundFile ole(path);
    std::vector<std::uint8_t> word;
    Fib fib;
    std::vector<std::uint8_t> tableBytes;
    if (std::string why = readWordStreams(ole, options, word, fib, tableBytes); !why.empty())
        return ReadResult::failure(why);
    const std::vector<std::uint8_t> &table = fib.word97 ? tableBytes : word;

    // Word 97 and later always keep a piece table; Word 6/95 only once saved fast (complex),
    // else the text lies from fcMin on in one piece.
    std::vector<Piece> pieces;
    std::vector<std::pair<std::size_t, std::size_t>> prcs;
    if ((fib.word97 && fib.lcbClx > 0) || (!fib.word97 && fib.complex)) {
        if (!parseClx(table, fib, pieces, prcs))
            return ReadResult::failure(kNotWord);
    } else {
        if (fib.fcMac < fib.fcMin)
            return ReadResult::failure(kNotWord);
        pieces.push_back({0, fib.fcMac - fib.fcMin, fib.fcMin, true, 0});
    }
    const bool piecesDamaged = !piecesInPlace(pieces, fib);
    std::vector<std::uint8_t> data;
    bool dataRead = false;
    const HugeSprms huge = [&]() -> const std::vector<std::uint8_t> * {
        if (!dataRead) {
            dataRead = true;
            const CompoundFile::Entry *d = ole.find("Data");
            std::string ignored;
            if (d && ole.read(*d, options.maxPartBytes, data, ignored) != CompoundFile::ReadStatus::Ok)
                data.clear();
        }
        return &data;
    };
    using Kind = PropertyRuns::Kind;
    const PropertyRuns paragraphs(Kind::Paragraph, word, table, fib.fcPlcfBtePapx, fib.lcbPlcfBtePapx, fib.word97,
        fib.pnPapFirst, fib.cpnBtePap, huge);
    const PropertyRuns characters(Kind::Character, word, table, fib.fcPlcfBteChpx, fib.lcbPlcfBteChpx, fib.word97,
        fib.pnChpFirst, fib.cpnBteChp, huge);

    ReadResult result;
    result.document.kind = DocumentKind::Word;
    Sheet sheet;
    Collector collector;
    collector.sheet = &sheet;
    collector.paragraphRows = &result.document.paragraphRows;
    collector.options = &options;
    collector.word97 = fib.word97;
    const int codePage = codePageOfLanguage(fib.lid);
    const std::string codePageText = codePageName(codePage ? codePage : 1252);
    const std::vector<bool> fonts = symbolFonts(table, fib);
    if (!collectMainText({word, table, fib, pieces, prcs, paragraphs, characters, fonts}, codePageText, collector))
        return ReadResult::failure(kNotWord);
    collector.flushBytes();
    if (!collector.failure.empty())
        return ReadResult::failure(collector.failure);
    if (!collector.text.empty())
        collector.addRow({collector.text}, true);
    result.document.sheets.push_back(std::move(sheet));
    std::vector<std::string> &damage = result.document.damage;
    if (piecesDamaged)
        damage.push_back("文档的文字位置表已损坏，部分文字可能错位、重复或缺失");
    if (collector.textCut)
        damage.push_back("文档正文的长度已损坏，正文可能未能完整读出");
    if (paragraphs.damaged()
        || !runsEndAtMarks(word, pieces, static_cast<std::uint32_t>(std::min<std::uint64_t>(fib.ccpText, word.size())),
            paragraphs.ends()))
        damage.push_back("文档的段落格式已损坏，表格可能未能正确读出");
    if (characters.damaged())
        damage.push_back("文档的字符格式已损坏，图片、符号等的位置可能多出或缺少文字");
    return result;
}
} // namespace tabrimo
