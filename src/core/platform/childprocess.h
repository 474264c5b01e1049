#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tabrimo
{
// A program this one starts and listens to: its standard output comes here through a pipe, read
// in turns so that the caller can keep its window alive and give up when it likes. The Linux
// implementation is childprocess_linux.cpp; a port supplies its own.
class ChildProcess
{
public:
    ChildProcess() = default;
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
            LimitReached, // stopped for exceeding its time or memory (`number`: the signal)
            Crashed,      // a fault in the child (`number`: the signal)
            Killed,       // ended from outside, or by another signal (`number`)
        } how = How::Exited;
        int number = 0;
    };
    // Waits for the child to end and tells how it ended.
    Exit wait();

private:
    long m_id = -1;
    int m_output = -1;
    bool m_waited = true;
};

// The folder of the running program, with a trailing separator; empty when unknown.
std::string programFolder();
// Whether `path` names a program this process may start.
bool isRunnable(const std::string &path);
// This process's id, and whether a process with the id `id` still exists.
long currentProcessId();
bool processExists(long id);
// Makes a written file's bytes durable before, say, it is renamed into place.
void syncFileToDisk(const std::string &path);
} // namespace tabrimo
