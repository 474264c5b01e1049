#pragma once

#include <functional>

#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// What a command does to the workspace, for the busy gate.
enum class Access
{
    Looks,   // reads only what no running work writes (scrolling, switching tabs, help, 取消)
    Changes, // changes tables or settings, or reads what a run may be writing
};

enum class CommandOutcome
{
    Done,
    Refused, // other work holds the tables
    Failed,  // the command stopped on an error it did not expect; the person was told
};

// The one place where the window and the command line run a command. While a run, import,
// export, batch or any other changing command is under way (they let the window handle events
// as they go), a changing command is refused: nothing it would touch may change under the
// work in progress. No exception leaves a command: it is reported, and the busy state the
// command had set is released.
CommandOutcome runCommand(Workspace &ws, Ui &ui, Access access, const std::function<void()> &command);
} // namespace tabrimo
