#pragma once

// What the subcommands of tabrimo-cli share: argument checks, the match options of compare and
// batch, and JSON of tables and messages.

#include <string>
#include <vector>

#include "commands/comparejob.h"
#include "commands/headlessui.h"
#include "model/workspace.h"

namespace tabrimo::cli
{
// What the exit status tells a script: 0 only when everything asked for was done.
enum ExitCode
{
    kExitDone = 0,
    kExitPairsFailed = 1,    // batch: a pair failed, or there was no pair to run
    kExitUsage = 2,          // the arguments are wrong
    kExitUnreadable = 3,     // a document (or the addition file) could not be read
    kExitRunNotFinished = 4, // the run was refused or stopped at a missing header
    kExitExportFailed = 5,   // the workbook could not be written
};

// Prints how to call the program; returns the exit status of a bad call.
int usage();
// Says what is wrong with the arguments, then how to call; returns the exit status of a bad call.
int badArgument(const std::string &why);

std::string messagesJson(const HeadlessUi &ui);
std::string cellsJson(const Table &t);
// {"ignoreCase":false,…,"similar":0.9 or false,"summary":false}, in the options' own order.
std::string optionsJson(const MatchOptions &options);
// Rows of null or "#rrggbb": the cells' own text (or background) colours.
std::string colourGrid(const Table &t, bool background);

// The workspace of the one command a process runs. It is never taken apart: main leaves the
// process with everything written, and freeing a million-row workspace cell by cell would only
// cost time.
Workspace &processWorkspace();

int dump(const std::vector<std::string> &args);
int compare(const std::vector<std::string> &args);
int batch(const std::vector<std::string> &args);
} // namespace tabrimo::cli
