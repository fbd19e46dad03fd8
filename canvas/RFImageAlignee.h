// CRFImageAlignee: something the alignment guides snap to.
#pragma once

#include "platform/d2d/D2DTypes.h"

#include <vector>

class CRFImageAlignee {
public:
    virtual ~CRFImageAlignee() = default;
    // The identifier that lets the guides leave out the object being dragged; -1 for none.
    virtual int GetAlignId() const { return -1; }
    // The points that the guides snap to.
    virtual std::vector<D2D1_POINT_2F> GetAlignPoints() const { return {}; }
};

// The five snapping points of an outline given as its corners top-left, top-right,
// bottom-right, bottom-left: the four corners, then the midpoint of the top-left to
// bottom-right diagonal, which is the centre whatever the outline's rotation. Layers, the
// tools and the view's layout all store their points through this one function.
inline std::vector<D2D1_POINT_2F> AlignPointsOfOutline(const D2D1_POINT_2F* corners) {
    return {
        corners[0], corners[1], corners[2], corners[3],
        D2D1_POINT_2F{(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f}};
}
