#pragma once

#include "engine/runtexts.h"
#include "model/ui.h"
#include "model/workspace.h"

namespace tabrimo
{

// 深入提取: the result tables become the source tables of the next run, each with a fresh
// sequence column, ticked to take part.
void deepExtract(Workspace &ws, Ui &ui);
} // namespace tabrimo
