/*
 * Reads and writes OLE2 compound containers. On the reading side, a constructor takes a path or
 * bytes and then `open` runs. `open` checks the header, collects the FAT sector numbers from the
 * header and the DIFAT chain, and reads the FAT. It then follows the directory's chain and
 * flattens the directory tree into entries that record their parent's index. `find` resolves
 * slash-separated paths against those entries. `read` and `readPrefix` fetch stream bytes through
 * the FAT, or through the mini FAT and mini stream, which load on first need. On the writing side,
 * `Layout` plans where every sector goes and `emit` writes them in that order, to a file or to
 * memory.
 */
#include "formats/cfb/compoundfile.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "formats/littleendian.h"
#include "platform/files.h"
#include "text/encoding.h"

namespace tabrimo
{
namespace
{
// Compared with the first eight header bytes when reading, and copied into the header when
// writing.
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Caps the number of sector numbers: `open` clamps its sector count to it, and the writer refuses
// any layout that reaches it.
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
// `chain` accepts this value as the end of a chain, and the writer ends every chain it builds with
// it.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
// Shares its value with `kFree`; in directory entries it marks a missing sibling or child.
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
// The reader picks the mini stream by the entry's declared size, and the writer picks it by the
// summed piece sizes; both use the same strict comparison.
constexpr std::uint32_t kMiniCutoff = 4096; // smaller streams live in the mini stream
// Mini sectors are 64 bytes; `open` refuses a header that declares any other mini shift.
constexpr std::uint32_t kMiniShift = 6;
constexpr std::uint32_t kMiniSize = 1u << kMiniShift;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
// How many FAT sector numbers the header itself holds, from offset 76 onward.
constexpr std::size_t kHeaderDifat = 109;

// Names compare as the container compares them: without regard to case. Stream names are
// nearly always ASCII; Latin-1 letters are folded too.
char16_t upper(char16_t c)
{
    // Folds a–z and 0xE0–0xFE, except 0xF7, down by 0x20; for example 0xE9 becomes 0xC9. Every
    // other unit is left unchanged.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// Lengths are compared first, so names of different length never match, whatever their letters.
bool sameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// The lead byte sets how many continuation bytes follow. Their low six bits are taken without
// checking their top bits, and a sequence cut off at the end of the input stops there. A byte
// below 0xC0 passes through as its own value. As an example, U+1F600 minus 0x10000 is 0xF600,
// which becomes the pair 0xD83D, 0xDE00.
std::u16string utf16Of(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        std::uint32_t cp = b;
        int extra = 0;
        if (b >= 0xF0)
            cp = b & 0x07, extra = 3;
        else if (b >= 0xE0)
            cp = b & 0x0F, extra = 2;
        else if (b >= 0xC0)
            cp = b & 0x1F, extra = 1;
        ++i;
        for (; extra > 0 && i < utf8.size(); --extra, ++i)
            cp = cp << 6 | (static_cast<std::uint8_t>(utf8[i]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf8Of(std::u16string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t cp = s[i];
        // Two units join only when a high surrogate is directly followed by a low one; any other
        // unit is handed to `appendUtf8` alone.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        appendUtf8(out, cp);
    }
    return out;
}

// The size of a directory entry's stream: 64 bits in version 4 containers, 32 in version 3.
std::uint64_t entrySize(const std::uint8_t *e, bool version4)
{
    // Version 3 reads only the low 32 bits at offset 120, so its high half is never consulted.
    return version4 ? le::u64(e + 120) : le::u32(e + 120);
}

// Where the FAT lies: the header's 109 entries, then the DIFAT sectors' chain. `readSector`
// reads `size` bytes from the start of a sector. Returns why not, or nothing.
template<typename ReadSector>
std::string findFatSectors(const std::uint8_t *h, std::uint32_t sectorSize, std::uint64_t sectorsInFile,
    const ReadSector &readSector, std::vector<std::uint32_t> &fatAt)
{
    // Each sector holds four-byte sector numbers, which gives 128 per 512-byte sector.
    const std::uint32_t perSector = sectorSize / 4;
    const std::uint32_t fatSectors = le::u32(h + 44);
    // Bounding the count by the file's sector count keeps `reserve` and the later FAT vector in
    // proportion to the file.
    if (fatSectors == 0 || fatSectors > sectorsInFile)
        return "容器的 FAT 扇区数不合理";
    fatAt.reserve(fatSectors);
    for (std::size_t i = 0; i < kHeaderDifat && fatAt.size() < fatSectors; ++i)
        fatAt.push_back(le::u32(h + 76 + 4 * i));
    std::uint32_t difat = le::u32(h + 68);
    std::vector<bool> seenDifat;
    std::vector<std::uint8_t> sector(sectorSize);
    while (fatAt.size() < fatSectors) {
        if (difat == kEndOfChain || difat == kFree)
            return "容器的 DIFAT 不完整";
        if (difat >= sectorsInFile)
            return "容器的 DIFAT 扇区超出文件末尾";
        // The loop-detection table is allocated only when the header's 109 slots are not enough.
        if (seenDifat.empty())
            seenDifat.assign(static_cast<std::size_t>(sectorsInFile), false);
        if (seenDifat[difat])
            return "容器的 DIFAT 扇区链出现循环";
        seenDifat[difat] = true;
        if (!readSector(difat, sector.data(), sectorSize))
            return "容器的 DIFAT 扇区超出文件末尾";
        // A DIFAT sector's last slot names the next DIFAT sector, so it contributes `perSector -
        // 1` numbers. With 300 FAT sectors and 512-byte sectors, the header supplies 109, the
        // first DIFAT sector 127 and the second 64.
        for (std::uint32_t i = 0; i + 1 < perSector && fatAt.size() < fatSectors; ++i)
            fatAt.push_back(le::u32(sector.data() + 4 * i));
        difat = le::u32(sector.data() + 4 * (perSector - 1));
    }
    return {};
}

// The FAT from its sectors into `fat` (sized for all of them); neighbouring FAT sectors are
// read at once.
template<typename ReadSector>
std::string readFat(const std::vector<std::uint32_t> &fatAt, std::uint32_t sectorSize, std::uint64_t sectorsInFile,
    const ReadSector &readSector, std::vector<std::uint32_t> &fat)
{
    // `fat` must already hold `fatAt.size() * perSector` slots. Runs of consecutive sector numbers
    // are read in one call: {5, 6, 7, 20} gives one three-sector read at 5 and one read at 20.
    const std::uint32_t perSector = sectorSize / 4;
    for (std::size_t i = 0; i < fatAt.size();) {
        if (fatAt[i] >= sectorsInFile)
            return "容器的 FAT 扇区超出文件末尾";
        std::size_t n = 1;
        // A run stops before a sector past the file's end, so the next outer pass reports that
        // sector rather than reading into it.
        while (i + n < fatAt.size() && fatAt[i + n] == fatAt[i] + n && fatAt[i + n] < sectorsInFile)
            ++n;
        std::vector<std::uint8_t> bytes(n * sectorSize);
        if (!readSector(fatAt[i], bytes.data(), bytes.size()))
            return "容器的 FAT 扇区超出文件末尾";
        for (std::size_t k = 0; k < n * perSector; ++k)
            fat[i * perSector + k] = le::u32(bytes.data() + 4 * k);
        i += n;
    }
    return {};
}

// The tree of each storage's children below the root, walked without recursion; an entry met
// twice means the tree loops. Returns why not, or nothing.
std::string walkDirectory(
    const std::vector<std::uint8_t> &dir, bool version4, std::vector<CompoundFile::Entry> &entries)
{
    // Entry 0 is the root, and its child field at offset 76 starts the first tree. Each storage
    // found adds its own child tree to `trees`, so entries come out storage by storage. `seen` is
    // shared across all trees, with the root marked first, so an entry reachable twice anywhere
    // counts as a loop.
    const std::size_t entryCount = dir.size() / kEntrySize;
    auto entryAt = [&](std::uint32_t i) { return dir.data() + std::size_t(i) * kEntrySize; };
    std::vector<bool> seen(entryCount, false);
    seen[0] = true;
    struct Tree
    {
        std::uint32_t top;
        std::uint32_t parent;
        std::string path;
    };
    std::vector<Tree> trees{{le::u32(entryAt(0) + 76), 0, ""}};
    for (std::size_t t = 0; t < trees.size(); ++t) {
        // This takes a copy, because `trees.push_back` below can reallocate the vector while this
        // tree is being walked.
        const Tree tree = trees[t];
        std::vector<std::uint32_t> pending{tree.top};
        while (!pending.empty()) {
            const std::uint32_t i = pending.back();
            pending.pop_back();
            if (i == kNoEntry)
                continue;
            if (i >= entryCount)
                return "容器的目录项编号超出目录";
            if (seen[i])
                return "容器的目录树出现循环";
            seen[i] = true;
            const std::uint8_t *e = entryAt(i);
            // Both siblings are pushed before the type check, so the walk continues through
            // entries of any type.
            pending.push_back(le::u32(e + 68));
            pending.push_back(le::u32(e + 72));
            // Type 1 is taken as a storage and type 2 as a stream; `storage` is set from this
            // below.
            const std::uint8_t type = e[66];
            if (type != 1 && type != 2)
                continue; // an unused slot hung in the tree: nothing to read there
            CompoundFile::Entry entry;
            // The length field counts bytes including the terminator. At most 32 units are read,
            // and reading stops at the first zero.
            const std::size_t units = std::min<std::size_t>(le::u16(e + 64) / 2, 32);
            for (std::size_t k = 0; k < units; ++k) {
                const char16_t c = le::u16(e + 2 * k);
                if (c == 0)
                    break;
                entry.name16.push_back(c);
            }
            entry.name = utf8Of(entry.name16);
            // A child "B" of a storage with path "A" gets the path "A/B"; children of the root get
            // their bare name.
            entry.path = tree.path.empty() ? entry.name : tree.path + "/" + entry.name;
            entry.storage = type == 1;
            entry.start = le::u32(e + 116);
            entry.size = entrySize(e, version4);
            entry.index = i;
            // This is the directory index of the enclosing storage, or 0 for the root's children;
            // `find` matches on it.
            entry.parent = tree.parent;
            if (entry.storage)
                trees.push_back({le::u32(e + 76), i, entry.path});
            entries.push_back(std::move(entry));
        }
    }
    return {};
}
} // namespace

// The size is measured by seeking to the end; `open` runs only when the file opened.
CompoundFile::CompoundFile(const std::string &path)
    : m_file(pathFromUtf8(path), std::ios::binary)
{
    if (!m_file) {
        m_error = "文件不存在或无法打开";
        m_unreadable = true;
        return;
    }
    m_file.seekg(0, std::ios::end);
    const std::streamoff end = m_file.tellg();
    // A failed `tellg` gives a size of 0, which `open` then rejects as too short.
    m_fileSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    open();
}

// All later reads copy out of `m_memory` instead of seeking a stream.
CompoundFile::CompoundFile(std::vector<std::uint8_t> bytes)
    : m_memory(std::move(bytes))
    , m_inMemory(true)
{
    m_fileSize = m_memory.size();
    open();
}

CompoundFile::~CompoundFile() = default;

// Clearing the entries makes `find` return nothing for a container that failed; the return value
// is always false.
bool CompoundFile::fail(std::string why)
{
    m_error = std::move(why);
    m_entries.clear();
    return false;
}

// The bounds test is written as `size > m_fileSize - offset` so that `offset + size` cannot
// overflow. With a 1000-byte file, offset 900 and size 200 are refused.
bool CompoundFile::readAt(std::uint64_t offset, void *to, std::size_t size) const
{
    if (offset > m_fileSize || size > m_fileSize - offset)
        return false;
    if (size == 0)
        return true;
    if (m_inMemory) {
        std::memcpy(to, m_memory.data() + offset, size);
        return true;
    }
    // Clearing matters because an earlier short read leaves eof or fail set, which would make this
    // seek and read do nothing.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(static_cast<char *>(to), static_cast<std::streamsize>(size));
    return m_file.gcount() == static_cast<std::streamsize>(size);
}

bool CompoundFile::sectorInFile(std::uint32_t sector) const
{
    return sector < m_sectorsInFile;
}

// Follows `fat` from `start` and collects the sector numbers. A `count` of 0 follows the chain to
// the end marker; a nonzero `count` stops after that many sectors without needing the marker.
// `bound` limits valid sector numbers, and `what` prefixes the message. For example, with count 3,
// fat[4]=9 and fat[9]=10, start 4 gives {4, 9, 10}, and fat[10] is never read.
bool CompoundFile::chain(const std::vector<std::uint32_t> &fat, std::uint32_t start, std::uint64_t count,
    std::uint64_t bound, std::vector<std::uint32_t> &out, std::string &why, const char *what, bool mini) const
{
    out.clear();
    // An empty chain is accepted only when it is asked for with count 0 and the end marker as
    // start.
    if (count == 0 && start == kEndOfChain)
        return true;
    // Each sector may be met once: a second visit is a loop, however long.
    std::vector<bool> seen(static_cast<std::size_t>(bound), false);
    std::uint32_t s = start;
    for (;;) {
        if (s == kEndOfChain && count == 0)
            return true;
        if (s == kEndOfChain) {
            why = std::string(what) + "的长度超过其扇区链";
            return false;
        }
        if (s >= bound) {
            why = std::string(what) + (mini ? "超出迷你流" : "的扇区链指向文件之外");
            return false;
        }
        if (seen[s]) {
            why = std::string(what) + "的扇区链出现循环";
            return false;
        }
        seen[s] = true;
        out.push_back(s);
        // The stop check comes before the FAT lookup, so a chain longer than needed is accepted,
        // and `fat` is indexed only when another link is needed.
        if (count != 0 && out.size() == count)
            return true;
        if (s >= fat.size()) {
            why = std::string(what) + "的扇区不在 FAT 之中";
            return false;
        }
        s = fat[s];
    }
}

void CompoundFile::open()
{
    std::uint8_t h[kHeaderSize];
    if (m_fileSize < kHeaderSize || !readAt(0, h, kHeaderSize)) {
        fail("文件太短，不是完整的 OLE2 容器");
        return;
    }
    if (std::memcmp(h, kSignature, sizeof kSignature) != 0) {
        fail("文件签名不符，不是 OLE2 容器");
        return;
    }
    m_sectorShift = le::u16(h + 30);
    // Only shift 9 (512-byte sectors) or 12 (4096-byte sectors) is accepted.
    if (m_sectorShift != 9 && m_sectorShift != 12) {
        fail("容器的扇区大小不受支持");
        return;
    }
    if (le::u16(h + 32) != kMiniShift) {
        fail("容器的迷你扇区大小不受支持");
        return;
    }
    m_sectorSize = 1u << m_sectorShift;
    // The header fills the first sector; a short last sector still counts, reads check the end.
    m_sectorsInFile = std::min<std::uint64_t>((m_fileSize + m_sectorSize - 1) / m_sectorSize - 1, kMaxRegular);
    const std::uint32_t perSector = m_sectorSize / 4;
    // Lets the FAT helpers read by sector number without knowing whether the bytes are in a file
    // or in memory.
    const auto readSector = [this](std::uint32_t sector, std::uint8_t *to, std::size_t size) {
        return readAt(sectorOffset(sector), to, size);
    };

    std::vector<std::uint32_t> fatAt;
    if (std::string why = findFatSectors(h, m_sectorSize, m_sectorsInFile, readSector, fatAt); !why.empty()) {
        fail(std::move(why));
        return;
    }
    // Sized to whole FAT sectors before `readFat` fills it by index.
    m_fat.resize(fatAt.size() * perSector);
    if (std::string why = readFat(fatAt, m_sectorSize, m_sectorsInFile, readSector, m_fat); !why.empty()) {
        fail(std::move(why));
        return;
    }

    // The directory: 128-byte entries in a chain of its own.
    std::string why;
    std::vector<std::uint32_t> dirSectors;
    // A count of 0 makes the directory chain run to its end marker, which fixes the directory's
    // length.
    if (!chain(m_fat, le::u32(h + 48), 0, m_sectorsInFile, dirSectors, why, "目录")) {
        fail("容器的" + why);
        return;
    }
    if (dirSectors.empty()) {
        fail("容器没有目录");
        return;
    }
    std::vector<std::uint8_t> dir(dirSectors.size() * m_sectorSize);
    for (std::size_t i = 0; i < dirSectors.size(); ++i)
        if (!readAt(sectorOffset(dirSectors[i]), dir.data() + i * m_sectorSize, m_sectorSize)) {
            fail("容器的目录扇区超出文件末尾");
            return;
        }
    // The version is inferred from the sector shift, not from the header's version field.
    const bool version4 = m_sectorShift == 12;
    const std::uint8_t *root = dir.data();
    // The root entry must have type 5; its start and size locate the mini stream.
    if (root[66] != 5) {
        fail("容器没有根目录项");
        return;
    }
    m_miniStreamStart = le::u32(root + 116);
    m_miniStreamSize = entrySize(root, version4);
    // The mini FAT is only located here; `loadMini` reads it when a small stream is first read.
    m_firstMiniFat = le::u32(h + 60);
    if (std::string failure = walkDirectory(dir, version4, m_entries); !failure.empty())
        fail(std::move(failure));
}

// Splits the path at each '/' and looks for each part among the entries whose parent is the
// current storage, comparing names without regard to case. The search starts at parent 0, the
// root. Every part except the last must be a storage. An empty path returns null, and "A/" finds
// "A".
const CompoundFile::Entry *CompoundFile::find(std::string_view path) const
{
    std::uint32_t parent = 0;
    const Entry *found = nullptr;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::u16string name = utf16Of(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        found = nullptr;
        for (const Entry &e : m_entries)
            if (e.parent == parent && sameName(e.name16, name)) {
                found = &e;
                break;
            }
        if (!found || (!path.empty() && !found->storage))
            return nullptr;
        parent = found->index;
    }
    return found;
}

// Does its work only on the first call and caches the outcome, so every later call returns the
// same message. The mini FAT chain is followed to its end, then the mini stream's own regular
// sectors, limited to the mini stream's length. On any error both tables are emptied.
bool CompoundFile::loadMini(std::string &why) const
{
    if (!m_miniLoaded) {
        m_miniLoaded = true;
        std::string problem;
        std::vector<std::uint32_t> sectors;
        // A mini stream declared longer than the file is refused before any chain is followed.
        if (m_miniStreamSize > m_fileSize) {
            m_miniError = "迷你流的长度超过文件";
        } else if (!chain(m_fat, m_firstMiniFat, 0, m_sectorsInFile, sectors, problem, "迷你 FAT")) {
            m_miniError = problem;
        } else {
            const std::uint32_t perSector = m_sectorSize / 4;
            m_miniFat.resize(sectors.size() * perSector);
            std::vector<std::uint8_t> bytes(m_sectorSize);
            for (std::size_t i = 0; i < sectors.size() && m_miniError.empty(); ++i) {
                if (!readAt(sectorOffset(sectors[i]), bytes.data(), bytes.size()))
                    m_miniError = "迷你 FAT 的扇区超出文件末尾";
                for (std::uint32_t k = 0; k < perSector; ++k)
                    m_miniFat[i * perSector + k] = le::u32(bytes.data() + 4 * k);
            }
            // A 5000-byte mini stream with 512-byte sectors needs 10 sectors. With a length of 0
            // the sector list stays empty, so any later mini read fails at the `inChain` check.
            const std::uint64_t count = (m_miniStreamSize + m_sectorSize - 1) / m_sectorSize;
            if (m_miniError.empty() && count > 0
                && !chain(m_fat, m_miniStreamStart, count, m_sectorsInFile, m_miniStreamSectors, problem, "迷你流"))
                m_miniError = problem;
        }
        if (!m_miniError.empty()) {
            m_miniFat.clear();
            m_miniStreamSectors.clear();
        }
    }
    why = m_miniError;
    return m_miniError.empty();
}

// Storages are refused. Streams under the cutoff are read from the mini stream, others straight
// from their FAT chain. Only the first `size` bytes are fetched, and `out` is cleared on any
// failure.
CompoundFile::ReadStatus CompoundFile::readBytes(
    const Entry &stream, std::uint64_t size, std::vector<std::uint8_t> &out, std::string &why) const
{
    out.clear();
    if (stream.storage) {
        why = "“" + stream.name + "”不是流";
        return ReadStatus::Damaged;
    }
    if (size == 0)
        return ReadStatus::Ok;
    const std::string what = "流“" + stream.name + "”";
    // The choice depends on the stream's declared size, so a short prefix of a large stream still
    // goes through the FAT.
    if (stream.size < kMiniCutoff) {
        if (!loadMini(why))
            return ReadStatus::Damaged;
        std::vector<std::uint32_t> sectors;
        // Mini sector numbers must lie within the mini stream; 200 bytes allow numbers 0 to 3.
        const std::uint64_t inMiniStream = (m_miniStreamSize + kMiniSize - 1) / kMiniSize;
        if (!chain(m_miniFat, stream.start, (size + kMiniSize - 1) / kMiniSize, inMiniStream, sectors, why,
                what.c_str(), true))
            return ReadStatus::Damaged;
        out.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        for (const std::uint32_t m : sectors) {
            // Mini sector m starts at byte m × 64 of the mini stream, which lies in that stream's
            // sector `at >> shift` at offset `at & (sectorSize − 1)`. With 512-byte sectors, m =
            // 10 gives 640, which is chain index 1 at offset 128. A 64-byte piece never crosses a
            // sector.
            const std::uint64_t at = std::uint64_t(m) << kMiniShift;
            // The last piece is shortened to the bytes still wanted.
            const std::size_t n = std::min<std::size_t>(kMiniSize, out.size() - done);
            const std::size_t inChain = static_cast<std::size_t>(at >> m_sectorShift);
            if (at + n > m_miniStreamSize || inChain >= m_miniStreamSectors.size()
                || !readAt(
                    sectorOffset(m_miniStreamSectors[inChain]) + (at & (m_sectorSize - 1)), out.data() + done, n)) {
                out.clear();
                why = what + "超出迷你流";
                return ReadStatus::Damaged;
            }
            done += n;
        }
        return ReadStatus::Ok;
    }
    // A size beyond the file is refused before `chain` builds its table.
    if (size > m_fileSize) {
        why = what + "的长度超过文件";
        return ReadStatus::Damaged;
    }
    std::vector<std::uint32_t> sectors;
    if (!chain(
            m_fat, stream.start, (size + m_sectorSize - 1) / m_sectorSize, m_sectorsInFile, sectors, why, what.c_str()))
        return ReadStatus::Damaged;
    out.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    for (std::size_t i = 0; i < sectors.size();) {
        std::size_t n = 1;
        // Consecutive sectors are read in one call; the last read is trimmed to the remaining
        // size.
        while (i + n < sectors.size() && sectors[i + n] == sectors[i] + n)
            ++n;
        const std::size_t bytes = std::min<std::size_t>(n * m_sectorSize, out.size() - done);
        if (!readAt(sectorOffset(sectors[i]), out.data() + done, bytes)) {
            out.clear();
            why = what + "的扇区超出文件末尾";
            return ReadStatus::Damaged;
        }
        done += bytes;
        i += n;
    }
    return ReadStatus::Ok;
}

// The whole stream is read, unless its declared size exceeds `limit`, in which case TooBig is
// returned with `out` empty.
CompoundFile::ReadStatus CompoundFile::read(
    const Entry &stream, std::size_t limit, std::vector<std::uint8_t> &out, std::string &why) const
{
    if (stream.size > limit) {
        out.clear();
        why = "流“" + stream.name + "”过大";
        return ReadStatus::TooBig;
    }
    return readBytes(stream, stream.size, out, why);
}

// Reads at most `count` bytes and never answers TooBig.
CompoundFile::ReadStatus CompoundFile::readPrefix(
    const Entry &stream, std::size_t count, std::vector<std::uint8_t> &out, std::string &why) const
{
    return readBytes(stream, std::min<std::uint64_t>(stream.size, count), out, why);
}

// ---- Writing ----

namespace
{
using le::put16;
using le::put32;

// The order the container keeps siblings in: shorter names first, then by the upper-cased name.
bool nameBefore(const std::u16string &a, const std::u16string &b)
{
    // Names that are equal ignoring case compare false both ways; `buildTree` relies on this to
    // find duplicates.
    if (a.size() != b.size())
        return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return upper(a[i]) < upper(b[i]);
    return false;
}

// The constructor plans the container in order: `takeStreams`, `placeSectors`, `chainSectors`,
// `buildTree`. Any of these may set `error`, and callers emit only when `error` is empty. Sector
// numbers count from just after the header. Directory entry i + 1 is `streams[i]`, and entry 0 is
// the root.
struct Layout
{
    std::uint32_t sectorSize; // 512, or 4096 in version 4
    struct Stream
    {
        std::u16string name;
        std::uint64_t size = 0;
        const CompoundStreamData *data = nullptr;
        std::uint32_t start = kEndOfChain;
        bool mini = false;
        // These are directory indices, which are stream positions plus one.
        std::uint32_t left = kNoEntry, right = kNoEntry;
        bool red = false;
    };
    std::vector<Stream> streams;
    std::uint32_t miniStreamStart = kEndOfChain, miniStreamSectors = 0;
    std::uint64_t miniStreamSize = 0;
    std::uint32_t miniFatStart = kEndOfChain, miniFatSectors = 0;
    std::uint32_t dirStart = 0, dirSectors = 0;
    std::uint32_t fatStart = 0, fatSectors = 0;
    std::uint32_t difatStart = kEndOfChain, difatSectors = 0;
    std::uint32_t total = 0;
    std::uint32_t treeTop = kNoEntry;
    std::vector<std::uint32_t> fat, miniFat;
    std::string error;

    // Rounds up; 0 bytes need 0 sectors.
    static std::uint32_t sectorsFor(std::uint64_t bytes, std::uint32_t size)
    {
        return static_cast<std::uint32_t>((bytes + size - 1) / size);
    }

    // Siblings as a balanced search tree; the last, partly filled level red and the rest black,
    // so that it is a valid red-black tree as the directory wants.
    std::uint32_t balance(
        std::vector<std::uint32_t> &sorted, std::size_t from, std::size_t to, int depth, int fullDepth)
    {
        if (from >= to)
            return kNoEntry;
        const std::size_t mid = from + (to - from) / 2;
        Stream &s = streams[sorted[mid] - 1];
        s.red = depth > fullDepth;
        s.left = balance(sorted, from, mid, depth + 1, fullDepth);
        s.right = balance(sorted, mid + 1, to, depth + 1, fullDepth);
        return sorted[mid];
    }

    // Version 4 uses 4096-byte sectors; any other value gives 512.
    Layout(const std::vector<CompoundStreamData> &data, int version)
        : sectorSize(version == 4 ? 4096 : 512)
    {
        if (takeStreams(data) && placeSectors()) {
            chainSectors();
            buildTree();
        }
    }

    // The streams to write, with their sizes; false (and `error`) for one that cannot be.
    bool takeStreams(const std::vector<CompoundStreamData> &data)
    {
        for (const CompoundStreamData &d : data) {
            Stream s;
            s.name = utf16Of(d.name);
            // A name must be 1 to 31 UTF-16 units, leaving room for the terminating zero in the
            // entry's 32-unit field.
            if (s.name.empty() || s.name.size() > 31) {
                error = "流名无效";
                return false;
            }
            for (const auto &piece : d.pieces)
                s.size += piece.size();
            if (s.size > 0xFFFFFFFFull) {
                error = "数据过大，超出 Excel 97-2003 文件的容量";
                return false;
            }
            s.mini = s.size < kMiniCutoff;
            // `emit` later reads the pieces through this pointer, so the caller's data must
            // outlive the layout's use.
            s.data = &d;
            streams.push_back(std::move(s));
        }
        return true;
    }

    // Where each stream and each of the container's own tables lie; false (and `error`) when
    // they do not fit the format.
    bool placeSectors()
    {
        std::uint64_t next = 0;
        // Regular streams first, then the mini stream, the mini FAT, the directory, the FAT and
        // the DIFAT.
        std::uint32_t miniSectors = 0;
        for (Stream &s : streams) {
            if (s.size == 0)
                continue;
            // Each small stream gets a run of consecutive mini sectors, and `miniFat` links each
            // run to its end.
            if (s.mini) {
                s.start = miniSectors;
                const std::uint32_t n = sectorsFor(s.size, kMiniSize);
                for (std::uint32_t i = 0; i < n; ++i)
                    miniFat.push_back(i + 1 < n ? miniSectors + i + 1 : kEndOfChain);
                miniSectors += n;
            } else {
                s.start = static_cast<std::uint32_t>(next);
                next += sectorsFor(s.size, sectorSize);
            }
        }
        // Small streams of 100 and 10 bytes take 2 and 1 mini sectors. That makes a 192-byte mini
        // stream in one 512-byte sector.
        miniStreamSize = std::uint64_t(miniSectors) * kMiniSize;
        miniStreamSectors = sectorsFor(miniStreamSize, sectorSize);
        if (miniStreamSectors)
            miniStreamStart = static_cast<std::uint32_t>(next);
        next += miniStreamSectors;
        miniFatSectors = sectorsFor(miniFat.size() * 4, sectorSize);
        if (miniFatSectors)
            miniFatStart = static_cast<std::uint32_t>(next);
        next += miniFatSectors;
        dirStart = static_cast<std::uint32_t>(next);
        dirSectors = sectorsFor((streams.size() + 1) * kEntrySize, sectorSize);
        next += dirSectors;
        // This finds the smallest count of FAT sectors whose slots cover every sector, including
        // the FAT's own and the DIFAT's. DIFAT sectors are needed only past 109 FAT sectors. With
        // 1000 sectors placed and 512-byte sectors, 7 FAT sectors give 896 slots for 1007 sectors,
        // which is too few. 8 give 1024 for 1008, which is enough.
        const std::uint64_t perFat = sectorSize / 4, perDifat = perFat - 1;
        std::uint64_t f = 1, d = 0;
        for (;; ++f) {
            d = f > kHeaderDifat ? (f - kHeaderDifat + perDifat - 1) / perDifat : 0;
            if (f * perFat >= next + f + d)
                break;
        }
        if (next + f + d >= kMaxRegular) {
            error = "数据过大，超出 Excel 97-2003 文件的容量";
            return false;
        }
        fatStart = static_cast<std::uint32_t>(next);
        fatSectors = static_cast<std::uint32_t>(f);
        next += f;
        if (d) {
            difatStart = static_cast<std::uint32_t>(next);
            difatSectors = static_cast<std::uint32_t>(d);
            next += d;
        }
        total = static_cast<std::uint32_t>(next);
        return true;
    }

    // The FAT: each placed run of sectors chained, the FAT's and DIFAT's own sectors marked.
    void chainSectors()
    {
        // A run of 0 writes nothing, so an absent mini stream or mini FAT, whose start is the end
        // marker, is never used as an index.
        auto chainOf = [&](std::uint32_t first, std::uint32_t count) {
            for (std::uint32_t i = 0; i < count; ++i)
                fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
        };
        // Slots past the last placed sector stay free.
        fat.assign(std::size_t(fatSectors) * (sectorSize / 4), kFree);
        for (const Stream &s : streams)
            if (!s.mini && s.size)
                chainOf(s.start, sectorsFor(s.size, sectorSize));
        chainOf(miniStreamStart, miniStreamSectors);
        chainOf(miniFatStart, miniFatSectors);
        chainOf(dirStart, dirSectors);
        for (std::uint32_t i = 0; i < fatSectors; ++i)
            fat[fatStart + i] = kFatSector;
        for (std::uint32_t i = 0; i < difatSectors; ++i)
            fat[difatStart + i] = kDifatSector;
    }

    // The directory's tree of the streams; `error` for two names the container cannot tell apart.
    void buildTree()
    {
        std::vector<std::uint32_t> sorted;
        for (std::uint32_t i = 0; i < streams.size(); ++i)
            sorted.push_back(i + 1);
        std::sort(sorted.begin(), sorted.end(),
            [&](std::uint32_t a, std::uint32_t b) { return nameBefore(streams[a - 1].name, streams[b - 1].name); });
        // A neighbouring pair that is not strictly ordered has names equal ignoring case, such as
        // "Book" and "BOOK".
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (!nameBefore(streams[sorted[i - 1] - 1].name, streams[sorted[i] - 1].name)) {
                error = "流名重复";
                return;
            }
        // Levels that are full: a tree of n nodes has floor(log2(n + 1)) of them.
        int full = 0;
        while ((std::size_t(2) << full) - 1 <= sorted.size())
            ++full;
        // Depth `full − 1` is the deepest full level. With no streams, `balance` returns kNoEntry
        // and the root gets no child.
        treeTop = balance(sorted, 0, sorted.size(), 0, full - 1);
    }

    // Writes the fields `open` reads back: the sector shifts, the FAT count, the directory start,
    // the mini FAT and DIFAT starts. Since the FAT sectors are consecutive, the header's list is
    // `fatStart + i`, with free slots after them. The directory sector count is written only for
    // version 4, and every other byte stays zero.
    void header(std::uint8_t *h) const
    {
        std::memset(h, 0, kHeaderSize);
        std::memcpy(h, kSignature, sizeof kSignature);
        put16(h + 24, 0x003E);
        const bool version4 = sectorSize == 4096;
        put16(h + 26, version4 ? 4 : 3);
        put16(h + 28, 0xFFFE);
        put16(h + 30, version4 ? 12 : 9);
        if (version4)
            put32(h + 40, dirSectors);
        put16(h + 32, kMiniShift);
        put32(h + 44, fatSectors);
        put32(h + 48, dirStart);
        put32(h + 56, kMiniCutoff);
        put32(h + 60, miniFatStart);
        put32(h + 64, miniFatSectors);
        put32(h + 68, difatStart);
        put32(h + 72, difatSectors);
        for (std::uint32_t i = 0; i < kHeaderDifat; ++i)
            put32(h + 76 + 4 * i, i < fatSectors ? fatStart + i : kFree);
    }

    // Uses the same offsets `walkDirectory` reads: name units, the byte length at 64, type at 66,
    // siblings at 68 and 72, child at 76, start at 116 and size at 120. Byte 67 is 0 for red and 1
    // for black. The size's high half is written only with 4096-byte sectors.
    void entry(std::uint8_t *e, const std::u16string &name, std::uint8_t type, bool red, std::uint32_t left,
        std::uint32_t right, std::uint32_t child, std::uint32_t start, std::uint64_t size) const
    {
        std::memset(e, 0, kEntrySize);
        for (std::size_t i = 0; i < name.size(); ++i)
            put16(e + 2 * i, name[i]);
        // The name's length in bytes with its terminating zero; an unused entry has none.
        put16(e + 64, static_cast<std::uint16_t>(name.empty() ? 0 : (name.size() + 1) * 2));
        e[66] = type;
        e[67] = red ? 0 : 1;
        put32(e + 68, left);
        put32(e + 72, right);
        put32(e + 76, child);
        put32(e + 116, start);
        put32(e + 120, static_cast<std::uint32_t>(size));
        if (sectorSize == 4096)
            put32(e + 124, static_cast<std::uint32_t>(size >> 32));
    }

    // Emits the whole container through `write`, which answers false on failure.
    bool emit(const std::function<bool(const std::uint8_t *, std::size_t)> &write) const
    {
        // Version 4's header fills a whole sector of 4096 bytes, zeros after its 512.
        std::vector<std::uint8_t> buffer(sectorSize, 0);
        header(buffer.data());
        if (!write(buffer.data(), buffer.size()))
            return false;
        const std::vector<std::uint8_t> zeroBytes(sectorSize, 0);
        const std::uint8_t *zeros = zeroBytes.data();
        // Zeros up to the next multiple of `unit`, with nothing written when already aligned; 700
        // bytes in 512-byte units get 324 zeros.
        auto pad = [&](std::uint64_t written, std::uint32_t unit) {
            const std::uint32_t rest = static_cast<std::uint32_t>(written % unit);
            return rest == 0 || write(zeros, unit - rest);
        };
        auto body = [&](const Stream &s) {
            for (const auto &piece : s.data->pieces)
                if (!piece.empty() && !write(piece.data(), piece.size()))
                    return false;
            return true;
        };
        for (const Stream &s : streams)
            if (!s.mini && s.size && (!body(s) || !pad(s.size, sectorSize)))
                return false;
        for (const Stream &s : streams)
            if (s.mini && s.size && (!body(s) || !pad(s.size, kMiniSize)))
                return false;
        // Each small stream is already padded to 64 bytes, so this only rounds the mini stream as
        // a whole to a full sector.
        if (!pad(miniStreamSize, sectorSize))
            return false;
        // Filled with 0xFF bytes, so slots past the last mini FAT entry read as free.
        buffer.assign(std::size_t(miniFatSectors) * sectorSize, 0xFF);
        for (std::size_t i = 0; i < miniFat.size(); ++i)
            put32(buffer.data() + 4 * i, miniFat[i]);
        if (!write(buffer.data(), buffer.size()))
            return false;

        buffer.assign(std::size_t(dirSectors) * sectorSize, 0);
        // As `open` expects, the root entry carries the mini stream's start and length, and its
        // child is the top of the sibling tree.
        entry(buffer.data(), u"Root Entry", 5, false, kNoEntry, kNoEntry, treeTop, miniStreamStart, miniStreamSize);
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const Stream &s = streams[i];
            entry(buffer.data() + (i + 1) * kEntrySize, s.name, 2, s.red, s.left, s.right, kNoEntry,
                s.size ? s.start : kEndOfChain, s.size);
        }
        // The rest of the last directory sector is filled with type-0 entries, which
        // `walkDirectory` skips.
        for (std::size_t i = streams.size() + 1; i < buffer.size() / kEntrySize; ++i)
            entry(buffer.data() + i * kEntrySize, u"", 0, false, kNoEntry, kNoEntry, kNoEntry, 0, 0);
        if (!write(buffer.data(), buffer.size()))
            return false;

        // `fat` holds exactly `fatSectors` whole sectors of slots, so this write fills them
        // without padding.
        buffer.resize(fat.size() * 4);
        for (std::size_t i = 0; i < fat.size(); ++i)
            put32(buffer.data() + 4 * i, fat[i]);
        if (!write(buffer.data(), buffer.size()))
            return false;

        // The FAT sectors the header has no room for, 127 to a DIFAT sector, each naming the next.
        const std::uint32_t perDifat = sectorSize / 4 - 1;
        for (std::uint32_t d = 0; d < difatSectors; ++d) {
            buffer.assign(sectorSize, 0xFF);
            for (std::uint32_t k = 0; k < perDifat; ++k) {
                // `f` counts FAT sectors from the first one the header had no room for; slots past
                // the last FAT sector stay 0xFF.
                const std::uint64_t f = kHeaderDifat + std::uint64_t(d) * perDifat + k;
                if (f < fatSectors)
                    put32(buffer.data() + 4 * k, fatStart + static_cast<std::uint32_t>(f));
            }
            put32(buffer.data() + 4 * perDifat, d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
            if (!write(buffer.data(), buffer.size()))
                return false;
        }
        return true;
    }
};
} // namespace

// Always writes version 3. Layout errors are returned before any file is created. The file gets a
// 1 MiB buffer, and an empty string means success.
std::string writeCompoundFile(const std::string &path, const std::vector<CompoundStreamData> &streams)
{
    const Layout layout(streams, 3);
    if (!layout.error.empty())
        return layout.error;
    std::FILE *file = openFile(path, "wb");
    if (!file)
        return "无法创建文件";
    std::vector<char> buffer(1 << 20);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    bool ok = layout.emit(
        [file](const std::uint8_t *data, std::size_t size) { return std::fwrite(data, 1, size, file) == size; });
    // `fclose` runs even after a failed write, and either failure gives the same message.
    ok = std::fclose(file) == 0 && ok;
    return ok ? std::string() : "写入工作簿失败";
}

// An empty vector means the layout was refused, since any container written holds at least its
// header.
std::vector<std::uint8_t> compoundFileBytes(const std::vector<CompoundStreamData> &streams, int version)
{
    std::vector<std::uint8_t> out;
    const Layout layout(streams, version);
    if (!layout.error.empty())
        return out;
    layout.emit([&out](const std::uint8_t *data, std::size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    });
    return out;
}
} // namespace tabrimo
