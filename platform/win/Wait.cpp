/*
 * Waits for one or several objects with a time-out, by testing them under the shared state lock
 * and sleeping between tests. Handles are first resolved to objects; the wait then registers its
 * own condition variable with each of them and loops. Each round takes the objects if the wait is
 * satisfied, otherwise sleeps until a notification, an object's own signal time or the deadline. A
 * wait for a single object is the same wait with a count of 1.
 */
#include "platform/win/Wait.h"

#include "platform/win/Clock.h"
#include "platform/win/WaitableObject.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <vector>

namespace {

using Objects = std::vector<std::shared_ptr<CWaitableObject>>;

// Sorts its own copy: the caller's order must stay, since it decides the index a wait returns.
bool HasDuplicates(Objects objects) {
    std::sort(objects.begin(), objects.end());
    return std::adjacent_find(objects.begin(), objects.end()) != objects.end();
}

// With the state lock held: takes the objects if the wait is satisfied and gives its result.
bool TrySatisfy(const Objects& objects, bool waitAll, DWORD& result) {
    if (waitAll) {
        // Two passes, so that nothing is taken unless every object is signalled; the lock keeps
        // them so in between.
        for (const auto& object : objects)
            if (!object->IsSignalled())
                return false;
        for (const auto& object : objects)
            object->OnWaitSatisfied();
        result = WAIT_OBJECT_0;
        return true;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
            objects[i]->OnWaitSatisfied();
            result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
            return true;
        }
    }
    return false;
}

} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    Objects objects;
    objects.reserve(count);
    // The shared pointers keep the objects alive for the whole wait, even if a handle is closed
    // meanwhile.
    for (DWORD i = 0; i < count; ++i) {
        auto object = FindKernelObjectAs<CWaitableObject>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    if (waitAll && HasDuplicates(objects)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }

    IClock& clock = CurrentClock();
    const auto deadline = clock.Now() + std::chrono::milliseconds(milliseconds);
    auto lock = CWaitableObject::LockState();
    // Woken by the objects waited for, not by every change in the process.
    std::condition_variable woken;
    // Declared after the lock and the condition variable, so it is destroyed first: it unregisters
    // while the lock is still held and the variable still exists.
    const CWaitableObject::Registration registration(objects, woken);
    for (;;) {
        DWORD result = WAIT_FAILED;
        if (TrySatisfy(objects, waitAll != FALSE, result))
            return result;
        // The earliest moment at which an object signals itself, which no notification announces.
        auto wake = std::chrono::nanoseconds::max();
        for (const auto& object : objects)
            wake = std::min(wake, object->SignalTime());
        if (milliseconds == INFINITE) {
            if (wake == std::chrono::nanoseconds::max())
                woken.wait(lock);
            else
                clock.WaitUntil(woken, lock, wake);
            continue;
        }
        // Tested after the objects, so a time-out of 0 still makes one test, and a signal present
        // at the deadline wins over the time-out.
        if (clock.Now() >= deadline)
            return WAIT_TIMEOUT;
        // With a timer due in 30 ms and a deadline in 50, this sleeps 30 ms and tests again.
        clock.WaitUntil(woken, lock, std::min(wake, deadline));
    }
}
