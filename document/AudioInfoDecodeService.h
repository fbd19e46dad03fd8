// CAudioInfoDecodeService: sound-decoding jobs run one at a time on their own worker.
#pragma once

#include "document/PollingWorker.h"

#include <deque>
#include <functional>
#include <mutex>

class CAudioInfoDecodeService {
public:
    using Job = std::function<void()>;

    CAudioInfoDecodeService();
    ~CAudioInfoDecodeService();
    CAudioInfoDecodeService(const CAudioInfoDecodeService&) = delete;
    CAudioInfoDecodeService& operator=(const CAudioInfoDecodeService&) = delete;

    // False once the service has been stopped.
    bool Queue(Job job);
    // Stop flag, jobs cleared under the lock, then waits for the worker.
    void Stop();
    size_t GetPendingCount() const;

private:
    bool RunOne();

    mutable std::mutex m_lock;
    std::deque<Job> m_jobs;
    bool m_stopped = false;
    CPollingWorker m_worker;
};
