// The readers and the writer built on libgsf, libwv and libmdb, for the Windows build: those
// libraries need glib, for which Debian has no Windows build, and our own replacements have not
// landed yet. Until they do, these say so in the words the person reads.

#include "formats/docreader.h"
#include "formats/mdbreader.h"
#include "formats/workbookwriter.h"
#include "formats/xlsreader.h"

namespace tabrimo
{
ReadResult readXls(const std::string &, const ReadOptions &, const ReadObserver &)
{
    return ReadResult::failure("此版本暂不能读取 Excel 97-2003 工作簿（.xls），请在 Excel 中另存为 .xlsx 后再导入");
}

ReadResult readDoc(const std::string &, const ReadOptions &, const ReadObserver &)
{
    return ReadResult::failure("此版本暂不能读取 Word 97-2003 文档（.doc），请在 Word 中另存为 .docx 后再导入");
}

ReadResult readAccess(const std::string &, const ReadOptions &, const ReadObserver &)
{
    return ReadResult::failure("此版本暂不能读取 Access 数据库（.mdb、.accdb）");
}

std::string writeXlsWorkbook(const std::string &, const std::vector<SheetData> &, const WriteProgress &)
{
    return "此版本暂不能写出 Excel 97-2003 工作簿（.xls），请保存为 .xlsx";
}
} // namespace tabrimo
