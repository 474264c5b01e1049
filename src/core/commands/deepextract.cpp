#include "commands/deepextract.h"

#include <algorithm>

#include "engine/compareextract.h"
#include "model/tableops.h"

namespace tabrimo
{
void deepExtract(Workspace &ws, Ui &ui)
{
    clearGroup(ws, ui, Group::Source);
    const int tables = std::max(ws.queryTablesInUse, ws.sourceTablesInUse);
    // Once one result table has shown a non-empty cell, every later table with more than one
    // row is copied too, blank or not.
    bool seenContent = false;
    bool nothingNoticed = false;
    for (int n = 1; n <= tables; ++n) {
        ui.yield();
        Table &result = ws.result().table(n);
        Table &source = ws.source().table(n);
        ws.source().box(n).enabled = true;
        ws.source().box(n).checked = true;
        result.setHeaderRowCount(0);
        ws.source().tabNames[n - 1] = ws.result().tabNames[n - 1];

        if (result.rowCount() > 1 && !seenContent) {
            for (int r = 0; r < result.rowCount() && !seenContent; ++r)
                for (int c = 0; c < result.columnCount(); ++c)
                    if (!result.text(r, c).empty()) {
                        seenContent = true;
                        break;
                    }
        }
        if (!(result.rowCount() > 1 && seenContent)) {
            // One notice for the whole command; every table is still handled on its own.
            if (!nothingNoticed)
                ui.message(messages::kTitle, kNothingToExtract);
            nothingNoticed = true;
            continue;
        }

        // Cells travel one to one: a TAB, comma or line break inside a cell stays in it.
        source.resetTable();
        source.setRowCount(result.rowCount());
        source.setColumnCount(result.columnCount());
        for (int r = 0; r < result.rowCount(); ++r) {
            for (int c = 0; c < result.columnCount(); ++c)
                source.writeCell(r, c, result.text(r, c));
            ui.yield();
        }
        source.deleteColumn(0);
        addSequenceColumn(source, "");
        autoFitColumns(source, ui);
        result.setHeaderRowCount(1);
    }
    ws.statusLine.show(kDeepExtractDone);
}
} // namespace tabrimo
