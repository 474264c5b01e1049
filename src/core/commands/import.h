#pragma once

#include <string>
#include <string_view>

#include "commands/messages.h"
#include "formats/sheet.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{

// Imports one document into the query or source group: reads it first, and only when that
// worked clears the group and fills tables 1..10. A document that cannot be read leaves the
// workspace as it was and says why. Returns true when the document was loaded.
bool importDocument(Workspace &ws, Ui &ui, Side side, const std::string &path);

// "导入" on a group's menu: the open dialog, then importDocument. Ignored while an import runs.
void importCommand(Workspace &ws, Ui &ui, Side side);

// Files dropped on a side's tab control, as the paths of the drop: the first is imported.
void dropFiles(Workspace &ws, Ui &ui, Side side, const std::vector<std::string> &paths);

// Loads an already read document into a side exactly as an import does (the batch run keeps
// read documents for the pairs it runs).
void loadDocument(Workspace &ws, Ui &ui, Side side, const std::string &path, Document document);

// The export name stem: the folder of `path`, the query label's name, "◇", the source label's
// name, and the extension of `path`.
std::string exportNameStem(const std::string &path, const std::string &queryLabel, const std::string &sourceLabel);
// The file name part of a path (after its last / or \).
std::string fileNameOf(const std::string &path);
} // namespace tabrimo
