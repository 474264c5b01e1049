#include <cstdlib>
#include <windows.h>

#include "platform/converters.h"
#include "platform/utf16_windows.h"

namespace tabrimo
{
namespace
{
// The Windows code page a name means: "CP1361", "WINDOWS-1361", "IBM037", or the bare number;
// 0 when it is no such name or the system has no such code page.
UINT codePageNumber(const std::string &name)
{
    std::string digits;
    for (const char *prefix : {"CP", "cp", "Cp", "WINDOWS-", "windows-", "Windows-", "IBM", "ibm", ""})
        if (name.rfind(prefix, 0) == 0) {
            digits = name.substr(std::char_traits<char>::length(prefix));
            break;
        }
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const UINT number = static_cast<UINT>(std::atoi(digits.c_str()));
    return number && IsValidCodePage(number) ? number : 0;
}

class CodePageEncoder : public SystemEncoder
{
public:
    explicit CodePageEncoder(UINT codePage)
        : m_codePage(codePage)
    {
    }
    std::string encode(std::string_view utf8) override
    {
        const std::wstring wide = wideFromUtf8(utf8);
        if (wide.empty())
            return {};
        const int size = static_cast<int>(wide.size());
        const int n = WideCharToMultiByte(m_codePage, 0, wide.data(), size, nullptr, 0, "?", nullptr);
        std::string out(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(m_codePage, 0, wide.data(), size, out.data(), n, "?", nullptr);
        return out;
    }

private:
    UINT m_codePage;
};
} // namespace

bool systemKnowsEncoding(const std::string &name)
{
    return codePageNumber(name) != 0;
}

std::optional<std::string> systemDecode(std::string_view bytes, const std::string &name)
{
    const UINT codePage = codePageNumber(name);
    if (!codePage)
        return std::nullopt;
    if (bytes.empty())
        return std::string();
    const int size = static_cast<int>(bytes.size());
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0; // code pages such as the ISO-2022 ones take no flags
        n = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    }
    if (n == 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), size, wide.data(), n);
    return utf8FromWide(wide);
}

std::unique_ptr<SystemEncoder> SystemEncoder::open(const std::string &name)
{
    const UINT codePage = codePageNumber(name);
    if (!codePage)
        return nullptr;
    return std::make_unique<CodePageEncoder>(codePage);
}
} // namespace tabrimo
