#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The code pages of old documents as tables of our own (codepagedata.cpp, taken from glibc's
// iconv), so that Windows, which has no iconv, converts them as Linux does: GB18030 with its
// four-byte sequences, GBK, GB2312, Big5, Shift-JIS and CP932, the Korean pages, the Windows
// pages 874 and 1250–1258, the DOS and Mac pages, ISO-8859 and KOI8; and UTF-8 and UTF-16.
namespace tabrimo::codepages
{
class CodePage
{
public:
    // The text as UTF-8; nothing when a byte sequence is not one of the code page's.
    virtual std::optional<std::string> decode(std::string_view bytes) const = 0;
    // Appends the character in the code page; false when the code page has no such character.
    virtual bool encode(char32_t character, std::string &out) const = 0;
    // UTF-8 text in the code page: a character it cannot hold, or a broken byte with the
    // continuation bytes after it, becomes '?' (as iconv, skipping where it stops, gives it).
    virtual std::string encodeText(std::string_view utf8) const;
    virtual ~CodePage() = default;
};

// The code page by any of its names, ASCII case ignored ("GBK", "cp936", "Windows-1252");
// nullptr when it is not one of ours. Built on first use and kept.
const CodePage *find(std::string_view name);
// Every code page find() knows with its names, iconv's first; for the tests.
std::vector<std::vector<std::string>> names();
} // namespace tabrimo::codepages
