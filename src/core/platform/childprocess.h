#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tabrimo
{
// A program this one starts and listens to: its standard output comes here through a pipe, read
// in turns so that the caller can keep its window alive and give up when it likes. The child
// ends with this program: on Windows it runs in a job object that ends it when the program's
// handle to the job closes. childprocess_linux.cpp and childprocess_windows.cpp implement it.
class ChildProcess
{
public:
    ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess(); // a child still running is ended and waited for

    // Starts `program` with `arguments` (not including the program itself). False when it could
    // not be started.
    bool start(const std::string &program, const std::vector<std::string> &arguments);

    enum class Output
    {
        Data,    // `received` bytes are in the buffer
        Nothing, // nothing arrived within the time given
        Ended,   // the child closed its output (it has finished, or is gone)
        Failed,  // the pipe cannot be read
    };
    // Waits at most `milliseconds` for output and reads what there is, up to `size` bytes.
    Output read(char *buffer, std::size_t size, int milliseconds, std::size_t &received);

    // Ends the child at once.
    void kill();

    struct Exit
    {
        enum class How
        {
            Exited,       // `number` is its exit code
            LimitReached, // stopped for exceeding its time or memory, or by kill()
            Crashed,      // a fault in the child
            Killed,       // ended from outside, or by another signal
            // `number`: the signal on Linux, the exit code (an NTSTATUS) on Windows
        } how = How::Exited;
        int number = 0;
    };
    // Waits for the child to end and tells how it ended.
    Exit wait();

private:
    long m_id = -1;
    int m_output = -1; // Linux: the pipe's reading end
    bool m_waited = true;
    struct System; // what a port keeps besides (Windows: handles, the read under way)
    std::unique_ptr<System> m_system;
};

// How a child that did not exit ended, for a person: "信号 11", "错误码 0xC0000005".
std::string exitCause(const ChildProcess::Exit &exit);

// The folder of the running program, with a trailing separator; empty when unknown.
std::string programFolder();
// The file name of the program called `name` on this system ("tabrimo-reader.exe" on Windows).
std::string programFileName(const std::string &name);
// Whether `path` names a program this process may start.
bool isRunnable(const std::string &path);
// This process's id, and whether a process with the id `id` still exists.
long currentProcessId();
bool processExists(long id);
// Limits this process (the reading helper) to `memoryBytes` of memory (0: no limit) and
// `cpuSeconds` of processor time, and keeps a crash from waiting for anyone (no core dump, no
// error dialog). On Linux the address space and CPU limits, on Windows a job object's.
void limitThisProcess(std::size_t memoryBytes, int cpuSeconds);
} // namespace tabrimo
