#include "tableview.h"

#include <QPainter>

#include "tablemodel.h"

namespace tabrimo
{
GroupTableView::GroupTableView(QWidget *parent)
    : QTableView(parent)
{
}

bool GroupTableView::showsHint() const
{
    auto *model = qobject_cast<TableModel *>(this->model());
    if (m_hint.isEmpty() || !model)
        return false;
    const Table &t = model->table();
    if (t.revision() != m_checkedRevision) {
        // A table with content shows it early: the scan stops at the first text.
        m_checkedRevision = t.revision();
        m_empty = true;
        for (int r = m_firstRow; r < t.rowCount() && m_empty; ++r)
            for (int c = 0; c < t.columnCount() && m_empty; ++c)
                m_empty = t.text(r, c).empty();
    }
    return m_empty;
}

void GroupTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!showsHint())
        return;
    QPainter painter(viewport());
    QColor colour = palette().color(QPalette::Text);
    colour.setAlpha(110);
    painter.setPen(colour);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    painter.setFont(font);
    const QRect area = viewport()->rect().adjusted(8, 8, -8, -8);
    const QRect text = painter.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, m_hint);
    // On a plate of the table's own colour, so the grid lines do not run through the words.
    painter.fillRect(text.adjusted(-10, -5, 10, 5), palette().color(QPalette::Base));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_hint);
}
} // namespace tabrimo
