#pragma once

#include <ctime>
#include <string>
#include <vector>

// What a program's main needs from the system, and the local time.
namespace tabrimo
{
// The program's arguments (argv[0] first) as UTF-8. On Windows they are taken from the UTF-16
// command line, since argv holds them in the ANSI code page, where Chinese names are lost.
std::vector<std::string> utf8Arguments(int argc, char **argv);

// Standard output and error pass the program's bytes as they are: no line-end translation (the
// reading helper's stream is binary, and JSON is the same on every system), and on Windows a
// console shows them as UTF-8.
void prepareStandardOutput();

// The Windows code page of 8-bit text written on this system: the ANSI code page on Windows, on
// other systems the one of the locale's language (zh_CN gives 936, en_US 1252); 0 where nothing
// names one (the C locale, or UTF-8 as the ANSI code page).
int systemLegacyCodePage();

// The local time of `t` (thread-safe, unlike std::localtime).
std::tm localTime(std::time_t t);
} // namespace tabrimo
