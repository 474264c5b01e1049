// Where the main window puts its controls when it is resized, and how the companion windows (the addition editor, the
// macro-name bar) dock to it.

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabWidget>

#include "additioneditor.h"
#include "commands/additions.h"
#include "commands/layout.h"
#include "controlpanel.h"
#include "documentlists.h"
#include "grouppanel.h"
#include "mainwindow.h"

namespace tabrimo
{
void MainWindow::applyLayout(bool moveControlPanel)
{
    LayoutInput in;
    in.width = width();
    in.height = height();
    in.maximized = m_ws.resultMaximized;
    // The rules read the heights the controls really have in the current font.
    in.checkBoxGroupHeight = std::max(53, group(Group::Query).boxPanel()->sizeHint().height());
    // The boxes are as wide as the tab controls they stand over (the design's 376 pixels
    // overlap the neighbour in this font).
    in.checkBoxGroupWidth = std::max(300, width() / 2 - 10);
    in.fileLabelHeight = std::max(16, group(Group::Query).fileLabel()->sizeHint().height());
    in.statusHeight = std::max(16, m_status->sizeHint().height());
    in.controlPanelHeight = std::max(73, m_controlPanel->sizeHint().height());
    const MainLayout l = computeLayout(in);
    auto place = [](QWidget *w, const Rect &r) { w->setGeometry(r.left, r.top, r.width, r.height); };
    place(group(Group::Query).tabs(), l.queryTabs);
    place(group(Group::Source).tabs(), l.sourceTabs);
    place(group(Group::Result).tabs(), l.resultTabs);
    place(m_documentLists, l.documentLists);
    place(m_status, l.status);
    place(m_status2, l.status2);
    // The progress of long work stands at the right end of the status line.
    const Rect &line = in.maximized ? l.status2 : l.status;
    const int cancelWidth = std::max(48, m_cancel->sizeHint().width());
    m_cancel->setGeometry(line.left + line.width - cancelWidth, line.top, cancelWidth, line.height);
    m_progress->setGeometry(line.left + line.width - cancelWidth - 184, line.top, 180, line.height);
    m_progress->raise();
    m_cancel->raise();
    place(group(Group::Query).boxPanel(), l.queryBoxes);
    place(group(Group::Source).boxPanel(), l.sourceBoxes);
    place(group(Group::Query).fileLabel(), l.queryFileLabel);
    place(group(Group::Source).fileLabel(), l.sourceFileLabel);
    if (moveControlPanel)
        place(m_controlPanel, l.controlPanel);
    const bool maximized = in.maximized;
    group(Group::Query).tabs()->setVisible(!maximized);
    group(Group::Source).tabs()->setVisible(!maximized);
    group(Group::Result).tabs()->setVisible(!m_ws.documentListsShown);
    m_documentLists->setVisible(m_ws.documentListsShown);
    m_documentLists->fitColumns();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Some window managers ignore the minimum size: the window puts it back itself.
    if (width() < minimumWidth() || height() < minimumHeight()) {
        resize(std::max(width(), minimumWidth()), std::max(height(), minimumHeight()));
        return;
    }
    applyLayout(true);
    dockCompanions();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (m_docking)
        return;
    const QRect frame = frameGeometry();
    const Rect main{frame.left(), frame.top(), frame.width(), frame.height()};
    if (m_additionEditor && m_additionEditor->isVisible()) {
        const QRect g = m_additionEditor->frameGeometry();
        Rect editor{g.left(), g.top(), g.width(), g.height()};
        followMainWindow(main, editor);
        if (screen()) {
            const QRect area = screen()->availableGeometry();
            editor.left = editorLeftOnScreen(
                main.left, main.width, editor.left, editor.width, area.left(), area.width());
            editor.top = std::max(editor.top, area.top()); // its title bar stays on the screen
        }
        m_additionEditor->move(editor.left, editor.top);
        m_additionEditor->raise();
    }
    if (m_macroBar && m_macroBar->isVisible())
        m_macroBar->setGeometry(main.left, main.top + main.height, main.width, m_macroBar->height());
}

// Puts the addition editor's frame (its title bar included) at (left, top) with the given frame
// height, its title bar never above the screen's top.
void MainWindow::placeEditor(int left, int top, int frameHeight)
{
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int border = m_additionEditor->frameGeometry().height() - m_additionEditor->height();
    top = std::max(top, area.top());
    m_additionEditor->move(left, top);
    m_additionEditor->resize(
        m_additionEditor->width(), std::max(100, std::min(frameHeight, area.bottom() + 1 - top) - border));
    m_additionEditor->raise();
}

// Keeps the addition editor at the window's left and the macro-name bar under it on a resize.
void MainWindow::dockCompanions()
{
    if (m_docking)
        return;
    m_docking = true;
    const QRect screenRect = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect frame = frameGeometry();
    Rect main{frame.left(), frame.top(), frame.width(), frame.height()};
    if (m_additionEditor && m_additionEditor->isVisible()) {
        const QRect g = m_additionEditor->frameGeometry();
        Rect editor{g.left(), g.top(), g.width(), g.height()};
        dockAdditionEditor(main, editor, screenRect.width());
        placeEditor(editor.left, editor.top, editor.height);
    }
    if (m_macroBar && m_macroBar->isVisible()) {
        const QRect g = m_macroBar->frameGeometry();
        Rect bar{g.left(), g.top(), g.width(), g.height()};
        dockMacroBar(main, bar, screenRect.height());
        m_macroBar->setGeometry(bar.left, bar.top, bar.width, m_macroBar->height());
        // Remembered, to be given back when the bar goes.
        m_heightGivenToMacroBar += std::max(0, frame.height() - main.height);
    }
    if (main.left != frame.left() || main.width != frame.width() || main.height != frame.height()) {
        move(main.left, main.top);
        resize(std::max(minimumWidth(), main.width - (frame.width() - width())),
            std::max(minimumHeight(), main.height - (frame.height() - height())));
    }
    m_docking = false;
}

void MainWindow::showMacroBar(bool show)
{
    if (!show) {
        if (m_macroBar)
            m_macroBar->hide();
        // The window takes back the height it gave up for the bar.
        if (m_heightGivenToMacroBar > 0) {
            resize(width(), height() + m_heightGivenToMacroBar);
            m_heightGivenToMacroBar = 0;
        }
        return;
    }
    if (!m_macroBar) {
        m_macroBar = new QWidget(this, Qt::Tool);
        m_macroBar->setWindowTitle(QStringLiteral("宏名称"));
        auto *layout = new QHBoxLayout(m_macroBar);
        layout->setContentsMargins(10, 4, 15, 4);
        m_macroNames = new QLineEdit(m_macroBar);
        m_macroNames->setPlaceholderText(QStringLiteral("请在此框中填入Excel文档包含的宏名，并以“逗号”间隔！"));
        m_macroNames->setToolTip(QStringLiteral("请在此框中填入Excel文档包含的宏名，并以“逗号”间隔！"));
        m_macroBar->setToolTip(QStringLiteral("如果不能看到填入框请切换软件皮肤！"));
        layout->addWidget(m_macroNames);
        connect(m_macroNames, &QLineEdit::textEdited, this, [this](const QString &t) {
            run([&](Workspace &ws) { ws.macroNames = toStd(t); });
            if (m_macroNames->text() != toQString(m_ws.macroNames)) // refused while work runs
                m_macroNames->setText(toQString(m_ws.macroNames));
        });
    }
    const QRect frame = frameGeometry();
    m_macroBar->setGeometry(frame.left(), frame.bottom() + 1, frame.width(), 40);
    m_macroBar->show();
    // On its first appearance too the window makes room for the bar on the screen.
    dockCompanions();
}

void MainWindow::toggleAdditionEditor()
{
    if (!m_additionEditor) {
        m_additionEditor = new AdditionEditor(m_gate, m_ui, this);
        connect(m_additionEditor, &AdditionEditor::toggleRequested, this, [this] { toggleAdditionEditor(); });
    }
    const QRect frame = frameGeometry();
    if (!m_ws.additionEditorVisible)
        m_frameBeforeEditor = frame; // to be given back when the editor closes
    WindowRect main{frame.left(), frame.top(), frame.width(), frame.height()};
    const QRect editorFrame = m_additionEditor->frameGeometry();
    WindowRect editor{editorFrame.left(), editorFrame.top(), editorFrame.width(), editorFrame.height()};
    const QRect screenRect = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    follow([&](Workspace &ws) { tabrimo::toggleAdditionEditor(ws, main, editor, screenRect.width()); });
    if (!m_ws.additionEditorVisible) {
        m_additionEditor->hide();
        // The window takes back the room it had before the editor opened, however the editor's
        // docking narrowed it since (its width grows only once it is laid out).
        if (m_frameBeforeEditor.isValid()) {
            main.left = m_frameBeforeEditor.left();
            main.width = m_frameBeforeEditor.width();
            m_frameBeforeEditor = QRect();
        }
    } else {
        editor.left = editorLeftOnScreen(
            main.left, main.width, editor.left, editor.width, screenRect.left(), screenRect.width());
        m_additionEditor->show();
        placeEditor(editor.left, editor.top, editor.height);
    }
    move(main.left, main.top);
    resize(std::max(minimumWidth(), main.width - (frame.width() - width())), height());
    refresh();
}
} // namespace tabrimo
