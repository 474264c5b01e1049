/*
 * Builds the option lists of the subcommands and parses arguments against them. Each Option holds
 * a flag, a placeholder for its value, how many values it takes, whether it is required, a usage
 * note and a taker. The taker stores a value and returns an error text, empty when the value is
 * accepted. parseArguments walks the arguments, hands values to the takers, then checks the
 * required options and the operand. The takers hold references into the caller's structs, so those
 * structs must outlive the parse.
 */
#include "options.h"

#include <algorithm>

#include "common.h"
#include "formats/documentreader.h"
#include "text/encoding.h"

namespace tabrimo::cli
{
using Takes = Option::Takes;

// --codepage: the code page of Access 97 text, into `target`.
Option codePageOption(std::string &target, std::string note)
{
    // A name that knownEncoding rejects leaves target as it was and returns the error that
    // parseArguments reports.
    return {"--codepage", "NAME", Takes::One, false, std::move(note), [&target](const std::string &v) {
                if (!knownEncoding(v))
                    return "unknown code page: " + v;
                target = v;
                return std::string();
            }};
}

// The options compare and batch share: the conditions, the operators, the addition list, the
// code page of Access 97 text and the match options, into `job`.
std::vector<Option> jobOptions(CompareJob &job)
{
    // The order matters: batchCommand moves the first entry (--column) ahead of its own options
    // and appends the rest after them.
    std::vector<Option> options = {
        {"--column", "HEADER", Takes::One, true, "",
            [&job](const std::string &v) {
                job.column = v;
                // columnGiven records that the flag was seen even when its value is blank, so
                // compare can leave a blank condition for the run to answer.
                job.columnGiven = true;
                return std::string();
            }},
        {"--operator", "等同|包含|不含|不等", Takes::One, false,
            "operators also as equal, contains, not-contains, not-equal",
            [&job](const std::string &v) {
                const auto named = operatorNamed(v);
                if (!named)
                    return "unknown operator for --operator: " + v;
                job.operator1 = *named;
                return std::string();
            }},
        {"--column2", "HEADER2", Takes::One, false, "",
            [&job](const std::string &v) {
                job.column2 = v;
                return std::string();
            }},
        {"--operator2", "等同|包含", Takes::One, false, "",
            [&job](const std::string &v) {
                const auto named = operatorNamed(v);
                // operatorNamed may know other operators, but the second condition accepts only
                // Equal or Contains.
                if (!named || (*named != MatchOperator::Equal && *named != MatchOperator::Contains))
                    return "unknown operator for --operator2: " + v;
                job.operator2 = *named;
                return std::string();
            }},
        {"--or", "", Takes::Nothing, false, "",
            [&job](const std::string &) {
                job.orConjunction = true;
                return std::string();
            }},
        {"--all", "", Takes::Nothing, false, "",
            [&job](const std::string &) {
                job.allMatches = true;
                return std::string();
            }},
        {"--additions", "FILE", Takes::One, false, "",
            [&job](const std::string &v) {
                job.additionsFile = v;
                return std::string();
            }},
        codePageOption(job.legacyCodePage, "--codepage NAME: the code page of Access 97 text (GBK, BIG5, CP1252, ...)"),
    };
    // One flag is made per kMatchOptions entry, in the table's order. Only the similarity entry
    // takes an optional threshold, and only it and the summary entry carry a usage note.
    for (const MatchOptionEntry &e : kMatchOptions) {
        Option o{e.flag, "", Takes::Nothing, false, "", nullptr};
        const MatchOptionEntry *entry = &e;
        if (e.role == OptionRole::Similar) {
            o.value = "THRESHOLD";
            o.takes = Takes::Optional;
            o.note = std::string(e.flag) + " THRESHOLD: 0.9 or 90% (the default), from 0.5 to 1";
        } else if (e.member == &MatchOptions::exportSummary) {
            o.note = std::string(e.flag) + ": the exported workbook ends with the sheet 比对摘要";
        }
        // The taker switches the option on first. An empty value, meaning the flag came without a
        // threshold, keeps the current thresholdPermille. Text that similarityThresholdNamed
        // cannot read returns an error, which ends the parse.
        o.take = [&job, entry](const std::string &v) {
            job.options.*entry->member = true;
            if (v.empty())
                return std::string();
            const auto permille = similarityThresholdNamed(v);
            if (!permille)
                return std::string(entry->flag) + " takes a threshold from 0.5 to 1 (or 50% to 100%): " + v;
            job.options.thresholdPermille = *permille;
            return std::string();
        };
        options.push_back(std::move(o));
    }
    return options;
}

namespace
{
// Whether an argument is an option's flag rather than a value ("-" alone is a value).
bool isFlag(const std::string &a)
{
    // For example, "--or" and "--" are flags, while "-", "-x" and "-5" are not; those reach takers
    // as values.
    return a.size() > 1 && a.rfind("--", 0) == 0;
}
} // namespace

int parseArguments(const std::vector<std::string> &args, const Subcommand &command, std::string *operand)
{
    // given is indexed like command.options, so the required check after the loop can find each
    // option that never appeared.
    std::vector<bool> given(command.options.size(), false);
    // collecting is the Takes::Many option whose values are being gathered; any flag that follows
    // replaces it with null.
    const Option *collecting = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Flags match only as whole arguments; "--flag=value" is not recognised and is reported as
        // an unknown argument.
        const auto found = std::find_if(
            command.options.begin(), command.options.end(), [&a](const Option &o) { return o.flag == a; });
        if (found == command.options.end()) {
            if (isFlag(a))
                return badArgument("unknown argument: " + a);
            // An argument that is not a flag goes to the collecting option first, then fills the
            // operand once, and is an error after that.
            if (collecting) {
                if (std::string why = collecting->take(a); !why.empty())
                    return badArgument(why);
            } else if (operand && !command.operand.empty() && operand->empty()) {
                *operand = a;
            } else {
                return badArgument("unknown argument: " + a);
            }
            continue;
        }
        const Option &o = *found;
        // A repeated flag keeps given true and calls its taker again, so a One option keeps its
        // last value and a Many option adds to its list.
        given[static_cast<std::size_t>(found - command.options.begin())] = true;
        collecting = o.takes == Takes::Many ? &o : nullptr;
        std::string why;
        switch (o.takes) {
        case Takes::Nothing: why = o.take(std::string()); break;
        case Takes::Many: break; // its values follow
        case Takes::One:
            // For example, "--column --or" fails with "--column needs HEADER", while "--column -x"
            // takes "-x", since isFlag counts only "--" prefixes.
            if (i + 1 >= args.size() || isFlag(args[i + 1]))
                return badArgument(o.flag + " needs " + o.value);
            why = o.take(args[++i]);
            break;
        case Takes::Optional:
            // The first call, with an empty value, switches the option on. For example, in "--flag
            // 0.8 file" the 0.8 is taken as the threshold, while "file.xlsx" contains letters and
            // is left for the operand.
            why = o.take(std::string());
            // A next argument that reads as a value is this option's (one that is no number is
            // the operand's or a mistake the next turn finds).
            if (why.empty() && i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-'
                && args[i + 1].find_first_not_of("0123456789.%") == std::string::npos)
                why = o.take(args[++i]);
            break;
        }
        if (!why.empty())
            return badArgument(why);
    }
    std::string missing;
    // Everything missing is named in one message, such as "missing --query, --source" or "missing
    // FILE".
    for (std::size_t k = 0; k < command.options.size(); ++k)
        if (command.options[k].required && !given[k])
            missing += (missing.empty() ? "" : ", ") + command.options[k].flag;
    if (operand && !command.operand.empty() && operand->empty())
        missing += (missing.empty() ? "" : ", ") + command.operand;
    if (!missing.empty())
        return badArgument("missing " + missing);
    // -1 tells the caller to go on; any other value is the exit status of a bad call, already
    // reported through badArgument.
    return -1;
}
} // namespace tabrimo::cli
