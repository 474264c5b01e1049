/*
 * Builds and refreshes the panel of a batch's two document lists, which is shown in place of the
 * result tables. The constructor makes one labelled column per side, each a GroupTableView over a
 * TableModel of that side's document list, and keeps the view and model in slot 0 for the query
 * side and slot 1 for the source side. Clicks, selection and the context menu are passed to the
 * window. mirror() then sets visibility from the workspace and refreshes both models, and
 * fitColumns() divides the width between the tick column and the file names.
 */
#include "documentlists.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "commands/batch.h"
#include "commands/tablecommands.h"
#include "tablemodel.h"
#include "tableview.h"

namespace tabrimo
{
DocumentLists::DocumentLists(WindowActions &window, QWidget *parent)
    : QGroupBox(parent)
    , m_window(window)
    , m_selection(window)
{
    setObjectName(QStringLiteral("documentListsPanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The order of this array fixes the slots: the query list fills index 0 and the source list
    // index 1 of m_views and m_models.
    const std::pair<Side, const char *> lists[] = {{Side::Query, "需提取多文档"}, {Side::Source, "被提取多文档"}};
    for (const auto &[which, caption] : lists) {
        auto *column = new QVBoxLayout;
        auto *title = new QLabel(QString::fromUtf8(caption), this);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto *view = new GroupTableView(this);
        view->setEmptyHint(QStringLiteral("右键→添加文件"), 1);
        view->setObjectName(
            which == Side::Query ? QStringLiteral("queryDocumentList") : QStringLiteral("sourceDocumentList"));
        auto *model = new TableModel(documentList(m_window.workspace(), which), view);
        view->setModel(model);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->setDefaultSectionSize(Table::kDefaultRowHeight);
        view->horizontalHeader()->setStretchLastSection(true);
        // A structured binding cannot be captured by a C++17 lambda, so the side is copied into a
        // plain variable for the lambdas below.
        const Side list = which;
        m_selection.follow(view, model, [list](Workspace &ws) -> Table & { return documentList(ws, list); });
        connect(view, &QTableView::clicked, this, [this, model, list](const QModelIndex &index) {
            // Column 0 is the tick column, so a click there flips the document's tick. The view
            // row is mapped through the model to the table row first. A click in any other column
            // only moves the selection.
            if (index.column() == 0)
                m_window.change([&](Workspace &ws) { toggleDocument(ws, list, model->tableRow(index.row())); });
        });
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, list](const QPoint &pos) {
            if (!groupMenuAvailable(m_window.workspace())) {
                m_window.change([](Workspace &) {}); // refused: the status line says what holds the lists
                return;
            }
            QMenu menu(QStringLiteral("添加文档"), this);
            // A separator goes between two entries, never before the first, so the three commands
            // come out as entry, separator, entry, separator, entry.
            bool first = true;
            for (const CommandId id :
                {CommandId::AddDocuments, CommandId::DeleteDocuments, CommandId::ClearDocuments}) {
                if (!first)
                    menu.addSeparator();
                first = false;
                connect(menu.addAction(QString::fromUtf8(command(id).caption)), &QAction::triggered, this,
                    [this, id, list] { m_window.invoke(id, groupOf(list)); });
            }
            menu.exec(view->viewport()->mapToGlobal(pos));
        });
        column->addWidget(view, 1);
        layout->addLayout(column, 1);
        m_views[which == Side::Query ? 0 : 1] = view;
        m_models[which == Side::Query ? 0 : 1] = model;
    }
    // The panel starts hidden. mirror() shows it only while the workspace's documentListsShown is
    // set.
    hide();
}

void DocumentLists::mirror()
{
    setVisible(m_window.workspace().documentListsShown);
    for (TableModel *model : m_models)
        model->refresh();
    for (QTableView *view : m_views)
        view->setColumnWidth(0, 40);
}

void DocumentLists::fitColumns()
{
    for (QTableView *view : m_views)
        view->setColumnWidth(1, std::max(50, view->width() - 45));
}
} // namespace tabrimo
