#include <string>

#include <gtest/gtest.h>

#include "formats/xml/xmlscanner.h"

using namespace tabrimo;

TEST(XmlScanner, EntitiesDecodeOrAreRefused)
{
    const struct
    {
        std::string raw;
        const char *decoded; // nullptr: refused
    } cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "a & b <c> \"d\" 'e'"},
        {"&#21517;&#23383;12&#x4E2D;&#X6587;", "名字12中文"},
        {"&#65;&#x41;&#127;&#128;&#2047;&#2048;&#65535;", "AA\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"&#128512;&#x10FFFF;", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        // Five decimal digits, on both sides of the surrogates and of four-byte characters.
        {"&#10000;&#55295;&#57344;&#65536;&#01234;", "\xE2\x9C\x90\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xD3\x92"},
        {"&#55296;", nullptr},
        {"&#57343;", nullptr},
        {"&#1234a;", nullptr},
        {"&#0000000065;", "A"}, // twelve characters up to ';' at most
        {"&#00000000065;", nullptr},
        {"&nbsp;", nullptr},
        {"a & b", nullptr},
        {"tail &", nullptr},
        {"&#;", nullptr},
        {"&#x;", nullptr},
        {"&#0;", nullptr},
        {"&#xD800;", nullptr},
        {"&#x110000;", nullptr},
        {"&#12a;", nullptr},
        {"&#x1G;", nullptr},
        {"&#65", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        std::string out = "before:";
        const bool ok = XmlScanner::decode(c.raw, out);
        EXPECT_EQ(ok, c.decoded != nullptr);
        if (c.decoded) {
            EXPECT_EQ(out, std::string("before:") + c.decoded);
        }
    }
}
