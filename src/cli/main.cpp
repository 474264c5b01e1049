// tabrimo-cli: the window's commands without a window.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <iostream>
#include <string>
#include <vector>

#include "commands/gate.h"
#include "commands/batch.h"
#include "commands/comparejob.h"
#include "commands/import.h"
#include "text/text.h"
#include "json.h"
#include "model/ui.h"
#include "model/workspace.h"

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
    std::vector<std::string> openFiles(const FileDialogOptions &) override { return {}; }
    std::string chooseFolder(std::string_view) override { return outputFolder; }
    std::string outputFolder;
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
    std::cerr << "usage: tabrimo-cli dump FILE [--side query|source] [--codepage NAME] [--json]\n"
                 "       tabrimo-cli compare --query Q --source S --column HEADER [--operator 等同|包含|不含|不等]\n"
                 "                   [--column2 HEADER2] [--operator2 等同|包含] [--or] [--all] [--additions FILE]\n"
                 "                   [--ignore-case] [--fold-width] [--ignore-whitespace] [--numeric]\n"
                 "                   [--similar [THRESHOLD]] [--summary] [--output FILE.xlsx|FILE.xls] [--json]\n"
                 "       tabrimo-cli batch --column HEADER --query-docs Q1 [Q2 ...] --source-docs S1 [S2 ...]\n"
                 "                   [--out-dir DIR] [the match options of compare]\n"
                 "  operators also as equal, contains, not-contains, not-equal\n"
                 "  --codepage NAME: the code page of Access 97 text (GBK, BIG5, CP1252, ...)\n"
                 "  --similar THRESHOLD: 0.9 or 90% (the default), from 0.5 to 1\n"
                 "  --summary: the exported workbook ends with the sheet 比对摘要\n";
    return 2;
}

bool knownCodePage(const std::string &name)
{
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

int badArgument(const std::string &why)
{
    std::cerr << "tabrimo-cli: " << why << "\n";
    return usage();
}

std::string colourGrid(const Table &t, bool background)
{
    std::string out = "[";
    for (int r = 0; r < t.rowCount(); ++r) {
        out += r ? ",[" : "[";
        for (int c = 0; c < t.columnCount(); ++c) {
            if (c)
                out += ",";
            const std::optional<Rgb> colour = background ? t.cellBackColour(r, c) : t.cellTextColour(r, c);
            out += colour ? "\"" + colourName(*colour) + "\"" : "null";
        }
        out += "]";
    }
    return out + "]";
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
        const Table &t = grp.table(n);
        // Every table the document filled, also one that takes no part (its content starts
        // below the rows the content test reads); only the untouched start tables are left out.
        bool filled = box.enabled || box.checked || grp.tabNames[n - 1] != kDefaultTabNames[n - 1];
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
    std::string file, side = "query", codePage;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--json")
            json = true;
        else if (args[i] == "--side" && i + 1 < args.size())
            side = args[++i];
        else if (args[i] == "--codepage" && i + 1 < args.size()) {
            codePage = args[++i];
            if (!knownCodePage(codePage))
                return badArgument("unknown code page: " + codePage);
        } else if (!args[i].empty() && args[i][0] == '-')
            return usage();
        else if (file.empty())
            file = args[i];
        else
            return usage();
    }
    if (file.empty() || (side != "query" && side != "source"))
        return usage();

    Workspace ws;
    ws.legacyCodePage = codePage;
    CliUi ui;
    const Side s = side == "query" ? Side::Query : Side::Source;
    bool loaded = false;
    runCommand(ws, ui, Access::Changes, [&] { loaded = importDocument(ws, ui, s, file); });
    const Group g = groupOf(s);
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
// The options compare and batch share; -1 when `args[i]` is not one of them, 0 when it was
// taken (i moved past its value), 2 after a bad value (usage printed).
int matchOption(const std::vector<std::string> &args, std::size_t &i, CompareJob &job)
{
    const std::string &a = args[i];
    auto value = [&](std::string &into) {
        if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1].rfind("--", 0) == 0))
            return false;
        into = args[++i];
        return true;
    };
    std::string op;
    if (a == "--column") {
        if (!value(job.column))
            return badArgument("--column needs a header text");
        job.columnGiven = true;
    } else if (a == "--column2") {
        if (!value(job.column2))
            return badArgument("--column2 needs a header text");
    } else if (a == "--operator" || a == "--operator2") {
        if (!value(op))
            return badArgument(a + " needs an operator");
        const auto named = operatorNamed(op);
        if (!named || (a == "--operator2" && *named != MatchOperator::Equal && *named != MatchOperator::Contains))
            return badArgument("unknown operator for " + a + ": " + op);
        (a == "--operator" ? job.operator1 : job.operator2) = *named;
    } else if (a == "--or") {
        job.orConjunction = true;
    } else if (a == "--all") {
        job.allMatches = true;
    } else if (a == "--additions") {
        if (!value(job.additionsFile))
            return badArgument("--additions needs a file");
    } else if (a == "--codepage") {
        if (!value(job.legacyCodePage) || !knownCodePage(job.legacyCodePage))
            return badArgument("--codepage needs a code page iconv knows (GBK, BIG5, CP1252, ...)");
    } else if (a == "--ignore-case") {
        job.options.ignoreCase = true;
    } else if (a == "--fold-width") {
        job.options.foldWidth = true;
    } else if (a == "--ignore-whitespace") {
        job.options.ignoreWhitespace = true;
    } else if (a == "--numeric") {
        job.options.numeric = true;
    } else if (a == "--summary") {
        job.options.exportSummary = true;
    } else if (a == "--similar") {
        job.options.similar = true;
        // The threshold is optional: a next argument that reads as one is it.
        if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
            if (const auto permille = similarityThresholdNamed(args[i + 1])) {
                job.options.thresholdPermille = *permille;
                ++i;
            } else if (args[i + 1].find_first_not_of("0123456789.%") == std::string::npos) {
                return badArgument("--similar takes a threshold from 0.5 to 1 (or 50% to 100%): " + args[i + 1]);
            }
        }
    } else {
        return -1;
    }
    return 0;
}

int compare(const std::vector<std::string> &args)
{
    CompareJob job;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1].rfind("--", 0) == 0))
                return false;
            into = args[++i];
            return true;
        };
        if (const int taken = matchOption(args, i, job); taken >= 0) {
            if (taken > 0)
                return taken;
        } else if (a == "--query") {
            if (!value(job.queryDocument))
                return badArgument("--query needs a file");
        } else if (a == "--source") {
            if (!value(job.sourceDocument))
                return badArgument("--source needs a file");
        } else if (a == "--output") {
            if (!value(job.output))
                return badArgument("--output needs a file");
            std::string ext = job.output.substr(job.output.find_last_of('.') == std::string::npos ? job.output.size() : job.output.find_last_of('.'));
            for (char &c : ext)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext != ".xlsx" && ext != ".xls")
                return badArgument("--output must name an .xlsx or .xls file");
        } else if (a == "--json") {
            json = true;
        } else {
            return badArgument("unknown argument: " + a);
        }
    }
    // A blank --column is the run's to answer ("请填入比对条件！"), as the window's run does.
    if (job.queryDocument.empty() || job.sourceDocument.empty() || !job.columnGiven)
        return badArgument("--query, --source and --column are required");

    Workspace ws;
    CliUi ui;
    ui.outputPath = job.output;
    JobOutcome outcome = JobOutcome::ImportFailed;
    if (runCommand(ws, ui, Access::Changes, [&] { outcome = runCompareJob(ws, ui, job); }) == CommandOutcome::Failed)
        outcome = JobOutcome::ImportFailed;
    if (json) {
        const MatchOptions &o = job.options;
        auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
        std::string out = "{\"status\":" + cli::jsonString(ws.statusLine.text) + ",\"messages\":" + messagesJson(ui)
            + ",\"options\":{\"ignoreCase\":" + flag(o.ignoreCase) + ",\"foldWidth\":" + flag(o.foldWidth)
            + ",\"ignoreWhitespace\":" + flag(o.ignoreWhitespace) + ",\"numeric\":" + flag(o.numeric)
            + ",\"similar\":" + (o.similar ? formatNumber(o.thresholdPermille / 1000.0) : std::string("false"))
            + ",\"summary\":" + flag(o.exportSummary) + "}"
            + ",\"tables\":[";
        for (int n = 1; n <= kTablesPerGroup; ++n) {
            const Table &t = ws.result().table(n);
            if (n > 1)
                out += ",";
            out += "{\"index\":" + std::to_string(n) + ",\"name\":" + cli::jsonString(ws.result().tabNames[n - 1])
                + ",\"headerRows\":" + std::to_string(t.headerRowCount()) + ",\"rows\":" + std::to_string(t.rowCount())
                + ",\"columns\":" + std::to_string(t.columnCount()) + ",\"cells\":" + cellsJson(t)
                + ",\"textColour\":" + colourGrid(t, false) + ",\"background\":" + colourGrid(t, true) + "}";
        }
        out += "]}\n";
        std::cout << out;
    } else {
        std::cout << ws.statusLine.text << "\n";
    }
    return outcome == JobOutcome::Completed ? 0 : 1;
}
int batch(const std::vector<std::string> &args)
{
    CompareJob job;
    std::vector<std::string> queries, sources;
    std::string outDir;
    std::vector<std::string> *collecting = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--query-docs") {
            collecting = &queries;
        } else if (a == "--source-docs") {
            collecting = &sources;
        } else if (a == "--out-dir") {
            if (i + 1 >= args.size())
                return badArgument("--out-dir needs a folder");
            outDir = args[++i];
            collecting = nullptr;
        } else if (const int taken = matchOption(args, i, job); taken >= 0) {
            if (taken > 0)
                return taken;
            collecting = nullptr;
        } else if (collecting && a.rfind("--", 0) != 0) {
            collecting->push_back(a);
        } else {
            return badArgument("unknown argument: " + a);
        }
    }
    if (queries.empty() || sources.empty() || !job.columnGiven)
        return badArgument("--column, --query-docs and --source-docs are required");

    Workspace ws;
    ws.legacyCodePage = job.legacyCodePage;
    CliUi ui;
    ui.outputFolder = outDir;
    bool applied = false;
    runCommand(ws, ui, Access::Changes, [&] { applied = applyMatchSettings(ws, ui, job); });
    if (!applied)
        return 1;
    addDocumentPaths(ws, ui, Side::Query, queries);
    addDocumentPaths(ws, ui, Side::Source, sources);
    int failed = 0;
    std::vector<PairOutcome> pairs;
    const CommandOutcome ran = runCommand(ws, ui, Access::Changes, [&] { pairs = runBatch(ws, ui, [&](const PairOutcome &p) {
        std::cout << fileNameOf(p.query) << " ◇ " << fileNameOf(p.source) << "\t" << p.rowsExtracted << " 行\t"
                  << (!p.written.empty() ? p.written : !p.failure.empty() ? "失败：" + p.failure : std::string("无可导出数据"))
                  << "\n";
        if (!p.failure.empty())
            ++failed;
    }); });
    std::cout << ws.statusLine.text << "\n";
    return ran != CommandOutcome::Done || pairs.empty() || failed > 0 ? 1 : 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    // Everything is written (workbooks are renamed into place before a command returns): leave
    // without taking a million-row workspace apart cell by cell.
    auto leave = [](int status) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    };
    if (command == "dump")
        leave(dump(args));
    if (command == "compare")
        leave(compare(args));
    if (command == "batch")
        leave(batch(args));
    if (command == "--help" || command == "-h" || command == "help") {
        usage();
        return 0;
    }
    return usage();
}
