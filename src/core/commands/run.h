#pragma once

#include <string>

#include "engine/compareextract.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// The run's settings as the panel shows them.
RunRequest runRequestOf(const Workspace &ws);

// How a run ended, for whoever goes on after it (a batch pair, the command line): only a
// finished run is a success.
struct RunResult
{
    enum class Ending
    {
        Finished,
        Refused,   // it did not start: no ticked table on a side, or no condition header
        Stopped,   // a ticked table lacks the condition header
        Cancelled, // 取消 (its result tables are cleared)
    };
    Ending ending = Ending::Finished;
    std::string reason; // what the person is told of a refused or stopped run
    bool finished() const { return ending == Ending::Finished; }
};

// The 比对提取 button: clears the batch mode, locks the panel, records the condition text for the
// export's file name and runs.
RunResult compareExtractClicked(Workspace &ws, Ui &ui);
// The same with a request of its own (the command line's), not the panel's.
RunResult compareExtractClicked(Workspace &ws, Ui &ui, const RunRequest &request);

// A run with the panel's settings, the panel locked while it lasts (what a batch pair runs). In
// batch mode a refused run shows no message: the batch lists it with its failed pairs.
RunResult runCompareExtract(Workspace &ws, Ui &ui);
RunResult runCompareExtract(Workspace &ws, Ui &ui, const RunRequest &request);

// The end of every run, also of one that stopped early: settings unlocked, progress hidden.
void endRun(Workspace &ws, Ui &ui);
} // namespace tabrimo
