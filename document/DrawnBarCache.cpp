/*
 * Keeps drawn clip bars in a map by clip id, beside a list of the ids from most to least recently
 * used. Each entry holds its own place in the list, so moving or removing it needs no search. Find
 * gives a bar whose look still matches; after a miss, Make puts in a new one for the caller to
 * draw, pushing out old bars to stay within the budget.
 */
#include "document/DrawnBarCache.h"

#include "platform/win/Log.h"

const CDrawnBarCache::Bar* CDrawnBarCache::Find(int clipId, const CClipLook& look) {
    const auto found = m_bars.find(clipId);
    if (found == m_bars.end())
        return nullptr;
    if (!(found->second.bar.look == look)) {
        Erase(found);
        return nullptr;
    }
    // Splicing relinks the list node without copying it, so the iterator stored in the entry stays
    // valid.
    m_order.splice(m_order.begin(), m_order, found->second.order);
    return &found->second.bar;
}

CDrawnBarCache::Bar* CDrawnBarCache::Make(int clipId, CClipLook look, const CRect& content,
                                          CDC& dc) {
    Drop(clipId);
    // Counted at four bytes a pixel: a bar of 2000x50 takes 400,000 bytes. A bar over a quarter of
    // the budget (16 MiB) is refused, so one clip cannot push out nearly all others.
    const std::size_t bytes = std::size_t(content.Width()) * std::size_t(content.Height()) * 4;
    if (bytes == 0 || bytes > kBudgetBytes / 4)
        return nullptr;
    while (!m_order.empty() && m_bytes + bytes > kBudgetBytes)
        Erase(m_bars.find(m_order.back()));
    Entry entry;
    entry.bar.bitmap = std::make_unique<CBitmap>();
    if (!entry.bar.bitmap->CreateCompatibleBitmap(&dc, content.Width(), content.Height())) {
        LogWarning("document", "clip %d: no bar bitmap of %dx%d", clipId, content.Width(),
                   content.Height());
        return nullptr;
    }
    entry.bar.look = std::move(look);
    entry.bar.content = content;
    entry.bar.bytes = bytes;
    m_order.push_front(clipId);
    entry.order = m_order.begin();
    m_bytes += bytes;
    // Map elements stay in place when the table grows, so the pointer holds until this bar is
    // erased or replaced.
    return &m_bars.insert_or_assign(clipId, std::move(entry)).first->second.bar;
}

void CDrawnBarCache::Drop(int clipId) {
    if (const auto found = m_bars.find(clipId); found != m_bars.end())
        Erase(found);
}

void CDrawnBarCache::Clear() {
    m_bars.clear();
    m_order.clear();
    m_bytes = 0;
}

void CDrawnBarCache::KeepOnly(const CRect& area) {
    for (auto entry = m_bars.begin(); entry != m_bars.end();) {
        CRect meet;
        // Taken before Erase, which invalidates the iterator of the erased entry.
        const auto next = std::next(entry);
        if (!meet.IntersectRect(&entry->second.bar.content, &area))
            Erase(entry);
        entry = next;
    }
}

void CDrawnBarCache::Erase(std::unordered_map<int, Entry>::iterator entry) {
    if (entry == m_bars.end())
        return;
    // The byte count and the list place are read from the entry, so the map lets go of it last.
    m_bytes -= entry->second.bar.bytes;
    m_order.erase(entry->second.order);
    m_bars.erase(entry);
}
