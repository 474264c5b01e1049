#pragma once

#include <functional>

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tabrimo
{
class Gate;
class Workspace;
class Ui;

// 增添编辑: the addition list and the box that adds to it. The list itself lives in the
// workspace; this window shows it and forwards the user's edits.
class AdditionEditor : public QWidget
{
    Q_OBJECT

public:
    AdditionEditor(Gate &gate, Ui &ui, QWidget *parent = nullptr);

    // Shows the workspace's list and the 隐藏 state.
    void refresh();

    QLineEdit *input() const { return m_input; }
    QPlainTextEdit *list() const { return m_list; }
    QPushButton *hideButton() const { return m_hide; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *clearButton() const { return m_clear; }

signals:
    // 隐藏 was clicked: the main window toggles the editor.
    void toggleRequested();

private:
    Gate &m_gate; // every edit of the list is a command
    const Workspace &m_ws;
    Ui &m_ui;
    QPlainTextEdit *m_list;
    QLineEdit *m_input;
    QPushButton *m_import;
    QPushButton *m_clear;
    QPushButton *m_hide;
    bool m_refreshing = false;
};
} // namespace tabrimo
