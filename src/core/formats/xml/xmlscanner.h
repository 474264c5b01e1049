#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabrimo
{
struct XmlAttribute
{
    std::string_view name;  // local name
    std::string_view value; // entities already decoded
};

// Receives what the scanner finds; names are local names (prefixes dropped).
class XmlScanHandler
{
public:
    virtual ~XmlScanHandler() = default;
    virtual void start(std::string_view name, const std::vector<XmlAttribute> &attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view text) = 0;
    std::string failure; // set to stop the scan
};

// A lean streaming scanner for the plain XML of worksheet parts: elements, attributes, text,
// the predefined and numeric entities, CDATA, comments and processing instructions. It is
// several times faster than a general parser on the millions of small elements of a big sheet.
// A DTD is refused, as office files never carry one.
class XmlScanner
{
public:
    explicit XmlScanner(XmlScanHandler &handler)
        : m_handler(handler)
    {
    }
    // Feeds the next piece of the document; false once the scan failed (error() says why).
    bool feed(const char *data, std::size_t size);
    // Ends the document; false if it was cut short.
    bool finish();
    // Scans a piece of content on its own: a run of whole elements, as they follow each other
    // inside some parent (rows of a sheet, strings of a string table). False when the piece
    // is not that: an element left open or closing one outside it, a comment, CDATA or
    // processing instruction (which may hide a cut), or a failure. For a scanner of its own.
    bool scanFragment(std::string_view fragment);
    // Bytes fed but not scanned yet: the start of something the next piece completes.
    bool holdsUnfinished() const { return m_pos < m_buffer.size(); }
    const std::string &error() const { return m_error; }
    // Appends `raw` with its entities decoded to `out`; false on an unknown or broken entity.
    static bool decode(std::string_view raw, std::string &out);

private:
    // Scans what is complete in `buffer` from `pos`, moving `pos` past it; false on a failure.
    bool scan(std::string_view buffer, std::size_t &pos);
    bool fail(std::string why);

    XmlScanHandler &m_handler;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::string m_error;
    std::string m_text;
    std::string m_attrValues;
    std::vector<XmlAttribute> m_attributes;
    std::vector<std::pair<std::size_t, std::size_t>> m_attrSpans;
    std::vector<std::string_view> m_attrNames;
    int m_depth = 0;
    bool m_seenRoot = false;
    bool m_fragment = false;
};
} // namespace tabrimo
