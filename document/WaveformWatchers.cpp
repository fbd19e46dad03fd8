#include "document/WaveformWatchers.h"

#include "platform/win/Clock.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace {

// The longest the thread sleeps at once, so that a clip added meanwhile waits no longer for its
// first step than the shortest pause of a watch.
constexpr std::chrono::milliseconds kLongestSleep{10};

} // namespace

CWaveformWatchers& CWaveformWatchers::Instance() {
    // Never destroyed: the thread may still be leaving its last sleep when the program ends.
    static CWaveformWatchers* const instance = new CWaveformWatchers;
    return *instance;
}

bool CWaveformWatchers::Add(IWatched* clip) {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_threadStarted) {
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::system_error& e) {
            LogError("document", "no waveform watching thread: %s", e.what());
            return false;
        }
        m_threadStarted = true;
    }
    if (m_dueOf.count(clip))
        return true;
    const std::chrono::nanoseconds now = CurrentClock().Now();
    m_queue.insert({now, clip});
    m_dueOf.emplace(clip, now);
    m_wake.notify_all();
    return true;
}

bool CWaveformWatchers::Remove(IWatched* clip) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_busy != clip; });
    const auto it = m_dueOf.find(clip);
    const bool found = it != m_dueOf.end();
    if (found) {
        m_queue.erase({it->second, clip});
        m_dueOf.erase(it);
    }
    // The last one out waits until the thread leaves the clock it sleeps on: a test's clock
    // must be free of sleepers before it goes.
    m_changed.wait(lock, [&] { return !m_queue.empty() || !m_sleeping; });
    return found;
}

std::size_t CWaveformWatchers::WatchedCount() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_queue.size();
}

bool CWaveformWatchers::IsSleeping() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sleeping;
}

void CWaveformWatchers::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Nothing watched: the thread waits for the next clip, off every clock.
        m_wake.wait(lock, [&] { return !m_queue.empty(); });
        IClock& clock = CurrentClock();
        const auto [due, clip] = *m_queue.begin();
        const std::chrono::nanoseconds now = clock.Now();
        if (due > now) {
            const std::chrono::nanoseconds wake = std::min(due, now + kLongestSleep);
            m_sleeping = true;
            lock.unlock();
            clock.SleepUntil(wake);
            lock.lock();
            m_sleeping = false;
            m_changed.notify_all();
            continue;
        }
        // The clip leaves the queue while its step runs, so that Remove finds it only before
        // or after the step, never half-way.
        m_queue.erase(m_queue.begin());
        m_dueOf.erase(clip);
        m_busy = clip;
        lock.unlock();
        const std::chrono::milliseconds pause = clip->RunWatchStep();
        if (pause.count() < 0)
            clip->OnWatchEnded();
        lock.lock();
        if (pause.count() >= 0) {
            const std::chrono::nanoseconds next = clock.Now() + pause;
            m_queue.insert({next, clip});
            m_dueOf.emplace(clip, next);
        }
        m_busy = nullptr;
        m_changed.notify_all();
    }
}
