// The progress callback of image operations.
#pragma once

#include "platform/win/WinTypes.h"

// Called with the caller's user value (handed back unchanged), work done and total; returns
// nonzero to go on and 0 to cancel, after which the operation gives an empty result.
using ImageProgressCallback = int (*)(void* user, UINT done, UINT total);
