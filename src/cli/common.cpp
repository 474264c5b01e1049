#include "common.h"

#include <iostream>

#include "formats/documentreader.h"
#include "json.h"
#include "text/encoding.h"
#include "text/text.h"

namespace tabrimo::cli
{
int usage()
{
    // The match options, four to a line, as the table lists them.
    std::string options;
    int onLine = 0;
    for (const MatchOptionEntry &e : kMatchOptions) {
        if (onLine == 0)
            options += "                  ";
        options += std::string(" [") + e.flag + (e.role == OptionRole::Similar ? " [THRESHOLD]]" : "]");
        if (++onLine == 4) {
            options += "\n";
            onLine = 0;
        }
    }
    if (onLine != 0)
        options += "\n";
    std::cerr << "usage: tabrimo-cli dump FILE [--side query|source] [--codepage NAME] [--json]\n"
                 "       tabrimo-cli compare --query Q --source S --column HEADER [--operator 等同|包含|不含|不等]\n"
                 "                   [--column2 HEADER2] [--operator2 等同|包含] [--or] [--all] [--additions FILE]\n"
              << options << "                   [--output FILE" << writableExtensions("|FILE")
              << "] [--json]\n"
                 "       tabrimo-cli batch --column HEADER --query-docs Q1 [Q2 ...] --source-docs S1 [S2 ...]\n"
                 "                   [--out-dir DIR] [the match options of compare]\n"
                 "       tabrimo-cli formats          (the document formats read and written)\n"
                 "       tabrimo-cli --version\n"
                 "  operators also as equal, contains, not-contains, not-equal\n"
                 "  --codepage NAME: the code page of Access 97 text (GBK, BIG5, CP1252, ...)\n"
                 "  --similar THRESHOLD: 0.9 or 90% (the default), from 0.5 to 1\n"
                 "  --summary: the exported workbook ends with the sheet 比对摘要\n"
                 "exit status: 0 done; 1 batch: a pair failed (or none ran); 2 bad arguments;\n"
                 "  3 a document could not be read; 4 the run was refused or stopped (a header not\n"
                 "  found; nothing is exported); 5 the export failed\n";
    return kExitUsage;
}

int badArgument(const std::string &why)
{
    std::cerr << "tabrimo-cli: " << why << "\n";
    return usage();
}

namespace
{
const MatchOptionEntry *optionFlagged(const std::string &argument)
{
    for (const MatchOptionEntry &e : kMatchOptions)
        if (argument == e.flag)
            return &e;
    return nullptr;
}

// Rows of the table as JSON arrays, each cell given by `cell`.
template<typename Cell>
std::string gridJson(const Table &t, Cell cell)
{
    std::string out = "[";
    for (int r = 0; r < t.rowCount(); ++r) {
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
        const bool on = options.*e.member;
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

bool takeValue(const std::vector<std::string> &args, std::size_t &i, std::string &into)
{
    if (i + 1 >= args.size() || (args[i + 1].size() > 1 && args[i + 1].rfind("--", 0) == 0))
        return false;
    into = args[++i];
    return true;
}

int matchOption(const std::vector<std::string> &args, std::size_t &i, CompareJob &job)
{
    const std::string &a = args[i];
    auto value = [&](std::string &into) { return takeValue(args, i, into); };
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
        if (!value(job.legacyCodePage) || !knownEncoding(job.legacyCodePage))
            return badArgument("--codepage needs a known code page (GBK, BIG5, CP1252, ...)");
    } else if (const MatchOptionEntry *option = optionFlagged(a)) {
        job.options.*option->member = true;
        // The threshold of 相似匹配 is optional: a next argument that reads as one is it.
        if (option->role == OptionRole::Similar && i + 1 < args.size() && !args[i + 1].empty()
            && args[i + 1][0] != '-') {
            if (const auto permille = similarityThresholdNamed(args[i + 1])) {
                job.options.thresholdPermille = *permille;
                ++i;
            } else if (args[i + 1].find_first_not_of("0123456789.%") == std::string::npos) {
                return badArgument(
                    std::string(option->flag) + " takes a threshold from 0.5 to 1 (or 50% to 100%): " + args[i + 1]);
            }
        }
    } else {
        return -1;
    }
    return 0;
}

Workspace &processWorkspace()
{
    static Workspace *const ws = new Workspace;
    return *ws;
}
} // namespace tabrimo::cli
