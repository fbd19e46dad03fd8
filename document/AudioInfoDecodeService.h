// CAudioInfoDecodeService: sound-decoding jobs run one at a time on their own worker.
#pragma once

#include "document/PollingWorker.h"
#include "engine_api/Transcoder.h"

#include <deque>
#include <functional>
#include <mutex>

// It is the engine's callback for the decodes it runs: stopping the service ends a decode in
// progress at the engine's next question.
class CAudioInfoDecodeService : public QorVE::QorVETranscoderCallback {
public:
    using Job = std::function<void()>;

    CAudioInfoDecodeService();
    ~CAudioInfoDecodeService();
    CAudioInfoDecodeService(const CAudioInfoDecodeService&) = delete;
    CAudioInfoDecodeService& operator=(const CAudioInfoDecodeService&) = delete;

    // False once the service has been stopped.
    bool Queue(Job job);
    // The same, unless a job for the same media id is waiting already (false then too).
    bool QueueDecode(int mediaId, Job job);
    // Stop flag, jobs cleared under the lock, then waits for the worker.
    void Stop();
    size_t GetPendingCount() const;

    void Progress(double /*done*/, double /*total*/) override {}
    void Finished(int /*status*/) override {}
    // True until the service is stopped. The decoding thread.
    bool Continue() override { return !m_worker.IsStopRequested(); }

private:
    bool RunOne();

    struct Entry {
        int mediaId = -1; // -1: not tied to a media item
        Job job;
    };

    bool Enqueue(int mediaId, Job job);

    mutable std::mutex m_lock;
    std::deque<Entry> m_jobs;
    bool m_stopped = false;
    CPollingWorker m_worker;
};
