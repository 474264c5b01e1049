#pragma once

#include "engine/compareextract.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// The run's settings as the panel shows them.
RunRequest runRequestOf(const Workspace &ws);

// The 比对提取 button: clears the batch mode, locks the panel, records the condition text for the
// export's file name and runs.
void compareExtractClicked(Workspace &ws, Ui &ui);
// The same with a request of its own (the command line's), not the panel's.
void compareExtractClicked(Workspace &ws, Ui &ui, const RunRequest &request);

// A run with the panel's settings, the panel locked while it lasts (what a batch pair runs).
void runCompareExtract(Workspace &ws, Ui &ui);
void runCompareExtract(Workspace &ws, Ui &ui, const RunRequest &request);

// The end of every run, also of one that stopped early: settings unlocked, progress hidden.
void endRun(Workspace &ws, Ui &ui);
} // namespace tabrimo
