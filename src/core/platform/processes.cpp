// Finding processes by name, the same on every system; the list itself is each system's
// (processes_linux.cpp, processes_windows.cpp).

#include "platform/processes.h"

namespace tabrimo
{
namespace
{
// Executable names compare without ASCII case where asked: "EXCEL.EXE" and "excel.exe" are one program.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
} // namespace

bool isProcessRunning(const std::string &name)
{
    for (const ProcessEntry &p : runningProcesses())
        if (p.name == name)
            return true;
    return false;
}

ProcessId firstProcessId(const std::string &name, bool ignoreCase)
{
    const std::string wanted = ignoreCase ? lower(name) : name;
    for (const ProcessEntry &p : runningProcesses())
        if ((ignoreCase ? lower(p.name) : p.name) == wanted)
            return p.id;
    return 0;
}

int listProcessIds(const std::string &name, bool ignoreCase, std::vector<ProcessId> &ids)
{
    ids.clear();
    const std::string wanted = ignoreCase ? lower(name) : name;
    for (const ProcessEntry &p : runningProcesses())
        if ((ignoreCase ? lower(p.name) : p.name) == wanted)
            ids.push_back(p.id);
    return static_cast<int>(ids.size());
}
} // namespace tabrimo
