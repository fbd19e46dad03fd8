/*
 * Keeps the one mutex that guards the state of all waitable objects, and the two ways to wake
 * threads. Threads held at their start share one condition variable; each object lists the
 * condition variables of the waits on it. A Registration enters a wait in those lists, and its
 * destructor removes it.
 */
#include "platform/win/WaitableObject.h"

#include "platform/win/NoDestructor.h"

namespace {

struct WaitState {
    std::mutex mutex;
    std::condition_variable changed;
};

WaitState& State() {
    // Made at the first call; the language lets only one thread do it.
    static NoDestructor<WaitState> state;
    return state.get();
}

} // namespace

std::unique_lock<std::mutex> CWaitableObject::LockState() {
    return std::unique_lock(State().mutex);
}

std::condition_variable& CWaitableObject::StateChanged() {
    return State().changed;
}

void CWaitableObject::NotifyStateChanged() {
    State().changed.notify_all();
}

void CWaitableObject::NotifyWaiters() {
    for (std::condition_variable* wake : m_waiters)
        wake->notify_all();
}

// Vector and condition variable are kept by reference, so both must outlive the registration and
// the vector must not change meanwhile.
CWaitableObject::Registration::Registration(
    const std::vector<std::shared_ptr<CWaitableObject>>& objects, std::condition_variable& wake)
    : m_objects(objects), m_wake(wake) {
    for (const auto& object : m_objects)
        object->m_waiters.push_back(&m_wake);
}

CWaitableObject::Registration::~Registration() {
    for (const auto& object : m_objects) {
        auto& waiters = object->m_waiters;
        // One entry for each time this wait registered (an object may be named twice).
        waiters.erase(std::find(waiters.begin(), waiters.end(), &m_wake));
    }
}
