#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tabrimo
{
// A zip archive opened for reading (the container of .xlsx, .docx and .ods).
class ZipArchive
{
public:
    // Empty `error` on success.
    ZipArchive(const std::string &path, std::string &error);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool has(const std::string &name) const;
    // The inflated size the archive states for an entry (0 when unknown).
    std::size_t statedSize(const std::string &name) const;
    // Streams an entry's inflated bytes to `sink` in chunks; stops with an error once more than
    // `limit` bytes came out (a zip bomb) or the data is damaged. Empty on success.
    std::string read(const std::string &name, std::size_t limit,
        const std::function<bool(const char *data, std::size_t size)> &sink) const;
    // As read(), with the inflating on a second thread so that it overlaps the work of `sink`
    // (for the big sheet parts).
    std::string readOverlapped(const std::string &name, std::size_t limit,
        const std::function<bool(const char *data, std::size_t size)> &sink) const;
    // The whole entry as a string (for small parts).
    std::string readAll(const std::string &name, std::size_t limit, std::string &error) const;

private:
    zip *m_zip = nullptr;
};

// Receives the elements of an XML stream by local name (prefixes dropped, so Strict and
// Transitional documents read alike).
class XmlHandler
{
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(std::string_view name, const char **attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void characters(std::string_view text) = 0;
    // Set to stop the parse with this reason.
    std::string failure;
};

// The value of an attribute by local name, or nullptr.
const char *xmlAttribute(const char **attributes, std::string_view localName);
std::string_view localName(std::string_view qualified);

// Parses an entry of the archive as XML. Documents that declare a DTD are refused: office files
// never carry one, and entity tricks live there. Empty on success.
std::string parseXml(const ZipArchive &zip, const std::string &entry, std::size_t limit, XmlHandler &handler);
// Parses XML held in memory.
std::string parseXml(std::string_view xml, XmlHandler &handler);

// Resolves a relationship target against the folder of the part that names it.
std::string resolvePartPath(std::string_view baseFolder, std::string_view target);
} // namespace tabrimo
