#include "platform/win/CriticalSection.h"

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->lock = std::make_unique<std::recursive_mutex>();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    section->lock.reset();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    section->lock->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    section->lock->unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
    return section->lock->try_lock() ? TRUE : FALSE;
}
