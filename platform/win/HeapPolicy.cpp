#include "platform/win/HeapPolicy.h"

#include "platform/win/Log.h"

#include <malloc.h>

namespace rfmem {

bool SetHeapPolicy() {
    // A fixed threshold also stops the heap from raising its trim threshold with it.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMappedFrom)) != 1) {
        LogError("win",
                 "the C heap refused a mapping threshold of %zu bytes; freed frame "
                 "buffers may stay resident",
                 kHeapMappedFrom);
        return false;
    }
    return true;
}

void GiveBackFreePages() {
    malloc_trim(0);
}

} // namespace rfmem
