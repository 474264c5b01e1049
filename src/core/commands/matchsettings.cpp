#include "matchsettings.h"

#include "../text.h"

namespace tabrimo
{
namespace
{
bool isExclusion(std::string_view op)
{
    return op == "不等" || op == "不含";
}

// Into an exclusion operator: the second condition and the conjunction stand aside and the
// all-equal box becomes "one result per query table".
void enterExclusion(Workspace &ws, std::string_view op, Rgb tint)
{
    MatchSettings &s = ws.settings;
    s.operator1.text = op;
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
    const std::string op = s.operator1.text;
    if (op == "等同") {
        s.operator1.text = "包含";
        s.allEqual.checked = false;
        s.allEqual.enabled = false;
        setTint(ws, colours::magenta);
    } else if (op == "包含") {
        enterExclusion(ws, "不含", colours::blue);
    } else if (op == "不含") {
        enterExclusion(ws, "不等", colours::red);
    } else if (op == "不等") {
        s.operator1.text = "等同";
        s.allEqual.caption = "所有等同";
        if (!s.condition1.text.empty())
            enableSecondCondition(s);
        if (s.operator2.text == "等同") {
            s.allEqual.enabled = true;
            setTint(ws, colours::black);
        } else {
            s.allEqual.enabled = false;
        }
    }
}

void operator2Clicked(Workspace &ws)
{
    MatchSettings &s = ws.settings;
    if (!s.operator2.enabled)
        return;
    if (s.operator2.text == "等同") {
        s.operator2.text = "包含";
        s.allEqual.checked = false;
        if (s.allEqual.caption == "所有等同")
            s.allEqual.enabled = false;
        setTint(ws, colours::magenta);
    } else if (s.operator2.text == "包含") {
        s.operator2.text = "等同";
        if (s.operator1.text == "等同") {
            s.allEqual.enabled = true;
            setTint(ws, colours::black);
        } else {
            s.allEqual.enabled = false;
        }
    }
}

void conjunctionClicked(Workspace &ws)
{
    Label &c = ws.settings.conjunction;
    if (!c.enabled)
        return;
    if (c.text == "and") {
        c.text = "or";
        c.textColour = colours::red;
    } else {
        c.text = "and";
        c.textColour = colours::green;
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
    if (!isBlank(text)) {
        if (!isExclusion(s.operator1.text))
            enableSecondCondition(s);
    } else {
        s.condition2.enabled = false;
    }
}
} // namespace tabrimo
