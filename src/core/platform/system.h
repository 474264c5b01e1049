#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// What a program's main needs from the system, and the local time.
namespace tabrimo
{
// The program's arguments (argv[0] first) as UTF-8. On Windows they are taken from the UTF-16
// command line, since argv holds them in the ANSI code page, where Chinese names are lost.
std::vector<std::string> utf8Arguments(int argc, char **argv);

// Standard output and error pass the program's bytes as they are: no line-end translation (the
// reading helper's stream is binary, and JSON is the same on every system). On Windows a console
// window gets std::cout's and std::cerr's UTF-8 as UTF-16, whatever its code page, which stays
// as it was; a file or pipe gets the UTF-8 bytes.
void prepareStandardOutput();
// The length of the longest start of `text` that ends with a whole UTF-8 character: what a
// writer hands on while the rest of a character is still to come.
inline std::size_t wholeUtf8Prefix(std::string_view text)
{
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead lies further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.size() - back : text.size();
    }
    return text.size(); // no lead byte within reach: not UTF-8 to wait for
}

// The Windows code page of 8-bit text written on this system: the ANSI code page on Windows, on
// other systems the one of the locale's language (zh_CN gives 936, en_US 1252); 0 where nothing
// names one (the C locale, or UTF-8 as the ANSI code page).
int systemLegacyCodePage();

// The local time of `t` (thread-safe, unlike std::localtime).
std::tm localTime(std::time_t t);
} // namespace tabrimo
