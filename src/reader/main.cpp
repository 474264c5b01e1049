// tabrimo-reader: reads one document and writes what it found to stdout for the program that
// started it. It runs under limits of its own, so a file that would exhaust memory or time, or
// crash a library, only ends this process.

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/resource.h>

#include "formats/documentreader.h"
#include "formats/isolatedreader.h"
#include "formats/readerprotocol.h"
#include "platform/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define TABRIMO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABRIMO_ASAN 1
#endif
#endif

using namespace tabrimo;

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: tabrimo-reader FILE LEADING_COLUMNS [LEGACY_CODE_PAGE]\n");
        return 2;
    }
    restartWithHugePageHeaps(argv);
#ifndef TABRIMO_ASAN
    // (AddressSanitizer reserves a vast shadow address space and cannot run under this limit.)
    rlimit memory{kReaderMemoryLimit, kReaderMemoryLimit};
    setrlimit(RLIMIT_AS, &memory);
#endif
    rlimit cpu{kReaderCpuSeconds, kReaderCpuSeconds + 5};
    setrlimit(RLIMIT_CPU, &cpu);
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);

    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    ReadOptions options;
    options.leadingColumns = std::atoi(argv[2]) == 1 ? 1 : 0;
    if (argc == 4)
        options.legacyCodePage = argv[3];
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
        result = readDocument(argv[1], options, observer);
    } catch (const std::bad_alloc &) {
        result = ReadResult::failure("读取时内存不足（文件过大或已损坏）");
    } catch (const std::exception &e) {
        result = ReadResult::failure(std::string("读取时出错：") + e.what());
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
