/*
 * Exposes a Table held by reference to Qt views and turns header rows into column headings. The
 * model is never told about table changes directly. refresh compares the table's shape and content
 * revisions with the ones last seen and emits either a full reset or a dataChanged over every
 * cell. Every model row is offset by headerRowCount to reach its table row. Edits go only through
 * the installed handler; the view sees their effect at the next refresh.
 */
#include "tablemodel.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include "qtui.h"
#include "skins.h"

namespace tabrimo
{
namespace
{
QColor toQColor(Rgb c)
{
    // Rgb packs 0xRRGGBB: 0x3366CC gives (51, 102, 204).
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QString columnLetters(int col)
{
    QString s;
    // Spreadsheet-style letters without a zero digit: column 0 is "A", 25 is "Z", 26 is "AA" (n =
    // 27 gives 'A', then n = 1 gives another 'A'), and 701 is "ZZ".
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar('A' + (n - 1) % 26));
    return s;
}
} // namespace

TableModel::TableModel(const Table &table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_revision(table.revision())
    , m_shapeRevision(table.shapeRevision())
{
}

bool TableModel::refresh()
{
    if (m_table.shapeRevision() != m_shapeRevision) {
        beginResetModel();
        m_shapeRevision = m_table.shapeRevision();
        // The content revision is taken too, so the next call does not also send dataChanged for
        // the same change.
        m_revision = m_table.revision();
        endResetModel();
        return true;
    }
    if (m_table.revision() != m_revision) {
        m_revision = m_table.revision();
        // An empty table has no valid corner index, so only the header is announced.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        // Header rows are table rows, so a content change can alter the headings too.
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    return false;
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    // The result is clamped to 0 for a table that has header rows but no data rows below them.
    return parent.isValid() ? 0 : std::max(0, m_table.rowCount() - m_table.headerRowCount());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = tableRow(index.row());
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Check-box columns show no text, only their check state.
        if (m_table.columnKind(col) == ColumnKind::CheckBox)
            return {};
        return toQString(m_table.text(row, col));
    case Qt::CheckStateRole:
        if (m_table.columnKind(col) == ColumnKind::CheckBox)
            return m_table.text(row, col) == Table::kTrueText ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole: return QBrush(toQColor(m_table.shownTextColour(row, col)));
    case Qt::BackgroundRole:
        if (const auto back = m_table.cellBackColour(row, col))
            return QBrush(toQColor(*back));
        // Cells in header columns, when no colour of their own is set, take the palette's button
        // brush, so they look like headings.
        if (col < m_table.headerColumnCount())
            return QGuiApplication::palette().button();
        return {};
    case Qt::TextAlignmentRole: {
        const Align a = m_table.cellAlign(row, col);
        const Qt::Alignment h = a == Align::Centre ? Qt::AlignHCenter
            : a == Align::Right                    ? Qt::AlignRight
                                                   : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole: {
        // A row found by 相似匹配 says for which value and how alike.
        const std::string_view note = m_table.rowNote(row);
        return note.empty() ? QVariant() : QVariant(toQString(note));
    }
    default: return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return tableRow(section);
        return {};
    }
    const int headers = m_table.headerRowCount();
    switch (role) {
    case Qt::DisplayRole: {
        if (headers == 0)
            return columnLetters(section);
        QStringList lines;
        for (int r = 0; r < headers; ++r)
            lines << toQString(m_table.text(r, section));
        // Several header rows stack as lines of one heading.
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::ForegroundRole: {
        // The header is drawn in the skin's button colours: a plain heading takes the skin's
        // button text, a coloured one (the blue 备注序号) its tint that reads on the skin.
        if (headers == 0)
            return {};
        const Rgb colour = m_table.shownTextColour(0, section);
        // Black returns no brush, so the style uses the skin's own button text colour.
        if (colour == colours::black)
            return {};
        return QBrush(readableColour(currentSkin(), toQColor(colour)));
    }
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignCenter);
    default: return {};
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int row = tableRow(index.row());
    // A cell is editable only when the table allows editing, a handler is installed, and the cell
    // itself is not read-only.
    if (m_table.isEditable() && m_onEdit && !m_table.cellReadOnly(row, index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_onEdit)
        return false;
    // The handler receives table coordinates. Nothing is emitted here; the view is updated at the
    // next refresh.
    return m_onEdit(tableRow(index.row()), index.column(), value.toString());
}
} // namespace tabrimo
