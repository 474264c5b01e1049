// tabrimo-cli: the window's commands without a window.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "commands/import.h"
#include "json.h"
#include "ui.h"
#include "workspace.h"

using namespace tabrimo;

namespace
{
// Messages go to stderr and are kept for --json; dialogs are never shown.
class CliUi : public Ui
{
public:
    struct Message
    {
        std::string title, text;
    };
    std::vector<Message> messages;

    void message(std::string_view title, std::string_view text) override
    {
        messages.push_back({std::string(title), std::string(text)});
        std::string shown(text);
        for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;)
            shown.replace(at, 2, "\n");
        std::cerr << title << ": " << shown << "\n";
    }
    int textWidth(std::string_view text, const std::string &, int) override
    {
        return 8 * static_cast<int>(text.size()); // 宋体 9 pt: an "A" is 8 pixels wide
    }
    std::optional<std::string> openFile(const FileDialogOptions &) override { return std::nullopt; }
    // The command line names its output itself: a save "dialog" takes the proposed path.
    std::optional<std::string> saveFile(const FileDialogOptions &options) override
    {
        return outputPath.empty() ? std::optional<std::string>(options.fileName) : std::optional<std::string>(outputPath);
    }
    bool question(std::string_view, std::string_view) override { return replaceExisting; }
    bool openWithDefaultApp(const std::string &) override { return false; }
    std::string outputPath;
    bool replaceExisting = true;
    std::string clipboardText() override { return m_clipboard; }
    void setClipboardText(std::string_view text) override { m_clipboard = text; }

protected:
    void processEvents() override {}

private:
    std::string m_clipboard;
};

int usage()
{
    std::cerr << "usage: tabrimo-cli dump FILE [--side query|source] [--json]\n";
    return 2;
}

std::string messagesJson(const CliUi &ui)
{
    std::string out = "[";
    for (std::size_t i = 0; i < ui.messages.size(); ++i) {
        if (i)
            out += ",";
        out += "{\"title\":" + cli::jsonString(ui.messages[i].title) + ",\"text\":" + cli::jsonString(ui.messages[i].text) + "}";
    }
    return out + "]";
}

std::string cellsJson(const Table &t)
{
    std::string out = "[";
    for (int r = 0; r < t.rowCount(); ++r) {
        out += r ? ",[" : "[";
        for (int c = 0; c < t.columnCount(); ++c) {
            if (c)
                out += ",";
            out += cli::jsonString(t.text(r, c));
        }
        out += "]";
    }
    return out + "]";
}

void printPlain(const Workspace &ws, Group g)
{
    const TableGroup &grp = ws.group(g);
    for (int n = 1; n <= kTablesPerGroup; ++n) {
        const CheckBox &box = grp.box(n);
        if (!box.enabled && !box.checked)
            continue;
        const Table &t = grp.table(n);
        std::cout << "== " << n << " " << grp.tabNames[n - 1] << " (" << t.rowCount() << " x " << t.columnCount()
                  << (box.checked ? ", ticked" : "") << ")\n";
        for (int r = 0; r < t.rowCount(); ++r) {
            for (int c = 0; c < t.columnCount(); ++c) {
                if (c)
                    std::cout << '\t';
                std::string cell(t.text(r, c));
                for (std::size_t at = 0; (at = cell.find_first_of("\t\r\n", at)) != std::string::npos;)
                    cell.replace(at, 1, cell[at] == '\t' ? "\\t" : cell[at] == '\r' ? "\\r" : "\\n"), at += 2;
                std::cout << cell;
            }
            std::cout << '\n';
        }
    }
}

int dump(const std::vector<std::string> &args)
{
    std::string file, side = "query";
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json")
            json = true;
        else if (args[i] == "--side" && i + 1 < args.size())
            side = args[++i];
        else if (!args[i].empty() && args[i][0] == '-')
            return usage();
        else if (file.empty())
            file = args[i];
        else
            return usage();
    }
    if (file.empty() || (side != "query" && side != "source"))
        return usage();

    Workspace ws;
    CliUi ui;
    const Side s = side == "query" ? Side::Query : Side::Source;
    const bool loaded = importDocument(ws, ui, s, file);
    const Group g = s == Side::Query ? Group::Query : Group::Source;
    const TableGroup &grp = ws.group(g);
    if (json) {
        std::string out = "{\"label\":" + cli::jsonString((s == Side::Query ? ws.queryFileLabel : ws.sourceFileLabel).text)
            + ",\"status\":" + cli::jsonString(ws.statusLine.text) + ",\"messages\":" + messagesJson(ui) + ",\"tables\":[";
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            const Table &t = grp.table(n);
            if (n > 1)
                out += ",";
            out += "{\"index\":" + std::to_string(n) + ",\"name\":" + cli::jsonString(grp.tabNames[n - 1])
                + ",\"ticked\":" + (grp.box(n).checked ? "true" : "false")
                + ",\"enabled\":" + (grp.box(n).enabled ? "true" : "false")
                + ",\"rows\":" + std::to_string(t.rowCount()) + ",\"columns\":" + std::to_string(t.columnCount())
                + ",\"cells\":" + cellsJson(t) + "}";
        }
        out += "]}\n";
        std::cout << out;
    } else if (loaded) {
        printPlain(ws, g);
        if (ws.statusLine.text != kStatusIdle)
            std::cerr << ws.statusLine.text << "\n";
    }
    return loaded ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "dump")
        return dump(args);
    if (command == "--help" || command == "-h" || command == "help") {
        usage();
        return 0;
    }
    return usage();
}
