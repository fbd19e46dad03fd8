// CFrameRequestQueue: thumbnail requests of video clips, served one at a time by a worker that
// has the thumbnail cache decode them (at the request's size: width in the low, height in the
// high 32 bits) and tells the main window (kMsgFrameCached, element id, 0) of every frame
// decoded or already cached. The worker decodes at most one frame every 10 ms; requests whose
// frame is cached are served without waiting their turn.
#pragma once

#include "document/MediaBinLinks.h"
#include "document/PollingWorker.h"
#include "document/TimeStamp.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CMediaFrameCacheManager;

struct CFrameRequest {
    int mediaId = 0;
    int elementId = 0;
    CTimeStamp time;
    std::uint64_t size = 0;
};

class CFrameRequestQueue {
public:
    CFrameRequestQueue(std::shared_ptr<CMediaFrameCacheManager> cache,
                       std::shared_ptr<IWindowPoster> poster, HWND mainWindow);
    ~CFrameRequestQueue();
    CFrameRequestQueue(const CFrameRequestQueue&) = delete;
    CFrameRequestQueue& operator=(const CFrameRequestQueue&) = delete;

    // Appended only while the queue runs; false (and nothing kept) otherwise.
    bool QueueFrameRequest(int mediaId, const CTimeStamp& time, std::uint64_t size, int elementId);
    // Frees the pending requests and stops accepting new ones.
    void ClearFrameRequests();
    // Stop flag, clear, then waits for the worker.
    void Stop();
    size_t GetPendingCount() const;

private:
    // One pass of the worker thread (the polling worker sleeps between passes): false ends it.
    bool FrameCacheWorker();
    // The first request, taken out under the lock; false when there is none or the queue is
    // stopped.
    bool PopFrameRequest(CFrameRequest& request);

    std::shared_ptr<CMediaFrameCacheManager> m_cache;
    std::shared_ptr<IWindowPoster> m_poster;
    HWND m_mainWindow;
    mutable std::mutex m_lock;
    std::deque<CFrameRequest> m_requests;
    int m_running = 0;
    CPollingWorker m_worker;
};
