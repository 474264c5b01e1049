#include "commands/matchsettings.h"

#include "text/text.h"

namespace tabrimo
{
namespace
{
// Into an exclusion operator: the second condition and the conjunction stand aside and the
// all-equal box becomes "one result per query table".
void enterExclusion(Workspace &ws, MatchOperator op, Rgb tint)
{
    MatchSettings &s = ws.settings;
    s.setOperator1(op);
    s.allEqual.checked = false;
    s.allEqual.enabled = true;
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

bool secondConditionOffered(std::string_view condition1, MatchOperator op1)
{
    return !isBlank(condition1) && !isExclusion(op1);
}

bool allMatchesOffered(MatchOperator op1, MatchOperator op2)
{
    return isExclusion(op1) || (op1 == MatchOperator::Equal && op2 == MatchOperator::Equal);
}

void setTint(Workspace &ws, Rgb colour)
{
    ws.queryGroupTitle.textColour = colour;
    for (Table &t : ws.query().tables)
        t.setTextColour(colour);
}

void operator1Clicked(Workspace &ws)
{
    MatchSettings &s = ws.settings;
    if (!s.operator1.enabled)
        return;
    switch (s.op1) {
    case MatchOperator::Equal:
        s.setOperator1(MatchOperator::Contains);
        s.allEqual.checked = false;
        s.allEqual.enabled = false;
        setTint(ws, colours::magenta);
        break;
    case MatchOperator::Contains: enterExclusion(ws, MatchOperator::NotContains, colours::blue); break;
    case MatchOperator::NotContains: enterExclusion(ws, MatchOperator::NotEqual, colours::red); break;
    case MatchOperator::NotEqual:
        s.setOperator1(MatchOperator::Equal);
        s.allEqual.caption = "所有等同";
        if (secondConditionOffered(s.condition1.text, MatchOperator::Equal))
            enableSecondCondition(s);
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
        if (s.allEqual.caption == "所有等同")
            s.allEqual.enabled = false;
        setTint(ws, colours::magenta);
    } else {
        s.setOperator2(MatchOperator::Equal);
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
    if (secondConditionOffered(text, s.op1))
        enableSecondCondition(s);
    else if (isBlank(text))
        s.condition2.enabled = false;
}
} // namespace tabrimo
