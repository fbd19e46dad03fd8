/*
 * Provides one-shot timers as waitable objects that count as signalled once the clock has passed
 * their due time, so no thread or callback has to fire them. Setting a timer stores the due time
 * under the state lock and notifies its waiters, which read the new time to know when to wake. Two
 * sleeps are built on this: each creates, arms, waits on and closes a timer of its own, and falls
 * back to Sleep when that fails.
 */
#include "platform/win/WaitableTimer.h"

#include "platform/win/Clock.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Wait.h"
#include "platform/win/WaitableObject.h"

#include <chrono>
#include <memory>

namespace {

using std::chrono::nanoseconds;

class CTimerObject final : public CWaitableObject {
public:
    explicit CTimerObject(bool manualReset) : m_manualReset(manualReset) {}

    bool IsSignalled() const override { return m_armed && CurrentClock().Now() >= m_due; }
    // An auto-reset timer is disarmed by the first wait it satisfies; a manual-reset one stays
    // signalled until it is set anew or cancelled.
    void OnWaitSatisfied() override {
        if (!m_manualReset)
            m_armed = false;
    }
    // An unarmed timer gives the largest value, so it never shortens a wait.
    nanoseconds SignalTime() const override { return m_armed ? m_due : nanoseconds::max(); }

    void Arm(nanoseconds due) {
        m_due = due;
        m_armed = true;
    }
    void Disarm() { m_armed = false; }

private:
    const bool m_manualReset;
    bool m_armed = false;
    nanoseconds m_due{0};
};

} // namespace

HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES, BOOL manualReset, LPCWSTR name) {
    // An empty name counts as no name.
    if (name && *name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return CreateKernelHandle(std::make_shared<CTimerObject>(manualReset != FALSE));
}

BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period, void*, void*, BOOL) {
    const auto object = FindKernelObjectAs<CTimerObject>(timer);
    if (!object || !dueTime) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (period != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // One unit is 100 nanoseconds: -10,000 means 1 ms from now, and 10,000 means the moment 1 ms
    // after the clock's zero. A due time of 0 counts as absolute.
    const LONGLONG units = dueTime->QuadPart;
    const nanoseconds due =
        units < 0 ? CurrentClock().Now() + nanoseconds(-units * 100) : nanoseconds(units * 100);
    {
        auto lock = CWaitableObject::LockState();
        object->Arm(due);
        // Its waiters recompute when to wake.
        object->NotifyWaiters();
    }
    return TRUE;
}

// Also takes back the signal of a timer already due. Waiters need no notice, since disarming
// satisfies no wait: one sleeping towards the old due time wakes then, finds the timer unsignalled
// and waits on.
BOOL CancelWaitableTimer(HANDLE timer) {
    const auto object = FindKernelObjectAs<CTimerObject>(timer);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto lock = CWaitableObject::LockState();
    object->Disarm();
    return TRUE;
}

namespace {

// Waits on a one-shot timer armed with `due` (SetWaitableTimer's units); false when the timer
// could not be made, armed or waited on (each told to the debugger output).
bool SleepOnTimer(LONGLONG due) {
    const HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (!timer) {
        DebugPrint(L"CreateWaitableTimer failed (%d)\n", static_cast<int>(GetLastError()));
        return false;
    }
    bool slept = false;
    LARGE_INTEGER dueTime{};
    dueTime.QuadPart = due;
    if (!SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE))
        DebugPrint(L"SetWaitableTimer failed (%d)\n", static_cast<int>(GetLastError()));
    else if (WaitForSingleObject(timer, INFINITE) != WAIT_OBJECT_0)
        DebugPrint(L"WaitForSingleObject failed (%d)\n", static_cast<int>(GetLastError()));
    else
        slept = true;
    // Reached on every path once the timer exists; the messages above have read the error code
    // before this call could change it.
    CloseHandle(timer);
    return slept;
}

} // namespace

// A microsecond is 10 units, and the minus sign makes the time relative: 1500 becomes -15,000. The
// fallback has whole milliseconds only, so 1500 sleeps 1 ms there.
void SleepMicroseconds(LONGLONG microseconds) {
    if (!SleepOnTimer(-10 * microseconds))
        Sleep(static_cast<DWORD>(microseconds / 1000));
}

// A counter of 250 becomes (250 + 99) / 100 = 3 units, or 300 ns. Zero and negative counters
// return at once; a negative one would otherwise be taken as a relative time.
void SleepUntilPerformanceCounter(LONGLONG counter) {
    // The counter ticks in nanoseconds on the clock the timer's absolute times are on; rounded
    // up, the sleep never ends before the counter.
    if (counter <= 0 || SleepOnTimer((counter + 99) / 100))
        return;
    // The failed attempt took time, so the fallback reads the counter again and sleeps only for
    // what is left, in whole milliseconds.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (counter > now.QuadPart)
        Sleep(static_cast<DWORD>((counter - now.QuadPart) / 1'000'000));
}
