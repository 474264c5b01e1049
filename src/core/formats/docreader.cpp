#include "formats/docreader.h"

#include <algorithm>
#include <cstring>

#include <wv.h>

#include "text/encoding.h"

namespace tabrimo
{
namespace
{
// Collects what libwv hands over, character by character.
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

// Only the main text counts: headers, footers, footnotes, endnotes, comments and text boxes
// follow it in the character positions.
bool inMainText(const wvParseStruct *ps)
{
    return ps->currentcp < ps->fib.ccpText;
}

int onChar(wvParseStruct *ps, U16 ch, U8 chartype, U16 lid)
{
    auto *c = static_cast<Collector *>(ps->userData);
    if (!c->failure.empty() || !inMainText(ps))
        return 0;
    if (!c->word97 && chartype == 0 && ch < 0x100) {
        // Word 6/95 keeps 8-bit text in the code page of its language (GBK for Chinese).
        const int codePage = codePageOfLanguage(lid ? lid : ps->fib.lid);
        c->byte(static_cast<std::uint8_t>(ch), codePageName(codePage ? codePage : 1252));
        return 0;
    }
    // Word 97 and later store 8-bit pieces in Windows-1252; what comes of them in the C1 range
    // is that code page's punctuation (’ “ ” – …), never a control character.
    if (ch >= 0x80 && ch < 0xA0) {
        static const std::uint16_t cp1252[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
            0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
        ch = cp1252[ch - 0x80];
    }
    c->character(ch);
    return 0;
}

// Field marks come here: the code between begin and separator is not shown, the result is.
int onSpecialChar(wvParseStruct *ps, U16 ch, CHP *)
{
    auto *c = static_cast<Collector *>(ps->userData);
    if (c->failure.empty() && inMainText(ps) && (ch == 0x13 || ch == 0x14 || ch == 0x15))
        c->character(ch);
    return 0;
}

int onElement(wvParseStruct *ps, wvTag tag, void *props, int)
{
    auto *c = static_cast<Collector *>(ps->userData);
    if (tag == PARABEGIN && props) {
        const PAP *pap = static_cast<const PAP *>(props);
        c->inTable = pap->fInTable != 0;
        c->rowEndMark = pap->fTtp != 0;
    }
    return 0;
}
} // namespace

ReadResult readDoc(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    static const bool initialised = [] {
        wvInit();
        return true;
    }();
    (void)initialised;

    wvParseStruct ps;
    std::memset(&ps, 0, sizeof ps);
    std::string p = path;
    if (wvInitParser(&ps, p.data()) != 0) {
        wvOLEFree(&ps);
        return ReadResult::failure("文件不是有效的 Word 97-2003 文档（已损坏或格式不受支持）");
    }
    if (ps.fib.fEncrypted) {
        wvOLEFree(&ps);
        return ReadResult::failure("文档已加密（受密码保护），无法读取");
    }
    int reason = 0;
    const wvVersion version = wvQuerySupported(&ps.fib, &reason);
    if (version != WORD8 && version != WORD7 && version != WORD6) {
        wvOLEFree(&ps);
        return ReadResult::failure("不支持的 Word 文档版本");
    }

    ReadResult result;
    result.document.kind = DocumentKind::Word;
    Sheet sheet;
    Collector collector;
    collector.sheet = &sheet;
    collector.paragraphRows = &result.document.paragraphRows;
    collector.options = &options;
    collector.word97 = version == WORD8;
    ps.userData = &collector;
    wvSetCharHandler(&ps, onChar);
    wvSetSpecialCharHandler(&ps, onSpecialChar);
    wvSetElementHandler(&ps, onElement);
    wvText(&ps);
    wvOLEFree(&ps);
    collector.flushBytes();
    if (!collector.failure.empty())
        return ReadResult::failure(collector.failure);
    if (!collector.text.empty())
        collector.addRow({collector.text}, true);
    result.document.sheets.push_back(std::move(sheet));
    return result;
}
} // namespace tabrimo
