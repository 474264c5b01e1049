#include "formats/zip/zipwriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/system.h"

namespace tabrimo
{
namespace
{
constexpr std::uint64_t kZip32Limit = 0xFFFFFFFFu;

void put16(std::string &s, std::uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void put32(std::string &s, std::uint32_t v)
{
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// General purpose flags: sizes and CRC follow the data (bit 3), names are UTF-8 (bit 11).
constexpr std::uint16_t kFlags = (1u << 3) | (1u << 11);
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;

// The local header of an entry whose CRC and sizes follow its data.
std::string localHeader(const std::string &name, std::uint16_t time, std::uint16_t date)
{
    std::string head;
    put32(head, 0x04034b50);
    put16(head, kVersion);
    put16(head, kFlags);
    put16(head, kDeflated);
    put16(head, time);
    put16(head, date);
    put32(head, 0); // CRC and sizes: in the descriptor after the data
    put32(head, 0);
    put32(head, 0);
    put16(head, static_cast<std::uint16_t>(name.size()));
    put16(head, 0);
    head += name;
    return head;
}

// A raw deflate stream of the fastest level, working in `levelBuffer`.
std::unique_ptr<isal_zstream> fastDeflate(std::vector<unsigned char> &levelBuffer)
{
    auto stream = std::make_unique<isal_zstream>();
    isal_deflate_init(stream.get());
    stream->level = 1;
    stream->level_buf = levelBuffer.data();
    stream->level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    stream->gzip_flag = IGZIP_DEFLATE;
    stream->flush = NO_FLUSH;
    return stream;
}

struct PartPiece
{
    std::string bytes;
    bool last = false;
};

// The part is made on one thread (`produce` reads the caller's tables) and compressed on
// another, a piece behind: the two take about as long, so a big sheet costs the longer of them
// rather than both. At most two pieces wait between them.
class PieceHandoff
{
public:
    // Waits for room; false once the compressor has failed.
    bool hand(PartPiece piece)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_ready.size() < 2; });
        if (m_failed)
            return false;
        m_ready.push_back(std::move(piece));
        m_changed.notify_all();
        return true;
    }
    PartPiece take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty(); });
        PartPiece piece = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return piece;
    }
    void fail()
    {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_changed.notify_all();
    }
    // Once the compressor has ended.
    bool failed() const { return m_failed; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<PartPiece> m_ready;
    bool m_failed = false;
};

// Compresses the pieces handed over until the last one, or until `compress` fails.
template<typename Compress>
void compressPieces(PieceHandoff &handoff, Compress &compress)
{
    while (true) {
        PartPiece piece = handoff.take();
        const bool ok = compress(piece.bytes, piece.last);
        if (!ok)
            handoff.fail();
        if (!ok || piece.last)
            return;
    }
}
} // namespace

ZipWriter::ZipWriter(const std::string &path)
{
    m_file = openFile(path, "wb");
    if (!m_file) {
        fail(std::strerror(errno));
        return;
    }
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
    const std::tm local = localTime(std::time(nullptr));
    m_time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    m_date = static_cast<std::uint16_t>(
        ((std::max(local.tm_year, 80) - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    m_levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
    m_out.resize(1 << 20);
}

ZipWriter::~ZipWriter()
{
    if (m_file)
        std::fclose(m_file);
}

bool ZipWriter::fail(std::string why)
{
    if (m_error.empty())
        m_error = std::move(why);
    return false;
}

bool ZipWriter::write(const void *data, std::size_t size)
{
    if (!m_error.empty())
        return false;
    if (std::fwrite(data, 1, size, m_file) != size)
        return fail(std::strerror(errno));
    m_offset += size;
    if (m_offset > kZip32Limit)
        return fail("工作簿超过 4 GB");
    return true;
}

bool ZipWriter::add(const std::string &name, std::string_view bytes)
{
    bool given = false;
    return add(name, [&](std::string &out) {
        if (given)
            return false;
        given = true;
        out.append(bytes);
        return true;
    });
}

bool ZipWriter::add(const std::string &name, const std::function<bool(std::string &)> &produce)
{
    if (!m_file || !m_error.empty())
        return false;
    Entry entry;
    entry.name = name;
    entry.offset = m_offset;
    const std::string head = localHeader(name, m_time, m_date);
    if (!write(head.data(), head.size()))
        return false;

    const std::unique_ptr<isal_zstream> stream = fastDeflate(m_levelBuffer);
    // Compresses one piece (the last when `last`); false on failure.
    auto compress = [&](std::string &piece, bool last) {
        entry.crc = crc32_gzip_refl(entry.crc, reinterpret_cast<const unsigned char *>(piece.data()), piece.size());
        entry.size += piece.size();
        if (entry.size > kZip32Limit)
            return fail("工作表“" + name + "”超过 4 GB");
        stream->next_in = reinterpret_cast<std::uint8_t *>(piece.data());
        stream->avail_in = static_cast<std::uint32_t>(piece.size());
        stream->end_of_stream = last ? 1 : 0;
        do {
            stream->next_out = m_out.data();
            stream->avail_out = static_cast<std::uint32_t>(m_out.size());
            if (isal_deflate(stream.get()) != COMP_OK)
                return fail("压缩失败");
            const std::size_t n = m_out.size() - stream->avail_out;
            entry.packed += n;
            if (n > 0 && !write(m_out.data(), n))
                return false;
        } while (
            stream->avail_in > 0 || stream->avail_out == 0 || (last && stream->internal_state.state != ZSTATE_END));
        return true;
    };

    PieceHandoff handoff;
    std::thread compressor([&] { compressPieces(handoff, compress); });
    try {
        bool more = true;
        while (more) {
            PartPiece piece;
            piece.bytes.reserve((1u << 20) + (1u << 16));
            // Pieces of about a megabyte, so each call to the compressor has work enough.
            while (more && piece.bytes.size() < (1u << 20))
                more = produce(piece.bytes);
            piece.last = !more;
            if (!handoff.hand(std::move(piece)))
                break;
        }
    } catch (...) {
        // The compressor must not be left waiting: an empty last piece ends it.
        PartPiece end;
        end.last = true;
        handoff.hand(std::move(end));
        compressor.join();
        throw;
    }
    compressor.join();
    if (handoff.failed() || !m_error.empty())
        return false;
    std::string descriptor;
    put32(descriptor, 0x08074b50);
    put32(descriptor, entry.crc);
    put32(descriptor, static_cast<std::uint32_t>(entry.packed));
    put32(descriptor, static_cast<std::uint32_t>(entry.size));
    if (!write(descriptor.data(), descriptor.size()))
        return false;
    m_entries.push_back(std::move(entry));
    return true;
}

bool ZipWriter::close()
{
    if (!m_file)
        return false;
    const std::uint64_t start = m_offset;
    std::string directory;
    for (const Entry &e : m_entries) {
        put32(directory, 0x02014b50);
        put16(directory, (3u << 8) | kVersion); // made on Unix
        put16(directory, kVersion);
        put16(directory, kFlags);
        put16(directory, kDeflated);
        put16(directory, m_time);
        put16(directory, m_date);
        put32(directory, e.crc);
        put32(directory, static_cast<std::uint32_t>(e.packed));
        put32(directory, static_cast<std::uint32_t>(e.size));
        put16(directory, static_cast<std::uint16_t>(e.name.size()));
        put16(directory, 0);              // extra
        put16(directory, 0);              // comment
        put16(directory, 0);              // disk
        put16(directory, 0);              // internal attributes
        put32(directory, 0100644u << 16); // a regular file, rw-r--r--
        put32(directory, static_cast<std::uint32_t>(e.offset));
        directory += e.name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint16_t>(m_entries.size()));
    put16(end, static_cast<std::uint16_t>(m_entries.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(start));
    put16(end, 0);
    const bool written = write(directory.data(), directory.size()) && write(end.data(), end.size());
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (written && !closed)
        return fail(std::strerror(errno));
    return written;
}
} // namespace tabrimo
