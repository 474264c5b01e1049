#pragma once

#include <string>
#include <vector>

namespace tabrimo
{
// Other programs by their executable name (the file name of the program, such as
// "Thunder.exe"). Each call reads the process list afresh and keeps nothing.
using ProcessId = long;

// True if a process with a non-zero id has exactly this executable name (case-sensitive).
bool isProcessRunning(const std::string &name);
// The first process with this executable name, compared without ASCII case when `ignoreCase`;
// 0 when there is none.
ProcessId firstProcessId(const std::string &name, bool ignoreCase);
// Every process with this executable name; the list is emptied first. Returns the count.
int listProcessIds(const std::string &name, bool ignoreCase, std::vector<ProcessId> &ids);

// One running process, as the system lists it (each system's processes_*.cpp).
struct ProcessEntry
{
    ProcessId id;
    std::string name;
};
// Every running process but the one with id 0, read afresh.
std::vector<ProcessEntry> runningProcesses();

// Ends a process; true when the system accepted. Never used on a process this program did not
// find by name for a reason the user agreed to.
bool endProcess(ProcessId id);
} // namespace tabrimo
