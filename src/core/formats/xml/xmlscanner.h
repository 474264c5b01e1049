#pragma once

#include <algorithm>
#include <cstring>
#include <span>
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

// A start tag's attributes, valid during the call that hands them over.
using XmlAttributes = std::span<const XmlAttribute>;

// Receives what the scanner finds; names are local names (prefixes dropped).
class XmlScanHandler
{
public:
    virtual ~XmlScanHandler() = default;
    virtual void start(std::string_view name, XmlAttributes attributes) = 0;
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
    // The scanning loop is made for the handler's own type: for a final class its calls are
    // direct and inline, which counts on the tens of millions of elements of a big sheet.
    template<class Handler>
    explicit XmlScanner(Handler &handler)
        : m_handler(handler)
        , m_scan(&XmlScanner::scanAs<Handler>)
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
    bool scan(std::string_view buffer, std::size_t &pos) { return (this->*m_scan)(buffer, pos); }
    template<class Handler>
    bool scanAs(std::string_view buffer, std::size_t &pos);
    // A tag at buf[pos] the plain reading did not take, read the general way, `pos` moved past
    // it; false on a failure, `incomplete` when the buffer ends inside it.
    template<class Handler>
    bool scanTagGenerally(Handler &handler, std::string_view buf, std::size_t &pos, bool &incomplete);
    bool fail(std::string why);

    XmlScanHandler &m_handler;
    bool (XmlScanner::*m_scan)(std::string_view, std::size_t &);
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::string m_error;
    std::string m_text;
    std::string m_attrValues;
    std::vector<XmlAttribute> m_attributes; // the first m_attributeCount are the tag's
    std::size_t m_attributeCount = 0;
    int m_depth = 0;
    bool m_seenRoot = false;
    bool m_fragment = false;
};

// Reads XML written the plain way nearly every writer writes it, step by step, for a reader that
// knows what comes next: unprefixed or prefixed names, `key="value"` attributes without
// entities, text up to a known closing tag. Each step moves on and returns true, or returns
// false on anything else (a CR or entity in a value, spaces around '=', the text ending), and
// the caller then leaves the input to XmlScanner, which takes all XML. XmlScanner reads its
// start tags with it too, so that both read a tag the same way.
class XmlCursor
{
public:
    explicit XmlCursor(std::string_view text)
        : m_start(text.data())
        , m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }
    std::size_t offset() const { return static_cast<std::size_t>(m_p - m_start); }
    void skipSpaces()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // Past spaces, whether the text has ended.
    bool atEnd()
    {
        skipSpaces();
        return m_p >= m_end;
    }
    // Moves past `text` when it comes next.
    bool take(std::string_view text)
    {
        if (static_cast<std::size_t>(m_end - m_p) < text.size() || std::memcmp(m_p, text.data(), text.size()) != 0)
            return false;
        m_p += text.size();
        return true;
    }
    // Moves past the start of the element `tag` ("<row") when it comes next; its attributes follow.
    bool opens(std::string_view tag)
    {
        if (static_cast<std::size_t>(m_end - m_p) <= tag.size() || std::memcmp(m_p, tag.data(), tag.size()) != 0)
            return false;
        const char after = m_p[tag.size()];
        if (after != ' ' && after != '>' && after != '/')
            return false;
        m_p += tag.size();
        return true;
    }
    // Moves past the start of whatever element comes next, giving its local name.
    bool opensAny(std::string_view &local)
    {
        if (m_p >= m_end || *m_p != '<')
            return false;
        const char *const start = ++m_p;
        const char *localStart = m_p;
        while (m_p < m_end && *m_p != ' ' && *m_p != '>' && *m_p != '/') {
            if (*m_p == ':')
                localStart = m_p + 1;
            else if (*m_p == '<' || *m_p == '"' || *m_p == '\'' || *m_p == '=' || *m_p == '\t' || *m_p == '\n'
                || *m_p == '\r' || *m_p == '!' || *m_p == '?')
                return false;
            ++m_p;
        }
        local = std::string_view(localStart, static_cast<std::size_t>(m_p - localStart));
        return m_p < m_end && m_p != start;
    }
    // The attributes up to the tag's end, each (local name, value) to `take`; `empty` for "/>".
    template<class Take>
    bool attributes(Take &&take, bool &empty)
    {
        while (true) {
            skipSpaces();
            if (m_p >= m_end)
                return false;
            if (*m_p == '>') {
                ++m_p;
                empty = false;
                return true;
            }
            if (*m_p == '/') {
                if (m_end - m_p < 2 || m_p[1] != '>')
                    return false;
                m_p += 2;
                empty = true;
                return true;
            }
            const char *name = m_p;
            const char *const keyStart = m_p;
            while (m_p < m_end && *m_p != '=') {
                if (*m_p == ':')
                    name = m_p + 1; // by local name, as XmlScanner gives them
                else if (*m_p == ' ' || *m_p == '>' || *m_p == '/' || *m_p == '<' || *m_p == '"' || *m_p == '\''
                    || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')
                    return false;
                ++m_p;
            }
            if (m_end - m_p < 2 || m_p == keyStart || (m_p[1] != '"' && m_p[1] != '\''))
                return false;
            const std::string_view key(name, static_cast<std::size_t>(m_p - name));
            const char quote = m_p[1];
            m_p += 2;
            const char *const value = m_p; // values are short: a loop beats memchr's call
            while (m_p < m_end && *m_p != quote && *m_p != '&' && *m_p != '<' && *m_p != '\r')
                ++m_p;
            if (m_p >= m_end || *m_p != quote)
                return false;
            take(key, std::string_view(value, static_cast<std::size_t>(m_p - value)));
            ++m_p;
        }
    }
    // The text up to the next tag, which must be `closing` ("</v>"), moved past; appended to
    // `keep` (decoded) when given.
    bool textUntil(std::string_view closing, std::string *keep);

private:
    const char *m_start;
    const char *m_p;
    const char *m_end;
};

// What the scanning loop below needs; the rest lies in xmlscanner.cpp.
namespace xmlscan
{
inline std::string_view localOf(std::string_view q)
{
    for (std::size_t k = q.size(); k-- > 0;)
        if (q[k] == ':')
            return q.substr(k + 1);
    return q;
}

// Sets the next attribute, reusing the room of earlier tags': a sheet has millions of tags.
inline void addAttribute(
    std::vector<XmlAttribute> &attributes, std::size_t &count, std::string_view name, std::string_view value)
{
    if (count == attributes.size()) [[unlikely]]
        attributes.resize(count + 8);
    attributes[count].name = name;
    attributes[count].value = value;
    ++count;
}

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether `raw` holds neither an entity nor a CR, i.e. means just what it says.
inline bool isPlain(std::string_view raw)
{
    return raw.find('&') == std::string_view::npos && raw.find('\r') == std::string_view::npos;
}

// Hands a run of text to the handler, decoded only where it holds an entity or a CR; false on
// an unknown or broken entity.
template<class Handler>
inline bool passText(Handler &handler, std::string_view raw, std::string &scratch)
{
    if (isPlain(raw)) {
        handler.text(raw);
        return true;
    }
    scratch.clear();
    if (!XmlScanner::decode(raw, scratch))
        return false;
    handler.text(scratch);
    return true;
}

enum class Markup
{
    Passed,
    Incomplete, // goes on in the next piece
    Dtd,
};

// A declaration, comment or CDATA section at `pos` ("<?" or "<!"): moves `pos` past it. CDATA
// inside an element is text, its line ends made \n.
Markup passMarkup(
    std::string_view buf, std::size_t &pos, bool inElement, XmlScanHandler &handler, std::string &scratch);
// The tag opened at `pos` ends at the first '>' outside a quoted attribute value; npos when the
// buffer ends first; `strayLt` when a '<' comes first.
std::size_t tagClose(std::string_view buf, std::size_t pos, bool &strayLt);
// The attributes of a start tag from body[k] on, decoded into `values`; the failure, or nullptr.
const char *readAttributes(std::string_view body, std::size_t k, std::string &values,
    std::vector<XmlAttribute> &attributes, std::size_t &count);

// A start tag at buf[pos] read by the cursor: its name, attributes and end. False for anything
// the cursor does not take, which the general reading then takes from the start, so that both
// agree on every input.
inline bool readPlainStartTag(std::string_view buf, std::size_t pos, std::string_view &name,
    std::vector<XmlAttribute> &attributes, std::size_t &count, bool &empty, std::size_t &after)
{
    XmlCursor cursor(buf.substr(pos));
    if (!cursor.opensAny(name) || name.empty())
        return false;
    if (!cursor.attributes(
            [&](std::string_view key, std::string_view value) { addAttribute(attributes, count, key, value); }, empty))
        return false;
    after = pos + cursor.offset();
    return true;
}
} // namespace xmlscan

template<class Handler>
bool XmlScanner::scanAs(std::string_view buf, std::size_t &at)
{
    using namespace xmlscan;
    Handler &handler = static_cast<Handler &>(m_handler);
    std::size_t pos = at;
    while (pos < buf.size()) {
        if (buf[pos] != '<') {
            std::size_t lt = buf.find('<', pos);
            if (lt == std::string_view::npos)
                break; // the text may go on in the next piece
            if ((m_depth > 0 || m_fragment) && !passText(handler, buf.substr(pos, lt - pos), m_text))
                return fail("XML 文本中有未知或残缺的实体");
            pos = lt;
            continue;
        }
        // buf[pos] == '<'
        if (pos + 1 >= buf.size())
            break;
        const char next = buf[pos + 1];
        // A piece cut out of a longer part may begin inside a comment, CDATA or instruction
        // whose start lies before the cut: a piece holding any is scanned in order instead.
        if (m_fragment && (next == '?' || next == '!'))
            return fail("XML 片段中有注释、CDATA 或处理指令");
        if (next == '?' || next == '!') {
            const Markup markup = passMarkup(buf, pos, m_depth > 0, m_handler, m_text);
            if (markup == Markup::Incomplete)
                break;
            if (markup == Markup::Dtd)
                return fail("XML 声明了 DTD（办公文档从不如此），拒绝读取");
            continue;
        }
        if (next == '/') {
            // An end tag as writers write it, `</name>`, read in one pass.
            std::size_t k = pos + 2;
            while (
                k < buf.size() && buf[k] != '>' && buf[k] != '<' && buf[k] != '"' && buf[k] != '\'' && !isSpace(buf[k]))
                ++k;
            if (k < buf.size() && buf[k] == '>') {
                if (--m_depth < 0)
                    return fail(m_fragment ? "XML 片段闭合了未打开的元素" : "XML 中有结束标记没有对应的开始标记");
                handler.end(localOf(buf.substr(pos + 2, k - pos - 2)));
                pos = k + 1;
                if (!handler.failure.empty())
                    return fail(handler.failure);
                continue;
            }
        } else {
            std::string_view name;
            bool empty = false;
            std::size_t after = 0;
            m_attributeCount = 0;
            if (readPlainStartTag(buf, pos, name, m_attributes, m_attributeCount, empty, after)) {
                if (m_depth == 0 && m_seenRoot && !m_fragment)
                    return fail("XML 有多个根元素");
                m_seenRoot = true;
                pos = after;
                handler.start(name, XmlAttributes(m_attributes.data(), m_attributeCount));
                if (empty)
                    handler.end(name);
                else
                    ++m_depth;
                if (!handler.failure.empty())
                    return fail(handler.failure);
                continue;
            }
        }
        bool incomplete = false;
        if (!scanTagGenerally(handler, buf, pos, incomplete))
            return false;
        if (incomplete)
            break;
    }
    at = pos;
    return true;
}
template<class Handler>
bool XmlScanner::scanTagGenerally(Handler &handler, std::string_view buf, std::size_t &pos, bool &incomplete)
{
    using namespace xmlscan;
    bool strayLt = false;
    const std::size_t close = tagClose(buf, pos, strayLt);
    if (strayLt)
        return fail("XML 标记中出现“<”");
    if (close == std::string_view::npos) {
        incomplete = true;
        return true;
    }
    const std::string_view tag = buf.substr(pos + 1, close - pos - 1);
    pos = close + 1;
    if (!tag.empty() && tag[0] == '/') {
        std::size_t e = 1;
        while (e < tag.size() && !isSpace(tag[e]))
            ++e;
        if (--m_depth < 0)
            return fail(m_fragment ? "XML 片段闭合了未打开的元素" : "XML 中有结束标记没有对应的开始标记");
        handler.end(localOf(tag.substr(1, e - 1)));
    } else {
        const bool empty = !tag.empty() && tag.back() == '/';
        const std::string_view body = empty ? tag.substr(0, tag.size() - 1) : tag;
        std::size_t e = 0;
        while (e < body.size() && !isSpace(body[e]))
            ++e;
        const std::string_view name = localOf(body.substr(0, e));
        if (name.empty())
            return fail("XML 中有元素没有名称");
        if (m_depth == 0 && m_seenRoot && !m_fragment)
            return fail("XML 有多个根元素");
        m_seenRoot = true;
        m_attributeCount = 0;
        m_attrValues.clear();
        m_attrValues.reserve(body.size()); // decoding never lengthens a value
        if (const char *why = readAttributes(body, e, m_attrValues, m_attributes, m_attributeCount))
            return fail(why);
        handler.start(name, XmlAttributes(m_attributes.data(), m_attributeCount));
        if (empty)
            handler.end(name);
        else
            ++m_depth;
    }
    if (!handler.failure.empty())
        return fail(handler.failure);
    return true;
}
} // namespace tabrimo
