#pragma once

// How the subcommands' arguments are declared, once each: the parser takes them by these lists,
// and the usage text is written from the same lists.

#include <functional>
#include <string>
#include <vector>

#include "commands/comparejob.h"

namespace tabrimo::cli
{
struct Option
{
    enum class Takes
    {
        Nothing,  // a switch
        One,      // the next argument
        Optional, // the next argument when it reads as a value (--similar [THRESHOLD])
        Many,     // every argument up to the next option
    };
    std::string flag;  // "--query"
    std::string value; // its value's name in the usage text ("FILE"); empty for a switch
    Takes takes = Takes::Nothing;
    bool required = false; // shown without brackets; a call without it is a bad one
    std::string note;      // a line of its own after the usage lines, or nothing
    // Takes the value (nothing for a switch; each one for Many); why it is refused, or nothing.
    // An Optional option is called once without a value, then again with the value if one follows.
    std::function<std::string(const std::string &value)> take;
};

struct Subcommand
{
    std::string name;    // "dump"
    std::string operand; // "FILE": the one argument that is no option, or nothing
    std::vector<Option> options;
};

// Each subcommand declares its arguments and their options with itself (dump.cpp, compare.cpp,
// batch.cpp); these give its options for the usage text.
Subcommand dumpUsage();
Subcommand compareUsage();
Subcommand batchUsage();

// The options compare and batch share: the conditions, the operators, the addition list, the
// code page of Access 97 text and the match options, into `job`.
std::vector<Option> jobOptions(CompareJob &job);
// --codepage: the code page of Access 97 text, into `target`; `note` a line of the usage.
Option codePageOption(std::string &target, std::string note);

// Takes `args` by the subcommand's options (its operand into `operand`). -1 when every argument
// was taken and every required one given; else the exit status of a bad call, after saying why.
int parseArguments(const std::vector<std::string> &args, const Subcommand &command, std::string *operand = nullptr);
} // namespace tabrimo::cli
