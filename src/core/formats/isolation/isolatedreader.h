#pragma once

#include <string>

#include "formats/sheet.h"

namespace tabrimo
{
// Whether the reading helper is there to read in: without it, documents are read in this process,
// one at a time (some of the libraries are not safe to run twice at once).
bool readingHelperAvailable();

// Reads a document in a helper process (tabrimo-reader, next to the program) under memory,
// time and output limits, so that a broken or hostile file can neither crash nor hang the
// window: a crash, hang or limit hit comes back as an error naming what happened. Without the
// helper it reads in this process and says so once, in the first document's notes.
ReadResult readDocumentIsolated(
    const std::string &path, const ReadOptions &options = {}, const ReadObserver &observer = {});
inline constexpr const char *kNoHelperNote
    = "读取程序 tabrimo-reader 不可用：文档在本程序内读取，损坏的文件可能使程序退出。";

// The same with a given helper program and time limit.
struct ReaderHelper
{
    std::string program;
    int wallSeconds = 600;
};
ReadResult readWithHelper(
    const std::string &path, const ReadOptions &options, const ReadObserver &observer, const ReaderHelper &helper);

// The limits the helper puts on itself.
inline constexpr std::size_t kReaderMemoryLimit = std::size_t(2) << 30; // address space
inline constexpr int kReaderCpuSeconds = 300;
inline constexpr int kReaderWallSeconds = 600;
} // namespace tabrimo
