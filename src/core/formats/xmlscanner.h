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
    const std::string &error() const { return m_error; }

private:
    // Scans what is complete in m_buffer from m_pos; returns false on a failure.
    bool scan();
    bool fail(std::string why);
    static bool decode(std::string_view raw, std::string &out);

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
};
} // namespace tabrimo
