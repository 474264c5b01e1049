#include <cstdio>
#include <fcntl.h>
#include <io.h>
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

void prepareStandardOutput()
{
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
