// GetSystemInfo: the page size and the processor count. The count is the processors this
// process may run its loops on: the usable cores, under the thread limit that benchmarks and
// tests set (ParallelRows.h), so that every thread count of the program follows one figure.
#pragma once

#include "platform/win/WinTypes.h"

struct SYSTEM_INFO {
    DWORD dwPageSize;
    DWORD dwNumberOfProcessors;
};

// Any thread.
void GetSystemInfo(SYSTEM_INFO* info);
