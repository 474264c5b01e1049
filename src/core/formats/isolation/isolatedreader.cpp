/*
 * Runs a document read in a helper program through the platform's ChildProcess, so that a crash,
 * hang or limit hit in the reading libraries ends only the helper. The helper's output is polled
 * in timed slices and fed into a readerprotocol::Decoder until a whole result arrives. The loop
 * also stops on the wall-clock deadline, on the observer's cancellation, on oversized output or on
 * a malformed stream. A cancellation comes back as ReadResult::stopped and not as a failure. When
 * the stream gave no result, the helper's manner of exit is turned into a message. Without the
 * helper, documents are read in this process.
 */
#include "formats/isolation/isolatedreader.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "formats/documentreader.h"
#include "formats/isolation/readerprotocol.h"
#include "platform/childprocess.h"

namespace tabrimo
{
namespace
{
std::string helperPath()
{
    // The helper is looked for in the program's own folder, under the platform's file name for it.
    const std::string helper = programFolder() + programFileName("tabrimo-reader");
    return isRunnable(helper) ? helper : std::string();
}

// Without the helper the document is read in this process, unprotected: said once, on the
// status line through the document's notes, so that a person knows.
ReadResult readInProcess(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    // The exchange lets exactly one successful read add the note, even when reads run at once.
    static std::atomic<bool> told = false;
    ReadResult result = readDocument(path, options, observer);
    if (result.ok() && !told.exchange(true))
        result.document.notes.push_back(kNoHelperNote);
    return result;
}

} // namespace

bool readingHelperAvailable()
{
    // The folder is checked anew on each call.
    return !helperPath().empty();
}

ReadResult readDocumentIsolated(const std::string &path, const ReadOptions &options, const ReadObserver &observer)
{
    const std::string helper = helperPath();
    if (helper.empty())
        return readInProcess(path, options, observer);
    return readWithHelper(path, options, observer, {helper, kReaderWallSeconds});
}

ReadResult readWithHelper(
    const std::string &path, const ReadOptions &options, const ReadObserver &observer, const ReaderHelper &reader)
{
    ChildProcess helper;
    // The helper's arguments are the path, the leading-column count as text, and the legacy code
    // page.
    if (!helper.start(reader.program, {path, std::to_string(options.leadingColumns), options.legacyCodePage}))
        return ReadResult::failure("无法启动读取程序 " + reader.program);

    readerprotocol::Decoder decoder;
    decoder.progress = [&observer](double f) { observer.goOn(f); };
    decoder.maxCells = options.maxCells * 2; // a leading column at most doubles a sheet's cells
    std::string failure;
    // A cancellation is kept apart from a failure, so it can be reported as a stop and not as an
    // error message.
    bool stopped = false; // on the observer's word
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(reader.wallSeconds);
    std::vector<char> buffer(1 << 20);
    std::size_t received = 0;
    const std::size_t maxOutput = options.maxCells * 64 + (std::size_t(64) << 20);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            failure = "读取超过 " + std::to_string(reader.wallSeconds) + " 秒仍未完成，已停止（文件可能已损坏）";
            break;
        }
        if (!observer.goOn(-1)) {
            stopped = true;
            break;
        }
        std::size_t n = 0;
        const ChildProcess::Output got = helper.read(
            buffer.data(), buffer.size(), static_cast<int>(std::min<long long>(left, observer.progress ? 20 : 250)), n);
        if (got == ChildProcess::Output::Failed) {
            failure = "无法与读取程序通信";
            break;
        }
        // The helper ended its output. Whether a result came is decided after the wait.
        if (got == ChildProcess::Output::Ended)
            break; // the helper is done (or gone)
        // Nothing arrived within the slice, so the loop returns to recheck the deadline and
        // cancellation.
        if (got == ChildProcess::Output::Nothing)
            continue;
        received += n;
        if (received > maxOutput) {
            failure = "读取结果过大，已停止";
            break;
        }
        if (!decoder.feed(buffer.data(), n)) {
            failure = decoder.refusal().empty() ? "读取程序送回的数据不完整" : decoder.refusal();
            break;
        }
        if (decoder.done())
            break;
    }
    // A finished decoder leaves the helper to exit on its own.
    if (!failure.empty() || stopped)
        helper.kill();
    // The helper is waited for on every path, so it is always reaped.
    const ChildProcess::Exit exit = helper.wait();
    // A stop is checked first, so a cancelled read never turns into a failure message.
    if (stopped)
        return ReadResult::stopped();
    if (!failure.empty())
        return ReadResult::failure(failure);
    // A complete result counts even if the helper's exit that followed was not clean.
    if (decoder.done())
        return std::move(decoder.result());
    switch (exit.how) {
    case ChildProcess::Exit::How::LimitReached:
        return ReadResult::failure("读取超出了时间或内存限制，已停止（文件可能已损坏或过大）");
    case ChildProcess::Exit::How::Crashed:
        return ReadResult::failure("文件已损坏，读取程序在读它时出错终止（" + exitCause(exit) + "）");
    case ChildProcess::Exit::How::Killed: return ReadResult::failure("读取程序意外终止（" + exitCause(exit) + "）");
    // An ordinary exit falls through to its exit number.
    case ChildProcess::Exit::How::Exited: break;
    }
    // Exit code 0 with no complete result means the stream stopped short.
    if (exit.number == 0)
        return ReadResult::failure("读取程序送回的数据不完整");
    return ReadResult::failure("读取程序异常退出（退出码 " + std::to_string(exit.number) + "）");
}
} // namespace tabrimo
