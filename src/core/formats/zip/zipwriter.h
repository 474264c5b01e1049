#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrimo
{
// Writes a zip archive (the container of .xlsx) part after part as the parts are made, deflated
// with ISA-L at its fastest level: a million-row sheet's XML is compressed several times as fast
// as zlib does it, and never held whole. Parts and the archive stay below 4 GB (no ZIP64); a
// part that would grow beyond is refused with an error.
class ZipWriter
{
public:
    // Creates (or empties) the file at `path`; error() says why not.
    explicit ZipWriter(const std::string &path);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Adds a part whose bytes `produce` appends piece by piece to the string it is given
    // (false once there is nothing more). False on failure (error() says why).
    bool add(const std::string &name, const std::function<bool(std::string &)> &produce);
    bool add(const std::string &name, std::string_view bytes);
    // Writes the archive's directory and closes the file. False on failure.
    bool close();
    const std::string &error() const { return m_error; }

private:
    struct Entry
    {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t packed = 0, size = 0, offset = 0;
    };
    bool write(const void *data, std::size_t size);
    bool fail(std::string why);

    std::FILE *m_file = nullptr;
    std::uint64_t m_offset = 0;
    std::vector<Entry> m_entries;
    std::vector<unsigned char> m_levelBuffer, m_out;
    std::uint16_t m_time = 0, m_date = 0;
    std::string m_error;
};
} // namespace tabrimo
