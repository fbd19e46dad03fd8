/*
 * Queues sound jobs and runs them in order of arrival on one worker. Queue and Enqueue both end in
 * Push, which refuses work after a stop and a second waiting entry for the same media id. The
 * worker takes one entry per turn under m_lock and runs it with the lock released, so callers can
 * add or remove entries during a long decode.
 */
#include "document/AudioInfoDecodeService.h"

#include "document/MediaInfo.h"
#include "engine_api/Engine.h"

#include <algorithm>

CAudioInfoDecodeService::CAudioInfoDecodeService() {
    m_worker.Start([this] { return AudioDecodeThread(); },
                   [this] { return GetPendingCount() > 0; });
}

CAudioInfoDecodeService::~CAudioInfoDecodeService() {
    Stop();
}

// An empty function is refused because the worker tells a plain job from a decode by whether the
// job is set. The id -1 exempts the entry from the duplicate test in Push.
bool CAudioInfoDecodeService::Queue(Job job) {
    if (!job)
        return false;
    return Push(Entry{-1, {}, std::move(job)});
}

bool CAudioInfoDecodeService::Enqueue(std::weak_ptr<CAudioInfo> item, int mediaId) {
    if (item.expired())
        return false;
    return Push(Entry{mediaId, std::move(item), {}});
}

bool CAudioInfoDecodeService::Push(Entry entry) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopped)
        return false;
    // Only waiting entries are compared. The running one has already left the queue, so its id can
    // be queued again during its decode.
    if (entry.mediaId >= 0)
        for (const Entry& waiting : m_jobs)
            if (waiting.mediaId == entry.mediaId)
                return false;
    m_jobs.push_back(std::move(entry));
    m_worker.Wake();
    return true;
}

bool CAudioInfoDecodeService::Remove(int mediaId) {
    // Negative ids are refused, otherwise -1 would drop every plain job.
    if (mediaId < 0)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t before = m_jobs.size();
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(),
                                [&](const Entry& e) { return e.mediaId == mediaId; }),
                 m_jobs.end());
    return m_jobs.size() != before;
}

void CAudioInfoDecodeService::Stop() {
    // The request comes first so that Continue turns false for a decode in progress. The final
    // wait must come after m_lock is released, because the worker takes that lock in its own turn
    // and would otherwise never finish.
    m_worker.RequestStop();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopped = true;
        m_jobs.clear();
    }
    m_worker.Stop();
}

size_t CAudioInfoDecodeService::GetPendingCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_jobs.size();
}

bool CAudioInfoDecodeService::AudioDecodeThread() {
    Entry entry;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Remove or Stop may have emptied the queue since the worker saw an entry waiting.
        if (m_jobs.empty())
            return true;
        entry = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    if (entry.job) {
        entry.job();
        return true;
    }
    // Held for the decode, so a clip freed meanwhile cannot free the item under the engine.
    if (const std::shared_ptr<CAudioInfo> item = entry.item.lock())
        if (QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain))
            item->DecodeWaveform(*engine, this);
    return true;
}

// At rate 30 and speed 2, 2 s 15 frames is 75 frames or 75000 thousandths, halved to 37500. With
// 30000 to the second that gives 1 s, 7 frames and 500 thousandths. A speed of 0 copies the time
// unchanged, and a rate of 0 returns the copy before the division.
void ScaleTimeBySpeed(const CTimeStamp& time, CTimeStamp& out, int keep, double speed) {
    if (keep || speed == 0.0) {
        out = time;
        return;
    }
    const std::int64_t rate = time.rate;
    const std::int64_t thousandths = (rate * time.seconds + time.frames) * 1000 + time.thousandths;
    const auto n = static_cast<std::int64_t>(static_cast<double>(thousandths) / speed);
    const std::int64_t perSecond = rate * 1000;
    out = time;
    if (perSecond == 0)
        return;
    out.seconds = static_cast<std::int32_t>(n / perSecond);
    out.frames = static_cast<std::int32_t>((n % perSecond) / 1000);
    out.thousandths = static_cast<std::int32_t>(n % 1000);
}
