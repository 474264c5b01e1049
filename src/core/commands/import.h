#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "commands/messages.h"
#include "formats/sheet.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{

// Imports one document into the query or source group: reads it first, and only when that
// worked clears the group and fills tables 1..10. A document that cannot be read leaves the
// workspace as it was and says why. Returns true when the document was loaded.
bool importDocument(Workspace &ws, Ui &ui, Side side, const std::string &path);

// A document read on a thread of its own while other work goes on (the other document of a
// comparison), by the reading helper; without the helper it is read when waited for.
class PendingRead
{
public:
    // How a document is read: by the reading helper unless told otherwise.
    using Reader = std::function<ReadResult(const std::string &, const ReadOptions &, const ReadObserver &)>;

    PendingRead(const Workspace &ws, Side side, std::string path);
    PendingRead(std::string path, ReadOptions options, Reader read = {});
    PendingRead(const PendingRead &) = delete;
    PendingRead &operator=(const PendingRead &) = delete;
    ~PendingRead(); // a read still going is stopped

    const std::string &path() const { return m_path; }
    // Waits for the read, keeping the window alive (and showing its progress unless the bar
    // belongs to other work); 取消 stops it. What the read threw on its thread (memory running
    // out) is thrown here, to the command that waits, never left to end the program.
    ReadResult wait(Ui &ui, bool showProgress = true);

private:
    std::string m_path;
    ReadOptions m_options;
    std::atomic<double> m_progress{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    ReadResult m_result;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

// The import of a document read already (by a PendingRead): as importDocument from there on.
bool importDocument(Workspace &ws, Ui &ui, Side side, PendingRead &pending);

// "导入" on a group's menu: the open dialog, then importDocument. Ignored while an import runs.
void importCommand(Workspace &ws, Ui &ui, Side side);

// Files dropped on a side's tab control, as the paths of the drop: the first is imported.
void dropFiles(Workspace &ws, Ui &ui, Side side, const std::vector<std::string> &paths);

// Loads an already read document into a side exactly as an import does (the batch run keeps
// read documents for the pairs it runs).
void loadDocument(Workspace &ws, Ui &ui, Side side, const std::string &path, Document document);

// The export name stem: the folder of `path`, the query label's name, "◇", the source label's
// name, and the extension of `path`.
std::string exportNameStem(const std::string &path, const std::string &queryLabel, const std::string &sourceLabel);
// The file name part of a path (after its last / or \).
std::string fileNameOf(const std::string &path);
} // namespace tabrimo
