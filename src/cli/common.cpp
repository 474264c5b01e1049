/*
 * Builds the usage text from each subcommand's own option list and turns tables, colours, messages
 * and match options into the JSON that dump and compare print. The usage lines are wrapped at 100
 * columns, and every note is listed once below them. processWorkspace hands each subcommand the
 * same workspace, created on the first call.
 */
#include "common.h"

#include <algorithm>
#include <iostream>

#include "formats/documentreader.h"
#include "json.h"
#include "options.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tabrimo::cli
{
int usage()
{
    // Each subcommand's line from its own list of options, wrapped as a terminal shows it; the
    // options' notes once each, below.
    const Subcommand commands[] = {dumpUsage(), compareUsage(), batchUsage()};
    std::string text;
    std::vector<std::string> notes;
    for (const Subcommand &c : commands) {
        // Only the first subcommand's line starts with "usage: ", because text is still empty
        // then; the others start with seven spaces so their names line up under it.
        std::string line = std::string(text.empty() ? "usage: " : "       ") + "tabrimo-cli " + c.name;
        if (!c.operand.empty())
            line += " " + c.operand;
        for (const Option &o : c.options) {
            std::string word = o.flag;
            // For example, an optional option whose value is "THRESHOLD" reads "--flag
            // [THRESHOLD]", and the next test wraps it again as "[--flag [THRESHOLD]]" because it
            // is not required.
            if (o.takes == Option::Takes::Optional)
                word += " [" + o.value + "]";
            else if (!o.value.empty())
                word += " " + o.value;
            if (!o.required)
                word = "[" + word + "]";
            // A word that would push the line past 100 characters starts a new line indented by 18
            // spaces, so a word is never split; a single word longer than the space left still
            // goes out whole.
            if (line.size() + 1 + word.size() > 100) {
                text += line + "\n";
                line = std::string(18, ' ');
            }
            line += " " + word;
            // Notes are kept apart by their text: the --codepage note that compare and batch both
            // get from jobOptions is printed once.
            if (!o.note.empty() && std::find(notes.begin(), notes.end(), o.note) == notes.end())
                notes.push_back(o.note);
        }
        text += line + "\n";
    }
    text += "       tabrimo-cli formats          (the document formats read and written)\n"
            "       tabrimo-cli --version\n";
    for (const std::string &n : notes)
        text += "  " + n + "\n";
    text += "exit status: 0 done; 1 batch: a pair failed (or none ran); 2 bad arguments;\n"
            "  3 a document could not be read; 4 the run was refused or stopped (a header not\n"
            "  found; nothing is exported); 5 the export failed\n";
    std::cerr << text;
    // The exit status of a bad call is returned even when usage is printed on request; main drops
    // it for --help.
    return kExitUsage;
}

int badArgument(const std::string &why)
{
    std::cerr << "tabrimo-cli: " << why << "\n";
    return usage();
}

namespace
{
// Rows of the table as JSON arrays, each cell given by `cell`.
template<typename Cell>
std::string gridJson(const Table &t, Cell cell)
{
    std::string out = "[";
    for (int r = 0; r < t.rowCount(); ++r) {
        // The comma goes before every row but the first, so an empty table gives "[]" and a
        // 0-column row gives "[]".
        out += r ? ",[" : "[";
        for (int c = 0; c < t.columnCount(); ++c) {
            if (c)
                out += ",";
            out += cell(r, c);
        }
        out += "]";
    }
    return out + "]";
}
} // namespace

std::string colourGrid(const Table &t, bool background)
{
    return gridJson(t, [&](int r, int c) {
        // A cell with no colour of its own gives null rather than a default colour.
        const std::optional<Rgb> colour = background ? t.cellBackColour(r, c) : t.cellTextColour(r, c);
        return colour ? "\"" + colourName(*colour) + "\"" : std::string("null");
    });
}

std::string messagesJson(const HeadlessUi &ui)
{
    std::string out = "[";
    for (std::size_t i = 0; i < ui.messages.size(); ++i) {
        if (i)
            out += ",";
        out += "{\"title\":" + cli::jsonString(ui.messages[i].title)
            + ",\"text\":" + cli::jsonString(ui.messages[i].text) + "}";
    }
    return out + "]";
}

std::string optionsJson(const MatchOptions &options)
{
    std::string out = "{";
    for (const MatchOptionEntry &e : kMatchOptions) {
        if (out.size() > 1)
            out += ",";
        out += std::string("\"") + e.jsonKey + "\":";
        // Each entry names its bool through a pointer to a member, so the JSON keys follow
        // kMatchOptions' order.
        const bool on = options.*e.member;
        // A similarity option that is on prints its threshold as a fraction: 900 permille gives
        // formatNumber(0.9). When it is off it prints false, like the other options.
        if (e.role == OptionRole::Similar && on)
            out += formatNumber(options.thresholdPermille / 1000.0);
        else
            out += on ? "true" : "false";
    }
    return out + "}";
}

std::string cellsJson(const Table &t)
{
    return gridJson(t, [&](int r, int c) { return cli::jsonString(t.text(r, c)); });
}

Workspace &processWorkspace()
{
    // The workspace is made on the heap and held by a static pointer, so no destructor is
    // registered to run at exit; every subcommand in the process gets this same object.
    static Workspace *const ws = new Workspace;
    return *ws;
}
} // namespace tabrimo::cli
