#include "commands/import.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "commands/messages.h"
#include "commands/tablecommands.h"
#include "formats/documentreader.h"
#include "formats/isolation/isolatedreader.h"
#include "platform/paths.h"
#include "text/text.h"

namespace tabrimo
{
namespace
{
// What a paste did to a field besides splitting: blanks, TAB, CR and LF go from both ends.
bool needsTrim(std::string_view t)
{
    auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return !t.empty() && (edge(t.front()) || edge(t.back()));
}

std::string_view trimmed(std::string_view t)
{
    auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && edge(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && edge(t.back()))
        t.remove_suffix(1);
    return t;
}

bool firstRowsHaveContent(const Table &t)
{
    const int rows = std::min(t.rowCount(), 3);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            if (!t.text(r, c).empty())
                return true;
    return false;
}

// The content test that ends every loaded table: ticks its box and decides the query menu's
// column fitting; on the source side the sequence column goes in front.
// `spareColumn`: the table already has the empty column 0 the sequence column goes into.
void finishLoadedTable(Workspace &ws, Ui &ui, Side side, int number, std::string_view prefix, bool spareColumn = false)
{
    Table &t = ws.group(groupOf(side)).table(number);
    CheckBox &box = ws.group(groupOf(side)).box(number);
    // The group's own "调整列宽" item: an import never changes the other group's.
    bool &fitEnabled = side == Side::Query ? ws.queryFitColumnsEnabled : ws.sourceFitColumnsEnabled;
    if (firstRowsHaveContent(t)) {
        if (side == Side::Source) {
            if (spareColumn)
                fillSequenceColumn(t, prefix);
            else
                addSequenceColumn(t, prefix);
            autoFitColumns(t, ui);
        }
        fitEnabled = true;
        box.enabled = true;
        box.checked = true;
    } else {
        if (spareColumn && t.columnCount() > 1)
            t.deleteColumn(0); // no sequence column for an empty table
        fitEnabled = false;
        box.enabled = false;
        box.checked = false;
    }
}

// Workbook sheets and database tables: one table each, from table 1 on.
void loadSheets(Workspace &ws, Ui &ui, Side side, Document &doc)
{
    TableGroup &grp = ws.group(groupOf(side));
    const bool workbook = doc.kind == DocumentKind::Workbook;
    // A database import into the query side does not mark it: the next import does not clear.
    if (workbook || side == Side::Source)
        (side == Side::Query ? ws.queryImported : ws.sourceImported) = true;
    for (int i = 1; i <= static_cast<int>(doc.sheets.size()) && i <= kTablesPerGroup; ++i) {
        Sheet &sheet = doc.sheets[i - 1];
        Table &t = grp.table(i);
        grp.box(i).enabled = true;
        grp.box(i).checked = true;
        t.resetTable();
        grp.tabNames[i - 1] = sheet.name;
        // An empty sheet is one empty cell, as its used range is.
        const int lead = sheet.leadingColumns();
        const int rows = std::max(1, sheet.rowCount());
        const int cols = std::max(1, sheet.columnCount()) + lead;
        std::vector<CellText> cells = sheet.rowCount() > 0 && sheet.columnCount() > 0
            ? sheet.takeCells()
            : std::vector<CellText>(static_cast<std::size_t>(cols));
        if (workbook)
            for (CellText &cell : cells)
                if (needsTrim(cell.view()))
                    cell.assign(std::string(trimmed(cell.view())));
        t.adoptCells(rows, cols, std::move(cells), sheet.texts());
        if (side == Side::Query)
            autoFitColumns(t, ui);
        if (workbook || side == Side::Source)
            finishLoadedTable(
                ws, ui, side, i, workbook ? std::string(1, static_cast<char>('A' + i - 1)) : std::string(), lead > 0);
        else if (lead > 0)
            t.deleteColumn(0);
        ui.yield();
    }
    if (workbook && !ws.batchMode)
        ws.deepExtractButton.enabled = true;
}

// Splits a paragraph as a paste splits a line: at TAB and comma, every piece trimmed, an empty
// piece after a trailing separator dropped.
std::vector<std::string> pasteFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = line.find_first_of("\t,", start);
        const std::string_view piece = line.substr(
            start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (sep == std::string_view::npos) {
            if (!(piece.empty() && start > 0))
                fields.emplace_back(trimmed(piece));
            break;
        }
        fields.emplace_back(trimmed(piece));
        start = sep + 1;
    }
    return fields;
}

// A word-processor document goes into table 1: a line per row, cut into cells as a paste cuts
// it; table rows keep one cell per table cell. Then trailing columns blank in every row go.
void loadWordDocument(Workspace &ws, Ui &ui, Side side, Document &doc)
{
    constexpr int kWidth = 50;
    TableGroup &grp = ws.group(groupOf(side));
    Table &t = grp.table(1);
    if (side == Side::Source)
        ws.sourceImported = true;

    std::vector<std::vector<std::string>> rows;
    if (!doc.sheets.empty()) {
        const Sheet &sheet = doc.sheets[0];
        for (int r = 0; r < sheet.rowCount(); ++r) {
            const bool paragraph = r < static_cast<int>(doc.paragraphRows.size()) && doc.paragraphRows[r];
            if (paragraph) {
                // A line break inside a paragraph starts a new line, as in the copied text.
                std::string_view text = sheet.at(r, 0);
                while (true) {
                    const std::size_t eol = text.find('\n');
                    rows.push_back(pasteFields(text.substr(0, eol)));
                    if (eol == std::string_view::npos)
                        break;
                    text.remove_prefix(eol + 1);
                }
            } else {
                std::vector<std::string> cells;
                for (int c = 0; c < sheet.columnCount(); ++c)
                    cells.emplace_back(trimmed(sheet.at(r, c)));
                while (!cells.empty() && cells.back().empty())
                    cells.pop_back();
                rows.push_back(std::move(cells));
            }
        }
    }
    t.resetTable();
    t.setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    t.setColumnCount(kWidth);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size() && c < static_cast<std::size_t>(kWidth); ++c)
            t.writeCell(static_cast<int>(r), static_cast<int>(c), rows[r][c]);
        ui.yield();
    }
    // Trailing columns that are blank in every row are not part of the text (a line with more
    // pieces further down keeps all of them).
    int used = 1;
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = t.columnCount() - 1; c >= used; --c)
            if (!isBlank(t.text(r, c))) {
                used = c + 1;
                break;
            }
    t.setColumnCount(used);
    if (side == Side::Source) {
        finishLoadedTable(ws, ui, side, 1, "");
        return;
    }
    // The query side takes the text wherever it starts: its box follows whether any text is
    // left after the trim, not whether the first three rows hold some (that test, and the
    // sequence column, are the source side's).
    bool any = false;
    for (int r = 0; r < t.rowCount() && !any; ++r)
        for (int c = 0; c < t.columnCount() && !any; ++c)
            any = !isBlank(t.text(r, c));
    CheckBox &box = grp.box(1);
    ws.queryFitColumnsEnabled = any;
    box.enabled = any;
    box.checked = any;
}

// A file-name label's name before its extension; empty for a label without one.
std::string nameBeforeLastDot(const std::string &label)
{
    return paths::extension(label).empty() ? std::string() : std::string(paths::stem(label));
}
} // namespace

std::string fileNameOf(const std::string &path)
{
    return std::string(paths::fileName(path));
}

std::string exportNameStem(const std::string &path, const std::string &queryLabel, const std::string &sourceLabel)
{
    return std::string(paths::folder(path)) + nameBeforeLastDot(queryLabel) + "◇" + nameBeforeLastDot(sourceLabel)
        + std::string(paths::extension(path));
}

void loadDocument(Workspace &ws, Ui &ui, Side side, const std::string &path, Document document)
{
    TableGroup &grp = ws.group(groupOf(side));
    for (CheckBox &box : grp.participation) {
        box.enabled = false;
        box.checked = false;
    }
    ws.deepExtractButton.enabled = false;
    if (side == Side::Query ? ws.queryImported : ws.sourceImported)
        clearGroup(ws, ui, groupOf(side));

    if (document.kind == DocumentKind::Word)
        loadWordDocument(ws, ui, side, document);
    else
        loadSheets(ws, ui, side, document);
    const int tables = document.kind == DocumentKind::Word
        ? 1
        : std::min(static_cast<int>(document.sheets.size()), kTablesPerGroup);
    long long rows = 0;
    for (int i = 1; i <= tables; ++i)
        rows += grp.table(i).rowCount();

    // The person sees what came in: the group shows its first table.
    grp.currentTab = 0;
    Label &label = side == Side::Query ? ws.queryFileLabel : ws.sourceFileLabel;
    label.text = fileNameOf(path);
    if (side == Side::Query && !ws.batchMode)
        ws.deepExtractButton.enabled = true;
    ws.exportNameStem = exportNameStem(path, ws.queryFileLabel.text, ws.sourceFileLabel.text);

    // The status line says what came in, then what was left out or not done.
    std::string said = messages::imported(fileNameOf(path), tables, rows);
    if (document.sheetsLeftOut > 0)
        said += "  " + messages::sheetsLeftOut(document.sheetsLeftOut);
    for (const std::string &note : document.notes)
        said += "  " + note;
    for (const std::string &damage : document.damage)
        said += "  " + damage;
    ws.statusLine.show(said, document.damage.empty() ? colours::black : colours::red);
}

namespace
{
ReadOptions readOptionsFor(const Workspace &ws, Side side)
{
    ReadOptions options;
    // Source tables get their sequence column in front: the reader leaves room for it.
    options.leadingColumns = side == Side::Source ? 1 : 0;
    options.legacyCodePage = ws.legacyCodePage;
    return options;
}

// The import once its read is done (or failed, or was cancelled).
bool finishImport(Workspace &ws, Ui &ui, Side side, const std::string &path, ReadResult read)
{
    if (read.cancelled()) {
        ws.statusLine.show(messages::importCancelled(fileNameOf(path)), colours::red);
        ui.progress(-1);
        ws.importInProgress = false;
        return false;
    }
    if (!read.ok()) {
        ws.statusLine.show(messages::importFailedStatus(fileNameOf(path)), colours::red);
        ui.progress(-1);
        ui.message(messages::kTitle, messages::importFailed(fileNameOf(path), read.error));
        ws.importInProgress = false;
        return false;
    }
    ws.statusLine.show(std::string(kStatusIdle), colours::black);
    if (ws.macroBox.checked && !ws.macroNames.empty())
        read.document.notes.push_back(messages::macrosNotRun(ws.macroNames));
    ui.progress(0.85);
    const std::vector<std::string> damage = read.document.damage;
    loadDocument(ws, ui, side, path, std::move(read.document));
    if (!ws.batchMode)
        ws.rememberImport(path);
    ui.progress(-1);
    // What could not be read is said where it cannot be missed (not in a batch: its list says it).
    if (!damage.empty() && !ws.batchMode)
        ui.message(messages::kTitle, messages::importedInPart(fileNameOf(path), damage));
    ws.importInProgress = false;
    return true;
}

// A read followed by the window: it stays responsive, shows the read's progress (the first 80 %
// of the bar; loading takes the rest) unless the bar is other work's, and its 取消 stops the read.
ReadObserver windowObserver(Ui &ui, bool showProgress)
{
    ReadObserver observer;
    observer.progress = [&ui, showProgress](
                            double f) { return f < 0 || !showProgress ? ui.keepGoing() : ui.progress(f * 0.8); };
    return observer;
}

bool startImport(Workspace &ws, Ui &ui, const std::string &path)
{
    if (ws.exportInProgress) {
        ui.message(messages::kTitle, kBusyMessage);
        return false;
    }
    ws.importInProgress = true;
    ws.statusLine.show(messages::reading(fileNameOf(path)));
    ui.progress(0); // the bar and its 取消 show at once, before the helper has anything to tell
    return true;
}
} // namespace

bool importDocument(Workspace &ws, Ui &ui, Side side, const std::string &path)
{
    if (!startImport(ws, ui, path))
        return false;
    return finishImport(
        ws, ui, side, path, readDocumentIsolated(path, readOptionsFor(ws, side), windowObserver(ui, true)));
}

PendingRead::PendingRead(const Workspace &ws, Side side, std::string path)
    : PendingRead(std::move(path), readOptionsFor(ws, side))
{
}

PendingRead::PendingRead(std::string path, ReadOptions options, Reader read)
    : m_path(std::move(path))
    , m_options(std::move(options))
{
    if (!read) {
        if (!readingHelperAvailable())
            return;
        read = [](const std::string &p, const ReadOptions &o, const ReadObserver &w) {
            return readDocumentIsolated(p, o, w);
        };
    }
    m_thread = std::thread([this, read = std::move(read)] {
        ReadObserver observer;
        observer.progress = [this](double f) {
            if (f >= 0)
                m_progress = f;
            return !m_stop;
        };
        // An exception leaving a thread would end the program: it waits for wait() instead.
        try {
            m_result = read(m_path, m_options, observer);
        } catch (...) {
            m_failure = std::current_exception();
        }
        m_done = true;
    });
}

PendingRead::~PendingRead()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

ReadResult PendingRead::wait(Ui &ui, bool showProgress)
{
    if (!m_thread.joinable()) {
        return readDocumentIsolated(m_path, m_options, windowObserver(ui, showProgress));
    }
    while (!m_done) {
        if (!(showProgress ? ui.progress(m_progress * 0.8) : ui.keepGoing()))
            m_stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return std::move(m_result);
}

bool importDocument(Workspace &ws, Ui &ui, Side side, PendingRead &pending)
{
    if (!startImport(ws, ui, pending.path()))
        return false;
    return finishImport(ws, ui, side, pending.path(), pending.wait(ui));
}

void importCommand(Workspace &ws, Ui &ui, Side side)
{
    const auto path = ui.openFile({"", importFileFilter(), "", "", FileDialogKind::Import});
    if (!path || ws.importInProgress)
        return;
    importDocument(ws, ui, side, *path);
}

void dropFiles(Workspace &ws, Ui &ui, Side side, const std::vector<std::string> &paths)
{
    if (paths.empty() || ws.importInProgress)
        return;
    const bool loaded = importDocument(ws, ui, side, paths.front());
    if (loaded && paths.size() > 1)
        ws.statusLine.show(messages::droppedMany(paths.size(), fileNameOf(paths.front())));
}
} // namespace tabrimo
