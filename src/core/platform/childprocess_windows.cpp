#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <windows.h>

#include "platform/childprocess.h"
#include "platform/utf16_windows.h"

namespace tabrimo
{
// What a ChildProcess holds on Windows: the process, the job it runs in (closing it, or this
// program ending, ends the child), and the reading end of a named pipe on the child's standard
// output, read with overlapped I/O so that a read can wait a given time.
struct ChildProcess::System
{
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool pending = false;                // a read is under way into `buffer`
    std::vector<char> buffer;            // what the pipe gave, from `ready` on not yet handed out
    std::size_t ready = 0, readyEnd = 0; // the part of `buffer` that waits for the caller

    // Closes the reading end (a child still writing then fails instead of waiting for room),
    // once the read under way, if any, has let go of the buffer.
    void closePipe()
    {
        if (pipe == INVALID_HANDLE_VALUE)
            return;
        if (pending) {
            CancelIoEx(pipe, &overlapped);
            DWORD n = 0;
            GetOverlappedResult(pipe, &overlapped, &n, TRUE);
            pending = false;
        }
        CloseHandle(pipe);
        pipe = INVALID_HANDLE_VALUE;
    }
};

namespace
{
// The exit code of a child this program ended; reported like a child stopped at a limit.
constexpr DWORD kEndedByUs = 0xE0000009;
constexpr std::size_t kPipeBuffer = 1 << 20;

// One argument of a command line as CommandLineToArgvW and the C runtime split it again.
void appendArgument(std::wstring &line, const std::wstring &argument)
{
    if (!line.empty())
        line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote (and before the closing quote) are doubled.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Children are started one at a time: the writing end of a child's pipe is inheritable only
// while its child is being created, so no other child inherits it and keeps the pipe open.
std::mutex startMutex;
std::atomic<unsigned> pipeCounter{0};
} // namespace

ChildProcess::ChildProcess() = default;

ChildProcess::~ChildProcess()
{
    if (!m_waited) {
        kill();
        wait();
    }
    if (!m_system)
        return;
    System &s = *m_system;
    s.closePipe();
    if (s.overlapped.hEvent)
        CloseHandle(s.overlapped.hEvent);
    if (s.process)
        CloseHandle(s.process);
    if (s.job)
        CloseHandle(s.job);
}

bool ChildProcess::start(const std::string &program, const std::vector<std::string> &arguments)
{
    m_system = std::make_unique<System>();
    System &s = *m_system;
    const std::wstring name = L"\\\\.\\pipe\\tabrimo-" + std::to_wstring(GetCurrentProcessId()) + L"-"
        + std::to_wstring(pipeCounter.fetch_add(1));
    s.pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kPipeBuffer, 0, nullptr);
    if (s.pipe == INVALID_HANDLE_VALUE)
        return false;
    s.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s.buffer.resize(kPipeBuffer);

    std::wstring line;
    const std::wstring path = wideFromUtf8(program);
    appendArgument(line, path);
    for (const std::string &a : arguments)
        appendArgument(line, wideFromUtf8(a));

    std::lock_guard<std::mutex> lock(startMutex);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE output = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return false;
    // The child's errors go where this program's go (nowhere, for a window).
    HANDLE error = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &error, 0, TRUE,
        DUPLICATE_SAME_ACCESS);

    // The child inherits these two handles and nothing else: without the list it would inherit
    // every inheritable handle of this program (an export's file being written, say, which
    // Windows then refuses to rename while the child lives).
    HANDLE inherited[2] = {output, error};
    const DWORD inheritedCount = error ? 2 : 1;
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::vector<unsigned char> attributesMemory(attributesSize);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesMemory.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize)
        && UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
            inheritedCount * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION info{};
    // Suspended until it is in its job, so that not even its first steps escape it; no console
    // window of its own when a window starts it.
    const BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
        CREATE_SUSPENDED | CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, nullptr,
        &startup.StartupInfo, &info);
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    CloseHandle(output);
    if (error)
        CloseHandle(error);
    if (!started)
        return false;

    s.job = CreateJobObjectW(nullptr, nullptr);
    if (s.job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(s.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        if (!AssignProcessToJobObject(s.job, info.hProcess)) {
            // A system that allows no nested jobs: the child is ended by its handle instead.
            CloseHandle(s.job);
            s.job = nullptr;
        }
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    s.process = info.hProcess;
    m_id = static_cast<long>(info.dwProcessId);
    m_waited = false;
    return true;
}

ChildProcess::Output ChildProcess::read(char *buffer, std::size_t size, int milliseconds, std::size_t &received)
{
    received = 0;
    if (!m_system || m_system->pipe == INVALID_HANDLE_VALUE)
        return Output::Ended;
    System &s = *m_system;
    if (s.ready == s.readyEnd && !s.pending) {
        ResetEvent(s.overlapped.hEvent);
        DWORD n = 0;
        if (ReadFile(s.pipe, s.buffer.data(), static_cast<DWORD>(s.buffer.size()), &n, &s.overlapped)) {
            s.ready = 0;
            s.readyEnd = n;
        } else if (const DWORD e = GetLastError(); e == ERROR_IO_PENDING) {
            s.pending = true;
        } else if (e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED) {
            return Output::Ended;
        } else {
            return Output::Failed;
        }
    }
    if (s.pending) {
        const DWORD waited = WaitForSingleObject(s.overlapped.hEvent, static_cast<DWORD>(std::max(milliseconds, 0)));
        if (waited == WAIT_TIMEOUT)
            return Output::Nothing;
        DWORD n = 0;
        const BOOL done = GetOverlappedResult(s.pipe, &s.overlapped, &n, FALSE);
        if (!done && GetLastError() == ERROR_IO_INCOMPLETE)
            return Output::Nothing;
        s.pending = false;
        if (!done) {
            const DWORD e = GetLastError();
            return e == ERROR_BROKEN_PIPE || e == ERROR_PIPE_NOT_CONNECTED ? Output::Ended : Output::Failed;
        }
        s.ready = 0;
        s.readyEnd = n;
    }
    if (s.ready == s.readyEnd)
        return Output::Nothing; // a read of nothing: the pipe is still open
    received = std::min(size, s.readyEnd - s.ready);
    std::memcpy(buffer, s.buffer.data() + s.ready, received);
    s.ready += received;
    return Output::Data;
}

void ChildProcess::kill()
{
    if (m_waited || !m_system)
        return;
    System &s = *m_system;
    if (s.job)
        TerminateJobObject(s.job, kEndedByUs);
    else if (s.process)
        TerminateProcess(s.process, kEndedByUs);
}

ChildProcess::Exit ChildProcess::wait()
{
    Exit exit;
    if (m_waited || !m_system)
        return exit;
    System &s = *m_system;
    s.closePipe();
    WaitForSingleObject(s.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(s.process, &code);
    m_waited = true;
    exit.number = static_cast<int>(code);
    if (code == kEndedByUs || code == ERROR_NOT_ENOUGH_QUOTA) {
        exit.how = Exit::How::LimitReached; // ended from here, or at the job's time limit
    } else if (code == 0xC000013A) {
        exit.how = Exit::How::Killed; // Ctrl+C, or the console closed
    } else if ((code & 0xF0000000u) == 0xC0000000u || code == 3) {
        // An exception the program did not handle (access violation, stack overflow, a fast
        // fail), or abort() of the C runtime, which ends with 3.
        exit.how = Exit::How::Crashed;
    } else {
        exit.how = Exit::How::Exited;
    }
    return exit;
}

std::string exitCause(const ChildProcess::Exit &exit)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(exit.number));
    return std::string("错误码 ") + text;
}

std::string programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return utf8FromWide(path.substr(0, path.find_last_of(L"\\/") + 1));
}

std::string programFileName(const std::string &name)
{
    return name + ".exe";
}

bool isRunnable(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

long currentProcessId()
{
    return static_cast<long>(GetCurrentProcessId());
}

bool processExists(long id)
{
    if (id <= 0)
        return false;
    const HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!p)
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but not ours to look at
    DWORD code = 0;
    const bool running = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
    CloseHandle(p);
    return running;
}

void limitThisProcess(std::size_t memoryBytes, int cpuSeconds)
{
    // No error dialogs: a crash ends the process at once instead of waiting for someone to
    // close a box (what a core dump limit of 0 does on Linux).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // A job of its own inside the one the program put it in (Windows 8 and later nest jobs):
    // committed memory and processor time, as the address space and CPU limits on Linux.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_TIME;
    limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = static_cast<LONGLONG>(cpuSeconds) * 10000000;
    if (memoryBytes > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = memoryBytes;
    }
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
        || !AssignProcessToJobObject(job, GetCurrentProcess()))
        CloseHandle(job);
    // Otherwise the handle stays open for the life of the process: closing it would not lift
    // the limits, but keeping it says that the job is this process's.
}
} // namespace tabrimo
