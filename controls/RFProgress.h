// CRFProgress: the slider that reports a drag synchronously, sending 1524 with the new
// position to its parent, and only when the position changed.
#pragma once

#include "controls/RFSlider.h"

constexpr UINT WM_RFPROGRESS_POSITION = WM_USER + 500;

class CRFProgress : public CRFSlider {
public:
    void SetPosition(int position) override;

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
};
