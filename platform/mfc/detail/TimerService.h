// Timers of windows and of the layer itself (hover detection), on one clock. The clock is the
// steady clock, or a manual clock that tests advance so that no test has to sleep.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

template <typename T>
class NoDestructor;

namespace rf::mfc::detail {

enum class TimerKind { Window, Hover };

// Main thread only.
class TimerService {
public:
    static TimerService& Instance();

    // (Re)starts the timer of the key; fire runs on the main thread each time it falls due.
    void Set(HWND hwnd, TimerKind kind, UINT_PTR id, UINT elapseMs, std::function<void()> fire);
    bool Kill(HWND hwnd, TimerKind kind, UINT_PTR id);
    bool Exists(HWND hwnd, TimerKind kind, UINT_PTR id) const;
    void KillAll(HWND hwnd);
    // An id no timer without a window uses yet.
    UINT_PTR FreeThreadTimerId() const;

    std::uint64_t NowMs() const;
    void UseManualClock(bool manual);
    // Manual clock only: moves time on and fires what fell due, in order of due time.
    void Advance(std::uint64_t ms);
    // The earliest due time of all timers; UINT64_MAX when there is none.
    std::uint64_t NextDue() const;

private:
    template <typename T>
    friend class ::NoDestructor;
    TimerService();
    ~TimerService();
    void FireDue();
    void Reschedule();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rf::mfc::detail
