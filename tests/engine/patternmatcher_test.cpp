/*
 * Checks PatternMatcher against a brute-force containsWhole over every pattern, with and without
 * ASCII case folding. The texts mix ASCII, CJK and invalid bytes, and the pattern list repeats its
 * first entry.
 */
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "engine/patternmatcher.h"
#include "text/text.h"

using namespace tabrimo;

namespace
{
// Only ASCII capitals are lowered; other bytes, multi-byte characters included, pass through
// unchanged, which matches the folding PatternMatcher is given.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}
} // namespace

// The matcher must report exactly the patterns a plain whole-character search finds.
TEST(PatternMatcher, AgreesWithPlainSearch)
{
    std::mt19937 rng(3);
    static const char *parts[] = {"a", "b", "A", "中", "文", "ab", "\xAD\xE6", "1"};
    auto word = [&](int maxLen) {
        std::string s;
        // Every pattern and text has at least one part, so no pattern is empty.
        const int n = 1 + rng() % maxLen;
        for (int i = 0; i < n; ++i)
            s += parts[rng() % 8];
        return s;
    };
    for (bool fold : {false, true}) {
        std::vector<std::string> patterns;
        for (int i = 0; i < 40; ++i)
            patterns.push_back(word(3));
        patterns.push_back(patterns[0]); // duplicates are reported under each index
        std::vector<std::string_view> views(patterns.begin(), patterns.end());
        PatternMatcher m(views, fold);
        for (int t = 0; t < 300; ++t) {
            const std::string text = word(8);
            std::set<std::size_t> expected, got;
            for (std::size_t p = 0; p < patterns.size(); ++p)
                if (fold ? containsWhole(lower(text), lower(patterns[p])) : containsWhole(text, patterns[p]))
                    expected.insert(p);
            // Each pattern index may be reported at most once per text; the set insert fails on a
            // second report.
            m.forEachContained(text, [&](std::size_t p) { EXPECT_TRUE(got.insert(p).second) << "reported twice"; });
            EXPECT_EQ(got, expected) << text;
            EXPECT_EQ(m.containsAny(text), !expected.empty()) << text;
        }
    }
}
