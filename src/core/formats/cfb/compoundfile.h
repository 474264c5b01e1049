#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabrimo
{
// An OLE2 compound file (the container of .xls and .doc) opened for reading: a small file
// system of sectors chained through a FAT, with a directory of storages and streams. Every
// structure is checked before it is used, and a damaged one is refused with a reason: chains
// that loop or leave the file, a directory whose tree loops, streams longer than their chains.
// Nothing is read outside the file. Sectors are read where they lie, runs of neighbouring
// sectors at once, so that only the streams asked for come into memory.
class CompoundFile
{
public:
    struct Entry
    {
        std::string name;      // UTF-8
        std::u16string name16; // as stored
        std::string path;      // storages' names joined by '/', then the entry's own
        bool storage = false;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
        std::uint32_t index = 0;  // in the directory
        std::uint32_t parent = 0; // the storage it lies in (0: the root)
    };
    enum class ReadStatus
    {
        Ok,
        TooBig, // the stream is larger than the limit asked for
        Damaged,
    };

    // Opens the container at `path`; error() says why not (empty on success).
    explicit CompoundFile(const std::string &path);
    // A container held in memory (tests and fuzzing).
    explicit CompoundFile(std::vector<std::uint8_t> bytes);
    ~CompoundFile();
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    bool ok() const { return m_error.empty(); }
    // The file itself could not be opened (error() then says so in words for a person).
    bool unreadable() const { return m_unreadable; }
    const std::string &error() const { return m_error; }
    int majorVersion() const { return m_sectorShift == 12 ? 4 : 3; }

    // Every storage and stream reachable from the root, parents before their children.
    const std::vector<Entry> &entries() const { return m_entries; }
    // A stream or storage by path ("Workbook", "ObjectPool/_1234/Ole"), names compared without
    // regard to case as the container does; nullptr when there is none.
    const Entry *find(std::string_view path) const;
    // Reads a stream whole. `why` tells what is wrong when the answer is not Ok.
    ReadStatus read(const Entry &stream, std::size_t limit, std::vector<std::uint8_t> &out, std::string &why) const;
    // Reads at most the first `count` bytes of a stream (fewer when the stream is shorter).
    ReadStatus readPrefix(
        const Entry &stream, std::size_t count, std::vector<std::uint8_t> &out, std::string &why) const;

private:
    void open();
    bool fail(std::string why);
    bool readAt(std::uint64_t offset, void *to, std::size_t size) const;
    bool sectorInFile(std::uint32_t sector) const;
    std::uint64_t sectorOffset(std::uint32_t sector) const { return (std::uint64_t(sector) + 1) << m_sectorShift; }
    // The first `count` sectors of the chain from `start` through `fat` (all of it up to its end
    // mark when count is 0); empty and `why` set when the chain is damaged.
    bool chain(const std::vector<std::uint32_t> &fat, std::uint32_t start, std::uint64_t count, std::uint64_t bound,
        std::vector<std::uint32_t> &out, std::string &why, const char *what, bool mini = false) const;
    bool loadMini(std::string &why) const;
    ReadStatus readBytes(
        const Entry &stream, std::uint64_t size, std::vector<std::uint8_t> &out, std::string &why) const;

    mutable std::ifstream m_file;
    std::vector<std::uint8_t> m_memory;
    bool m_inMemory = false;
    bool m_unreadable = false;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_sectorShift = 9;
    std::uint32_t m_sectorSize = 512;
    std::uint64_t m_sectorsInFile = 0;
    std::uint32_t m_firstMiniFat = 0;
    std::uint32_t m_miniStreamStart = 0;
    std::uint64_t m_miniStreamSize = 0;
    std::vector<std::uint32_t> m_fat;
    mutable bool m_miniLoaded = false;
    mutable std::string m_miniError;
    mutable std::vector<std::uint32_t> m_miniFat;
    mutable std::vector<std::uint32_t> m_miniStreamSectors; // the root's chain: where the mini stream lies
    std::vector<Entry> m_entries;
    std::string m_error;
};

// A stream to write into a container: its name and its bytes, in pieces that follow each other.
struct CompoundStreamData
{
    std::string name;
    std::vector<std::span<const std::uint8_t>> pieces;
};

// Writes an OLE2 container (version 3, 512-byte sectors) with the given streams under its root:
// streams of 4096 bytes and more in sectors of their own, smaller ones in the mini stream, and
// as many FAT and DIFAT sectors as the size needs. Empty on success, else why not.
std::string writeCompoundFile(const std::string &path, const std::vector<CompoundStreamData> &streams);
// The same, into memory, in version 3 or 4 (4096-byte sectors); empty when it cannot be made.
std::vector<std::uint8_t> compoundFileBytes(const std::vector<CompoundStreamData> &streams, int version = 3);
} // namespace tabrimo
