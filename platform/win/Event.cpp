/*
 * Keeps a signalled flag in a waitable kernel object and changes it through handles. SetEvent and
 * ResetEvent share SetState, which finds the object, takes the waitable objects' state lock and
 * notifies waiters only when setting.
 */
#include "platform/win/Event.h"

#include "platform/win/WaitableObject.h"

#include <memory>

namespace {

class CEventObject final : public CWaitableObject {
public:
    CEventObject(bool manualReset, bool signalled)
        : m_manualReset(manualReset), m_signalled(signalled) {}

    bool IsSignalled() const override { return m_signalled; }
    // An auto-reset event gives up its signal here, so one satisfied wait uses it up; a
    // manual-reset event keeps it.
    void OnWaitSatisfied() override {
        if (!m_manualReset)
            m_signalled = false;
    }
    void Set(bool signalled) { m_signalled = signalled; }

private:
    const bool m_manualReset;
    bool m_signalled;
};

BOOL SetState(HANDLE handle, bool signalled) {
    auto event = FindKernelObjectAs<CEventObject>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        // Flag and notification stay under one lock, so other code that takes it sees both or
        // neither.
        auto lock = CWaitableObject::LockState();
        event->Set(signalled);
        if (signalled)
            event->NotifyWaiters();
    }
    return TRUE;
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name && *name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return CreateKernelHandle(
        std::make_shared<CEventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    return SetState(event, true);
}

BOOL ResetEvent(HANDLE event) {
    return SetState(event, false);
}
