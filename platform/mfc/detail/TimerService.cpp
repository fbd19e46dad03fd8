/*
 * Runs all timers from one map and a single one-shot QTimer that is armed for the earliest due
 * time. Set, Kill and KillAll change the map and re-arm it; its timeout leads to FireDue, which
 * calls the handlers and arms it again. With the manual clock the QTimer stays stopped, and
 * Advance moves the time and calls FireDue itself. Nothing is locked, so all calls belong on one
 * thread.
 */
#include "platform/mfc/detail/TimerService.h"

#include "platform/win/NoDestructor.h"

#include <QTimer>
#include <chrono>
#include <map>
#include <tuple>

namespace rf::mfc::detail {

struct TimerService::Impl {
    using Key = std::tuple<HWND, TimerKind, UINT_PTR>;
    struct Entry {
        UINT elapseMs = 0;
        std::uint64_t dueMs = 0;
        std::uint64_t order = 0; // ties between equal due times fire in the order they were set
        std::function<void()> fire;
    };
    std::map<Key, Entry> timers;
    std::uint64_t nextOrder = 0;
    bool manual = false;
    std::uint64_t manualNow = 0;
    std::unique_ptr<QTimer> wakeUp;
};

TimerService& TimerService::Instance() {
    // Never destroyed: its Qt timer must not outlive the application at exit.
    static NoDestructor<TimerService> service;
    return service.get();
}

TimerService::TimerService() : m_impl(std::make_unique<Impl>()) {}
TimerService::~TimerService() = default;

std::uint64_t TimerService::NowMs() const {
    if (m_impl->manual)
        return m_impl->manualNow;
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TimerService::UseManualClock(bool manual) {
    // Read before the flag changes, so that the manual clock starts at the current time and the
    // due times already stored keep their meaning.
    const std::uint64_t now = NowMs();
    m_impl->manual = manual;
    m_impl->manualNow = now;
    Reschedule();
}

void TimerService::Set(HWND hwnd, TimerKind kind, UINT_PTR id, UINT elapseMs,
                       std::function<void()> fire) {
    // Windows raises a zero interval to its minimum of 10 ms.
    const UINT elapse = elapseMs < 10 && kind == TimerKind::Window ? 10 : elapseMs;
    Impl::Entry& e = m_impl->timers[{hwnd, kind, id}];
    e.elapseMs = elapse;
    e.dueMs = NowMs() + elapse;
    // Setting an existing timer again also moves it behind others that share its due time.
    e.order = m_impl->nextOrder++;
    e.fire = std::move(fire);
    Reschedule();
}

bool TimerService::Kill(HWND hwnd, TimerKind kind, UINT_PTR id) {
    const bool erased = m_impl->timers.erase({hwnd, kind, id}) > 0;
    Reschedule();
    return erased;
}

bool TimerService::Exists(HWND hwnd, TimerKind kind, UINT_PTR id) const {
    return m_impl->timers.count({hwnd, kind, id}) > 0;
}

void TimerService::KillAll(HWND hwnd) {
    std::erase_if(m_impl->timers,
                  [hwnd](const auto& item) { return std::get<0>(item.first) == hwnd; });
    Reschedule();
}

UINT_PTR TimerService::FreeThreadTimerId() const {
    // Starts at 1, so 0 is never handed out. The id isn't reserved: until Set is called with it,
    // the next call returns the same one.
    UINT_PTR id = 1;
    while (Exists(nullptr, TimerKind::Window, id))
        ++id;
    return id;
}

void TimerService::Advance(std::uint64_t ms) {
    if (!m_impl->manual)
        return;
    const std::uint64_t target = m_impl->manualNow + ms;
    // Step from due time to due time so that a periodic timer fires once per period.
    for (;;) {
        std::uint64_t next = target;
        for (const auto& [key, e] : m_impl->timers)
            next = std::min(next, e.dueMs);
        // The max keeps an overdue timer from turning the clock back. With a 10 ms timer set at 0,
        // Advance(25) stops at 10 and 20, firing each time, and then at 25, where nothing is due.
        m_impl->manualNow = std::max(m_impl->manualNow, next);
        FireDue();
        if (next >= target)
            break;
    }
    m_impl->manualNow = target;
}

std::uint64_t TimerService::NextDue() const {
    std::uint64_t next = UINT64_MAX;
    for (const auto& [key, e] : m_impl->timers)
        next = std::min(next, e.dueMs);
    return next;
}

void TimerService::FireDue() {
    const std::uint64_t now = NowMs();
    for (;;) {
        // The earliest due entry; its handler may set or kill timers, so search again each time.
        auto best = m_impl->timers.end();
        for (auto it = m_impl->timers.begin(); it != m_impl->timers.end(); ++it) {
            if (it->second.dueMs > now)
                continue;
            if (best == m_impl->timers.end() || it->second.dueMs < best->second.dueMs ||
                (it->second.dueMs == best->second.dueMs && it->second.order < best->second.order))
                best = it;
        }
        if (best == m_impl->timers.end())
            break;
        // Moved on before the handler runs, so that a handler that sets or kills its own timer has
        // the last word. Counting from now skips missed periods: a 10 ms timer due at 100 but
        // served at 135 fires once and is next due at 145. The minimum of 1 stops a zero interval
        // from staying due and looping forever.
        best->second.dueMs = now + std::max<UINT>(best->second.elapseMs, 1);
        // A copy, because the handler may kill its own timer and so destroy the stored function
        // while it runs.
        const std::function<void()> fire = best->second.fire;
        if (fire)
            fire();
    }
    Reschedule();
}

void TimerService::Reschedule() {
    if (m_impl->manual || m_impl->timers.empty()) {
        if (m_impl->wakeUp)
            m_impl->wakeUp->stop();
        return;
    }
    if (!m_impl->wakeUp) {
        m_impl->wakeUp = std::make_unique<QTimer>();
        m_impl->wakeUp->setSingleShot(true);
        m_impl->wakeUp->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_impl->wakeUp.get(), &QTimer::timeout, [this] { FireDue(); });
    }
    std::uint64_t next = UINT64_MAX;
    for (const auto& [key, e] : m_impl->timers)
        next = std::min(next, e.dueMs);
    const std::uint64_t now = NowMs();
    // An overdue timer gets 0, as the unsigned difference would wrap; it then fires from the event
    // loop, not inside this call.
    m_impl->wakeUp->start(static_cast<int>(next > now ? next - now : 0));
}

} // namespace rf::mfc::detail
