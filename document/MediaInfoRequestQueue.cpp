/*
 * Holds probe requests in two lists and hands them to a worker thread one at a time. Push files an
 * item's id, and each worker turn takes the front of the first list, or of the second when the
 * first is empty, then finds the item by that id. One mutex guards both lists and the running
 * flag. Clear lowers that flag and nothing here raises it again, so a stopped queue stays stopped.
 */
#include "document/MediaInfoRequestQueue.h"

#include <algorithm>

CMediaInfoRequestQueue::CMediaInfoRequestQueue(Lookup lookup, std::shared_ptr<IMediaProber> prober,
                                               Probed probed)
    : m_lookup(std::move(lookup)), m_prober(std::move(prober)), m_probed(std::move(probed)) {
    // Started in the body, once the other members are set, because the worker may call back into
    // the queue at once.
    m_worker.Start([this] { return MediaInfoProbeThread(); },
                   [this] { return GetPendingCount() > 0; });
}

CMediaInfoRequestQueue::~CMediaInfoRequestQueue() {
    Stop();
}

void CMediaInfoRequestQueue::Push(const std::vector<std::shared_ptr<CMediaInfo>>& items) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& item : items) {
        if (!item || item->GetLoadState() != MediaLoadState::NotProbed || item->IsProbed())
            continue;
        const auto queued = [&](const Request& r) { return r.id == item->GetId(); };
        // Both lists are searched again for each item, so an id named twice in one call is still
        // queued once.
        if (std::any_of(m_first.begin(), m_first.end(), queued) ||
            std::any_of(m_second.begin(), m_second.end(), queued))
            continue;
        PushOne(*item, item->HasProbePriority() ? 0 : 1);
    }
    m_worker.Wake();
}

void CMediaInfoRequestQueue::PushOne(const CMediaInfo& item, int list) {
    if (!m_running)
        return;
    const int index = list > 1 ? 1 : list;
    (index == 0 ? m_first : m_second).push_back({item.GetId(), item.GetPath(), index});
}

bool CMediaInfoRequestQueue::RemoveById(int id) {
    if (!m_running)
        return false;
    const auto sameId = [&](const Request& r) { return r.id == id; };
    for (std::deque<Request>* list : {&m_first, &m_second}) {
        const auto found = std::find_if(list->begin(), list->end(), sameId);
        if (found != list->end()) {
            list->erase(found);
            return true;
        }
    }
    return false;
}

void CMediaInfoRequestQueue::Cancel(const std::vector<std::shared_ptr<CMediaInfo>>& items) {
    std::lock_guard<std::mutex> hold(m_lock);
    // The state is reset only if a waiting request was removed. An item whose probe has begun is
    // off the lists already and is left as it is.
    for (const auto& item : items)
        if (item && RemoveById(item->GetId()))
            item->SetLoadState(MediaLoadState::NotProbed);
}

void CMediaInfoRequestQueue::Prioritize(const std::vector<std::shared_ptr<CMediaInfo>>& items) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_running)
        return;
    // Requests are gathered here first to keep the items' order. With first list A, B and second
    // list C, D, prioritizing D, B leaves D, B, A and C. A repeated item is no longer found in
    // either list, so it moves once.
    std::deque<Request> front;
    for (const auto& item : items) {
        if (!item)
            continue;
        const auto sameId = [&](const Request& r) { return r.id == item->GetId(); };
        for (std::deque<Request>* list : {&m_first, &m_second}) {
            const auto found = std::find_if(list->begin(), list->end(), sameId);
            if (found == list->end())
                continue;
            found->list = 0;
            front.push_back(std::move(*found));
            list->erase(found);
            break;
        }
    }
    m_first.insert(m_first.begin(), std::make_move_iterator(front.begin()),
                   std::make_move_iterator(front.end()));
}

void CMediaInfoRequestQueue::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_first.clear();
    m_second.clear();
    m_running = false;
}

void CMediaInfoRequestQueue::Stop() {
    // The stop is requested before the lists are emptied, so a probe now running sees it when it
    // returns and skips its callback.
    m_worker.RequestStop();
    Clear();
    m_worker.Stop();
}

size_t CMediaInfoRequestQueue::GetPendingCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_first.size() + m_second.size();
}

bool CMediaInfoRequestQueue::IsRunning() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running;
}

bool CMediaInfoRequestQueue::MediaInfoProbeThread() {
    if (!m_prober)
        return true;
    int id = -1;
    {
        // The lock covers only the taking of a request. Lookup, probe and callback run without it,
        // so other threads can queue or cancel meanwhile.
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_running)
            return true;
        std::deque<Request>& list = m_first.empty() ? m_second : m_first;
        if (list.empty())
            return true;
        id = list.front().id;
        list.pop_front();
    }
    // The item is held for the probe, so a removal meanwhile cannot free it under us.
    std::shared_ptr<CMediaInfo> item = m_lookup ? m_lookup(id) : nullptr;
    if (!item)
        return true;
    item->ProbeWith(*m_prober, 0);
    if (m_worker.IsStopRequested())
        return false;
    if (m_probed)
        m_probed(id);
    return true;
}
