#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractTableModel>
#include <QColor>

#include "model/table.h"

namespace tabrimo
{
// Shows a Table to a QTableView without copying it: the view asks only for the cells it draws,
// so a million-row sheet costs nothing extra. Header rows of the table become the view's
// column header (drawn fixed, in the button-face colour); model row 0 is the first row below them.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Called when the user finishes editing a cell (table coordinates); false refuses the edit.
    using EditHandler = std::function<bool(int row, int col, const QString &text)>;

    TableModel(const Table &table, QObject *parent = nullptr);

    void setEditHandler(EditHandler handler) { m_onEdit = std::move(handler); }
    void setGridColour(QColor colour) { m_gridColour = colour; }
    QColor gridColour() const { return m_gridColour; }
    void setHeaderColour(QColor colour) { m_headerColour = colour; }

    const Table &table() const { return m_table; }
    int tableRow(int modelRow) const { return modelRow + m_table.headerRowCount(); }
    int modelRow(int tableRow) const { return tableRow - m_table.headerRowCount(); }

    // Tells the view what changed in the table since the last call. True when the shape did.
    bool refresh();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    const Table &m_table;
    EditHandler m_onEdit;
    QColor m_gridColour;
    QColor m_headerColour;
    std::uint64_t m_revision;
    std::uint64_t m_shapeRevision;
};
} // namespace tabrimo
