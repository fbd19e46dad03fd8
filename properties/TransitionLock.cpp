/*
 * Hands out the one process-wide recursive mutex, already locked by the caller.
 */
#include "properties/TransitionLock.h"

std::unique_lock<std::recursive_mutex> LockTransitions() {
    static std::recursive_mutex lock;
    return std::unique_lock<std::recursive_mutex>(lock);
}
