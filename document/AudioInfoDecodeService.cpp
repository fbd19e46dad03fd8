#include "document/AudioInfoDecodeService.h"

CAudioInfoDecodeService::CAudioInfoDecodeService() {
    m_worker.Start([this] { return RunOne(); });
}

CAudioInfoDecodeService::~CAudioInfoDecodeService() {
    Stop();
}

bool CAudioInfoDecodeService::Queue(Job job) {
    return Enqueue(-1, std::move(job));
}

bool CAudioInfoDecodeService::QueueDecode(int mediaId, Job job) {
    return Enqueue(mediaId, std::move(job));
}

bool CAudioInfoDecodeService::Enqueue(int mediaId, Job job) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopped || !job)
        return false;
    if (mediaId >= 0)
        for (const Entry& waiting : m_jobs)
            if (waiting.mediaId == mediaId)
                return false;
    m_jobs.push_back(Entry{mediaId, std::move(job)});
    return true;
}

void CAudioInfoDecodeService::Stop() {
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

bool CAudioInfoDecodeService::RunOne() {
    Job job;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_jobs.empty())
            return true;
        job = std::move(m_jobs.front().job);
        m_jobs.pop_front();
    }
    job();
    return true;
}
