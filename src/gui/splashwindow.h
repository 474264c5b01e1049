#pragma once

#include <QWidget>

namespace tabrimo
{
class ClickableLabel;

// The first window: a picture with the system requirements and two choices, "进入程序" and
// "退出".
class SplashWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SplashWindow(QWidget *parent = nullptr);

    ClickableLabel *enterLabel() const { return m_enter; }
    ClickableLabel *quitLabel() const { return m_quit; }

signals:
    void enterRequested();
    void quitRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Enter opens the program, as the choice a person came for; Esc quits.
    void keyPressEvent(QKeyEvent *event) override;

private:
    ClickableLabel *m_enter;
    ClickableLabel *m_quit;
};
} // namespace tabrimo
