// tabrimo-cli dump: a document as the import loads it.

#include <iostream>

#include "commands/commandtable.h"
#include "commands/gate.h"
#include "commands/import.h"
#include "common.h"
#include "json.h"
#include "options.h"
#include "text/encoding.h"

namespace tabrimo::cli
{
namespace
{
using Takes = Option::Takes;

// What dump is asked for.
struct DumpArguments
{
    // side starts as "query" and codePage as empty, so neither flag has to be given.
    std::string file;
    std::string side = "query";
    std::string codePage;
    bool json = false;
};

// The operand "FILE" lets parseArguments place one bare argument in a.file, and reports "missing
// FILE" when none is given.
Subcommand dumpCommand(DumpArguments &into)
{
    return {"dump", "FILE",
        {{"--side", "query|source", Takes::One, false, "",
             [&into](const std::string &v) {
                 // The check runs while parsing, so a bad side fails before any import.
                 if (v != "query" && v != "source")
                     return "--side is query or source, not " + v;
                 into.side = v;
                 return std::string();
             }},
            codePageOption(into.codePage, ""), {"--json", "", Takes::Nothing, false, "", [&into](const std::string &) {
                                                    into.json = true;
                                                    return std::string();
                                                }}}};
}

} // namespace

Subcommand dumpUsage()
{
    // Being static, this object keeps the takers' references valid after dumpCommand returns.
    static DumpArguments unused; // the usage reads the options, never their values
    return dumpCommand(unused);
}

namespace
{
// Each table the import touched is printed under a "==" heading with its size, as tab-separated
// rows.
void printPlain(const Workspace &ws, Group g)
{
    const TableGroup &grp = ws.group(g);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        const CheckBox &box = grp.box(n);
        const Table &t = grp.table(n);
        // Every table the document filled, also one that takes no part (its content starts
        // below the rows the content test reads); only the untouched start tables are left out.
        bool filled = box.enabled || box.checked || grp.tabNames[n - 1] != kDefaultTabNames[n - 1];
        // If the box and name tests left filled false, one non-empty cell is enough; both loops
        // stop at the first one.
        for (int r = 0; r < t.rowCount() && !filled; ++r)
            for (int c = 0; c < t.columnCount() && !filled; ++c)
                filled = !t.text(r, c).empty();
        if (!filled)
            continue;
        std::cout << "== " << n << " " << grp.tabNames[n - 1] << " (" << t.rowCount() << " x " << t.columnCount()
                  << (box.checked ? ", ticked" : "") << ")\n";
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) {
                if (c)
                    std::cout << '\t';
                std::string cell(t.text(r, c));
                // Tabs and line breaks inside a cell are written as two-character escapes so each
                // row stays on one line; at += 2 moves past the escape just written, so "a\tb"
                // prints as a\tb.
                for (std::size_t at = 0; (at = cell.find_first_of("\t\r\n", at)) != std::string::npos;)
                    cell.replace(at, 1, cell[at] == '\t' ? "\\t" : cell[at] == '\r' ? "\\r" : "\\n"), at += 2;
                std::cout << cell;
            }
            std::cout << '\n';
        }
    }
}
} // namespace

int dump(const std::vector<std::string> &args)
{
    DumpArguments a;
    // a.file is the operand slot; parsing succeeds only once it has been filled.
    if (const int bad = parseArguments(args, dumpCommand(a), &a.file); bad >= 0)
        return bad;
    const std::string &file = a.file, &side = a.side, &codePage = a.codePage;
    const bool json = a.json;

    Workspace &ws = processWorkspace();
    // The code page is set on the workspace before the import, which reads it from there; an empty
    // string means none was given.
    ws.legacyCodePage = codePage;
    HeadlessUi ui;
    ui.echo = &std::cerr;
    const Side s = side == "query" ? Side::Query : Side::Source;
    bool loaded = false;
    // loaded stays false if the command never runs its body.
    runCommand(ws, ui, command(CommandId::Import).access, [&] { loaded = importDocument(ws, ui, s, file); });
    const Group g = groupOf(s);
    const TableGroup &grp = ws.group(g);
    // The JSON report is printed even after a failed import, so a script can read the status and
    // messages; the plain output appears only after a successful load.
    if (json) {
        std::string out = "{\"label\":"
            + cli::jsonString((s == Side::Query ? ws.queryFileLabel : ws.sourceFileLabel).text) + ",\"status\":"
            + cli::jsonString(ws.statusLine.text) + ",\"messages\":" + messagesJson(ui) + ",\"tables\":[";
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            const Table &t = grp.table(n);
            if (n > 1)
                out += ",";
            out += "{\"index\":" + std::to_string(n) + ",\"name\":" + cli::jsonString(grp.tabNames[n - 1])
                + ",\"ticked\":" + (grp.box(n).checked ? "true" : "false") + ",\"enabled\":"
                + (grp.box(n).enabled ? "true" : "false") + ",\"rows\":" + std::to_string(t.rowCount())
                + ",\"columns\":" + std::to_string(t.columnCount()) + ",\"cells\":" + cellsJson(t) + "}";
        }
        out += "]}\n";
        std::cout << out;
    } else if (loaded) {
        printPlain(ws, g);
        // The status goes to stderr, so stdout holds the tables alone.
        if (ws.statusLine.text != kStatusIdle)
            std::cerr << ws.statusLine.text << "\n";
    }
    // The exit status depends only on the import, not on how much was printed.
    return loaded ? kExitDone : kExitUnreadable;
}
} // namespace tabrimo::cli
