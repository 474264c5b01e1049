/*
 * Reads a document in a separate helper process, so that a crash, hang or runaway read ends that
 * process and not this one. The helper is looked for beside the running executable and started
 * with posix_spawn, with its standard output joined to a pipe. The pipe is read under a wall-clock
 * deadline and the observer's cancel check, and each chunk goes into a readerprotocol::Decoder
 * until a whole result has arrived. The helper's exit status then becomes a message when the
 * stream gave no result. When there is no helper, or no pipe can be made, the document is read in
 * this process instead.
 */
#include "formats/isolatedreader.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/documentreader.h"
#include "formats/readerprotocol.h"

// The spawned helper gets this process's environment through posix_spawn.
extern char **environ;

namespace tabrimo
{
namespace
{
std::string helperPath()
{
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so the length it returns is used. A failure (-1)
    // or an empty link gives an empty path, which sends the read in-process.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string self(buf, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the helper is looked for by its
    // bare name.
    const std::string helper = self.substr(0, slash + 1) + "tabrimo-reader";
    // The helper counts only if it can be executed, not merely if it exists.
    return access(helper.c_str(), X_OK) == 0 ? helper : std::string();
}

// Without the helper the document is read in this process, unprotected: said once, on the
// status line through the document's notes, so that a person knows.
ReadResult readInProcess(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    static bool told = false;
    ReadResult result = readDocument(path, options, observer);
    // The flag is set only on a successful read, so the note lands on the first document that
    // actually opens.
    if (result.ok() && !told) {
        told = true;
        result.document.notes.push_back(kNoHelperNote);
    }
    return result;
}

std::string signalReason(int sig)
{
    // SIGKILL and SIGXCPU are how the helper's own time and memory limits end it. Kills this
    // reader makes itself never reach here, because they come with a failure that is returned
    // first.
    switch (sig) {
    case SIGKILL:
    case SIGXCPU:
        return "读取超出了时间或内存限制，已停止（文件可能已损坏或过大）";
    case SIGSEGV:
    case SIGBUS:
    case SIGABRT:
    case SIGFPE:
    case SIGILL:
        return "文件已损坏，读取程序在读它时出错终止（信号 " + std::to_string(sig) + "）";
    default:
        return "读取程序意外终止（信号 " + std::to_string(sig) + "）";
    }
}
} // namespace

ReadResult readDocumentIsolated(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    // The helper is looked up again on every read.
    const std::string helper = helperPath();
    if (helper.empty())
        return readInProcess(path, options, observer);
    return readWithHelper(path, options, observer, {helper, kReaderWallSeconds});
}

ReadResult readWithHelper(const std::string &path, const ReadOptions &options, const ReadObserver &observer,
    const ReaderHelper &reader)
{
    const std::string &helper = reader.program;

    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the helper. Its stdout is a dup2 copy, which does not
    // inherit the flag, so only that copy reaches the helper.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return readInProcess(path, options, observer);
    // This only asks for a larger pipe buffer. A refusal is ignored and leaves the default size.
    fcntl(fds[0], F_SETPIPE_SZ, 1 << 20); // fewer, larger hand-overs for big sheets
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The helper's arguments are the path, the leading-column count as decimal text, and the
    // legacy code page.
    const std::string lead = std::to_string(options.leadingColumns);
    char *argv[] = {const_cast<char *>(helper.c_str()), const_cast<char *>(path.c_str()),
        const_cast<char *>(lead.c_str()), const_cast<char *>(options.legacyCodePage.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or read would never see end-of-file once the helper
    // exits.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return ReadResult::failure("无法启动读取程序 " + helper);
    }

    readerprotocol::Decoder decoder;
    decoder.progress = [&observer](double f) { observer.goOn(f); };
    decoder.maxCells = options.maxCells * 2; // a leading column at most doubles a sheet's cells
    std::string failure;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(reader.wallSeconds);
    std::vector<char> buffer(1 << 20);
    std::size_t received = 0;
    // The output cap grows with the cell limit. For example, a maxCells of 1,000,000 allows
    // 64,000,000 + 67,108,864 bytes.
    const std::size_t maxOutput = options.maxCells * 64 + (std::size_t(64) << 20);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            failure = "读取超过 " + std::to_string(reader.wallSeconds) + " 秒仍未完成，已停止（文件可能已损坏）";
            break;
        }
        // Cancellation is checked before each wait, so a stop takes effect within one poll
        // interval at most.
        if (!observer.goOn(-1)) {
            failure = kReadCancelled;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Each wait is at most 20 ms when progress is reported and 250 ms otherwise, and never
        // longer than the time left. This keeps the deadline and the cancel check responsive.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, observer.progress ? 20 : 250)));
        if (ready < 0 && errno != EINTR) {
            failure = "无法与读取程序通信";
            break;
        }
        // A timeout, or an EINTR from poll, loops back to recheck the deadline and cancellation.
        if (ready <= 0)
            continue;
        const ssize_t n = read(fds[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means the helper closed its stdout. Whether a result came is decided after
        // the wait.
        if (n <= 0)
            break; // the helper is done (or gone)
        received += static_cast<std::size_t>(n);
        if (received > maxOutput) {
            failure = "读取结果过大，已停止";
            break;
        }
        if (!decoder.feed(buffer.data(), static_cast<std::size_t>(n))) {
            failure = decoder.refusal().empty() ? "读取程序送回的数据不完整" : decoder.refusal();
            break;
        }
        if (decoder.done())
            break;
    }
    // The read end is closed before kill and waitpid.
    close(fds[0]);
    if (!failure.empty())
        kill(pid, SIGKILL);
    int status = 0;
    // The helper is always reaped, retrying when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!failure.empty())
        return ReadResult::failure(failure);
    // A complete result wins over whatever exit status followed it.
    if (decoder.done())
        return std::move(decoder.result());
    if (WIFSIGNALED(status))
        return ReadResult::failure(signalReason(WTERMSIG(status)));
    // A clean exit without a whole result means the stream stopped short.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ReadResult::failure("读取程序送回的数据不完整");
    return ReadResult::failure("读取程序异常退出（退出码 " + std::to_string(WEXITSTATUS(status)) + "）");
}
} // namespace tabrimo
