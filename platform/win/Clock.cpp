/*
 * Answers the Windows tick, counter and sleep calls from whichever clock is current. An atomic
 * pointer holds the override, and null in it stands for the system clock, which is built on the
 * standard library's steady clock. The pointer is read anew for each time reading, so an override
 * counts from the next call on, while a sleep already begun stays on the clock it started with.
 */
#include "platform/win/Clock.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<IClock*> g_clockOverride{nullptr};

std::chrono::steady_clock::time_point ToSteady(std::chrono::nanoseconds t) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(t));
}

} // namespace

std::chrono::nanoseconds CSystemClock::Now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void CSystemClock::WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                             std::chrono::nanoseconds deadline) {
    wake.wait_until(lock, ToSteady(deadline));
}

void CSystemClock::SleepUntil(std::chrono::nanoseconds deadline) {
    std::this_thread::sleep_until(ToSteady(deadline));
}

CSystemClock& CSystemClock::Instance() {
    // Trivially destructible, so static destruction at exit cannot pull it from a sleeper.
    static CSystemClock clock;
    return clock;
}

IClock& CurrentClock() {
    IClock* clock = g_clockOverride.load(std::memory_order_acquire);
    return clock ? *clock : CSystemClock::Instance();
}

// The replaced pointer is kept in this object, so nested overrides must end in reverse order to
// bring back the right clock.
CClockOverride::CClockOverride(IClock& clock)
    : m_previous(g_clockOverride.exchange(&clock, std::memory_order_acq_rel)) {}

CClockOverride::~CClockOverride() {
    g_clockOverride.store(m_previous, std::memory_order_release);
}

ULONGLONG GetTickCount64() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(CurrentClock().Now());
    return static_cast<ULONGLONG>(ms.count());
}

DWORD GetTickCount() {
    // Keeps the low 32 bits: after 4294967295 ms comes 0.
    return static_cast<DWORD>(GetTickCount64());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count)
        return FALSE;
    count->QuadPart = CurrentClock().Now().count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    // Looked up once, so that the deadline is counted on the same clock that waits for it.
    IClock& clock = CurrentClock();
    if (milliseconds == INFINITE) {
        // The latest time the type can hold; INFINITE taken as a count would end after 49.7 days.
        clock.SleepUntil(std::chrono::nanoseconds::max());
        return;
    }
    clock.SleepUntil(clock.Now() + std::chrono::milliseconds(milliseconds));
}
