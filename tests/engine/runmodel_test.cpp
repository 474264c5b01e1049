// The engine against the reference model of the run (runmodel.cpp) on generated cases: every
// result table (cells, own text colours, highlighted rows, notes, size, header rows), the result
// tab names, the status text and its colour, the messages, the tables in use and the ticks.
//
// TABRIMO_MODEL_CASES=N runs N cases instead of the few thousand of a test run, and
// TABRIMO_MODEL_SEED=S starts at seed S (a failure names the seed of its case).

#include <cstdlib>

#include <gtest/gtest.h>

#include "commands/run.h"
#include "fakeui.h"
#include "runcases.h"

using namespace tabrimo;
using namespace tabrimo::testing;

namespace
{
std::uint32_t envNumber(const char *name, std::uint32_t fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}
} // namespace

TEST(RunModel, EngineAgreesWithTheModelOnGeneratedCases)
{
    const std::uint32_t cases = envNumber("TABRIMO_MODEL_CASES", 3000);
    const std::uint32_t first = envNumber("TABRIMO_MODEL_SEED", 1);
    int failures = 0;
    for (std::uint32_t seed = first; seed < first + cases && failures < 3; ++seed) {
        const Case c = Generator(seed).next();
        Workspace ws;
        load(ws, c);
        ws.includeAdditionsBox.checked = c.request.includeAdditions;
        const model::Outcome expected = model::runModel(ws, c.request);
        FakeUi ui;
        compareExtractClicked(ws, ui, c.request);
        const std::string d = difference(ws, ui, expected);
        if (!d.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << "\n" << c.describe() << d;
        }
    }
}

// The model's folding, against the options' own examples: the model must be right before it
// can judge the engine.
TEST(RunModel, FoldingFollowsTheOptionsDefinitions)
{
    struct Row
    {
        const char *text;
        MatchOptions options;
        const char *folded;
    };
    MatchOptions cased, width, white, punct, numeric, numericPunct;
    cased.ignoreCase = width.foldWidth = white.ignoreWhitespace = punct.ignorePunctuation = numeric.numeric = true;
    numericPunct.numeric = numericPunct.ignorePunctuation = true;
    const Row rows[] = {
        {" 张 　三 ", {}, "张三"},
        {"张\t三", {}, "张\t三"},
        {"张\t三\u00a0", white, "张三"},
        {"11010119900101123x", cased, "11010119900101123x"},
        {"11010119900101123X", cased, "11010119900101123x"},
        {"ΩΜΕΓΑ Привет", cased, "ωμεγαпривет"},
        {"ＡＢＣ１２３", width, "ABC123"},
        {"。、", width, "。、"},
        {"北京市（朝阳区）", punct, "北京市朝阳区"},
        {"A-123", punct, "A123"},
        {"00123", numeric, "123"},
        {"123.0", numeric, "123"},
        {"1,234", numeric, "1234"},
        {"12,34", numeric, "12,34"},
        {"5%", numeric, "0.05"},
        {"-0", numeric, "0"},
        {"12.5", numericPunct, "12.5"},
        {"A-1.5", numericPunct, "A15"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(model::foldedText(r.text, r.options), r.folded) << r.text;
}
