#pragma once

#include <functional>

#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{
// What a command does to the workspace, for the busy gate.
enum class Access
{
    Looks,   // reads only what no running work writes (help, opening a folder, 取消)
    Follows, // writes only what a view shows of the workspace and running work neither reads nor
             // resizes (column widths, the current tab, cursor and selection, the result area's
             // size): runs while work holds the tables, as a look does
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

// A workspace that changes only through runCommand: whoever holds the gate reads the workspace
// freely and gets a writable one only inside a command. The window keeps its workspace here, so
// a write from the window that bypasses the gate does not compile.
class Gate
{
public:
    explicit Gate(Ui &ui)
        : m_ui(ui)
    {
    }

    const Workspace &workspace() const { return m_ws; }
    CommandOutcome run(Access access, const std::function<void(Workspace &)> &command)
    {
        return runCommand(m_ws, m_ui, access, [&] { command(m_ws); });
    }

    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

private:
    Workspace m_ws;
    Ui &m_ui;
};
} // namespace tabrimo
