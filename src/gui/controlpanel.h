#pragma once

#include <functional>

#include <QGroupBox>

#include "windowactions.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tabrimo
{
class ClickableLabel;

// The panel under the result tables: the conditions and their operators, 比对提取 and 深入提取,
// the batch's controls, the result area's 最大化 and the match options. It shows the match
// settings and the buttons' states of the workspace and acts through the window.
class ControlPanel : public QGroupBox
{
    Q_OBJECT

public:
    ControlPanel(WindowActions &window, QWidget *parent);

    void mirror();
    // After 最大化 / 还原: the window lays its parts out again.
    std::function<void()> onResultAreaToggled;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addConditions(QGridLayout *grid, QWidget *panel);
    void addButtons(QGridLayout *grid, QWidget *panel);
    void openMatchOptions();

    WindowActions &m_window;
    bool m_allEqualByMouse = false;
    QLineEdit *m_condition1 = nullptr;
    QLineEdit *m_condition2 = nullptr;
    QLabel *m_condition1Title = nullptr;
    QLabel *m_condition2Title = nullptr;
    ClickableLabel *m_operator1 = nullptr;
    ClickableLabel *m_operator2 = nullptr;
    ClickableLabel *m_conjunction = nullptr;
    QCheckBox *m_allEqual = nullptr;
    QCheckBox *m_multiDocument = nullptr;
    QPushButton *m_compareExtract = nullptr;
    QPushButton *m_deepExtract = nullptr;
    QPushButton *m_help = nullptr;
    QPushButton *m_autoCompare = nullptr;
    QPushButton *m_documentList = nullptr;
    ClickableLabel *m_resultToggle = nullptr;
    ClickableLabel *m_matchOptions = nullptr; // 匹配选项: opens the options dialog
    QLabel *m_matchOptionsState = nullptr;    // whether any option is on
};
} // namespace tabrimo
