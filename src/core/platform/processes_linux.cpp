// The process functions on Linux, from /proc. A Windows build provides the same functions
// through the toolhelp snapshot API in a file of its own.

#include <algorithm>
#include <cctype>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <iterator>

#include "platform/processes.h"

namespace tabrimo
{
namespace
{
// The executable name a user would recognise: the file name of the command the process was
// started with (a program started through a link keeps the link's name), else its kernel name.
std::string executableName(const std::string &pidDir)
{
    std::ifstream cmd(pidDir + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(cmd, argv0, '\0');
    if (!argv0.empty()) {
        const std::size_t slash = argv0.find_last_of("/\\");
        return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    }
    std::ifstream comm(pidDir + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

std::vector<ProcessEntry> runningProcesses()
{
    std::vector<ProcessEntry> out;
    DIR *proc = opendir("/proc");
    if (!proc)
        return out;
    while (const dirent *e = readdir(proc)) {
        const std::string n = e->d_name;
        if (n.empty() || !std::all_of(n.begin(), n.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        const ProcessId id = std::stol(n);
        if (id == 0)
            continue;
        out.push_back({id, executableName("/proc/" + n)});
    }
    closedir(proc);
    return out;
}

bool endProcess(ProcessId id)
{
    return id > 0 && ::kill(static_cast<pid_t>(id), SIGTERM) == 0;
}
} // namespace tabrimo
