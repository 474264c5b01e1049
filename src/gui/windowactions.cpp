#include "windowactions.h"

#include <algorithm>
#include <climits>

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "skins.h"
#include "tablemodel.h"

namespace tabrimo
{
void SelectionMirror::follow(QTableView *view, TableModel *model, const TableOf &tableOf)
{
    // The table keeps its own cursor and selection: commands read them.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
        [this, model, tableOf](const QModelIndex &current) {
            if (!m_showing && current.isValid())
                m_window.follow(
                    [&](Workspace &ws) { tableOf(ws).setCursor(model->tableRow(current.row()), current.column()); });
        });
    QObject::connect(
        view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [this, model, view, tableOf] {
            if (m_showing)
                return;
            // The bounding box of the selected ranges (not of every selected cell: a whole sheet
            // may be selected).
            const QItemSelection selection = view->selectionModel()->selection();
            if (selection.isEmpty()) {
                m_window.follow([&](Workspace &ws) { tableOf(ws).clearSelection(); });
                return;
            }
            int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
            for (const QItemSelectionRange &r : selection) {
                top = std::min(top, r.top());
                bottom = std::max(bottom, r.bottom());
                left = std::min(left, r.left());
                right = std::max(right, r.right());
            }
            m_window.follow([&](Workspace &ws) {
                tableOf(ws).selectRange({model->tableRow(top), left, model->tableRow(bottom), right});
            });
        });
}

// The view shows exactly the table's cursor and selection: a reset model loses the view's
// highlight while the table keeps both, and a command may change them without the view.
void SelectionMirror::show(QTableView *view, TableModel *model)
{
    const Table &t = model->table();
    QItemSelectionModel *sm = view->selectionModel();
    const int headers = t.headerRowCount();
    QItemSelection wanted;
    if (t.selectionTop() >= 0 && t.selectionBottom() >= headers && t.selectionRight() >= 0) {
        const int top = std::max(t.selectionTop(), headers) - headers;
        const int bottom = t.selectionBottom() - headers;
        wanted.select(model->index(top, std::max(0, t.selectionLeft())), model->index(bottom, t.selectionRight()));
    }
    const QModelIndex current = t.cursorRow() >= headers && t.cursorColumn() >= 0
        ? model->index(t.cursorRow() - headers, t.cursorColumn())
        : QModelIndex();
    QItemSelection shown = sm->selection();
    auto bounds = [](const QItemSelection &sel) {
        QRect box;
        for (const QItemSelectionRange &r : sel)
            box |= QRect(QPoint(r.left(), r.top()), QPoint(r.right(), r.bottom()));
        return box;
    };
    if (bounds(shown) == bounds(wanted) && sm->currentIndex() == current)
        return;
    m_showing = true;
    sm->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    sm->select(wanted, QItemSelectionModel::ClearAndSelect);
    m_showing = false;
}

void showLabel(QLabel *widget, const Label &label, int skin)
{
    const QString text = toQString(label.text);
    if (widget->text() != text)
        widget->setText(text);
    widget->setEnabled(label.enabled);
    widget->setVisible(label.visible);
    // Black is the text colour the skin chooses; other colours are the program's own.
    const QString style = label.enabled && label.textColour != colours::black
        ? QStringLiteral("color: %1;").arg(readableColour(skin, QColor(toQString(colourName(label.textColour)))).name())
        : QString();
    if (widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

void showEdit(QLineEdit *widget, const EditBox &edit)
{
    const QString text = toQString(edit.text);
    if (widget->text() != text)
        widget->setText(text);
    widget->setEnabled(edit.enabled);
    widget->setReadOnly(edit.readOnly);
}

void showBox(QCheckBox *widget, const CheckBox &box, bool built)
{
    if (!box.caption.empty())
        widget->setText(toQString(box.caption));
    widget->setChecked(box.checked);
    widget->setEnabled(built && box.enabled);
}
} // namespace tabrimo
