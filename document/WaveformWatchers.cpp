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
    if (m_ticketOf.count(clip))
        return true;
    const std::uint64_t ticket = ++m_nextTicket;
    m_lanes[std::chrono::milliseconds(0)].push_back({clip, CurrentClock().Now(), ticket});
    m_ticketOf.emplace(clip, ticket);
    m_wake.notify_all();
    return true;
}

bool CWaveformWatchers::Remove(IWatched* clip) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_busy != clip; });
    const bool found = m_ticketOf.erase(clip) > 0;
    // The last one out waits until the thread leaves the clock it sleeps on: a test's clock
    // must be free of sleepers before it goes.
    m_changed.wait(lock, [&] { return !m_ticketOf.empty() || !m_sleeping; });
    return found;
}

std::size_t CWaveformWatchers::WatchedCount() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_ticketOf.size();
}

void CWaveformWatchers::Wake(const void* source) {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (source && source == m_stepSource)
        m_wokenDuringStep = true;
    const auto parked = m_parked.find(source);
    if (parked == m_parked.end())
        return;
    std::deque<Entry>& now = m_lanes[std::chrono::milliseconds(0)];
    const std::chrono::nanoseconds at = CurrentClock().Now();
    for (const Entry& entry : parked->second) {
        // Entries of removed (or since re-added) watches are passed over.
        const auto it = m_ticketOf.find(entry.clip);
        if (it != m_ticketOf.end() && it->second == entry.ticket)
            now.push_back({entry.clip, at, entry.ticket});
    }
    m_parked.erase(parked);
    m_wake.notify_all();
}

CWaveformWatchers::Entry* CWaveformWatchers::NextDue() {
    Entry* next = nullptr;
    for (auto& [pause, lane] : m_lanes) {
        // Entries of removed (or since re-added) watches are passed over.
        while (!lane.empty()) {
            const auto it = m_ticketOf.find(lane.front().clip);
            if (it != m_ticketOf.end() && it->second == lane.front().ticket)
                break;
            lane.pop_front();
        }
        if (!lane.empty() && (!next || lane.front().due < next->due))
            next = &lane.front();
    }
    return next;
}

void CWaveformWatchers::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Nothing watched: the thread waits for the next clip, off every clock.
        m_wake.wait(lock, [&] { return !m_ticketOf.empty(); });
        Entry* const next = NextDue();
        if (!next) {
            // Every watched clip waits for its source: off every clock until a wake or a clip.
            m_wake.wait(lock);
            continue;
        }
        IClock& clock = CurrentClock();
        const std::chrono::nanoseconds now = clock.Now();
        if (next->due > now) {
            const std::chrono::nanoseconds wake = std::min(next->due, now + kLongestSleep);
            m_sleeping = true;
            lock.unlock();
            clock.SleepUntil(wake);
            lock.lock();
            m_sleeping = false;
            m_changed.notify_all();
            continue;
        }
        // The clip leaves the queues while its step runs, so that Remove finds it only before
        // or after the step, never half-way.
        IWatched* const clip = next->clip;
        m_ticketOf.erase(clip);
        for (auto& [pause, lane] : m_lanes)
            if (!lane.empty() && &lane.front() == next) {
                lane.pop_front();
                break;
            }
        m_busy = clip;
        const void* const source = clip->WakeSource();
        m_stepSource = source;
        m_wokenDuringStep = false;
        lock.unlock();
        std::chrono::milliseconds pause = clip->RunWatchStep();
        if (pause.count() < 0)
            clip->OnWatchEnded();
        lock.lock();
        if (pause == kUntilWoken && !source)
            pause = kLongestSleep;
        if (pause == kUntilWoken) {
            const std::uint64_t ticket = ++m_nextTicket;
            // A wake that came during the step is not waited for again.
            if (m_wokenDuringStep)
                m_lanes[std::chrono::milliseconds(0)].push_back({clip, clock.Now(), ticket});
            else
                m_parked[source].push_back({clip, std::chrono::nanoseconds(0), ticket});
            m_ticketOf.emplace(clip, ticket);
        } else if (pause.count() >= 0) {
            const std::uint64_t ticket = ++m_nextTicket;
            m_lanes[pause].push_back({clip, clock.Now() + pause, ticket});
            m_ticketOf.emplace(clip, ticket);
        }
        m_busy = nullptr;
        m_stepSource = nullptr;
        m_changed.notify_all();
    }
}
