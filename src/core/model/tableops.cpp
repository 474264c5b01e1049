#include "model/tableops.h"

#include <algorithm>

namespace tabrimo
{
void clearGroup(Workspace &ws, Ui &ui, Group group)
{
    TableGroup &grp = ws.group(group);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        Table &t = grp.table(n);
        t.resetTable();
        grp.tabNames[n - 1] = kDefaultTabNames[n - 1];
        if (group != Group::Result)
            grp.box(n) = CheckBox{grp.box(n).caption, false, false};
        else
            ws.statusLine.show("文档比对提取结果");
        if (group == Group::Result) {
            t.setHeaderRowCount(0);
            t.setRowCount(1);
            t.setColumnCount(1);
            t.setTextColourRange({0, 0}, colours::black);
            t.setBackColourRange({0, 0}, colours::white);
        }
        t.setRowCount(7);
        t.setColumnCount(5);
        ui.yield();
    }
    if (group == Group::Query) {
        ws.includeAdditionsBox.checked = false;
        ws.queryTablesInUse = 0;
        ws.queryImported = false;
        ws.queryFileLabel.text.clear();
    } else if (group == Group::Source) {
        ws.sourceImported = false;
        ws.sourceFileLabel.text.clear();
    }
}

void autoFitColumns(Table &table, Ui &ui)
{
    const int rows = std::min(table.rowCount(), 10);
    if (rows <= 0)
        return;
    // Fitting is there so that the contents can be read: each text is measured in the table's
    // font (digits and Latin letters are wider than a byte count makes them), the widest line
    // of a cell counts, and no column grows beyond kMaxFittedWidth. Cells carry no font of
    // their own, so one pass per column gives what the last pass would.
    for (int c = 0; c < table.columnCount(); ++c) {
        const std::string font = table.getCellFontName(rows, c);
        const int size = table.getCellFontSize(rows, c);
        int g = 10;
        for (int k = 1; k <= rows; ++k) {
            std::string_view text = table.text(k - 1, c);
            int widest = 0;
            while (!text.empty()) {
                const std::size_t eol = text.find('\n');
                widest = std::max(widest, ui.textWidth(text.substr(0, eol), font, size));
                text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
            }
            const int length = widest + 10;
            if (g < length)
                g = length + 5;
        }
        table.setColumnWidth(c, std::min(g, kMaxFittedWidth));
        ui.yield();
    }
}

void addSequenceColumn(Table &table, std::string_view prefix)
{
    table.insertColumn(std::nullopt, 0);
    fillSequenceColumn(table, prefix);
}

void fillSequenceColumn(Table &table, std::string_view prefix)
{
    table.writeCell(0, 0, "临时序号");
    const int rows = table.rowCount();
    std::string text(prefix);
    for (int j = 1; j < rows; ++j) {
        text.resize(prefix.size());
        text += std::to_string(j);
        table.writeCell(j, 0, text);
    }
    // Rows 0 .. rows - 1 of the column, the heading included, in one pass each.
    const Range column{0, 0, rows - 1, 0};
    table.setTextColourRange(column, colours::magenta);
    table.setAlignRange(column, Align::Centre);
    table.setReadOnlyRange(column, true);
    table.setSequenceColumn(true);
}
} // namespace tabrimo
