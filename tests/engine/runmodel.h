#pragma once

// A second implementation of the compare-extract run, for the tests: written from the run's
// description (the header search, the values, the four operators, the modes, finishing,
// numbering, status texts and messages) and the match options' definitions, not from the
// engine. Plain loops over rows, no index, no cache: slow on purpose and short enough to read
// beside the description. The engine's results are compared with it case by case.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/compareextract.h"
#include "model/workspace.h"

namespace tabrimo::model
{
struct Cell
{
    std::string text;
    std::optional<Rgb> colour; // the cell's own text colour
    bool highlighted = false;  // one of the four highlight backgrounds
};

struct ResultTable
{
    int headerRows = 0;
    std::vector<std::vector<Cell>> rows; // every row as wide as the table
    int columns = 5;
    std::vector<std::string> notes; // per row: what hovering a row found by similarity shows
};

struct Message
{
    std::string title;
    std::string text;
};

struct Outcome
{
    std::array<ResultTable, kTablesPerGroup> results;
    std::array<std::string, kTablesPerGroup> resultNames;
    std::string status;
    Rgb statusColour = colours::black;
    std::vector<Message> messages;
    int queryTablesInUse = 0;
    int sourceTablesInUse = 0;
    std::array<CheckBox, kTablesPerGroup> queryBoxes, sourceBoxes;
};

// The 比对提取 button pressed on `ws` (not in a batch) with `request`; `ws` is only read.
Outcome runModel(const Workspace &ws, const RunRequest &request);

// The text as a run under `options` compares it (spaces and full-width spaces always removed).
std::string foldedText(std::string_view text, const MatchOptions &options);
} // namespace tabrimo::model
