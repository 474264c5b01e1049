#include "text/encoding.h"

#include "platform/converters.h"
#include "text/codepages.h"

namespace tabrimo
{
bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

char32_t decodeUtf8At(std::string_view s, std::size_t i, std::size_t &length)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
        length = 2;
        return (char32_t(b0 & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
        length = 3;
        return (char32_t(b0 & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6)
            | (static_cast<unsigned char>(s[i + 2]) & 0x3F);
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
        length = 4;
        return (char32_t(b0 & 0x07) << 18) | (char32_t(static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12)
            | (char32_t(static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6)
            | (static_cast<unsigned char>(s[i + 3]) & 0x3F);
    }
    length = 1;
    return b0;
}

void appendUtf8(std::string &out, std::uint32_t cp)
{
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(putUtf8(bytes, cp) - bytes));
}

std::string toValidUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 1;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            if (len == 0 || i + len > s.size() || !isValidUtf8(s.substr(i, len))) {
                out += "\xEF\xBF\xBD";
                ++i;
                continue;
            }
        }
        out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

std::optional<std::string> convertToUtf8(std::string_view bytes, const char *encoding)
{
    if (const codepages::CodePage *page = codepages::find(encoding))
        return page->decode(bytes);
    return systemDecode(bytes, encoding);
}

bool knownEncoding(const std::string &name)
{
    return codepages::find(name) || systemKnowsEncoding(name);
}

std::optional<std::string> decodeText(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    else if (bytes.substr(0, 2) == "\xFF\xFE")
        return convertToUtf8(bytes.substr(2), "UTF-16LE");
    else if (bytes.substr(0, 2) == "\xFE\xFF")
        return convertToUtf8(bytes.substr(2), "UTF-16BE");
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return convertToUtf8(bytes, "GB18030");
}

Utf8Encoder::Utf8Encoder(const char *encoding)
    : m_page(codepages::find(encoding))
{
    if (!m_page)
        m_system = SystemEncoder::open(encoding);
}

Utf8Encoder::~Utf8Encoder() = default;

std::string Utf8Encoder::encode(std::string_view utf8)
{
    if (m_system)
        return m_system->encode(utf8);
    if (!m_page)
        return std::string(utf8);
    return m_page->encodeText(utf8);
}

std::string toCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}
std::string codePageName(int codePage)
{
    switch (codePage) {
    case 1200: return "UTF-16LE";
    case 367: return "ASCII";
    case 936: return "GB18030";
    case 950: return "BIG5";
    case 10000:
    case 32768: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    default: return "CP" + std::to_string(codePage);
    }
}

int codePageOfCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

int codePageOfLanguage(int languageId)
{
    switch (languageId) {
    case 0x0804:
    case 0x1004: return 936; // Chinese (PRC, Singapore)
    case 0x0404:
    case 0x0C04:
    case 0x1404: return 950; // Chinese (Taiwan, Hong Kong, Macao)
    case 0x0411: return 932;
    case 0x0412: return 949;
    case 0x0419:
    case 0x0422:
    case 0x0423:
    case 0x0402:
    case 0x042F:
    case 0x0C1A: return 1251;
    case 0x0405:
    case 0x0415:
    case 0x040E:
    case 0x041B:
    case 0x0424:
    case 0x041A:
    case 0x0418: return 1250;
    case 0x0408: return 1253;
    case 0x041F: return 1254;
    case 0x040D: return 1255;
    case 0x0401: return 1256;
    case 0x0425:
    case 0x0426:
    case 0x0427: return 1257;
    case 0x041E: return 874;
    case 0x042A: return 1258;
    case 0x0409:
    case 0x0809:
    case 0x0407:
    case 0x040C:
    case 0x0410:
    case 0x0C0A:
    case 0x0413:
    case 0x0416: return 1252;
    default: return 0;
    }
}
} // namespace tabrimo
