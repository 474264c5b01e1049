#include "commands/undo.h"

namespace tabrimo
{
namespace
{
std::size_t cellsOf(const TableGroup &tables)
{
    std::size_t cells = 0;
    for (const Table &t : tables.tables)
        cells += static_cast<std::size_t>(t.rowCount()) * static_cast<std::size_t>(t.columnCount());
    return cells;
}

std::array<std::uint64_t, kTablesPerGroup> revisionsOf(const TableGroup &tables)
{
    std::array<std::uint64_t, kTablesPerGroup> revisions{};
    for (int n = 0; n < kTablesPerGroup; ++n)
        revisions[n] = tables.tables[n].revision();
    return revisions;
}

GroupState stateOf(const Workspace &ws, Group group)
{
    GroupState s;
    s.group = group;
    s.tables = ws.group(group);
    if (group == Group::Query) {
        s.fileLabel = ws.queryFileLabel.text;
        s.imported = ws.queryImported;
        s.fitColumnsEnabled = ws.queryFitColumnsEnabled;
        s.includeAdditions = ws.includeAdditionsBox.checked;
        s.tablesInUse = ws.queryTablesInUse;
    } else if (group == Group::Source) {
        s.fileLabel = ws.sourceFileLabel.text;
        s.imported = ws.sourceImported;
        s.fitColumnsEnabled = ws.sourceFitColumnsEnabled;
        s.tablesInUse = ws.sourceTablesInUse;
    }
    return s;
}

// Puts `s` back; the tables' revisions count on, so that views show them afresh.
void restore(Workspace &ws, GroupState s)
{
    TableGroup &g = ws.group(s.group);
    for (int n = 0; n < kTablesPerGroup; ++n)
        g.tables[n].restoreFrom(std::move(s.tables.tables[n]));
    g.tabNames = s.tables.tabNames;
    g.participation = s.tables.participation;
    g.currentTab = s.tables.currentTab;
    g.currentTable = s.tables.currentTable;
    if (s.group == Group::Query) {
        ws.queryFileLabel.text = s.fileLabel;
        ws.queryImported = s.imported;
        ws.queryFitColumnsEnabled = s.fitColumnsEnabled;
        ws.includeAdditionsBox.checked = s.includeAdditions;
        ws.queryTablesInUse = s.tablesInUse;
    } else if (s.group == Group::Source) {
        ws.sourceFileLabel.text = s.fileLabel;
        ws.sourceImported = s.imported;
        ws.sourceFitColumnsEnabled = s.fitColumnsEnabled;
        ws.sourceTablesInUse = s.tablesInUse;
    }
}

// Within the bounds: the oldest steps go first.
void bound(std::deque<GroupState> &steps)
{
    std::size_t cells = 0;
    for (const GroupState &s : steps)
        cells += cellsOf(s.tables);
    while (!steps.empty() && (steps.size() > EditHistory::kMaxSteps || cells > EditHistory::kMaxCells)) {
        cells -= cellsOf(steps.front().tables);
        steps.pop_front();
    }
}

// Moves over the latest step of `from` that still applies, keeping the way back in `to`.
bool step(Workspace &ws, std::deque<GroupState> &from, std::deque<GroupState> &to)
{
    while (!from.empty()) {
        GroupState s = std::move(from.back());
        from.pop_back();
        const auto current = revisionsOf(ws.group(s.group));
        if (s.revisions != current)
            continue; // its tables changed since by what is not undone
        const Group group = s.group;
        const auto origin = s.origin;
        GroupState back = stateOf(ws, group);
        restore(ws, std::move(s));
        const auto now = revisionsOf(ws.group(group));
        // The state put back is the one the group's next step applied to, now under new revisions.
        for (auto it = from.rbegin(); it != from.rend(); ++it)
            if (it->group == group) {
                if (it->revisions == origin)
                    it->revisions = now;
                break;
            }
        back.origin = current;
        back.revisions = now;
        to.push_back(std::move(back));
        bound(to);
        return true;
    }
    return false;
}
} // namespace

void editUndoably(Workspace &ws, Group group, const std::function<void()> &edit)
{
    const auto before = revisionsOf(ws.group(group));
    std::optional<GroupState> kept;
    if (cellsOf(ws.group(group)) <= EditHistory::kMaxStepCells)
        kept = stateOf(ws, group);
    edit();
    const auto after = revisionsOf(ws.group(group));
    if (after == before)
        return; // nothing changed: nothing to undo
    ws.history.redo.clear();
    if (!kept)
        return; // too big to go back to; the steps of the group before no longer apply
    kept->origin = before;
    kept->revisions = after;
    ws.history.undo.push_back(std::move(*kept));
    bound(ws.history.undo);
}

bool undoEdit(Workspace &ws)
{
    return step(ws, ws.history.undo, ws.history.redo);
}

bool redoEdit(Workspace &ws)
{
    return step(ws, ws.history.redo, ws.history.undo);
}
} // namespace tabrimo
