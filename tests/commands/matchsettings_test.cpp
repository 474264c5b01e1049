/*
 * Drives the match-settings panel of a Workspace through its click and typing handlers and checks
 * what each handler enables, captions and tints. Operator 1 cycles 等同, 包含, 不含, 不等, and 所有等同 and
 * the second condition are offered only as allMatchesOffered and secondConditionOffered say. Two
 * seeded random walks check those rules after every event. A request built from a CompareJob must
 * equal the one built by clicking the panel to the same settings, and kept settings must be
 * restorable from any panel state the walks reach.
 */
#include <gtest/gtest.h>

#include "commands/comparejob.h"
#include "commands/matchsettings.h"
#include "commands/run.h"
#include "fakeui.h"

using namespace tabrimo;

namespace
{
// Returns the query-side tint, first checking that the query's table 7 shows the same text colour
// as the query group title, so a tint must reach both.
Rgb tint(const Workspace &ws)
{
    EXPECT_EQ(ws.query().table(7).textColour(), ws.queryGroupTitle.textColour);
    return ws.queryGroupTitle.textColour;
}
} // namespace

// From 等同 with condition 1 filled, each click advances one operator; under the two exclusions 所有等同
// is captioned 分表提取 and the second condition, its operator and the conjunction are disabled, and
// 所有等同 never ends up checked.
TEST(MatchSettings, Operator1CyclesThroughFourOperators)
{
    Workspace ws;
    condition1Changed(ws, "姓名");
    struct Step
    {
        const char *op;
        Rgb tint;
        bool allEqualEnabled;
        const char *caption;
        bool secondEnabled;
    } steps[] = {
        {"包含", colours::magenta, false, "所有等同", true},
        {"不含", colours::blue, true, "分表提取", false},
        {"不等", colours::red, true, "分表提取", false},
        {"等同", colours::black, true, "所有等同", true},
    };
    for (const auto &s : steps) {
        operator1Clicked(ws);
        EXPECT_EQ(ws.settings.operator1.text, s.op);
        EXPECT_EQ(tint(ws), s.tint) << s.op;
        EXPECT_EQ(ws.settings.allEqual.enabled, s.allEqualEnabled) << s.op;
        EXPECT_EQ(ws.settings.allEqual.caption, s.caption) << s.op;
        EXPECT_EQ(ws.settings.condition2.enabled, s.secondEnabled) << s.op;
        EXPECT_EQ(ws.settings.operator2.enabled, s.secondEnabled) << s.op;
        EXPECT_EQ(ws.settings.conjunction.enabled, s.secondEnabled) << s.op;
        EXPECT_FALSE(ws.settings.allEqual.checked);
    }
}

// With operator 2 at 包含, 所有等同 stays disabled whichever operator 1 shows; after four clicks
// operator 1 is back at 等同 yet tinted red, and only returning operator 2 to 等同 re-enables it and
// restores black.
TEST(MatchSettings, Operator2ContainsKeepsAllEqualDisabledThroughTheCycle)
{
    Workspace ws;
    condition1Changed(ws, "姓名");
    operator2Clicked(ws);
    EXPECT_EQ(ws.settings.operator2.text, "包含");
    EXPECT_FALSE(ws.settings.allEqual.enabled);
    EXPECT_EQ(tint(ws), colours::magenta);
    for (int i = 0; i < 4; ++i)
        operator1Clicked(ws);
    EXPECT_EQ(ws.settings.operator1.text, "等同");
    EXPECT_FALSE(ws.settings.allEqual.enabled);
    EXPECT_EQ(tint(ws), colours::red);

    operator2Clicked(ws);
    EXPECT_EQ(ws.settings.operator2.text, "等同");
    EXPECT_TRUE(ws.settings.allEqual.enabled);
    EXPECT_EQ(tint(ws), colours::black);
}

// Under operator 1 at 包含, the magenta tint and disabled 所有等同 remain after operator 2 goes back to
// 等同.
TEST(MatchSettings, Operator2BackToEqualUnderContainsDisablesAllEqual)
{
    Workspace ws;
    condition1Changed(ws, "姓名");
    operator1Clicked(ws); // 包含
    operator2Clicked(ws); // 包含
    operator2Clicked(ws); // 等同
    EXPECT_FALSE(ws.settings.allEqual.enabled);
    EXPECT_EQ(tint(ws), colours::magenta);
}

// A condition 1 made only of blank characters counts as empty, and disabling condition 2 leaves
// its typed text in place.
TEST(MatchSettings, ConditionOneDecidesTheSecondCondition)
{
    Workspace ws;
    EXPECT_FALSE(ws.settings.condition2.enabled);
    condition1Changed(ws, "　 ");
    EXPECT_FALSE(ws.settings.condition2.enabled);
    condition1Changed(ws, "姓名");
    EXPECT_TRUE(ws.settings.condition2.enabled);
    EXPECT_TRUE(ws.settings.operator2.enabled);
    ws.settings.condition2.text = "单位";
    condition1Changed(ws, "");
    EXPECT_FALSE(ws.settings.condition2.enabled);
    EXPECT_EQ(ws.settings.condition2.text, "单位");
}

// Typing condition 1 under 不等 does not bring condition 2 back; cycling operator 1 round to 等同
// does, with 单位 untouched.
TEST(MatchSettings, ExclusionOperatorsKeepSecondConditionAside)
{
    Workspace ws;
    condition1Changed(ws, "姓名");
    ws.settings.condition2.text = "单位";
    operator1Clicked(ws);
    operator1Clicked(ws);
    operator1Clicked(ws); // 不等
    condition1Changed(ws, "编号");
    EXPECT_FALSE(ws.settings.condition2.enabled);
    EXPECT_EQ(ws.settings.condition2.text, "单位");
    operator1Clicked(ws); // back to 等同 with condition 1 filled
    EXPECT_TRUE(ws.settings.condition2.enabled);
    EXPECT_EQ(ws.settings.condition2.text, "单位");
}

// Checking 所有等同 under 不含 turns the query tint and both condition titles green and makes the
// request run as ExclusionPerQuery; unchecking returns the tint to black.
TEST(MatchSettings, AllEqualClickTintsGreenAndSelectsPerQueryExclusion)
{
    Workspace ws;
    condition1Changed(ws, "姓名");
    operator1Clicked(ws);
    operator1Clicked(ws); // 不含
    allEqualClicked(ws);
    EXPECT_TRUE(ws.settings.allEqual.checked);
    EXPECT_EQ(tint(ws), colours::green);
    EXPECT_EQ(ws.settings.condition1Title.textColour, colours::green);
    EXPECT_EQ(ws.settings.condition2Title.textColour, colours::green);
    EXPECT_EQ(selectMode(runRequestOf(ws)), RunMode::ExclusionPerQuery);
    allEqualClicked(ws);
    EXPECT_FALSE(ws.settings.allEqual.checked);
    EXPECT_EQ(tint(ws), colours::black);
}

// The conjunction flips on each click, showing or in red and and in green.
TEST(MatchSettings, ConjunctionTogglesWithColours)
{
    Workspace ws;
    conjunctionClicked(ws);
    EXPECT_EQ(ws.settings.conjunction.text, "or");
    EXPECT_EQ(ws.settings.conjunction.textColour, colours::red);
    conjunctionClicked(ws);
    EXPECT_EQ(ws.settings.conjunction.text, "and");
    EXPECT_EQ(ws.settings.conjunction.textColour, colours::green);
}

// Handlers ignore clicks on disabled controls, leaving operator text and the 所有等同 check as they
// were.
TEST(MatchSettings, DisabledControlsTakeNoClick)
{
    Workspace ws;
    operator2Clicked(ws); // disabled at start
    EXPECT_EQ(ws.settings.operator2.text, "等同");
    ws.settings.operator1.enabled = false;
    operator1Clicked(ws);
    EXPECT_EQ(ws.settings.operator1.text, "等同");
    ws.settings.allEqual.enabled = false;
    allEqualClicked(ws);
    EXPECT_FALSE(ws.settings.allEqual.checked);
}

// The command line's request is what a person gets by setting the panel to the job with clicks:
// every combination of operators, conjunction, second column and 所有等同.
TEST(MatchSettings, JobsAskForWhatThePanelWouldRun)
{
    // Covers 4 × 2 × 2 × 2 × 2 = 64 jobs; ignoreCase follows orJoin so the options vary across
    // jobs as well.
    const MatchOperator ops[] = {
        MatchOperator::Equal, MatchOperator::Contains, MatchOperator::NotContains, MatchOperator::NotEqual};
    for (const MatchOperator op1 : ops)
        for (const MatchOperator op2 : {MatchOperator::Equal, MatchOperator::Contains})
            for (const bool orJoin : {false, true})
                for (const bool all : {false, true})
                    for (const char *column2 : {"", "单位"}) {
                        CompareJob job;
                        job.column = "姓名";
                        job.operator1 = op1;
                        job.column2 = column2;
                        job.operator2 = op2;
                        job.orConjunction = orJoin;
                        job.allMatches = all;
                        job.options.ignoreCase = orJoin;

                        Workspace ws;
                        condition1Changed(ws, job.column);
                        // The four-step operator cycle guarantees this reaches op1 within four
                        // clicks.
                        while (ws.settings.op1 != op1)
                            operator1Clicked(ws);
                        // Condition 2, operator 2 and the conjunction are set only where the panel
                        // offers them, as a person could not set them otherwise; one click
                        // suffices for operator 2 since it starts at 等同 and the job asks for 等同 or
                        // 包含.
                        if (ws.settings.condition2.enabled && !job.column2.empty()) {
                            ws.settings.condition2.text = job.column2;
                            if (op2 != ws.settings.op2)
                                operator2Clicked(ws);
                            if (orJoin)
                                conjunctionClicked(ws);
                        }
                        if (all)
                            allEqualClicked(ws);
                        ws.settings.options = job.options;

                        const RunRequest byClicks = runRequestOf(ws);
                        const RunRequest byJob = runRequestOf(job);
                        SCOPED_TRACE(std::string(operatorText(op1)) + " " + std::string(operatorText(op2))
                            + (orJoin ? " or" : " and") + (all ? " all" : "") + " [" + column2 + "]");
                        EXPECT_EQ(byJob.condition1, byClicks.condition1);
                        EXPECT_EQ(byJob.condition2, byClicks.condition2);
                        EXPECT_EQ(byJob.op1, byClicks.op1);
                        EXPECT_EQ(selectMode(byJob), selectMode(byClicks));
                        // op2 and join are compared only when the clicked request has a second
                        // condition.
                        if (!byClicks.condition2.empty()) {
                            EXPECT_EQ(byJob.op2, byClicks.op2);
                            EXPECT_EQ(byJob.join, byClicks.join);
                        }
                        EXPECT_EQ(byJob.allMatches, byClicks.allMatches);
                        EXPECT_EQ(byJob.options.ignoreCase, byClicks.options.ignoreCase);
                    }
}

// The panel's controls are offered by the same rules a job's request is built by, through every
// sequence of clicks and typing.
TEST(MatchSettings, ThePanelOffersWhatItsRulesSay)
{
    Workspace ws;
    // A fixed-seed linear congruential generator keeps the 2000 events identical on every run;
    // next(n) takes the state's upper bits modulo n.
    unsigned state = 12345;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    const char *texts[] = {"", "  ", "姓名"};
    for (int step = 0; step < 2000; ++step) {
        switch (next(5)) {
        case 0: operator1Clicked(ws); break;
        case 1: operator2Clicked(ws); break;
        case 2: conjunctionClicked(ws); break;
        case 3: allEqualClicked(ws); break;
        default: condition1Changed(ws, texts[next(3)]); break;
        }
        const MatchSettings &s = ws.settings;
        // After every event the enabled flags must equal what the rule functions give for the
        // current texts and operators.
        ASSERT_EQ(s.allEqual.enabled, allMatchesOffered(s.op1, s.op2)) << "step " << step;
        ASSERT_EQ(s.condition2.enabled, secondConditionOffered(s.condition1.text, s.op1))
            << "step " << step << " [" << s.condition1.text << "]";
    }
}

// Kept settings are set as a person would click them, from whatever state the panel is in: the
// defaults always come back, and kept values come back wherever the panel offers them.
TEST(MatchSettings, KeptSettingsComeBackFromAnyState)
{
    // One set holds two conditions joined by or with 包含 and numeric matching; the other is a 不等
    // exclusion. The empty braces leave options at their defaults.
    KeptMatchSettings twoConditions{"姓名", "工号", MatchOperator::Equal, MatchOperator::Contains, Conjunction::Or, {}};
    twoConditions.options.numeric = true;
    const KeptMatchSettings exclusion{
        "姓名", "工号", MatchOperator::NotEqual, MatchOperator::Equal, Conjunction::And, {}};
    unsigned state = 777;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int trial = 0; trial < 300; ++trial) {
        Workspace ws;
        condition1Changed(ws, next(2) ? "编码" : "");
        // Each trial scrambles a fresh panel with zero to eleven random events, since next(12)
        // yields 0 to 11.
        for (int step = 0, steps = static_cast<int>(next(12)); step < steps; ++step) {
            switch (next(4)) {
            case 0: operator1Clicked(ws); break;
            case 1: operator2Clicked(ws); break;
            case 2: conjunctionClicked(ws); break;
            default: condition1Changed(ws, next(2) ? "编码" : ""); break;
            }
        }
        const MatchSettings &s = ws.settings;
        // Default kept settings must bring back empty conditions, 等同 on both operators, and and,
        // whatever state the walk left.
        applyKeptMatchSettings(ws, {});
        ASSERT_TRUE(s.condition1.text.empty() && s.condition2.text.empty()) << trial;
        ASSERT_TRUE(s.op1 == MatchOperator::Equal && s.op2 == MatchOperator::Equal) << trial;
        ASSERT_EQ(s.join, Conjunction::And) << trial;
        ASSERT_FALSE(s.condition2.enabled);

        applyKeptMatchSettings(ws, twoConditions);
        ASSERT_EQ(s.condition1.text, "姓名");
        ASSERT_EQ(s.condition2.text, "工号");
        ASSERT_TRUE(s.op1 == MatchOperator::Equal && s.op2 == MatchOperator::Contains && s.join == Conjunction::Or);
        ASSERT_TRUE(s.options.numeric);

        // An exclusion puts the second condition aside, as clicking it would.
        applyKeptMatchSettings(ws, exclusion);
        ASSERT_EQ(s.op1, MatchOperator::NotEqual);
        ASSERT_FALSE(s.condition2.enabled);
        ASSERT_EQ(s.allEqual.enabled, allMatchesOffered(s.op1, s.op2));
    }
}
