#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The system's own converters, for the code pages the program's tables (text/codepages.h) do
// not hold: iconv on Linux, Windows's code page functions for names such as "CP1361" there.
namespace tabrimo
{
// Whether the system converts from the code page called `name`.
bool systemKnowsEncoding(const std::string &name);
// `bytes` in the code page called `name` as UTF-8; nothing when the name is unknown or the
// bytes are not valid in it.
std::optional<std::string> systemDecode(std::string_view bytes, const std::string &name);

// UTF-8 texts into one code page, one after the other.
class SystemEncoder
{
public:
    // Null when the system does not know the code page.
    static std::unique_ptr<SystemEncoder> open(const std::string &name);
    virtual ~SystemEncoder() = default;
    // The text in the code page; a character it cannot hold (or a broken byte) becomes '?'.
    virtual std::string encode(std::string_view utf8) = 0;
};
} // namespace tabrimo
