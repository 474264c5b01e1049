#include "documentreader.h"

#include <algorithm>
#include <fstream>

#include "docreader.h"
#include "docxreader.h"
#include "mdbreader.h"
#include "odsreader.h"
#include "textreader.h"
#include "xlsreader.h"
#include "xlsxreader.h"

namespace tabrimo
{
namespace
{
std::string extensionOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

enum class Signature
{
    Zip,
    Ole2,
    Jet,
    OldBiff, // Excel 2.x to 4.0: a bare record stream
    Other,
    Unreadable,
    Empty,
};

Signature sniff(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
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
    if (h.size() >= 19 && (h.substr(4, 15) == "Standard Jet DB" || h.substr(4, 15) == "Standard ACE DB"))
        return Signature::Jet;
    if (h.size() >= 4 && h[0] == '\x09' && (h[1] == '\x00' || h[1] == '\x02' || h[1] == '\x04'))
        return Signature::OldBiff;
    return Signature::Other;
}
} // namespace

DocumentKind documentKind(std::string_view path)
{
    const std::string ext = extensionOf(path);
    if (ext == "xls" || ext == "xlsx" || ext == "xlsm" || ext == "ods" || ext == "csv" || ext == "txt")
        return DocumentKind::Workbook;
    if (ext == "mdb" || ext == "accdb")
        return DocumentKind::Database;
    if (ext == "doc" || ext == "docx" || ext == "docm")
        return DocumentKind::Word;
    return DocumentKind::Unknown;
}

std::string importFileFilter()
{
    return "所有支持的文档 (*.xls *.xlsx *.xlsm *.doc *.docx *.mdb *.accdb *.ods *.csv *.txt)|*.xls;*.xlsx;*.xlsm;*.doc;*.docx;*.mdb;*.accdb;*.ods;*.csv;*.txt|"
           "Excel 工作簿 (*.xls *.xlsx *.xlsm)|*.xls;*.xlsx;*.xlsm|OpenDocument 电子表格 (*.ods)|*.ods|Word 文档 (*.doc *.docx)|*.doc;*.docx|"
           "Access 数据库 (*.mdb *.accdb)|*.mdb;*.accdb|文本文件 (*.csv *.txt)|*.csv;*.txt";
}

ReadResult readDocument(const std::string &path, const ReadLimits &limits)
{
    const std::string ext = extensionOf(path);
    if (documentKind(path) == DocumentKind::Unknown)
        return ReadResult::failure(ext.empty() ? "文件没有扩展名，无法判断文档类型" : "不支持的文档类型（." + ext + "）");
    const Signature sig = sniff(path);
    switch (sig) {
    case Signature::Unreadable:
        return ReadResult::failure("文件不存在或无法打开");
    case Signature::Empty:
        return ReadResult::failure("文件是空的");
    default:
        break;
    }
    if (ext == "xls") {
        // A workbook saved as .xlsx but named .xls opens as what it is.
        if (sig == Signature::Zip)
            return readXlsx(path, limits);
        if (sig != Signature::Ole2 && sig != Signature::OldBiff)
            return ReadResult::failure("文件内容不是 Excel 97-2003 工作簿（文件已损坏或扩展名不符）");
        return readXls(path, limits);
    }
    if (ext == "xlsx" || ext == "xlsm") {
        if (sig == Signature::Ole2)
            return ReadResult::failure("工作簿已加密（受密码保护），无法读取");
        if (sig != Signature::Zip)
            return ReadResult::failure("文件内容不是 Excel 2007 及以上的工作簿（文件已损坏或扩展名不符）");
        return readXlsx(path, limits);
    }
    if (ext == "csv" || ext == "txt")
        return readDelimitedText(path, limits);
    if (ext == "ods") {
        if (sig != Signature::Zip)
            return ReadResult::failure("文件内容不是 OpenDocument 电子表格（文件已损坏或扩展名不符）");
        return readOds(path, limits);
    }
    if (ext == "doc") {
        // A .docx saved under the old name opens as what it is.
        if (sig == Signature::Zip)
            return readDocx(path, limits);
        if (sig != Signature::Ole2)
            return ReadResult::failure("文件内容不是 Word 97-2003 文档（文件已损坏或扩展名不符）");
        return readDoc(path, limits);
    }
    if (ext == "docx" || ext == "docm") {
        if (sig == Signature::Ole2)
            return ReadResult::failure("文档已加密（受密码保护），无法读取");
        if (sig != Signature::Zip)
            return ReadResult::failure("文件内容不是 Word 2007 及以上的文档（文件已损坏或扩展名不符）");
        return readDocx(path, limits);
    }
    if (ext == "mdb" || ext == "accdb") {
        if (sig != Signature::Jet)
            return ReadResult::failure("文件内容不是 Access 数据库（文件已损坏或扩展名不符）");
        return readAccess(path, limits);
    }
    return ReadResult::failure("不支持的文档类型（." + ext + "）");
}
} // namespace tabrimo
