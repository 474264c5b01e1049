#pragma once

#include <cstdint>

#include <QTableView>

namespace tabrimo
{
class TableModel;

// The view of one table of a group. While its table is empty it says, inside the table, how to
// begin (a hint drawn by the view, never a cell).
class GroupTableView : public QTableView
{
    Q_OBJECT

public:
    explicit GroupTableView(QWidget *parent = nullptr);

    // `firstRow`: rows above it are headings, which do not make the table less empty.
    void setEmptyHint(const QString &hint, int firstRow = 0)
    {
        m_hint = hint;
        m_firstRow = firstRow;
    }
    QString emptyHint() const { return m_hint; }
    // Whether the hint is drawn now: the table holds no text from its first row on.
    bool showsHint() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hint;
    int m_firstRow = 0;
    mutable std::uint64_t m_checkedRevision = ~std::uint64_t(0);
    mutable bool m_empty = true;
};
} // namespace tabrimo
