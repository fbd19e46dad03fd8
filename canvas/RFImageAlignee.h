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
