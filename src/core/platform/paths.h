#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// The parts of a file's path, the one place that splits them (both separators, as a path from
// either system may reach the program).
namespace tabrimo::paths
{
// A path as the system writes it to a person: with backslashes on Windows ("D:\导出\名单.xlsx",
// where Qt and the program join with "/"), as it is elsewhere.
inline std::string shownPath(std::string_view path)
{
    std::string shown(path);
#ifdef _WIN32
    std::replace(shown.begin(), shown.end(), '/', '\\');
#endif
    return shown;
}

// The folder with its trailing separator; empty for a bare file name.
inline std::string_view folder(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The file's name: what follows the last separator.
inline std::string_view fileName(std::string_view path)
{
    return path.substr(folder(path).size());
}

// The extension of the file's name with its dot, as written (".XLSX"); empty when it has none.
inline std::string_view extension(std::string_view path)
{
    const std::string_view name = fileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// The file's name without its extension.
inline std::string_view stem(std::string_view path)
{
    const std::string_view name = fileName(path);
    return name.substr(0, name.size() - extension(path).size());
}

// The system's own separator: a path the program makes and shows reads as the person's other
// paths do (C:\\Users\\…\\比对结果.xlsx on Windows, never a mixture).
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// A file or folder inside a folder, with one separator between them.
inline std::string join(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += kSeparator;
    path += name;
    return path;
}

// The extension without its dot, in lower case ("xlsx"), for deciding what a file is.
inline std::string lowerExtension(std::string_view path)
{
    std::string ext(extension(path));
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(
        ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}
} // namespace tabrimo::paths
