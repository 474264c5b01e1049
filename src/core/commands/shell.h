#pragma once

#include <string>

#include "commands/messages.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{

// The last step of opening the main window: a running "Thunder.exe" is ended (the first such
// process only) when the user agrees.
void conflictingProgramGuard(Ui &ui);

// "帮助更新": writes the help document (HTML, in Chinese) into the user's data folder, replacing
// any earlier copy, and opens it with the system's default application. Returns its path.
std::string helpCommand(Workspace &ws, Ui &ui);
// A click on the status line: opens what it names (the folder a batch wrote to), if anything.
void openStatusLink(const Workspace &ws, Ui &ui);
// The help document's text.
std::string helpDocument();

// Closing the main window: the scratch files go from the data folder.
void removeScratchFiles();
} // namespace tabrimo
