#pragma once

#include <string>

namespace tabrimo
{
// The folder where a user keeps documents: the XDG documents folder, else ~/Documents when it
// exists, else the home folder.
std::string documentsFolder();
// The folder for the program's own files (the help document): $XDG_DATA_HOME/tabrimo or
// ~/.local/share/tabrimo.
std::string dataFolder();
// The default folder of batch exports: D:\ on Windows when drive D exists, else the documents
// folder; joined with the day's name, such as 2012914比对结果.
std::string defaultBatchFolder(int year, int month, int day);
} // namespace tabrimo
