#include "formats/xml/xmlscanner.h"

#include <algorithm>
#include <cstring>

#include "text/encoding.h"

namespace tabrimo
{
namespace xmlscan
{
// A declaration, comment or CDATA section at `pos` ("<?" or "<!"): moves `pos` past it. CDATA
// inside an element is text, its line ends made \n.
Markup passMarkup(std::string_view buf, std::size_t &pos, bool inElement, XmlScanHandler &handler, std::string &scratch)
{
    if (buf[pos + 1] == '?') {
        const std::size_t end = buf.find("?>", pos + 2);
        if (end == std::string_view::npos)
            return Markup::Incomplete;
        pos = end + 2;
        return Markup::Passed;
    }
    if (buf.size() - pos < 9)
        return Markup::Incomplete;
    if (buf.compare(pos, 4, "<!--") == 0) {
        const std::size_t end = buf.find("-->", pos + 4);
        if (end == std::string_view::npos)
            return Markup::Incomplete;
        pos = end + 3;
        return Markup::Passed;
    }
    if (buf.compare(pos, 9, "<![CDATA[") != 0)
        return Markup::Dtd;
    const std::size_t end = buf.find("]]>", pos + 9);
    if (end == std::string_view::npos)
        return Markup::Incomplete;
    if (inElement) {
        const std::string_view raw = buf.substr(pos + 9, end - pos - 9);
        if (raw.find('\r') == std::string_view::npos) {
            handler.text(raw);
        } else {
            scratch.clear();
            for (std::size_t k = 0; k < raw.size(); ++k)
                if (raw[k] != '\r')
                    scratch.push_back(raw[k]);
                else if (k + 1 >= raw.size() || raw[k + 1] != '\n')
                    scratch.push_back('\n');
            handler.text(scratch);
        }
    }
    pos = end + 3;
    return Markup::Passed;
}

// The tag opened at `pos` ends at the first '>' outside a quoted attribute value: one pass, so
// that a quote left open in a broken file costs no more than the rest of the buffer. npos when
// the buffer ends first; `strayLt` when a '<' comes first.
std::size_t tagClose(std::string_view buf, std::size_t pos, bool &strayLt)
{
    char quote = 0;
    for (std::size_t k = pos + 1; k < buf.size(); ++k) {
        const char c = buf[k];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return k;
        } else if (c == '<') {
            strayLt = true;
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// The attributes of a start tag from body[k] on, each value a view of the tag itself where it
// holds nothing to decode (nearly always), else decoded into `values`, which was given room
// for the whole tag beforehand so that no view into it moves. The failure, or nullptr.
const char *readAttributes(std::string_view body, std::size_t k, std::string &values,
    std::vector<XmlAttribute> &attributes, std::size_t &count)
{
    while (k < body.size()) {
        while (k < body.size() && isSpace(body[k]))
            ++k;
        if (k >= body.size())
            break;
        const std::size_t nameStart = k;
        while (k < body.size() && body[k] != '=' && !isSpace(body[k]))
            ++k;
        const std::string_view attrName = body.substr(nameStart, k - nameStart);
        while (k < body.size() && isSpace(body[k]))
            ++k;
        if (k >= body.size() || body[k] != '=')
            return "XML 中有属性缺少值";
        ++k;
        while (k < body.size() && isSpace(body[k]))
            ++k;
        if (k >= body.size() || (body[k] != '"' && body[k] != '\''))
            return "XML 中有属性值缺少引号";
        const char q = body[k++];
        std::size_t valueEnd = k;
        bool plain = true;
        for (; valueEnd < body.size() && body[valueEnd] != q; ++valueEnd)
            plain = plain && body[valueEnd] != '&' && body[valueEnd] != '\r';
        if (valueEnd >= body.size())
            return "XML 中有属性值缺少结尾的引号";
        const std::string_view raw = body.substr(k, valueEnd - k);
        if (plain) {
            addAttribute(attributes, count, localOf(attrName), raw);
        } else {
            const std::size_t start = values.size();
            if (!XmlScanner::decode(raw, values))
                return "XML 属性中有未知或残缺的实体";
            addAttribute(attributes, count, localOf(attrName), std::string_view(values).substr(start));
        }
        k = valueEnd + 1;
    }
    return nullptr;
}
// The entity at `p` written at `o`, both moved past it; false when it is unknown or broken.
inline bool decodeEntity(const char *&p, const char *end, char *&o)
{
    // An entity: at most twelve characters up to its ';'.
    const char *const limit = p + std::min<std::ptrdiff_t>(end - p, 13);
    if (p + 1 < limit && p[1] == '#') {
        const bool hex = p + 2 < limit && (p[2] == 'x' || p[2] == 'X');
        const char *q = p + (hex ? 3 : 2);
        const char *const digits = q;
        std::uint32_t cp = 0;
        for (; q < limit && *q != ';'; ++q) {
            const char c = *q;
            unsigned d = 16;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            cp = cp * (hex ? 16 : 10) + d;
            if (d == 16 || cp > 0x10FFFF)
                break;
        }
        if (q >= limit || *q != ';' || q == digits || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        o = putUtf8(o, cp);
        p = q + 1;
        return true;
    }
    const char *semi = static_cast<const char *>(std::memchr(p, ';', static_cast<std::size_t>(limit - p)));
    if (!semi)
        return false;
    const std::string_view ent(p + 1, static_cast<std::size_t>(semi - p - 1));
    if (ent == "amp") {
        *o++ = '&';
    } else if (ent == "lt") {
        *o++ = '<';
    } else if (ent == "gt") {
        *o++ = '>';
    } else if (ent == "quot") {
        *o++ = '"';
    } else if (ent == "apos") {
        *o++ = '\'';
    } else {
        return false; // no other entity exists without a DTD
    }
    p = semi + 1;
    return true;
}

} // namespace xmlscan

using xmlscan::decodeEntity;
using xmlscan::isSpace;

bool XmlCursor::textUntil(std::string_view closing, std::string *keep)
{
    const char *lt = static_cast<const char *>(std::memchr(m_p, '<', static_cast<std::size_t>(m_end - m_p)));
    if (!lt)
        return false;
    const std::string_view raw(m_p, static_cast<std::size_t>(lt - m_p));
    m_p = lt;
    if (!take(closing))
        return false;
    if (keep && !raw.empty()) {
        if (xmlscan::isPlain(raw))
            keep->append(raw);
        else if (!XmlScanner::decode(raw, *keep))
            return false;
    }
    return true;
}

bool XmlScanner::decode(std::string_view raw, std::string &out)
{
    // Writers spell every CJK character of a big sheet as a numeric entity, so this runs over
    // hundreds of megabytes: it writes straight into `out`, which never needs more room than the
    // raw text (no entity is shorter than the four bytes of UTF-8 it can stand for).
    const std::size_t base = out.size();
    out.resize(base + raw.size());
    char *o = out.data() + base;
    const char *p = raw.data(), *const end = p + raw.size();
    bool ok = true;
    while (p < end) {
        if (*p != '&') {
            const char *amp = static_cast<const char *>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
            const char *stop = amp ? amp : end;
            if (!std::memchr(p, '\r', static_cast<std::size_t>(stop - p))) {
                std::memcpy(o, p, static_cast<std::size_t>(stop - p));
                o += stop - p;
                p = stop;
                continue;
            }
            // A parser reads CR LF and a lone CR as LF (only a CR written as &#13; stays one), so
            // a cell the application shows on two lines holds no stray CR.
            for (; p < stop; ++p) {
                if (*p != '\r')
                    *o++ = *p;
                else if (p + 1 >= end || p[1] != '\n')
                    *o++ = '\n';
            }
            continue;
        }
        if (!decodeEntity(p, end, o)) {
            ok = false;
            break;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return ok;
}

bool XmlScanner::fail(std::string why)
{
    if (m_error.empty())
        m_error = std::move(why);
    return false;
}

bool XmlScanner::feed(const char *data, std::size_t size)
{
    if (!m_error.empty())
        return false;
    // Keep the unfinished tail and add the new piece.
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(data, size);
    return scan(m_buffer, m_pos);
}

bool XmlScanner::scanFragment(std::string_view fragment)
{
    m_fragment = true;
    std::size_t pos = 0;
    if (!scan(fragment, pos))
        return false;
    if (pos != fragment.size() || m_depth != 0)
        return fail("XML 片段在元素中间结束");
    return true;
}

bool XmlScanner::finish()
{
    if (!m_error.empty())
        return false;
    if (m_pos < m_buffer.size()) {
        const std::string_view rest = std::string_view(m_buffer).substr(m_pos);
        for (const char c : rest)
            if (!isSpace(c))
                return fail("XML 在元素中间结束（内容不完整）");
    }
    if (!m_seenRoot || m_depth != 0)
        return fail("XML 在根元素闭合前结束（内容不完整）");
    return true;
}

} // namespace tabrimo
