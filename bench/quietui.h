#pragma once

#include "commands/headlessui.h"

namespace tabrimo::bench
{
// The benchmarks' Ui: the program's own headless one (every question answered yes, the folder
// browser by outputFolder).
using QuietUi = HeadlessUi;
} // namespace tabrimo::bench
