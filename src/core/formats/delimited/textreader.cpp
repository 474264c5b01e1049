#include "formats/delimited/textreader.h"

#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
std::string stemOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool endsWithCi(const std::string &s, std::string_view tail)
{
    if (s.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}
} // namespace

ReadResult readDelimitedText(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        return ReadResult::failure("文件不存在或无法打开");
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    in.seekg(0);
    if (size > options.maxCells * 8)
        return ReadResult::failure("文本文件过大");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<std::string> decoded = decodeText(bytes);
    if (!decoded)
        return ReadResult::failure("文本编码无法识别（不是 UTF-8、UTF-16 或 GB18030/GBK）");
    const std::string &text = *decoded;
    if (text.find('\0') != std::string::npos)
        return ReadResult::failure("这不是文本文件（含有空字符）");

    char delimiter = ',';
    if (!endsWithCi(path, ".csv")) {
        const std::size_t eol = text.find_first_of("\r\n");
        if (text.substr(0, eol).find('\t') != std::string::npos)
            delimiter = '\t';
    }

    ReadResult result;
    Sheet sheet(options.leadingColumns);
    sheet.name = stemOf(path);
    int row = 0, col = 0;
    std::string field;
    bool quoted = false, anyInRow = false;
    auto endField = [&]() -> bool {
        if (!field.empty()) {
            if (field.size() > options.maxCellBytes || col >= options.maxColumns
                || static_cast<std::size_t>(row + 1) * static_cast<std::size_t>(std::max(sheet.columnCount(), col + 1))
                    > options.maxCells)
                return false;
            sheet.set(row, col, field);
        }
        field.clear();
        ++col;
        return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
            continue;
        }
        if (c == '"' && field.empty()) {
            quoted = true;
            anyInRow = true;
        } else if (c == delimiter) {
            if (!endField())
                return ReadResult::failure("文本文件过大或单元格过长");
            anyInRow = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (!endField())
                return ReadResult::failure("文本文件过大或单元格过长");
            ++row;
            col = 0;
            anyInRow = false;
            if (row >= options.maxRows)
                return ReadResult::failure("文本文件的行数超过 " + std::to_string(options.maxRows));
        } else {
            field.push_back(c);
            anyInRow = true;
        }
    }
    if (anyInRow || !field.empty())
        if (!endField())
            return ReadResult::failure("文本文件过大或单元格过长");
    result.document.sheets.push_back(std::move(sheet));
    return result;
}
} // namespace tabrimo
