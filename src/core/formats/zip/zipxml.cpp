/*
 * Reads parts out of a zip archive and feeds their XML to a handler. ZipArchive opens the archive
 * with libzip, and read() finds a part by name, ignoring case. Deflated, unencrypted parts are
 * inflated here with ISA-L and their CRC is checked; other parts go through libzip. Every 1 MB
 * chunk passes a size and ratio guard before it reaches the caller's sink. readOverlapped() runs
 * read() on a second thread behind a bounded queue, and readAll() collects a part into a string.
 * parseXml() streams a part's chunks into expat, which stops on a DTD or on a handler's failure.
 */
#include "formats/zip/zipxml.h"

#include <condition_variable>
#include <deque>
#include <iostream>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <expat.h>
#include <zip.h>

#include "formats/sheet.h"

namespace tabrimo
{
namespace
{
// Below this many decompressed bytes the ratio test is not applied, so a small part that packs
// extremely well is never refused as a bomb.
constexpr std::size_t kBombFloor = 64u << 20;
// Past the floor, a part is refused once total / packed size exceeds this. With 102400 packed
// bytes, reading stops once total reaches 1001 × 102400 bytes, which is about 102.5 MB.
constexpr std::size_t kBombRatio = 1000;

// Inflates the deflated part `name` read raw from `file` with ISA-L into `buffer`, handing each
// filled stretch to `take` (false: stop); why it failed, or nothing.
std::string inflatePart(zip_file_t *file, const std::string &name, std::uint32_t crc, std::vector<char> &buffer,
    const std::function<bool(std::size_t)> &take)
{
    std::string error;
    // Raw deflate bytes are pulled from libzip 256 KB at a time, since the part was opened with
    // ZIP_FL_COMPRESSED.
    std::vector<unsigned char> packed(256 << 10);
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP_NO_HDR; // the zip's CRC-32 is gzip's: computed as it inflates
    bool stopped = false, ended = false;
    while (!stopped && !ended) {
        // Input is refilled only after inflate has used all of it; unused input stays in the state
        // for the next call.
        if (state->avail_in == 0) {
            const zip_int64_t n = zip_fread(file, packed.data(), packed.size());
            if (n < 0) {
                std::cerr << "tabrimo: " << name << ": " << zip_file_strerror(file) << "\n";
                return "部件 " + name + " 已损坏";
            }
            // A read that returns nothing before the final block means the packed data was cut
            // short.
            if (n == 0)
                return "部件 " + name + " 已损坏：压缩数据提前结束";
            state->next_in = packed.data();
            state->avail_in = static_cast<std::uint32_t>(n);
        }
        // Each pass inflates from the start of the same buffer, so `take` must use the bytes
        // before the next pass overwrites them.
        state->next_out = reinterpret_cast<unsigned char *>(buffer.data());
        state->avail_out = static_cast<std::uint32_t>(buffer.size());
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK)
            return "部件 " + name + " 已损坏：压缩数据无效";
        // The end is noticed from block_state, and whatever this last call produced is still
        // handed over below.
        ended = state->block_state == ISAL_BLOCK_FINISH;
        const std::size_t n = buffer.size() - state->avail_out;
        if (n > 0 && !take(n))
            stopped = true;
    }
    // The CRC is compared only after a complete, unstopped stream; a read that `take` stopped
    // holds a partial CRC.
    if (ended && !stopped && state->crc != crc)
        error = "部件 " + name + " 已损坏：校验和不符";
    return error;
}

// The same for a part libzip unpacks (stored, or packed another way).
std::string readPartThroughLibzip(
    zip_file_t *file, const std::string &name, std::vector<char> &buffer, const std::function<bool(std::size_t)> &take)
{
    // Reads until libzip reports the end (0) or `take` declines; libzip does its own decompression
    // and checking on this path.
    while (true) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            std::cerr << "tabrimo: " << name << ": " << zip_file_strerror(file) << "\n";
            return "部件 " + name + " 已损坏";
        }
        // A stop by `take` is not an error here; the reason, if any, is recorded by the caller's
        // `admit`.
        if (n == 0 || !take(static_cast<std::size_t>(n)))
            return {};
    }
}
} // namespace

ZipArchive::ZipArchive(const std::string &path, std::string &error)
{
    // If opening fails, m_zip stays null and `error` is set; every other method checks m_zip
    // first.
    int code = 0;
    // libzip takes the path as UTF-8 on every system: on Windows it opens it with the wide calls
    // (zip_source_file_create goes to zip_source_win32w_create), so Chinese names open there too.
    m_zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        // The library's own words are for whoever reads stderr; the person reads ours.
        std::cerr << "tabrimo: " << path << ": " << zip_error_strerror(&e) << "\n";
        // libzip's many codes fold into three messages: not a zip or damaged, cannot be opened or
        // read, or anything else.
        error = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? "文件不是 zip 压缩包，或压缩包已损坏"
            : code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ ? "文件无法打开或读取"
                                                                                 : "压缩包无法打开";
        zip_error_fini(&e);
    }
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipArchive::has(const std::string &name) const
{
    return m_zip && zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

std::size_t ZipArchive::statedSize(const std::string &name) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    // A missing part and a part whose size is unknown both give 0.
    if (!m_zip || zip_stat(m_zip, name.c_str(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return 0;
    return static_cast<std::size_t>(st.size);
}

std::string ZipArchive::read(
    const std::string &name, std::size_t limit, const std::function<bool(const char *, std::size_t)> &sink) const
{
    if (!m_zip)
        return "压缩包未打开";
    const zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return "缺少部件 " + name;
    zip_stat_t st;
    zip_stat_init(&st);
    // When stat fails, haveStat is false: the part goes through libzip and the ratio test is
    // skipped.
    const bool haveStat = zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0;
    // Deflated parts (nearly all of them) are inflated here with ISA-L, three times as fast as
    // libzip's zlib on the hundreds of megabytes of a big sheet; anything else goes through libzip.
    const bool deflated = haveStat && (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE
        && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE && (st.valid & ZIP_STAT_CRC);
    // ZIP_FL_COMPRESSED makes libzip return the stored deflate bytes untouched, for inflatePart to
    // decode.
    zip_file_t *file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), deflated ? ZIP_FL_COMPRESSED : 0);
    if (!file) {
        std::cerr << "tabrimo: " << name << ": " << zip_strerror(m_zip) << "\n";
        return "部件 " + name + " 无法打开（已损坏或已加密）";
    }
    std::string error;
    std::size_t total = 0;
    // A single 1 MB buffer serves both paths; the pointer given to `sink` is valid only during
    // that call.
    std::vector<char> buffer(1 << 20);
    // Office XML shrinks ten to fifty times; a part that grows a thousand times its packed size
    // is built to exhaust the reader (a zip bomb).
    auto admit = [&](std::size_t n) {
        // `total` counts decompressed bytes. A chunk that crosses the limit is refused whole,
        // before `sink` sees any of it.
        total += n;
        if (total > limit) {
            error = "文件中的 " + name + " 解压后超过 " + std::to_string(limit >> 20) + " MB";
            return false;
        }
        if (haveStat && (st.valid & ZIP_STAT_COMP_SIZE) && total > kBombFloor
            && total / std::max<zip_uint64_t>(st.comp_size, 1) > kBombRatio) {
            error = "文件中的 " + name + " 压缩比异常（疑似压缩炸弹），拒绝读取";
            return false;
        }
        return true;
    };
    const auto take = [&](std::size_t n) { return admit(n) && sink(buffer.data(), n); };
    // A part refused for its size stopped the reading: that reason stands.
    const std::string failed = deflated ? inflatePart(file, name, st.crc, buffer, take)
                                        : readPartThroughLibzip(file, name, buffer, take);
    // A refusal by `admit` stopped the reader, so its message takes precedence over the reader's
    // result, which is empty after a stop.
    if (error.empty())
        error = failed;
    zip_fclose(file);
    return error;
}

std::string ZipArchive::readOverlapped(
    const std::string &name, std::size_t limit, const std::function<bool(const char *, std::size_t)> &sink) const
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> ready;
    bool done = false, stop = false;
    std::string producerError;
    // At most this many copied chunks (about 6 MB) wait between the reading thread and the sink.
    constexpr std::size_t kQueued = 6;

    std::thread producer([&] {
        // Nothing thrown may leave the thread (that would end the program): it becomes the error.
        std::string error;
        try {
            error = read(name, limit, [&](const char *data, std::size_t size) {
                std::unique_lock lock(mutex);
                // The reading thread blocks while the queue is full. Setting `stop` releases it,
                // its sink returns false, and read() then ends.
                changed.wait(lock, [&] { return stop || ready.size() < kQueued; });
                if (stop)
                    return false;
                // The chunk is copied because read() reuses its buffer for the next one.
                ready.emplace_back(data, size);
                changed.notify_all();
                return true;
            });
        } catch (const std::bad_alloc &) {
            error = kReadOutOfMemory;
        } catch (...) {
            error = kReadFailed;
        }
        std::lock_guard lock(mutex);
        producerError = std::move(error);
        done = true;
        changed.notify_all();
    });

    bool sinkStopped = false;
    while (true) {
        std::string chunk;
        {
            std::unique_lock lock(mutex);
            // After `done`, the loop keeps taking chunks until the queue is empty, so no chunk
            // read before the end is lost.
            changed.wait(lock, [&] { return done || !ready.empty(); });
            if (ready.empty())
                break;
            chunk = std::move(ready.front());
            ready.pop_front();
            changed.notify_all();
        }
        // `sink` runs outside the lock, so the other thread keeps inflating while the chunk is
        // handled.
        if (!sink(chunk.data(), chunk.size())) {
            sinkStopped = true;
            break;
        }
    }
    {
        std::lock_guard lock(mutex);
        // This must come before join: a reading thread still waiting for room would otherwise wait
        // forever after the sink quit early.
        stop = true;
        changed.notify_all();
    }
    producer.join();
    // A stop asked for by `sink` is not reported as an error.
    return sinkStopped ? std::string() : producerError;
}

std::string ZipArchive::readAll(const std::string &name, std::size_t limit, std::string &error) const
{
    std::string out;
    error = read(name, limit, [&](const char *data, std::size_t size) {
        out.append(data, size);
        return true;
    });
    return out;
}

std::string_view localName(std::string_view qualified)
{
    // Takes the text after the last colon: "x:row" gives "row", and a name without a colon is
    // returned as it is.
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

const char *xmlAttribute(const char **attributes, std::string_view name)
{
    // expat passes attributes as alternating name and value entries ended by a null. The first
    // whose local name matches wins, whatever its prefix.
    for (int i = 0; attributes[i]; i += 2)
        if (localName(attributes[i]) == name)
            return attributes[i + 1];
    return nullptr;
}

namespace
{
struct ParseState
{
    XML_Parser parser;
    XmlHandler *handler;
    bool doctype = false;
};

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attributes)
{
    auto *st = static_cast<ParseState *>(data);
    st->handler->startElement(localName(name), attributes);
    // A handler stops the parse by setting `failure`. XML_StopParser with XML_FALSE cannot be
    // resumed, so XML_Parse then fails and feed() returns false.
    if (!st->handler->failure.empty())
        XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL onEnd(void *data, const XML_Char *name)
{
    auto *st = static_cast<ParseState *>(data);
    st->handler->endElement(localName(name));
    if (!st->handler->failure.empty())
        XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL onText(void *data, const XML_Char *text, int len)
{
    auto *st = static_cast<ParseState *>(data);
    st->handler->characters(std::string_view(text, static_cast<std::size_t>(len)));
    if (!st->handler->failure.empty())
        XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    auto *st = static_cast<ParseState *>(data);
    // Any DOCTYPE ends parsing at once; error() reports it first.
    st->doctype = true;
    XML_StopParser(st->parser, XML_FALSE);
}

class Parser
{
public:
    explicit Parser(XmlHandler &handler)
    {
        // The encoding is fixed to UTF-8, whatever the document's declaration says.
        m_state.parser = XML_ParserCreate("UTF-8");
        m_state.handler = &handler;
        XML_SetUserData(m_state.parser, &m_state);
        XML_SetElementHandler(m_state.parser, onStart, onEnd);
        XML_SetCharacterDataHandler(m_state.parser, onText);
        XML_SetStartDoctypeDeclHandler(m_state.parser, onDoctype);
    }
    ~Parser() { XML_ParserFree(m_state.parser); }

    // False when parsing stopped; error() says why.
    bool feed(const char *data, std::size_t size, bool last)
    {
        if (XML_Parse(m_state.parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK)
            return true;
        return false;
    }
    std::string error() const
    {
        // The order matters: a stop for a DTD or a handler failure also makes expat report an
        // error, so those reasons must be checked before expat's own error.
        if (m_state.doctype)
            return "XML 声明了 DTD（办公文档从不如此），拒绝读取";
        if (!m_state.handler->failure.empty())
            return m_state.handler->failure;
        const auto line = std::to_string(XML_GetCurrentLineNumber(m_state.parser));
        std::cerr << "tabrimo: XML line " << line << ": " << XML_ErrorString(XML_GetErrorCode(m_state.parser)) << "\n";
        return "XML 格式有误（第 " + line + " 行），内容不完整或已损坏";
    }

private:
    ParseState m_state;
};
} // namespace

std::string parseXml(const ZipArchive &zip, const std::string &entry, std::size_t limit, XmlHandler &handler)
{
    Parser parser(handler);
    bool failed = false;
    // Chunks are fed as not final. Only the empty final feed below lets expat report a document
    // left unclosed.
    std::string error = zip.read(entry, limit, [&](const char *data, std::size_t size) {
        // expat takes at most INT_MAX bytes a call; chunks are 1 MB.
        if (!parser.feed(data, size, false)) {
            failed = true;
            return false;
        }
        return true;
    });
    // A parse failure is checked first: that failure is what made the sink stop the read.
    if (failed)
        return parser.error();
    if (!error.empty())
        return error;
    // The empty final call is made only once the whole part has been read without error.
    if (!parser.feed("", 0, true))
        return parser.error();
    return {};
}

std::string parseXml(std::string_view xml, XmlHandler &handler)
{
    Parser parser(handler);
    // The whole text goes to expat in one final call.
    if (!parser.feed(xml.data(), xml.size(), true))
        return parser.error();
    return {};
}

std::string resolvePartPath(std::string_view baseFolder, std::string_view target)
{
    std::string path;
    // A leading '/' means the target is relative to the archive root. Otherwise it is joined to
    // `baseFolder`, which must end in '/' for the join to form a path. For example, "xl/" +
    // "worksheets/../media/a.png" gives "xl/media/a.png".
    if (!target.empty() && target[0] == '/')
        path = std::string(target.substr(1));
    else
        path = std::string(baseFolder) + std::string(target);
    // Fold "a/b/../c" into "a/c".
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using `<=` lets the loop also take the segment after the last slash, and it runs once for an
    // empty path. A ".." above the root is dropped.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto &p : parts) {
        if (!out.empty())
            out += '/';
        out += p;
    }
    return out;
}
} // namespace tabrimo
