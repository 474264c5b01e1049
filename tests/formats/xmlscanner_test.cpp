/*
 * Tests XmlScanner in two ways. The static decode turns entity and character references into
 * UTF-8, appends the result to a string, and returns false to refuse the input. Feed and finish
 * scan a whole document and report start tags, end tags and text to an XmlScanHandler. Each case
 * table pairs an input with the expected output, or with nullptr where the call must fail.
 * Recorder flattens the handler's events into one string, so a whole scan compares as a single
 * value.
 */
#include <string>

#include <gtest/gtest.h>

#include "formats/xml/xmlscanner.h"

using namespace tabrimo;

TEST(XmlScanner, EntitiesDecodeOrAreRefused)
{
    const struct
    {
        std::string raw;
        // A nullptr here means decode must return false; the content of out is then left
        // unchecked.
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
        // Because out already holds text, the test shows that decode appends after what is there
        // rather than replacing it.
        std::string out = "before:";
        const bool ok = XmlScanner::decode(c.raw, out);
        // The result must be true exactly when the case gives a decoded string, and false for
        // every refused one.
        EXPECT_EQ(ok, c.decoded != nullptr);
        if (c.decoded) {
            EXPECT_EQ(out, std::string("before:") + c.decoded);
        }
    }
}

namespace
{
// Writes what the scanner reports as one line: "<name k=v …>", "text", "</name>".
class Recorder : public XmlScanHandler
{
public:
    // Attributes are written in the order the scanner reports them, with their values as reported,
    // so a value holding "&amp;" shows up as "&".
    void start(std::string_view name, XmlAttributes attributes) override
    {
        events += "<" + std::string(name);
        for (const XmlAttribute &a : attributes)
            events += " " + std::string(a.name) + "=" + std::string(a.value);
        events += ">";
    }
    void end(std::string_view name) override { events += "</" + std::string(name) + ">"; }
    // Text is appended bare, with no separator, so it sits directly between the tags around it.
    void text(std::string_view text) override { events += text; }
    std::string events;
};
} // namespace

// Start tags are read one way when written plainly and another way otherwise: whatever the way,
// the same tag gives the same events, and a broken one fails.
TEST(XmlScanner, StartTagsReadAlikeInEveryForm)
{
    const struct
    {
        std::string xml;
        const char *events; // nullptr: the scan fails
    } cases[] = {
        {R"(<a x="1" y='2'/>)", "<a x=1 y=2></a>"},
        {R"(<a x="1"y="2">t</a>)", "<a x=1 y=2>t</a>"},
        {R"(<p:a p:x="1" q="2">t</p:a>)", "<a x=1 q=2>t</a>"},
        {R"(<a x = "1" y= '2' >t</a >)", "<a x=1 y=2>t</a>"},
        {"<a\tx=\"1\"\n/>", "<a x=1></a>"},
        {R"(<a x="1&amp;2" y="&#x4E2D;"/>)", "<a x=1&2 y=中></a>"},
        {R"(<a x="b>c" y="d/e"/>)", "<a x=b>c y=d/e></a>"},
        {R"(<a k1="1" k2="2" k3="3" k4="4" k5="5" k6="6" k7="7" k8="8" k9="9" k10="10"><b/></a>)",
            "<a k1=1 k2=2 k3=3 k4=4 k5=5 k6=6 k7=7 k8=8 k9=9 k10=10><b></b></a>"},
        {R"(<a><b x="1"/><b x="&lt;"/></a>)", "<a><b x=1></b><b x=<></b></a>"},
        {R"(<a x=1/>)", nullptr},
        {R"(<a x="1/>)", nullptr},
        {R"(<a x="&nbsp;"/>)", nullptr},
        {R"(<a x/>)", nullptr},
        {R"(<p:/>)", nullptr},
        {R"(<a x="1" <b/>)", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml);
        Recorder recorder;
        XmlScanner scanner(recorder);
        // Each document goes in through one feed call, and finish runs only if that feed
        // succeeded.
        const bool ok = scanner.feed(c.xml.data(), c.xml.size()) && scanner.finish();
        EXPECT_EQ(ok, c.events != nullptr) << scanner.error();
        if (c.events) {
            EXPECT_EQ(recorder.events, c.events);
        }
    }
}
