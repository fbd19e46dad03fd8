/*
 * Passes thumbnail requests from callers to one worker thread, which has them decoded and posts a
 * message for each frame served. Requests are appended and popped in order under m_lock, which
 * also guards m_running; decoding runs outside it, so callers are not held up by a slow frame.
 * Only the constructor sets m_running, so a cleared queue stays closed.
 */
#include "document/FrameRequestQueue.h"

#include "document/FrameCacheKey.h"
#include "document/MediaFrameCacheManager.h"
#include "platform/win/DebugOutput.h"

CFrameRequestQueue::CFrameRequestQueue(std::shared_ptr<CMediaFrameCacheManager> cache,
                                       std::shared_ptr<IWindowPoster> poster, HWND mainWindow)
    : m_cache(std::move(cache)), m_poster(std::move(poster)), m_mainWindow(mainWindow) {
    // The worker can begin before Start returns. Holding the lock makes its first pop wait until
    // m_running is set.
    std::lock_guard<std::mutex> hold(m_lock);
    m_worker.Start([this] { return FrameCacheWorker(); }, [this] { return GetPendingCount() > 0; });
    m_running = 1;
}

CFrameRequestQueue::~CFrameRequestQueue() {
    Stop();
}

bool CFrameRequestQueue::QueueFrameRequest(int mediaId, const CTimeStamp& time, std::uint64_t size,
                                           int elementId) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_running)
        return false;
    m_requests.push_back({mediaId, elementId, time, size});
    m_worker.Wake();
    return true;
}

void CFrameRequestQueue::ClearFrameRequests() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_requests.clear();
    m_running = 0;
}

void CFrameRequestQueue::Stop() {
    // The stop flag comes first so that a pass under way ends after its current frame, and the
    // clearing leaves nothing more to pop. The final wait runs without m_lock, which the worker
    // may still need to finish.
    m_worker.RequestStop();
    ClearFrameRequests();
    m_worker.Stop();
}

size_t CFrameRequestQueue::GetPendingCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests.size();
}

bool CFrameRequestQueue::PopFrameRequest(CFrameRequest& request) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_running || m_requests.empty())
        return false;
    request = m_requests.front();
    m_requests.pop_front();
    return true;
}

// A pass decodes at most one frame; requests whose frame is cached already are served in the
// same pass, so that the clips of one item at one in-point do not wait 10 ms each for it.
bool CFrameRequestQueue::FrameCacheWorker() {
    CFrameRequest request;
    while (PopFrameRequest(request)) {
        const CFrameKey key = MakeFrameKey(request.mediaId, request.time);
        SIZE box{int(std::uint32_t(request.size)), int(std::uint32_t(request.size >> 32))};
        const std::shared_ptr<CMediaFrameCacheManager> cache = m_cache;
        const int result = cache ? CMediaFrameCacheManager::DecodeAndCache(*cache, key, box)
                                 : CMediaFrameCacheManager::kNotDecoded;
        // The failed request is dropped without a message. Returning true ends only this pass, so
        // the remaining requests get their turn later.
        if (result == CMediaFrameCacheManager::kNotDecoded) {
            OutputDebugStringW(L"Frame cache: a thumbnail could not be decoded.\n");
            return true;
        }
        // A stop may have been requested during the decoding; the window is then no longer told.
        if (m_worker.IsStopRequested())
            return false;
        if (m_poster && m_poster->Exists(m_mainWindow))
            m_poster->Post(m_mainWindow, kMsgFrameCached, static_cast<WPARAM>(request.elementId),
                           0);
        if (result != CMediaFrameCacheManager::kAlreadyCached)
            return true;
    }
    return true;
}
