#pragma once

#include <string>
#include <string_view>

// UTF-8, as the program keeps its texts, and UTF-16, as the wide Windows calls take them
// (files_windows.cpp). For the *_windows.cpp files only.
namespace tabrimo
{
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);
// The text the system gives for an error code (GetLastError), as UTF-8.
std::string systemMessage(unsigned long code);
} // namespace tabrimo
