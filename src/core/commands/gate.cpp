#include "commands/gate.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "commands/messages.h"
#include "commands/run.h"

namespace tabrimo
{
namespace
{
// Puts the flags of long work back as they were before the command, whatever way it ends.
class BusyScope
{
public:
    explicit BusyScope(Workspace &ws)
        : m_ws(ws)
        , m_run(ws.runInProgress)
        , m_import(ws.importInProgress)
        , m_export(ws.exportInProgress)
        , m_batch(ws.batchMode)
    {
        m_ws.commandRunning = true;
        m_ws.busyNote.clear();
    }
    ~BusyScope()
    {
        m_ws.commandRunning = false;
        m_ws.busyNote.clear();
    }

    // After a failure: the flags the command set are released.
    void release(Ui &ui)
    {
        if (m_ws.runInProgress && !m_run)
            endRun(m_ws, ui); // unlocks the settings as the end of a run does
        m_ws.runInProgress = m_run;
        m_ws.importInProgress = m_import;
        m_ws.exportInProgress = m_export;
        m_ws.batchMode = m_batch;
        ui.progress(-1);
    }

    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    Workspace &m_ws;
    bool m_run, m_import, m_export, m_batch;
};

// What a refused click is told: which work holds the tables, and that 取消 ends it.
std::string busyNote(const Workspace &ws)
{
    if (ws.batchMode)
        return "正在批量比对，请稍候或按取消";
    if (ws.importInProgress)
        return "正在导入，请稍候或按取消";
    if (ws.exportInProgress)
        return "正在导出，请稍候或按取消";
    if (ws.runInProgress)
        return "正在比对提取，请稍候或按取消";
    return "正在处理，请稍候";
}

// What went wrong in words the person reads: never the library's English what(), which goes to
// the error stream for whoever diagnoses it.
std::string whyInWords(const std::exception &e)
{
    std::cerr << "tabrimo: " << e.what() << "\n";
    if (dynamic_cast<const std::bad_alloc *>(&e) || dynamic_cast<const std::length_error *>(&e))
        return "内存不足";
    if (dynamic_cast<const std::filesystem::filesystem_error *>(&e))
        return "文件读写出错";
    if (dynamic_cast<const std::system_error *>(&e))
        return "系统出错";
    return "程序内部出错";
}

void reportFailure(Workspace &ws, Ui &ui, const std::string &why)
{
    ws.statusLine.show(messages::commandFailedStatus(why), colours::red);
    ui.message(messages::kTitle, messages::commandFailed(why));
}
} // namespace

CommandOutcome runCommand(Workspace &ws, Ui &ui, Access access, const std::function<void()> &command)
{
    if (access != Access::Changes) {
        // Looking never blocks and never cancels what runs.
        try {
            command();
            return CommandOutcome::Done;
        } catch (const std::exception &e) {
            reportFailure(ws, ui, whyInWords(e));
            return CommandOutcome::Failed;
        } catch (...) {
            reportFailure(ws, ui, "未知错误");
            return CommandOutcome::Failed;
        }
    }
    if (ws.busy()) {
        ws.busyNote = busyNote(ws);
        return CommandOutcome::Refused;
    }
    BusyScope scope(ws);
    ui.clearCancel();
    try {
        command();
        return CommandOutcome::Done;
    } catch (const std::exception &e) {
        scope.release(ui);
        reportFailure(ws, ui, whyInWords(e));
    } catch (...) {
        scope.release(ui);
        reportFailure(ws, ui, "未知错误");
    }
    return CommandOutcome::Failed;
}
} // namespace tabrimo
