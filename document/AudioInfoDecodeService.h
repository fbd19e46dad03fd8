// CAudioInfoDecodeService: sound-decoding jobs run one at a time on their own worker.
#pragma once

#include "document/PollingWorker.h"
#include "document/TimeStamp.h"
#include "engine_api/Transcoder.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class CAudioInfo;

// It is the engine's callback for the decodes it runs: stopping the service ends a decode in
// progress at the engine's next question.
class CAudioInfoDecodeService final : public QorVE::QorVETranscoderCallback {
public:
    using Job = std::function<void()>;

    CAudioInfoDecodeService();
    ~CAudioInfoDecodeService();
    CAudioInfoDecodeService(const CAudioInfoDecodeService&) = delete;
    CAudioInfoDecodeService& operator=(const CAudioInfoDecodeService&) = delete;

    // A job of no item; false once the service has been stopped.
    bool Queue(Job job);
    // The waveform decode of the item with the main engine, unless a job for the same media id
    // is waiting already (false then, and once stopped). The job holds the item weakly: an item
    // freed while its job waits is skipped.
    bool Enqueue(std::weak_ptr<CAudioInfo> item, int mediaId);
    bool QueueDecode(std::weak_ptr<CAudioInfo> item, int mediaId) {
        return Enqueue(std::move(item), mediaId);
    }
    // Drops the waiting jobs of the media id; true when one was dropped.
    bool Remove(int mediaId);
    // Stop flag, jobs cleared under the lock, then waits for the worker.
    void Stop();
    size_t GetPendingCount() const;

    void Progress(double /*done*/, double /*total*/) override {}
    void Finished(int /*status*/) override {}
    // True until the service is stopped. The decoding thread.
    bool Continue() override { return !m_worker.IsStopRequested(); }

private:
    // One turn of the worker: the oldest job, run without the lock.
    bool AudioDecodeThread();

    struct Entry {
        int mediaId = -1; // -1: not tied to a media item
        std::weak_ptr<CAudioInfo> item;
        Job job;
    };

    bool Push(Entry entry);

    mutable std::mutex m_lock;
    std::deque<Entry> m_jobs;
    bool m_stopped = false;
    CPollingWorker m_worker;
};

// The time of the object divided by the speed factor, for separating a clip's sound: with keep
// the time unchanged; else its thousandths of a frame divided and truncated, split back at the
// same rate.
void ScaleTimeBySpeed(const CTimeStamp& time, CTimeStamp& out, int keep, double speed);
