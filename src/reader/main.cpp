// tabrimo-reader: reads one document and writes what it found to stdout for the program that
// started it. It runs under limits of its own, so a file that would exhaust memory or time, or
// crash a library, only ends this process.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "formats/documentreader.h"
#include "formats/isolation/isolatedreader.h"
#include "formats/isolation/readerprotocol.h"
#include "platform/childprocess.h"
#include "platform/memory.h"
#include "platform/system.h"

// The sanitizers reserve a vast shadow address space: they cannot run under a memory limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TABRIMO_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TABRIMO_SHADOW_MEMORY 1
#endif
#endif

using namespace tabrimo;

int main(int argc, char **argv)
{
    prepareStandardOutput(); // the stream is binary
    const std::vector<std::string> args = utf8Arguments(argc, argv);
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: tabrimo-reader FILE LEADING_COLUMNS [LEGACY_CODE_PAGE]\n");
        return 2;
    }
    restartWithHugePageHeaps(argv);
#ifndef TABRIMO_SHADOW_MEMORY
    limitThisProcess(kReaderMemoryLimit, kReaderCpuSeconds);
#else
    // (no memory limit under a sanitizer: see above)
    limitThisProcess(0, kReaderCpuSeconds);
#endif

    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    ReadOptions options;
    options.leadingColumns = std::atoi(args[2].c_str()) == 1 ? 1 : 0;
    if (args.size() == 4)
        options.legacyCodePage = args[3];
    int lastPercent = -1;
    ReadObserver observer;
    // The program decides when to stop a read: it ends this process.
    observer.progress = [&](double f) {
        const int percent = static_cast<int>(f * 100);
        if (f >= 0 && percent != lastPercent) {
            lastPercent = percent;
            readerprotocol::writeProgress(stdout, f);
        }
        return true;
    };
    // A big sheet's cells go to the program as they are read, so it builds its copy meanwhile
    // and this process never holds the whole sheet.
    readerprotocol::StreamWriter stream(stdout);
    observer.stream = &stream;
    ReadResult result;
    try {
        result = readDocument(args[1], options, observer);
    } catch (const std::bad_alloc &) {
        result = ReadResult::failure(kReadOutOfMemory);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tabrimo-reader: %s\n", e.what()); // for diagnosis, not for the person
        result = ReadResult::failure(kReadFailed);
    }
    try {
        readerprotocol::writeResult(stdout, result);
    } catch (const std::bad_alloc &) {
        ReadResult failed = ReadResult::failure("读取结果过大，内存不足");
        readerprotocol::writeResult(stdout, failed);
    }
    // Everything is sent: leave without taking a million-row document apart cell by cell, so
    // the program waiting for the end of the stream is not kept waiting for nothing.
    std::fflush(stdout);
    std::_Exit(0);
}
