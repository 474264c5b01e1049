// The main window shows the workspace: each part mirrors its own part of it after every command;
// the window shows its title, the status lines and the companion windows.

#include <QLabel>
#include <QTabWidget>

#include "additioneditor.h"
#include "commands/messages.h"
#include "controlpanel.h"
#include "documentlists.h"
#include "grouppanel.h"
#include "mainwindow.h"

namespace tabrimo
{
void MainWindow::refresh()
{
    const QString title = toQString(m_ws.windowTitle);
    if (windowTitle() != title)
        setWindowTitle(title);

    for (GroupPanel *panel : m_groups)
        panel->mirror();
    m_controlPanel->mirror();
    m_documentLists->mirror();
    group(Group::Result).tabs()->setVisible(!m_ws.documentListsShown);

    showLabel(m_status, m_ws.statusLine, m_skin);
    if (m_ws.busy() && !m_ws.busyNote.empty())
        m_status->setText(toQString(m_ws.busyNote));
    // A status line that names a folder opens it on a click, and looks like it.
    const bool link = !m_ws.statusLine.link.empty() && !m_ws.busy();
    if (link != m_status->testAttribute(Qt::WA_SetCursor)) {
        if (link)
            m_status->setCursor(Qt::PointingHandCursor);
        else
            m_status->unsetCursor();
        m_status->setToolTip(link ? QString::fromUtf8(messages::kOpenFolderTip) : QString());
        QFont font = m_status->font();
        font.setUnderline(link);
        m_status->setFont(font);
    }
    showLabel(m_status2, m_ws.statusLine2, m_skin);
    if (m_additionEditor)
        m_additionEditor->refresh();
}
} // namespace tabrimo
