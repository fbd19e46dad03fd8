#include "document/MediaInfoRequestQueue.h"

#include <algorithm>

CMediaInfoRequestQueue::CMediaInfoRequestQueue(Lookup lookup, std::shared_ptr<IMediaProber> prober)
    : m_lookup(std::move(lookup)), m_prober(std::move(prober)) {
    m_worker.Start([this] { return ProbeOne(); });
}

CMediaInfoRequestQueue::~CMediaInfoRequestQueue() {
    Stop();
}

void CMediaInfoRequestQueue::Push(const std::vector<std::shared_ptr<CMediaInfo>>& items) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& item : items) {
        if (!item || item->GetLoadState() != kMediaStateNew || item->IsProbed())
            continue;
        const auto queued = [&](const Request& r) { return r.id == item->GetId(); };
        if (std::any_of(m_first.begin(), m_first.end(), queued) ||
            std::any_of(m_second.begin(), m_second.end(), queued))
            continue;
        (item->HasProbePriority() ? m_first : m_second).push_back({item->GetId(), item->GetPath()});
    }
}

void CMediaInfoRequestQueue::Remove(const std::vector<std::shared_ptr<CMediaInfo>>& items) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& item : items) {
        if (!item)
            continue;
        const auto sameId = [&](const Request& r) { return r.id == item->GetId(); };
        const size_t before = m_first.size() + m_second.size();
        m_first.erase(std::remove_if(m_first.begin(), m_first.end(), sameId), m_first.end());
        m_second.erase(std::remove_if(m_second.begin(), m_second.end(), sameId), m_second.end());
        if (m_first.size() + m_second.size() != before)
            item->SetLoadState(kMediaStateNew);
    }
}

void CMediaInfoRequestQueue::MoveToFront(const std::vector<std::shared_ptr<CMediaInfo>>& items) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::deque<Request> front;
    for (const auto& item : items) {
        if (!item)
            continue;
        const auto sameId = [&](const Request& r) { return r.id == item->GetId(); };
        for (std::deque<Request>* list : {&m_first, &m_second}) {
            const auto found = std::find_if(list->begin(), list->end(), sameId);
            if (found == list->end())
                continue;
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
}

void CMediaInfoRequestQueue::Stop() {
    m_worker.RequestStop();
    Clear();
    m_worker.Stop();
}

size_t CMediaInfoRequestQueue::GetPendingCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_first.size() + m_second.size();
}

bool CMediaInfoRequestQueue::ProbeOne() {
    if (!m_prober)
        return true;
    Request request;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::deque<Request>& list = m_first.empty() ? m_second : m_first;
        if (list.empty())
            return true;
        request = std::move(list.front());
        list.pop_front();
    }
    // The item is held for the probe, so a removal meanwhile cannot free it under us.
    const std::shared_ptr<CMediaInfo> item = m_lookup ? m_lookup(request.id) : nullptr;
    if (item && !item->IsProbed())
        item->ProbeWith(*m_prober);
    return true;
}
