#pragma once

// See gsf-utils.h: the stand-in for libgsf in the Windows build.
#include <gsf/gsf-utils.h>
