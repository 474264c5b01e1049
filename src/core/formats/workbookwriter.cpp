#include "workbookwriter.h"

#include <algorithm>
#include <set>

#include <xlsxwriter.h>

namespace tabrimo
{
namespace
{
// Counts UTF-16 units, as the 31-character limit does.
std::size_t utf16Length(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        n += len == 4 ? 2 : 1;
        i += len;
    }
    return n;
}

std::string cutToUnits(const std::string &s, std::size_t units)
{
    std::size_t n = 0, i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        const std::size_t u = len == 4 ? 2 : 1;
        if (n + u > units)
            break;
        n += u;
        i += len;
    }
    return s.substr(0, i);
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}
} // namespace

std::vector<std::string> validSheetNames(const std::vector<std::string> &names)
{
    std::vector<std::string> out;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string name;
        for (const char c : names[i])
            if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos)
                name.push_back(c);
        while (!name.empty() && name.front() == '\'')
            name.erase(0, 1);
        while (!name.empty() && name.back() == '\'')
            name.pop_back();
        if (name.empty())
            name = "Sheet" + std::to_string(i + 1);
        name = cutToUnits(name, 31);
        std::string candidate = name;
        for (int k = 2; taken.count(upper(candidate)); ++k) {
            const std::string suffix = " (" + std::to_string(k) + ")";
            candidate = cutToUnits(name, 31 - suffix.size()) + suffix;
        }
        taken.insert(upper(candidate));
        out.push_back(candidate);
    }
    return out;
}

std::vector<double> fittedColumnWidths(const SheetData &sheet)
{
    std::vector<double> widths(sheet.columns, 0);
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.columns; ++c) {
            // The longest line of the cell: double-byte characters take two units.
            const std::string_view t = sheet.cell(r, c);
            std::size_t longest = 0, start = 0;
            while (start <= t.size()) {
                std::size_t eol = t.find('\n', start);
                if (eol == std::string_view::npos)
                    eol = t.size();
                longest = std::max(longest, doubleByteLength(t.substr(start, eol - start)));
                start = eol + 1;
            }
            widths[c] = std::max(widths[c], static_cast<double>(longest));
        }
    for (double &w : widths)
        w = std::clamp(w + 1.5, 8.43, 255.0);
    return widths;
}

std::string writeXlsxWorkbook(const std::string &path, const std::vector<SheetData> &sheets)
{
    std::vector<std::string> names;
    for (const SheetData &s : sheets)
        names.push_back(s.name);
    names = validSheetNames(names);

    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.c_str(), &options);
    if (!book)
        return "无法创建工作簿文件";
    std::string error;
    for (std::size_t i = 0; i < sheets.size() && error.empty(); ++i) {
        const SheetData &s = sheets[i];
        lxw_worksheet *sheet = workbook_add_worksheet(book, names[i].c_str());
        if (!sheet) {
            error = "无法添加工作表“" + names[i] + "”";
            break;
        }
        lxw_format *text = workbook_add_format(book);
        format_set_num_format(text, "@");
        format_set_font_color(text, static_cast<lxw_color_t>(s.fontColour));
        const std::vector<double> widths = fittedColumnWidths(s);
        for (int c = 0; c < s.columns; ++c)
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c], text);
        for (int r = 0; r < s.rows && error.empty(); ++r)
            for (int c = 0; c < s.columns; ++c) {
                const std::string_view t = s.cell(r, c);
                if (t.empty())
                    continue;
                const std::string value(t);
                const lxw_error e = worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), value.c_str(), text);
                if (e != LXW_NO_ERROR) {
                    error = std::string("写入单元格失败：") + lxw_strerror(e);
                    break;
                }
            }
    }
    const lxw_error closed = workbook_close(book);
    if (error.empty() && closed != LXW_NO_ERROR)
        error = std::string("保存工作簿失败：") + lxw_strerror(closed);
    return error;
}
} // namespace tabrimo
