#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Files by the names the program keeps: every path is UTF-8 text. On Windows a narrow path
// would be read in the ANSI code page, so Chinese names would not open; these functions hand
// the system UTF-16 there, and the bytes as they are on Linux. Open files through them (or
// through a std::filesystem::path made by pathFromUtf8), never with a std::string path.
namespace tabrimo
{
// The path for the standard library's files and folders (fstream, std::filesystem).
std::filesystem::path pathFromUtf8(std::string_view utf8);
// A path from the standard library (a folder listing, a parent folder) as UTF-8.
std::string utf8FromPath(const std::filesystem::path &path);

// std::fopen with a UTF-8 path.
std::FILE *openFile(const std::string &path, const char *mode);

// Puts the finished file `from` in the place of `to` (replacing it if it exists) only once its
// bytes are on the disk, so that a power cut leaves either the old file or the whole new one.
// Empty on success, else why it failed, in the system's words.
std::string replaceFile(const std::string &from, const std::string &to);

// Opens the file with the application the system associates with it (a browser for the help
// page, the spreadsheet program for an export). False when none could be started.
bool openWithDefaultApplication(const std::string &path);
} // namespace tabrimo
