// CRFImageAligner: the snapping targets of a canvas tool and its two queries: the correction
// that brings moving points onto target points, and the exact alignments drawn as guides.
#pragma once

#include "canvas/RFImageAlignee.h"

#include <memory>
#include <mutex>
#include <vector>

// One exact alignment between a point of the moving layer and a point of a target.
struct AlignGuide {
    float movingX = 0.0f;
    float movingY = 0.0f;
    float targetX = 0.0f;
    float targetY = 0.0f;
    int kind = 0; // kAlignGuideHorizontal or kAlignGuideVertical
};
constexpr int kAlignGuideVertical = 0;   // the two x agree
constexpr int kAlignGuideHorizontal = 1; // the two y agree

// How far (view pixels, inclusive) a moving point is pulled onto a target point.
constexpr float kSnapThreshold = 10.0f;
// How close (view pixels, inclusive) two points must be to count as aligned for a guide.
constexpr float kGuideThreshold = 0.5f;

// Every point is in view-client pixels. The target list is filled from the controller's graph
// thread as well as the window thread: the mutex guards the list, and the queries walk a copy
// taken under it, so a target's points are fetched without the lock held. Targets are held
// alive until the list is cleared.
class CRFImageAligner {
public:
    CRFImageAligner() = default;
    virtual ~CRFImageAligner();
    CRFImageAligner(const CRFImageAligner&) = delete;
    CRFImageAligner& operator=(const CRFImageAligner&) = delete;

    // Appends the target (an empty pointer is kept and skipped by the queries).
    void AddAlignee(std::shared_ptr<CRFImageAlignee> alignee);
    // Empties the list; a rebuild clears, then adds in order.
    void ClearAlignees();
    // Clears and refills the list as one step under the lock.
    void ReplaceAlignees(std::vector<std::shared_ptr<CRFImageAlignee>> alignees);
    // A copy of the list, in the order the targets were added.
    std::vector<std::shared_ptr<CRFImageAlignee>> GetAlignees() const;

    // The correction per axis that brings the first moving point within reach of a target
    // point onto it; each axis takes the first candidate in visiting order (targets, then
    // their points, then the moving points), not the nearest. Targets whose identity equals
    // excludedId are skipped. False (and a zero offset) when no axis found one.
    bool Snap(const std::vector<D2D1_POINT_2F>& moving, D2D1_POINT_2F& offset,
              int excludedId) const;
    // Every exact alignment in visiting order, without repeats of a (kind, moving coordinate).
    // False when none.
    bool ComputeGuides(const std::vector<D2D1_POINT_2F>& moving, std::vector<AlignGuide>& guides,
                       int excludedId) const;

private:
    mutable std::mutex m_lock; // guards m_alignees
    std::vector<std::shared_ptr<CRFImageAlignee>> m_alignees;
};
