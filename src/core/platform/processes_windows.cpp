// The process functions on Windows, from a toolhelp snapshot of the running processes.

#include <windows.h>
// (the system headers below need windows.h first)
#include <tlhelp32.h>

#include "platform/processes.h"
#include "platform/utf16_windows.h"

namespace tabrimo
{
std::vector<ProcessEntry> runningProcesses()
{
    std::vector<ProcessEntry> out;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return out;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != 0)
            out.push_back({static_cast<ProcessId>(entry.th32ProcessID), utf8FromWide(entry.szExeFile)});
    CloseHandle(snapshot);
    return out;
}

bool endProcess(ProcessId id)
{
    if (id <= 0)
        return false;
    const HANDLE p = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!p)
        return false;
    // A process that has ended stays openable while anyone holds a handle to it.
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE && TerminateProcess(p, 1);
    CloseHandle(p);
    return ended;
}
} // namespace tabrimo
