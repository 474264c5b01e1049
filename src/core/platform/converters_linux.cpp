#include <cerrno>
#include <iconv.h>

#include "platform/converters.h"

namespace tabrimo
{
bool systemKnowsEncoding(const std::string &name)
{
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

std::optional<std::string> systemDecode(std::string_view bytes, const std::string &name)
{
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t used = 0;
    bool ok = true;
    while (inLeft > 0) {
        char *dst = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        used = out.size() - outLeft;
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            ok = false;
            break;
        }
    }
    // A stateful converter (CP1255, CP1258) holds the last character back until it knows that
    // no combining mark follows: ask for it.
    while (ok) {
        char *dst = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t r = iconv(cd, nullptr, nullptr, &dst, &outLeft);
        used = out.size() - outLeft;
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno != E2BIG)
            ok = false;
        else
            out.resize(out.size() * 2);
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(used);
    return out;
}

namespace
{
class IconvEncoder : public SystemEncoder
{
public:
    explicit IconvEncoder(iconv_t cd)
        : m_cd(cd)
    {
    }
    ~IconvEncoder() override { iconv_close(m_cd); }

    std::string encode(std::string_view utf8) override
    {
        std::string out(utf8.size() * 2 + 8, '\0');
        char *in = const_cast<char *>(utf8.data());
        std::size_t inLeft = utf8.size();
        char *dst = out.data();
        std::size_t outLeft = out.size();
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(m_cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    const std::size_t used = out.size() - outLeft;
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    outLeft = out.size() - used;
                    continue;
                }
                // A character the target cannot hold (or a broken byte): skip it, mark the place.
                ++in;
                --inLeft;
                while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80)
                    ++in, --inLeft;
                if (outLeft == 0) {
                    const std::size_t used = out.size();
                    out.resize(out.size() * 2);
                    dst = out.data() + used;
                    outLeft = out.size() - used;
                }
                *dst++ = '?';
                --outLeft;
            }
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t m_cd;
};
} // namespace

std::unique_ptr<SystemEncoder> SystemEncoder::open(const std::string &name)
{
    const iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return std::make_unique<IconvEncoder>(cd);
}
} // namespace tabrimo
