#pragma once

#include <string>
#include <string_view>

#include "model/workspace.h"

namespace tabrimo
{
// The rules of the match settings panel: operator labels that cycle when clicked, the
// conjunction, the all-equal box and condition header 1, keeping the combinations consistent
// and tinting the query side in the colour of the mode. A disabled control takes no click.

// 等同 → 包含 → 不含 → 不等 → 等同
void operator1Clicked(Workspace &ws);
// 等同 ↔ 包含
void operator2Clicked(Workspace &ws);
// and ↔ or
void conjunctionClicked(Workspace &ws);
// A mouse click on the all-equal box: recolours the query side, then flips the tick.
void allEqualClicked(Workspace &ws);
// The text of condition header 1 changed.
void condition1Changed(Workspace &ws, std::string_view text);

// The panel's rules as values, for the panel and for whoever asks for a run without it (the
// command line): the second condition, its operator and the conjunction are offered once a first
// header is typed and the first operator is no exclusion; the all-matches box while both
// operators are 等同 (所有等同) or with an exclusion (分表提取).
bool secondConditionOffered(std::string_view condition1, MatchOperator op1);
bool allMatchesOffered(MatchOperator op1, MatchOperator op2);

// The panel's settings as the window keeps them from one session to the next; the defaults are
// a fresh panel's.
struct KeptMatchSettings
{
    std::string header1, header2;
    MatchOperator op1 = MatchOperator::Equal, op2 = MatchOperator::Equal;
    Conjunction join = Conjunction::And;
    MatchOptions options;
};
// Sets them as a person would, by the panel's rules: the operators clicked round to the kept
// ones, a second header and its operator only where the first offers them.
void applyKeptMatchSettings(Workspace &ws, const KeptMatchSettings &kept);

// The mode tint: the query group's title and the text colour of the ten query tables.
void setTint(Workspace &ws, Rgb colour);
} // namespace tabrimo
