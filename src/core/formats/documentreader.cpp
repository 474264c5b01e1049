/*
 * Chooses and runs the reader for a document, and builds the file dialogs' filters from a single
 * table of formats. documentFormats holds that table. formatOf picks an entry by extension, and
 * sniff reads the file's first bytes to get its signature. For a zip or OLE2 file, Container opens
 * the archive and checks its parts or streams by name. That lets readDocument refuse encrypted
 * files and read a misnamed document as the format its content holds. The order of the table
 * decides which entry wins in formatOf and formatHeldIn, and the order in which the dialogs list
 * formats.
 */
#include "formats/documentreader.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "formats/access/mdbreader.h"
#include "formats/cfb/compoundfile.h"
#include "formats/delimited/textreader.h"
#include "formats/ods/odsreader.h"
#include "formats/word/docreader.h"
#include "formats/word/docxreader.h"
#include "formats/workbookwriter.h"
#include "formats/xls/xlsreader.h"
#include "formats/xlsx/xlsxreader.h"
#include "formats/zip/zipxml.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tabrimo
{
namespace
{
// Only the first 32 bytes are read, and a shorter file is compared against what it has. A file of
// zero bytes is Empty, not Other.
Signature sniff(const std::string &path)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        return Signature::Unreadable;
    char head[32] = {};
    in.read(head, sizeof head);
    const std::streamsize n = in.gcount();
    if (n == 0)
        return Signature::Empty;
    const std::string_view h(head, static_cast<std::size_t>(n));
    if (h.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return Signature::Zip;
    if (h.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Signature::Ole2;
    // The Jet and ACE databases name their engine in bytes 4 to 18 of the file.
    if (h.size() >= 19 && (h.substr(4, 15) == "Standard Jet DB" || h.substr(4, 15) == "Standard ACE DB"))
        return Signature::Jet;
    // A bare record stream of Excel 2.x to 4.0 begins with a BOF record, whose type's low byte is
    // 0x09 and whose high byte is 0x00, 0x02 or 0x04.
    if (h.size() >= 4 && h[0] == '\x09' && (h[1] == '\x00' || h[1] == '\x02' || h[1] == '\x04'))
        return Signature::OldBiff;
    return Signature::Other;
}
// The parts of a zip or the streams of an OLE2 compound file, asked for by name: what a container
// really holds, rather than what its file name says.
class Container
{
public:
    // When the container cannot be opened, it is dropped, and the object then answers no to every
    // name instead of reporting an error.
    Container(const std::string &path, Signature sig)
    {
        if (sig == Signature::Zip) {
            std::string error;
            m_zip = std::make_unique<ZipArchive>(path, error);
            if (!error.empty())
                m_zip.reset();
        } else if (sig == Signature::Ole2) {
            m_ole = std::make_unique<CompoundFile>(path);
            if (!m_ole->ok())
                m_ole.reset();
        }
    }
    bool has(std::string_view name) const
    {
        // In an OLE2 file only streams count; a storage with the asked name does not.
        if (m_zip)
            return m_zip->has(std::string(name));
        if (!m_ole)
            return false;
        const CompoundFile::Entry *e = m_ole->find(std::string(name));
        return e && !e->storage;
    }
    // An .xlsx or .docx saved with a password: an OLE2 container around it.
    bool encryptedOoxml() const { return m_ole && (has("EncryptedPackage") || has("EncryptionInfo")); }
    // A Word 97-2003 document saved with a password: fEncrypted, bit 8 of the file information
    // block's flags at offset 0x0A.
    bool encryptedWord() const
    {
        // The flags are a little-endian 16-bit word at 0x0A, so bit 8 is the lowest bit of byte
        // 0x0B. Checking has() first makes sure that find() returns an entry here.
        if (!m_ole || !has("WordDocument"))
            return false;
        std::vector<std::uint8_t> fib;
        std::string why;
        return m_ole->readPrefix(*m_ole->find("WordDocument"), 12, fib, why) == CompoundFile::ReadStatus::Ok
            && fib.size() >= 12 && (fib[0x0B] & 0x01);
    }

private:
    std::unique_ptr<ZipArchive> m_zip;
    std::unique_ptr<CompoundFile> m_ole;
};

// The format whose mark the container holds, first in the table's order; nullptr for none.
const DocumentFormat *formatHeldIn(const Container &container)
{
    // The scan follows the table's order, so .xls (Workbook, Book) is tried before .doc
    // (WordDocument).
    for (const DocumentFormat &f : documentFormats())
        for (const std::string_view mark : f.marks)
            if (container.has(mark))
                return &f;
    return nullptr;
}
} // namespace

const std::vector<DocumentFormat> &documentFormats()
{
    // The table is built once and returned by reference, so the pointers handed out by formatOf
    // and the other lookups stay valid. The .xlsx entry also reads a bare old BIFF stream. The
    // text entry has no readers but uses readAny, so its content is never checked.
    static const std::vector<DocumentFormat> formats = {
        {"Excel 工作簿", {"xls"}, DocumentKind::Workbook, {{Signature::Ole2, readXls}, {Signature::OldBiff, readXls}},
            nullptr, "文件内容不是 Excel 97-2003 工作簿（文件已损坏或扩展名不符）", {"Workbook", "Book"},
            {"Excel文档", writeXlsWorkbook}},
        {"Excel 工作簿", {"xlsx", "xlsm"}, DocumentKind::Workbook,
            {{Signature::Zip, readXlsx}, {Signature::OldBiff, readXls}}, nullptr,
            "文件内容不是 Excel 2007 及以上的工作簿（文件已损坏或扩展名不符）", {"xl/workbook.xml"},
            {"Excel2007-2010文档", writeXlsxWorkbook, true}},
        {"Word 文档", {"doc"}, DocumentKind::Word, {{Signature::Ole2, readDoc}}, nullptr,
            "文件内容不是 Word 97-2003 文档（文件已损坏或扩展名不符）", {"WordDocument"}},
        {"Word 文档", {"docx", "docm"}, DocumentKind::Word, {{Signature::Zip, readDocx}}, nullptr,
            "文件内容不是 Word 2007 及以上的文档（文件已损坏或扩展名不符）", {"word/document.xml"}},
        {"Access 数据库", {"mdb", "accdb"}, DocumentKind::Database, {{Signature::Jet, readAccess}}, nullptr,
            "文件内容不是 Access 数据库（文件已损坏或扩展名不符）"},
        {"OpenDocument 电子表格", {"ods"}, DocumentKind::Workbook, {{Signature::Zip, readOds}}, nullptr,
            "文件内容不是 OpenDocument 电子表格（文件已损坏或扩展名不符）", {"content.xml"}},
        {"文本文件", {"csv", "txt"}, DocumentKind::Workbook, {}, readDelimitedText, ""},
    };
    return formats;
}

const DocumentFormat *formatOf(std::string_view path)
{
    const std::string ext = paths::lowerExtension(path);
    for (const DocumentFormat &f : documentFormats())
        for (const std::string_view e : f.extensions)
            if (e == ext)
                return &f;
    return nullptr;
}

std::vector<const DocumentFormat *> writableFormats()
{
    std::vector<const DocumentFormat *> writable;
    for (const DocumentFormat &f : documentFormats())
        if (f.exported.write)
            writable.push_back(&f);
    return writable;
}

const DocumentFormat *writableFormatOf(std::string_view path)
{
    const DocumentFormat *f = formatOf(path);
    // Only a format's first extension counts here: "book.xlsm" finds the .xlsx format in formatOf
    // but gives nullptr from this function.
    return f && f->exported.write && paths::lowerExtension(path) == f->extensions.front() ? f : nullptr;
}

const DocumentFormat &defaultExportFormat()
{
    // With this table, .xls and .xlsx are writable, and .xlsx is the one marked as the default.
    // The fallback to the first writable format needs at least one writable entry.
    for (const DocumentFormat *f : writableFormats())
        if (f->exported.byDefault)
            return *f;
    return *writableFormats().front();
}

std::string exportFileFilter()
{
    std::string filter;
    // This gives "*.xls (Excel文档)|*.xls|*.xlsx (Excel2007-2010文档)|*.xlsx": a label and a pattern
    // for each writable format.
    for (const DocumentFormat *f : writableFormats()) {
        const std::string pattern = "*." + std::string(f->extensions.front());
        filter += (filter.empty() ? "" : "|") + pattern + " (" + std::string(f->exported.label) + ")|" + pattern;
    }
    return filter;
}

std::string writableExtensions(std::string_view separator)
{
    std::string list;
    for (const DocumentFormat *f : writableFormats())
        list += (list.empty() ? "" : std::string(separator)) + "." + std::string(f->extensions.front());
    return list;
}

std::string importFileFilter()
{
    std::string all, patterns, each;
    std::vector<std::pair<std::string_view, std::vector<std::string>>> byLabel;
    // Entries that share a label become one group, in the order each label is first seen. "Excel
    // 工作簿" thus gathers *.xls, *.xlsx and *.xlsm.
    for (const DocumentFormat &f : documentFormats()) {
        auto it = std::find_if(byLabel.begin(), byLabel.end(), [&](const auto &l) { return l.first == f.label; });
        if (it == byLabel.end())
            it = byLabel.insert(byLabel.end(), {f.label, {}});
        for (const std::string_view e : f.extensions)
            it->second.push_back("*." + std::string(e));
    }
    auto join = [](const std::vector<std::string> &list, std::string_view by) {
        std::string out;
        for (const std::string &p : list)
            out += (out.empty() ? "" : std::string(by)) + p;
        return out;
    };
    std::vector<std::string> every;
    for (const auto &[label, list] : byLabel) {
        every.insert(every.end(), list.begin(), list.end());
        each += "|" + std::string(label) + " (" + join(list, " ") + ")|" + join(list, ";");
    }
    // The "all" entry comes first, listing its patterns with spaces in the label and with ';' as
    // the pattern. Each group in `each` already begins with its own '|'.
    return "所有支持的文档 (" + join(every, " ") + ")|" + join(every, ";") + each;
}

ReadResult readDocument(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    const std::string ext = paths::lowerExtension(path);
    const DocumentFormat *format = formatOf(path);
    if (!format)
        return ReadResult::failure(
            ext.empty() ? "文件没有扩展名，无法判断文档类型" : "不支持的文档类型（." + ext + "）");
    const Signature sig = sniff(path);
    switch (sig) {
    case Signature::Unreadable: return ReadResult::failure("文件不存在或无法打开");
    case Signature::Empty: return ReadResult::failure("文件是空的");
    default: break;
    }
    // Text formats skip every content check and read whatever the file holds.
    if (format->readAny)
        return format->readAny(path, options, observer);
    // A document whose name does not say what it is (an .xls saved as .xlsx, a .docx named
    // .doc) opens as what its content is; a file is called encrypted only when it is.
    if (sig == Signature::Zip || sig == Signature::Ole2) {
        const Container container(path, sig);
        // The encryption check runs before the mark lookup, because an encrypted package shows
        // only its encryption streams, not the marks of the format inside. The message follows the
        // kind named by the file's extension.
        if (container.encryptedOoxml())
            return ReadResult::failure(format->kind == DocumentKind::Word ? "文档已加密（受密码保护），无法读取"
                                                                          : "工作簿已加密（受密码保护），无法读取");
        if (const DocumentFormat *held = formatHeldIn(container)) {
            if (held->kind == DocumentKind::Word && container.encryptedWord())
                return ReadResult::failure("文档已加密（受密码保护），无法读取");
            // For example, a ".doc" that is really a zip holding word/document.xml is read by
            // readDocx. If the held format has no reader for this signature, the file's own format
            // is tried next.
            for (const auto &[signature, read] : held->readers)
                if (signature == sig)
                    return read(path, options, observer);
        }
    }
    // An ".xlsx" that holds a bare BIFF stream gets here with OldBiff and is read by readXls. A
    // signature that none of the format's readers take gets the format's "not this format"
    // message.
    for (const auto &[signature, read] : format->readers)
        if (signature == sig)
            return read(path, options, observer);
    return ReadResult::failure(std::string(format->notThisFormat));
}
} // namespace tabrimo
