/*
 * A tool window that shows the workspace's addition text in an editable box and sends every edit
 * back as a change run through the gate. The box holds lines split by "\n" while the workspace
 * stores "\r\n", so refresh converts one way and the textChanged handler the other. m_refreshing
 * marks refresh's own setPlainText, so that the handler does not send the shown text back as an
 * edit. After each action the window calls refresh, which also makes the box and line read-only
 * while the workspace is busy.
 */
#include "additioneditor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "commands/additions.h"
#include "commands/commandtable.h"
#include "commands/gate.h"
#include "model/workspace.h"
#include "qtui.h"

namespace tabrimo
{
AdditionEditor::AdditionEditor(Gate &gate, Ui &ui, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_gate(gate)
    , m_ws(gate.workspace())
    , m_ui(ui)
{
    setWindowTitle(QStringLiteral("增添编辑"));
    resize(215, 555);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    m_list = new QPlainTextEdit(this); // the addition list itself
    m_list->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(m_list, 1);

    auto *box = new QGroupBox(this); // the input line and the buttons
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(6, 4, 6, 4);
    bv->addWidget(new QLabel(QStringLiteral("添加编辑，回车换行或结束！"), box));
    m_input = new QLineEdit(box); // one entry, added with Enter
    bv->addWidget(m_input);
    auto *buttons = new QHBoxLayout;
    m_import = new QPushButton(QStringLiteral("导入"), box);
    m_clear = new QPushButton(QStringLiteral("清空"), box);
    m_hide = new QPushButton(QStringLiteral("隐藏"), box);
    for (QPushButton *b : {m_import, m_clear, m_hide}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    bv->addLayout(buttons);
    v->addWidget(box);

    // Enter adds the line through addAdditionEntry under the gate. The line is cleared only when
    // the entry was added, so a refused or rejected entry stays for the user to correct; refresh
    // then shows the list as the workspace now holds it.
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        bool added = false;
        m_gate.run(Access::Changes, [&](Workspace &ws) { added = addAdditionEntry(ws, m_ui, toStd(m_input->text())); });
        if (added)
            m_input->clear();
        refresh();
        m_input->setFocus();
    });
    connect(m_import, &QPushButton::clicked, this, [this] {
        invoke(m_gate, m_ui, CommandId::ImportAdditions);
        refresh();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        invoke(m_gate, m_ui, CommandId::ClearAdditions);
        refresh();
    });
    connect(m_hide, &QPushButton::clicked, this, &AdditionEditor::toggleRequested);
    // The list box is the list: what the user types there is what the run reads.
    connect(m_list, &QPlainTextEdit::textChanged, this, [this] {
        // Ignores the change made by refresh's own setPlainText; without this each refresh would
        // run a change command of its own.
        if (m_refreshing)
            return;
        QString text = m_list->toPlainText();
        // The box splits lines with "\n" and the workspace keeps "\r\n": "a\nb" is stored as
        // "a\r\nb", which refresh turns back when showing it.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        // Refused while a run reads the list: the box shows the list as it stays.
        if (m_gate.run(Access::Changes, [&](Workspace &ws) { ws.additionsText = toStd(text); })
            == CommandOutcome::Refused) {
            refresh();
            return;
        }
        // The 隐藏 state depends on the text that was just stored, so it is read again.
        m_hide->setEnabled(additionHideEnabled(m_ws));
    });
    refresh();
    // Placed by its real width: the buttons' row decides it, not the design's 215 pixels.
    resize(std::max(215, sizeHint().width()), 555);
}

void AdditionEditor::refresh()
{
    QString shown = toQString(m_ws.additionsText);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Sets the text only when it differs, because setPlainText clears the box's undo history and
    // moves the cursor while the user is typing.
    if (m_list->toPlainText() != shown) {
        m_refreshing = true;
        m_list->setPlainText(shown);
        // The newest entries are at the end, so the cursor goes there after a reload.
        m_list->moveCursor(QTextCursor::End);
        m_refreshing = false;
    }
    m_hide->setEnabled(additionHideEnabled(m_ws));
    // Read-only rather than disabled, so the list can still be scrolled and copied from while work
    // holds it; 隐藏 does not depend on busy.
    const bool busy = m_ws.busy();
    m_list->setReadOnly(busy);
    m_input->setReadOnly(busy);
    m_import->setEnabled(!busy);
    m_clear->setEnabled(!busy);
}
} // namespace tabrimo
