/*
 * Reads a delimited text file into one sheet. loadText opens the file, refuses it when it is too
 * large, and decodes it to UTF-8. readDelimitedText picks the delimiter from the path and the
 * first line. splitFields then walks the text one character at a time, with a small
 * quoted/unquoted state machine that cuts rows and fields and stores each non-empty field in the
 * sheet. Any limit that is passed stops the read with a message, and no partial sheet is returned.
 */
#include "formats/delimited/textreader.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/files.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
// The part after the last '/' or '\' and before its last dot: "dir/a.b.csv" gives "a.b", "README"
// stays whole, and ".csv" gives an empty name.
std::string stemOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Only the characters of `s` are lowered, so `tail` must already be lower case.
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

namespace
{
// The file's text as UTF-8, or why there is none.
std::optional<std::string> loadText(const std::string &path, const ReadOptions &options, std::string &why)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) {
        why = "文件不存在或无法打开";
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(in.tellg());
    in.seekg(0);
    // The size limit is tied to the cell limit: eight bytes for each allowed cell.
    if (size > options.maxCells * 8) {
        why = "文本文件过大";
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<std::string> decoded = decodeText(bytes);
    if (!decoded)
        why = "文本编码无法识别（不是 UTF-8、UTF-16 或 GB18030/GBK）";
    else if (decoded->find('\0') != std::string::npos)
        why = "这不是文本文件（含有空字符）";
    // A failed decode and a NUL both set `why`, so either one turns the decoded text into no
    // result.
    return why.empty() ? decoded : std::nullopt;
}

// The fields of `text` into `sheet`: a row a line, fields between delimiters, quoted fields
// keeping delimiters, line ends and doubled quotes. Why it stopped, or nothing.
std::string splitFields(const std::string &text, char delimiter, const ReadOptions &options, Sheet &sheet)
{
    int row = 0, col = 0;
    std::string field;
    bool quoted = false, anyInRow = false;
    // An empty field stores nothing but still moves to the next column, so "a,,b" puts b in the
    // third column. The cell limit counts the rectangle so far: with maxCells 100, a field at row
    // 9, column 10 needs 10 × 11 = 110 cells and is refused.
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
    constexpr const char *kTooBig = "文本文件过大或单元格过长";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, "" stands for one quote, and a lone quote closes the quoted part.
            // Delimiters and line ends met while quoted are kept as text.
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
        // A quote opens a quoted part only at the start of a field; elsewhere it is kept as an
        // ordinary character, as in ab"c.
        if (c == '"' && field.empty()) {
            quoted = true;
            anyInRow = true;
        } else if (c == delimiter) {
            if (!endField())
                return kTooBig;
            anyInRow = true;
        } else if (c == '\r' || c == '\n') {
            // CR LF counts as a single line end, while a lone CR or a lone LF each end a line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (!endField())
                return kTooBig;
            ++row;
            col = 0;
            anyInRow = false;
            // The check runs as soon as a line end brings the count of rows to maxRows.
            if (row >= options.maxRows)
                return "文本文件的行数超过 " + std::to_string(options.maxRows);
        } else {
            field.push_back(c);
            anyInRow = true;
        }
    }
    // This handles a last line with no line end, whose last field is still pending.
    if ((anyInRow || !field.empty()) && !endField())
        return kTooBig;
    return {};
}
} // namespace

ReadResult readDelimitedText(const std::string &path, const ReadOptions &options, const ReadObserver &)
{
    std::string why;
    const std::optional<std::string> text = loadText(path, options, why);
    if (!text)
        return ReadResult::failure(why);
    // A .csv is split at commas; another text at tabs when its first line has one.
    char delimiter = ',';
    if (!endsWithCi(path, ".csv")) {
        const std::size_t eol = text->find_first_of("\r\n");
        if (text->substr(0, eol).find('\t') != std::string::npos)
            delimiter = '\t';
    }
    ReadResult result;
    Sheet sheet(options.leadingColumns);
    sheet.name = stemOf(path);
    if (std::string stopped = splitFields(*text, delimiter, options, sheet); !stopped.empty())
        return ReadResult::failure(stopped);
    result.document.sheets.push_back(std::move(sheet));
    return result;
}
} // namespace tabrimo
