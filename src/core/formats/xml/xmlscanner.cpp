#include "formats/xml/xmlscanner.h"

#include <algorithm>
#include <cstring>

#include "text/encoding.h"

namespace tabrimo
{
namespace
{
std::string_view localOf(std::string_view q)
{
    const std::size_t colon = q.rfind(':');
    return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Hands a run of text to the handler, decoded only where it holds an entity or a CR; false on
// an unknown or broken entity.
inline bool passText(XmlScanHandler &handler, std::string_view raw, std::string &scratch)
{
    if (raw.find('&') == std::string_view::npos && raw.find('\r') == std::string_view::npos) {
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
inline std::size_t tagClose(std::string_view buf, std::size_t pos, bool &strayLt)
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

// The attributes of a start tag from body[k] on: their values decoded one after another into
// `values`, each one's span there and its local name kept. The failure, or nullptr.
inline const char *readAttributes(std::string_view body, std::size_t k, std::string &values,
    std::vector<std::pair<std::size_t, std::size_t>> &spans, std::vector<std::string_view> &names)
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
        const std::size_t valueEnd = body.find(q, k);
        if (valueEnd == std::string_view::npos)
            return "XML 中有属性值缺少结尾的引号";
        const std::string_view raw = body.substr(k, valueEnd - k);
        const std::size_t start = values.size();
        if (!XmlScanner::decode(raw, values))
            return "XML 属性中有未知或残缺的实体";
        spans.emplace_back(start, values.size() - start);
        names.push_back(localOf(attrName));
        k = valueEnd + 1;
    }
    return nullptr;
}
} // namespace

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
            if (q >= limit || *q != ';' || q == digits || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                ok = false;
                break;
            }
            o = putUtf8(o, cp);
            p = q + 1;
            continue;
        }
        const char *semi = static_cast<const char *>(std::memchr(p, ';', static_cast<std::size_t>(limit - p)));
        if (!semi) {
            ok = false;
            break;
        }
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
            ok = false; // no other entity exists without a DTD
            break;
        }
        p = semi + 1;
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

bool XmlScanner::scan(std::string_view buf, std::size_t &at)
{
    std::size_t pos = at;
    while (pos < buf.size()) {
        if (buf[pos] != '<') {
            std::size_t lt = buf.find('<', pos);
            if (lt == std::string_view::npos)
                break; // the text may go on in the next piece
            if ((m_depth > 0 || m_fragment) && !passText(m_handler, buf.substr(pos, lt - pos), m_text))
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
        bool strayLt = false;
        const std::size_t close = tagClose(buf, pos, strayLt);
        if (strayLt)
            return fail("XML 标记中出现“<”");
        if (close == std::string_view::npos)
            break;
        const std::string_view tag = buf.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        if (!tag.empty() && tag[0] == '/') {
            std::size_t e = 1;
            while (e < tag.size() && !isSpace(tag[e]))
                ++e;
            if (--m_depth < 0)
                return fail(m_fragment ? "XML 片段闭合了未打开的元素" : "XML 中有结束标记没有对应的开始标记");
            m_handler.end(localOf(tag.substr(1, e - 1)));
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
            m_attributes.clear();
            m_attrValues.clear();
            m_attrSpans.clear();
            m_attrNames.clear();
            if (const char *why = readAttributes(body, e, m_attrValues, m_attrSpans, m_attrNames))
                return fail(why);
            for (std::size_t a = 0; a < m_attrNames.size(); ++a)
                m_attributes.push_back({m_attrNames[a],
                    std::string_view(m_attrValues).substr(m_attrSpans[a].first, m_attrSpans[a].second)});
            m_handler.start(name, m_attributes);
            if (empty)
                m_handler.end(name);
            else
                ++m_depth;
        }
        if (!m_handler.failure.empty())
            return fail(m_handler.failure);
    }
    at = pos;
    return true;
}
} // namespace tabrimo
