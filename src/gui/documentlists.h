#pragma once

#include <QGroupBox>

#include "windowactions.h"

class QTableView;

namespace tabrimo
{
class TableModel;

// The two document lists of a batch (需提取多文档, 被提取多文档), shown in place of the result
// tables: a tick per document, and a menu to add, delete and clear.
class DocumentLists : public QGroupBox
{
    Q_OBJECT

public:
    DocumentLists(WindowActions &window, QWidget *parent);

    void mirror();
    // The file names take the room the tick column leaves.
    void fitColumns();

private:
    WindowActions &m_window;
    SelectionMirror m_selection;
    QTableView *m_views[2] = {};
    TableModel *m_models[2] = {};
};
} // namespace tabrimo
