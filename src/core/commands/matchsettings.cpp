/*
 * Applies the match settings panel's rules to the MatchSettings held in the Workspace. Each click
 * handler first checks its control's enabled flag. It then changes the operator or conjunction and
 * re-derives which controls are offered, the all-equal box's caption and the query-side tint.
 * secondConditionOffered and allMatchesOffered state the same rules as plain values.
 * applyKeptMatchSettings restores a saved panel by calling the same handlers in order, so a
 * restored panel can only reach combinations a person could reach by clicking.
 */
#include "commands/matchsettings.h"

#include <algorithm>

#include "text/text.h"

namespace tabrimo
{
namespace
{
// Into an exclusion operator: the second condition and the conjunction stand aside and the
// all-equal box becomes "one result per query table".
void enterExclusion(Workspace &ws, MatchOperator op, Rgb tint)
{
    // Both exclusions share this path and differ only in the tint: blue for NotContains, red for
    // NotEqual.
    MatchSettings &s = ws.settings;
    s.setOperator1(op);
    s.allEqual.checked = false;
    s.allEqual.enabled = true;
    // Under an exclusion the box is re-enabled with a new meaning and starts unticked.
    s.allEqual.caption = "分表提取";
    s.condition2.enabled = false;
    s.conjunction.enabled = false;
    s.operator2.enabled = false;
    setTint(ws, tint);
}

void enableSecondCondition(MatchSettings &s)
{
    s.condition2.enabled = true;
    s.operator2.enabled = true;
    s.conjunction.enabled = true;
    s.operator2.textColour = colours::black;
}
} // namespace

// Whitespace-only text counts as blank.
bool secondConditionOffered(std::string_view condition1, MatchOperator op1)
{
    return !isBlank(condition1) && !isExclusion(op1);
}

bool allMatchesOffered(MatchOperator op1, MatchOperator op2)
{
    // True for NotContains and NotEqual whatever op2 is, and otherwise only for Equal/Equal.
    return isExclusion(op1) || (op1 == MatchOperator::Equal && op2 == MatchOperator::Equal);
}

void setTint(Workspace &ws, Rgb colour)
{
    ws.queryGroupTitle.textColour = colour;
    // Every table of the query group is recoloured, whether it is in use or not.
    for (Table &t : ws.query().tables)
        t.setTextColour(colour);
}

void operator1Clicked(Workspace &ws)
{
    MatchSettings &s = ws.settings;
    // A disabled label takes no click, so the run lock and the exclusions freeze this operator as
    // it is.
    if (!s.operator1.enabled)
        return;
    switch (s.op1) {
    // Leaving Equal means op1 is no longer Equal, so all-matches stops being offered and its tick
    // is dropped.
    case MatchOperator::Equal:
        s.setOperator1(MatchOperator::Contains);
        s.allEqual.checked = false;
        s.allEqual.enabled = false;
        setTint(ws, colours::magenta);
        break;
    case MatchOperator::Contains: enterExclusion(ws, MatchOperator::NotContains, colours::blue); break;
    case MatchOperator::NotContains: enterExclusion(ws, MatchOperator::NotEqual, colours::red); break;
    // Coming back from the exclusions restores the all-equal caption. The second condition returns
    // only if header 1 still has text.
    case MatchOperator::NotEqual:
        s.setOperator1(MatchOperator::Equal);
        s.allEqual.caption = "所有等同";
        if (secondConditionOffered(s.condition1.text, MatchOperator::Equal))
            enableSecondCondition(s);
        // This mirrors allMatchesOffered(Equal, op2). When op2 is Contains, the tint set under
        // NotEqual is not reset here.
        if (s.op2 == MatchOperator::Equal) {
            s.allEqual.enabled = true;
            setTint(ws, colours::black);
        } else {
            s.allEqual.enabled = false;
        }
        break;
    }
}

void operator2Clicked(Workspace &ws)
{
    MatchSettings &s = ws.settings;
    if (!s.operator2.enabled)
        return;
    if (s.op2 == MatchOperator::Equal) {
        s.setOperator2(MatchOperator::Contains);
        s.allEqual.checked = false;
        // The caption shows whether the panel is in the Equal/Equal mode rather than an exclusion.
        if (s.allEqual.caption == "所有等同")
            s.allEqual.enabled = false;
        setTint(ws, colours::magenta);
    } else {
        s.setOperator2(MatchOperator::Equal);
        // Going back to Equal offers all-matches again only if op1 is Equal too.
        if (s.op1 == MatchOperator::Equal) {
            s.allEqual.enabled = true;
            setTint(ws, colours::black);
        } else {
            s.allEqual.enabled = false;
        }
    }
}

void conjunctionClicked(Workspace &ws)
{
    MatchSettings &s = ws.settings;
    if (!s.conjunction.enabled)
        return;
    if (s.join == Conjunction::And) {
        // The colour records the conjunction: red for or, green for and.
        s.setConjunction(Conjunction::Or);
        s.conjunction.textColour = colours::red;
    } else {
        s.setConjunction(Conjunction::And);
        s.conjunction.textColour = colours::green;
    }
}

void allEqualClicked(Workspace &ws)
{
    MatchSettings &s = ws.settings;
    if (!s.allEqual.enabled)
        return;
    // The colour is chosen from the tick before it flips. An unticked box turns the query side
    // green as it becomes ticked, and a ticked box turns it black as it is unticked.
    const Rgb colour = s.allEqual.checked ? colours::black : colours::green;
    s.condition1Title.textColour = colour;
    s.condition2Title.textColour = colour;
    setTint(ws, colour);
    s.allEqual.checked = !s.allEqual.checked;
}

void condition1Changed(Workspace &ws, std::string_view text)
{
    MatchSettings &s = ws.settings;
    s.condition1.text = text;
    // Under an exclusion, typed text leaves the second condition as the exclusion set it. Blank
    // text disables only the second header's box, not its operator or the conjunction.
    if (secondConditionOffered(text, s.op1))
        enableSecondCondition(s);
    else if (isBlank(text))
        s.condition2.enabled = false;
}
void applyKeptMatchSettings(Workspace &ws, const KeptMatchSettings &kept)
{
    MatchSettings &m = ws.settings;
    // The operators go round while a first header stands, so that the second condition is
    // offered to them, as to a person who typed one, set them and erased it: a blank kept header
    // comes last.
    condition1Changed(ws, isBlank(kept.header1) ? std::string_view("?") : std::string_view(kept.header1));
    // Each label cycles through its operators; a label the panel does not offer takes no click.
    for (int i = 0; i < 4 && m.op1 != kept.op1; ++i)
        operator1Clicked(ws);
    // A header 2 kept from Equal mode is dropped when the kept op1 is an exclusion. For example,
    // the clicks Equal → Contains → NotContains disable condition 2.
    m.condition2.text = m.condition2.enabled ? kept.header2 : std::string();
    // Under an exclusion, operator2 is disabled, so these clicks change nothing and op2 keeps its
    // current value.
    for (int i = 0; i < 2 && m.op2 != kept.op2; ++i)
        operator2Clicked(ws);
    // Likewise, the conjunction takes the click only while it is enabled.
    if (m.join != kept.join)
        conjunctionClicked(ws);
    // This is where a blank kept header finally disables the second header's box. A non-blank
    // header re-applies the same rule as the first call.
    condition1Changed(ws, kept.header1);
    m.options = kept.options;
    // A kept threshold outside 500 to 1000 is pulled in: 300 becomes 500 and 1200 becomes 1000.
    m.options.thresholdPermille = std::clamp(m.options.thresholdPermille, 500, 1000);
}
} // namespace tabrimo
