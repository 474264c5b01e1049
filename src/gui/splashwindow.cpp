/*
 * A frameless 501×325 start window that draws its own picture and offers two choices. The
 * constructor places a requirements line and two clickable labels, "退出" and "进入程序", at fixed
 * positions. Releasing a label, or pressing Enter or Esc, emits enterRequested or quitRequested.
 * The owner connects those signals and decides what happens next.
 */
#include "splashwindow.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "clickablelabel.h"

namespace tabrimo
{
SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Tabrimo"));
    setFixedSize(501, 325);

    auto *requirements = new QLabel(
        QStringLiteral("无需安装 Office;支持Word(03/07)、Excel(03/07)、Access(03/07)文档"), this);
    requirements->setStyleSheet(QStringLiteral("color: #f4f8ff;"));
    requirements->move(24, 257);
    requirements->adjustSize();

    const QString choiceStyle = QStringLiteral(
        "QLabel { color: white; font-weight: bold; padding: 1px 6px; border: 1px solid rgba(255,255,255,120);"
        " border-radius: 3px; } QLabel:hover { background: rgba(255,255,255,60); }");
    m_quit = new ClickableLabel(QStringLiteral("退出"), this);
    m_quit->setStyleSheet(choiceStyle);
    m_quit->adjustSize();
    // The label is centred on the line y = 307: a 20-pixel-high label gets its top at 297.
    m_quit->move(44, 307 - m_quit->height() / 2);
    m_enter = new ClickableLabel(QStringLiteral("进入程序"), this);
    m_enter->setStyleSheet(choiceStyle);
    m_enter->adjustSize();
    // Same vertical centre as 退出, at the right side of the window.
    m_enter->move(409, 307 - m_enter->height() / 2);

    // Signal-to-signal connections, so clicking a label and pressing a key end in the same two
    // signals.
    connect(m_enter, &ClickableLabel::released, this, &SplashWindow::enterRequested);
    connect(m_quit, &ClickableLabel::released, this, &SplashWindow::quitRequested);
}

void SplashWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: emit enterRequested(); break;
    case Qt::Key_Escape: emit quitRequested(); break;
    // Other keys go to QWidget so they keep their default handling.
    default: QWidget::keyPressEvent(event);
    }
}

// The picture is drawn rather than shipped: a deep blue field with two offset sheets whose
// highlighted rows meet, which is what the program does.
void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, width(), height());
    bg.setColorAt(0, QColor(18, 52, 96));
    bg.setColorAt(1, QColor(8, 110, 120));
    p.fillRect(rect(), bg);

    // Each sheet is a white rounded card split into 6 rows and 4 columns. Row 0 is tinted at alpha
    // 90 as a heading, and highlightRow is filled with the full accent colour. For a
    // 110-pixel-high card each row is about 18.3 pixels tall.
    auto sheet = [&](QRectF r, QColor accent, int highlightRow) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawRoundedRect(r, 6, 6);
        const int rows = 6, cols = 4;
        const double rh = r.height() / rows, cw = r.width() / cols;
        p.setBrush(QColor(accent.red(), accent.green(), accent.blue(), 90));
        p.drawRect(QRectF(r.left(), r.top(), r.width(), rh));
        p.setBrush(accent);
        p.drawRect(QRectF(r.left(), r.top() + rh * highlightRow, r.width(), rh));
        p.setPen(QPen(QColor(0, 128, 128, 120), 1));
        for (int i = 1; i < rows; ++i)
            p.drawLine(QPointF(r.left(), r.top() + rh * i), QPointF(r.right(), r.top() + rh * i));
        for (int j = 1; j < cols; ++j)
            p.drawLine(QPointF(r.left() + cw * j, r.top()), QPointF(r.left() + cw * j, r.bottom()));
    };
    sheet(QRectF(40, 40, 150, 110), QColor(255, 168, 255), 3);
    sheet(QRectF(110, 95, 150, 110), QColor(0, 255, 255), 2);
    p.setPen(QPen(QColor(255, 255, 0), 3));
    // The yellow line runs from the first sheet's right edge (40 + 150 = 190) to the second
    // sheet's right edge (110 + 150 = 260).
    p.drawLine(QPointF(190, 117), QPointF(260, 117));

    p.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(280, 60, 210, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tabrimo"));
    QFont sub = font();
    sub.setPointSize(13);
    p.setFont(sub);
    p.drawText(QRectF(282, 120, 210, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("文档比对提取"));
    p.setPen(QColor(255, 255, 255, 80));
    // A faint divider, inset 20 pixels on each side, sits just above the requirements line at y =
    // 257.
    p.drawLine(QPointF(20, 245), QPointF(width() - 20, 245));
}
} // namespace tabrimo
