#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/childprocess.h"

extern char **environ;

namespace tabrimo
{
struct ChildProcess::System
{
};

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess()
{
    if (m_output >= 0)
        ::close(m_output);
    if (!m_waited) {
        kill();
        wait();
    }
}

bool ChildProcess::start(const std::string &program, const std::vector<std::string> &arguments)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20); // fewer, larger hand-overs of big outputs
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return false;
    }
    m_id = pid;
    m_output = fds[0];
    m_waited = false;
    return true;
}

ChildProcess::Output ChildProcess::read(char *buffer, std::size_t size, int milliseconds, std::size_t &received)
{
    received = 0;
    if (m_output < 0)
        return Output::Ended;
    pollfd p{m_output, POLLIN, 0};
    const int ready = poll(&p, 1, milliseconds);
    if (ready < 0)
        return errno == EINTR ? Output::Nothing : Output::Failed;
    if (ready == 0)
        return Output::Nothing;
    const ssize_t n = ::read(m_output, buffer, size);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN ? Output::Nothing : Output::Failed;
    if (n == 0) {
        ::close(m_output);
        m_output = -1;
        return Output::Ended;
    }
    received = static_cast<std::size_t>(n);
    return Output::Data;
}

void ChildProcess::kill()
{
    if (!m_waited && m_id > 0)
        ::kill(static_cast<pid_t>(m_id), SIGKILL);
}

ChildProcess::Exit ChildProcess::wait()
{
    Exit exit;
    if (m_waited)
        return exit;
    if (m_output >= 0) {
        ::close(m_output);
        m_output = -1;
    }
    int status = 0;
    while (waitpid(static_cast<pid_t>(m_id), &status, 0) < 0 && errno == EINTR) { }
    m_waited = true;
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        exit.number = sig;
        switch (sig) {
        case SIGKILL:
        case SIGXCPU: exit.how = Exit::How::LimitReached; break;
        case SIGSEGV:
        case SIGBUS:
        case SIGABRT:
        case SIGFPE:
        case SIGILL: exit.how = Exit::How::Crashed; break;
        default: exit.how = Exit::How::Killed;
        }
    } else {
        exit.how = Exit::How::Exited;
        exit.number = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    return exit;
}

std::string exitCause(const ChildProcess::Exit &exit)
{
    return "信号 " + std::to_string(exit.number);
}

std::string programFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    const std::string self(buf, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1);
}

std::string programFileName(const std::string &name)
{
    return name;
}

bool isRunnable(const std::string &path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

long currentProcessId()
{
    return static_cast<long>(::getpid());
}

bool processExists(long id)
{
    return id > 0 && (::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH);
}

void limitThisProcess(std::size_t memoryBytes, int cpuSeconds)
{
    if (memoryBytes > 0) {
        rlimit memory{memoryBytes, memoryBytes};
        setrlimit(RLIMIT_AS, &memory);
    }
    rlimit cpu{static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 5};
    setrlimit(RLIMIT_CPU, &cpu);
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}
} // namespace tabrimo
