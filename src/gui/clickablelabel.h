#pragma once

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tabrimo
{
// A label that acts as a button: it reports the left mouse button being pressed or released
// on it, as the operator labels and the splash choices expect. Like a button it takes the
// keyboard focus (Tab), shows it, and Space or Enter are a click; it shows a hand and is
// underlined while the mouse is over it, so that it reads as something to click.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(const QString &text, QWidget *parent = nullptr)
        : QLabel(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Off for a label that shows when it can be clicked in its own way (the status line).
    void setHoverUnderline(bool on) { m_hoverUnderline = on; }

signals:
    void pressed();
    void released();

protected:
    void enterEvent(QEnterEvent *event) override
    {
        underline(m_hoverUnderline && isEnabled());
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        underline(false);
        QLabel::leaveEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (!event->isAutoRepeat() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            emit pressed();
            emit released();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(0, 0, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            emit pressed();
        QLabel::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit released();
        QLabel::mouseReleaseEvent(event);
    }

private:
    void underline(bool on)
    {
        if (!m_hoverUnderline || font().underline() == on)
            return;
        QFont f = font();
        f.setUnderline(on);
        setFont(f);
    }

    bool m_hoverUnderline = true;
};
} // namespace tabrimo
