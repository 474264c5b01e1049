// tabrimo-cli: the window's commands without a window, one file per subcommand.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common.h"
#include "formats/documentreader.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "version.h"

using namespace tabrimo::cli;

int main(int argc, char **argv)
{
    tabrimo::restartWithHugePageHeaps(argv);
    tabrimo::prepareStandardOutput();
    const std::vector<std::string> all = tabrimo::utf8Arguments(argc, argv);
    if (all.size() < 2)
        return usage();
    const std::string command = all[1];
    std::vector<std::string> args(all.begin() + 2, all.end());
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
    if (command == "formats") {
        // One line per extension: what scripts (the fuzzing) and people learn of the formats.
        for (const tabrimo::DocumentFormat &f : tabrimo::documentFormats())
            for (const std::string_view ext : f.extensions)
                std::cout << ext << "\t" << f.label
                          << (f.exported.write && ext == f.extensions.front() ? "\treads, writes\n" : "\treads\n");
        return 0;
    }
    if (command == "--version") {
        std::cout << "tabrimo-cli " TABRIMO_VERSION "\n";
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        usage();
        return 0;
    }
    return usage();
}
