/*
 * Narrows a pixel range to the child indexes that can meet it with two binary searches instead of
 * a walk over the clips. Meeting compares both serials and the child count with those of the last
 * build, and calls Rebuild under the mutex when one of them differs.
 */
#include "document/ClipSpans.h"

#include "document/TContainer.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::uint64_t> g_placementSerial{0};

} // namespace

void CClipSpans::PlacementChanged() {
    g_placementSerial.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t CClipSpans::GetPlacementSerial() {
    return g_placementSerial.load(std::memory_order_relaxed);
}

void CClipSpans::Rebuild(const Children& children) const {
    m_lefts.clear();
    m_reach.clear();
    m_ordered = true;
    int reach = 0;
    for (const auto& child : children) {
        const CRect rect = child->GetTrackRect();
        if (child->IsContainer() || (!m_lefts.empty() && rect.left < m_lefts.back())) {
            m_ordered = false;
            break;
        }
        // The running maximum keeps m_reach sorted even where a long clip covers later ones: right
        // edges 90 and 60 give 90 and 90.
        reach = m_lefts.empty() ? rect.right : std::max(reach, static_cast<int>(rect.right));
        m_lefts.push_back(rect.left);
        m_reach.push_back(reach);
    }
    if (!m_ordered) {
        m_lefts.clear();
        m_reach.clear();
    }
}

std::pair<std::size_t, std::size_t> CClipSpans::Meeting(const Children& children, int from,
                                                        int to) const {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Read before the rebuild, so a change counted while it runs leaves the stored serials behind
    // and the next call builds again.
    const std::uint64_t membership = CTContainer::GetMembershipSerial();
    const std::uint64_t placement = GetPlacementSerial();
    if (membership != m_membership || placement != m_placement || m_count != children.size()) {
        Rebuild(children);
        m_membership = membership;
        m_placement = placement;
        m_count = children.size();
    }
    if (!m_ordered)
        return {0, children.size()};
    // Before first every child ends at or before from; from last on every child begins at or
    // after to.
    const auto first = std::upper_bound(m_reach.begin(), m_reach.end(), from) - m_reach.begin();
    // Spans 0-50, 50-80 and 100-120 with the range 60 to 100 give first 1 and last 2: the middle
    // clip alone.
    const auto last = std::lower_bound(m_lefts.begin(), m_lefts.end(), to) - m_lefts.begin();
    if (last <= first)
        return {0, 0};
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}
