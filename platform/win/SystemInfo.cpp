/*
 * Answers from sysconf and the shared thread count; a null pointer is ignored, and a failed page
 * query gives 4096.
 */
#include "platform/win/SystemInfo.h"

#include "platform/win/ParallelRows.h"

#include <unistd.h>

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info)
        return;
    const long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->dwNumberOfProcessors = DWORD(rfpar::ThreadCount());
}
