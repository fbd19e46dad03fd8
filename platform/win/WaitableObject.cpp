#include "platform/win/WaitableObject.h"

#include "platform/win/NoDestructor.h"

namespace {

struct WaitState {
    std::mutex mutex;
    std::condition_variable changed;
};

WaitState& State() {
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
