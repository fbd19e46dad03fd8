// CMediaInfoRequestQueue: items waiting to be probed, with the worker that probes them.
#pragma once

#include "document/MediaInfo.h"
#include "document/PollingWorker.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CMediaInfoRequestQueue {
public:
    // The lookup finds a live item by id (under its list's lock); the prober may be null, and
    // then nothing is ever taken off the queue.
    using Lookup = std::function<std::shared_ptr<CMediaInfo>(int id)>;

    CMediaInfoRequestQueue(Lookup lookup, std::shared_ptr<IMediaProber> prober);
    ~CMediaInfoRequestQueue();
    CMediaInfoRequestQueue(const CMediaInfoRequestQueue&) = delete;
    CMediaInfoRequestQueue& operator=(const CMediaInfoRequestQueue&) = delete;

    // Queues the items in state 0 that are not probed; those with the probe-priority flag go to
    // the first list, which is served first.
    void Push(const std::vector<std::shared_ptr<CMediaInfo>>& items);
    // Drops the items' pending requests; such an item returns to state 0.
    void Remove(const std::vector<std::shared_ptr<CMediaInfo>>& items);
    // The items' pending requests go to the very front, in the items' order, so that they are
    // probed next; items not waiting are left alone.
    void MoveToFront(const std::vector<std::shared_ptr<CMediaInfo>>& items);
    void Clear();
    void Stop();
    size_t GetPendingCount() const;

private:
    struct Request {
        int id;
        CString path;
    };
    bool ProbeOne();

    Lookup m_lookup;
    std::shared_ptr<IMediaProber> m_prober;
    mutable std::mutex m_lock;
    std::deque<Request> m_first;
    std::deque<Request> m_second;
    CPollingWorker m_worker;
};
