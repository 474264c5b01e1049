#include <windows.h>
// (the system headers below need windows.h first)
#include <algorithm>
#include <shellapi.h>

#include "platform/files.h"
#include "platform/utf16_windows.h"

namespace tabrimo
{
std::wstring wideFromUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string systemMessage(unsigned long code)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", n);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message.empty() ? "错误 " + std::to_string(code) : utf8FromWide(message);
}

std::filesystem::path pathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(wideFromUtf8(utf8));
}

std::string utf8FromPath(const std::filesystem::path &path)
{
    return utf8FromWide(path.native());
}

std::FILE *openFile(const std::string &path, const char *mode)
{
    // "N": no child process inherits the file (a reading helper started meanwhile would keep it
    // open, and an export could not be renamed into place).
    return _wfopen(wideFromUtf8(path).c_str(), (wideFromUtf8(mode) + L"N").c_str());
}

std::string replaceFile(const std::string &from, const std::string &to)
{
    const std::wstring source = wideFromUtf8(from);
    const std::wstring target = wideFromUtf8(to);
    // The bytes first (FlushFileBuffers needs a handle that may write), then the name, the
    // move itself written through to the disk before it returns.
    const HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(file);
        CloseHandle(file);
    }
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return systemMessage(GetLastError());
    return {};
}

bool openWithDefaultApplication(const std::string &path)
{
    // The program joins folders and names with '/', which the shell does not always take.
    std::wstring file = wideFromUtf8(path);
    std::replace(file.begin(), file.end(), L'/', L'\\');
    const HINSTANCE done = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(done) > 32;
}
} // namespace tabrimo
