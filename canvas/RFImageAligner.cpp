/*
 * Matches moving points against the points of a mutex-guarded target list, one axis at a time.
 * Snap returns a single correction, built from the first hit on each axis, while ComputeGuides
 * collects the pairs that already agree within a much tighter threshold. Both walk the copy
 * returned by GetAlignees, whose shared pointers keep the targets alive even if the list is
 * cleared meanwhile.
 */
#include "canvas/RFImageAligner.h"

#include <cmath>

CRFImageAligner::~CRFImageAligner() = default;

void CRFImageAligner::AddAlignee(std::shared_ptr<CRFImageAlignee> alignee) {
    std::lock_guard lock(m_lock);
    m_alignees.push_back(std::move(alignee));
}

void CRFImageAligner::ClearAlignees() {
    std::lock_guard lock(m_lock);
    m_alignees.clear();
}

// A concurrent query copies either the old set or the new one; separate clear and add calls would
// let it see a half-filled list.
void CRFImageAligner::ReplaceAlignees(std::vector<std::shared_ptr<CRFImageAlignee>> alignees) {
    std::lock_guard lock(m_lock);
    m_alignees = std::move(alignees);
}

std::vector<std::shared_ptr<CRFImageAlignee>> CRFImageAligner::GetAlignees() const {
    std::lock_guard lock(m_lock);
    return m_alignees;
}

bool CRFImageAligner::Snap(const std::vector<D2D1_POINT_2F>& moving, D2D1_POINT_2F& offset,
                           int excludedId) const {
    offset = D2D1_POINT_2F{0.0f, 0.0f};
    bool foundX = false;
    bool foundY = false;
    for (const std::shared_ptr<CRFImageAlignee>& target : GetAlignees()) {
        if (!target || target->GetAlignId() == excludedId)
            continue;
        for (const D2D1_POINT_2F t : target->GetAlignPoints()) {
            for (const D2D1_POINT_2F m : moving) {
                // The axes settle independently, so x and y may come from different targets. With
                // m.y 103 and t.y 110 the distance 7 is within reach and offset.y becomes 7; a
                // closer point met later does not replace it.
                if (!foundY && std::fabs(m.y - t.y) <= kSnapThreshold) {
                    offset.y = t.y - m.y;
                    foundY = true;
                }
                if (!foundX && std::fabs(m.x - t.x) <= kSnapThreshold) {
                    offset.x = t.x - m.x;
                    foundX = true;
                }
                if (foundX && foundY)
                    return true;
            }
        }
    }
    return foundX || foundY;
}

bool CRFImageAligner::ComputeGuides(const std::vector<D2D1_POINT_2F>& moving,
                                    std::vector<AlignGuide>& guides, int excludedId) const {
    guides.clear();
    for (const std::shared_ptr<CRFImageAlignee>& target : GetAlignees()) {
        if (!target || target->GetAlignId() == excludedId)
            continue;
        for (const D2D1_POINT_2F t : target->GetAlignPoints()) {
            for (const D2D1_POINT_2F m : moving) {
                // The two tests are independent: a pair that agrees on both axes yields two
                // guides.
                if (std::fabs(m.y - t.y) <= kGuideThreshold)
                    guides.push_back(AlignGuide{m.x, m.y, t.x, t.y, kAlignGuideHorizontal});
                if (std::fabs(m.x - t.x) <= kGuideThreshold)
                    guides.push_back(AlignGuide{m.x, m.y, t.x, t.y, kAlignGuideVertical});
            }
        }
    }
    if (guides.size() > 1) {
        std::vector<AlignGuide> kept;
        for (const AlignGuide& g : guides) {
            bool repeat = false;
            // Moving point (10, 20) against targets (50, 20) and (90, 20) gives two horizontal
            // guides with movingY 20; the one to (50, 20), met first, stays.
            for (const AlignGuide& k : kept) {
                // Exact comparison: only the very same line is a repeat.
                if (k.kind == g.kind &&
                    (g.kind == kAlignGuideHorizontal ? k.movingY == g.movingY
                                                     : k.movingX == g.movingX)) {
                    repeat = true;
                    break;
                }
            }
            if (!repeat)
                kept.push_back(g);
        }
        guides = std::move(kept);
    }
    return !guides.empty();
}
