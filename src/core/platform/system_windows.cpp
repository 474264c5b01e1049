#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <time.h>
#include <vector>
#include <windows.h>
// (the system headers below need windows.h first)
#include <shellapi.h>

#include "platform/system.h"
#include "platform/threadlocal.h"
#include "platform/utf16_windows.h"

namespace tabrimo
{
std::vector<std::string> utf8Arguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

namespace
{
// The program's UTF-8 written to a console window as UTF-16 (WriteConsoleW), which every
// console shows whatever its code page, a line (or a few kilobytes) per call; the code page
// stays as the person had it. A character cut between two writes waits for its last bytes.
class ConsoleBuffer : public std::streambuf
{
public:
    explicit ConsoleBuffer(HANDLE console)
        : m_console(console)
    {
    }
    ~ConsoleBuffer() override { ConsoleBuffer::sync(); }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            m_pending.push_back(static_cast<char>(c));
            if (c == '\n' || m_pending.size() >= kChunk)
                write();
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        m_pending.append(s, static_cast<std::size_t>(n));
        if (m_pending.size() >= kChunk || std::memchr(s, '\n', static_cast<std::size_t>(n)))
            write();
        return n;
    }
    int sync() override
    {
        write();
        return 0;
    }

private:
    static constexpr std::size_t kChunk = 4096;
    void write()
    {
        const std::size_t whole = wholeUtf8Prefix(m_pending);
        if (whole == 0)
            return;
        const std::wstring wide = wideFromUtf8(std::string_view(m_pending).substr(0, whole));
        for (std::size_t at = 0; at < wide.size();) {
            DWORD written = 0;
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
            if (!WriteConsoleW(m_console, wide.data() + at, count, &written, nullptr) || written == 0)
                break;
            at += written;
        }
        m_pending.erase(0, whole);
    }

    HANDLE m_console;
    std::string m_pending;
};

// Whether `handle` is a console window rather than a file or pipe.
bool isConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode);
}
} // namespace

void prepareStandardOutput()
{
    // A console gets UTF-16; a file or pipe gets the UTF-8 bytes as they are (binary: no CR
    // added before LF).
    static std::optional<ConsoleBuffer> out, err;
    if (const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE); isConsole(h)) {
        out.emplace(h);
        std::cout.rdbuf(&*out);
    } else {
        _setmode(_fileno(stdout), _O_BINARY);
    }
    if (const HANDLE h = GetStdHandle(STD_ERROR_HANDLE); isConsole(h)) {
        err.emplace(h);
        std::cerr.rdbuf(&*err);
    } else {
        _setmode(_fileno(stderr), _O_BINARY);
    }
}

namespace
{
// What a thread has asked to be destroyed when it ends: its fiber-local value, which Windows
// hands to the callback when the thread ends, without touching thread_local storage.
using ExitList = std::vector<std::pair<void *, void (*)(void *)>>;

void WINAPI destroyExitList(void *data)
{
    auto *list = static_cast<ExitList *>(data);
    if (!list)
        return;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        it->second(it->first);
    delete list;
}
} // namespace

void destroyAtThreadExit(void *object, void (*destroy)(void *))
{
    static const DWORD index = FlsAlloc(destroyExitList);
    if (index == FLS_OUT_OF_INDEXES)
        return; // left to the end of the process
    auto *list = static_cast<ExitList *>(FlsGetValue(index));
    if (!list) {
        list = new ExitList;
        FlsSetValue(index, list);
    }
    list->emplace_back(object, destroy);
}

int systemLegacyCodePage()
{
    // UTF-8 as the ANSI code page (Windows' "use Unicode UTF-8 for worldwide language support",
    // and wine under a UTF-8 locale) names no code page of 8-bit text.
    const UINT acp = GetACP();
    return acp == CP_UTF8 || acp == CP_UTF7 ? 0 : static_cast<int>(acp);
}

std::tm localTime(std::time_t t)
{
    std::tm local{};
    localtime_s(&local, &t);
    return local;
}
} // namespace tabrimo
