#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tabrimo
{
namespace codepages
{
class CodePage;
}
class SystemEncoder;

bool isValidUtf8(std::string_view bytes);

// Writes one Unicode code point as UTF-8 at `out` (room for four bytes), and returns the end.
// Inline: the reader decodes hundreds of megabytes of character entities with it.
inline char *putUtf8(char *out, std::uint32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}
// Appends one Unicode code point as UTF-8.
void appendUtf8(std::string &out, std::uint32_t codePoint);
// The character at byte `i` of UTF-8 text and its length in bytes; a byte that starts no whole,
// valid character stands for itself (length 1).
char32_t decodeUtf8At(std::string_view text, std::size_t i, std::size_t &length);

// The text with every byte that does not belong to a valid UTF-8 character replaced by U+FFFD.
std::string toValidUtf8(std::string_view bytes);

// Converts `bytes` from the named encoding to UTF-8; nothing on invalid input. Encodings go by
// iconv's names ("GB18030", "CP1252", "BIG5"); the code pages of old documents convert by tables
// of our own (text/codepages.h) on every system, exactly as iconv does on Linux, and others by
// the system's own converter (platform/converters.h).
std::optional<std::string> convertToUtf8(std::string_view bytes, const char *encoding);
// Whether convertToUtf8 knows the encoding (the command line's --codepage).
bool knownEncoding(const std::string &name);

// Code pages of old documents, which name them by number, by a font's character set or by the
// text's language. The iconv name of a Windows code page number (936 -> GB18030, a superset of
// what Windows writes as 936; 10029 -> MAC-CENTRALEUROPE; 1251 -> CP1251).
std::string codePageName(int codePage);
// The code page a font's character set implies; 0 for the ANSI, default and symbol sets.
int codePageOfCharset(int charset);
// The ANSI code page of a Windows language id (0x0804 -> 936); 0 for one not listed.
int codePageOfLanguage(int languageId);

// The text of a plain-text file in whatever encoding it has: UTF-8 with or without BOM, UTF-16
// with BOM, else GB18030 (which covers GBK and GB2312). Nothing when it is none of these.
std::optional<std::string> decodeText(std::string_view bytes);

// Converts UTF-8 texts to another encoding, one after the other, with one converter.
class Utf8Encoder
{
public:
    explicit Utf8Encoder(const char *encoding);
    ~Utf8Encoder();
    Utf8Encoder(const Utf8Encoder &) = delete;
    Utf8Encoder &operator=(const Utf8Encoder &) = delete;
    // The text in the target encoding; characters it cannot hold come out as '?'. An encoding
    // no converter knows leaves the text as it is.
    std::string encode(std::string_view utf8);

private:
    const codepages::CodePage *m_page = nullptr;
    std::unique_ptr<SystemEncoder> m_system;
};

// Line breaks of any kind (CR LF, LF, CR) as CR LF.
std::string toCrLf(std::string_view text);
} // namespace tabrimo
