#pragma once

#include <QLabel>
#include <QMouseEvent>

namespace tabrimo
{
// A label that acts as a button: it reports the left mouse button being pressed or released
// on it, as the operator labels and the splash choices expect.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(const QString &text, QWidget *parent = nullptr)
        : QLabel(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

signals:
    void pressed();
    void released();

protected:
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
};
} // namespace tabrimo
