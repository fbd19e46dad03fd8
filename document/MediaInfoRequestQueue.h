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
    // then nothing is ever taken off the queue. The probed callback runs on the worker after
    // each probe, with the item's id (the list posts 1233 when the item is still in it).
    using Lookup = std::function<std::shared_ptr<CMediaInfo>(int id)>;
    using Probed = std::function<void(int id)>;

    CMediaInfoRequestQueue(Lookup lookup, std::shared_ptr<IMediaProber> prober, Probed probed = {});
    ~CMediaInfoRequestQueue();
    CMediaInfoRequestQueue(const CMediaInfoRequestQueue&) = delete;
    CMediaInfoRequestQueue& operator=(const CMediaInfoRequestQueue&) = delete;

    // Queues the unfinished items in state NotProbed that are not waiting already; those with
    // the probe-first flag go to the first list, which is served first.
    void Push(const std::vector<std::shared_ptr<CMediaInfo>>& items);
    // Drops the items' waiting requests; such an item returns to NotProbed.
    void Cancel(const std::vector<std::shared_ptr<CMediaInfo>>& items);
    // The items' waiting requests go to the very front, in the items' order, so that they are
    // probed next; items not waiting are left alone.
    void Prioritize(const std::vector<std::shared_ptr<CMediaInfo>>& items);
    // Frees every request; the queue takes none afterwards.
    void Clear();
    void Stop();
    size_t GetPendingCount() const;
    bool IsRunning() const;

private:
    struct Request {
        int id = -1;
        CString path;
        int list = 1; // 0 the first list, 1 the normal list
    };
    // The caller holds the lock.
    void PushOne(const CMediaInfo& item, int list);
    bool RemoveById(int id);
    // One turn of the worker: the next request probed, its item reported.
    bool MediaInfoProbeThread();

    Lookup m_lookup;
    std::shared_ptr<IMediaProber> m_prober;
    Probed m_probed;
    mutable std::mutex m_lock;
    std::deque<Request> m_first;
    std::deque<Request> m_second;
    bool m_running = true;
    CPollingWorker m_worker;
};
