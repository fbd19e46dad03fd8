// CRFVolumeSlider: a slider that only shows the level its owner sets; the mouse moves nothing.
// Without a thumb picture it is a plain level bar.
#pragma once

#include "controls/RFSlider.h"

class CRFVolumeSlider : public CRFSlider {
protected:
    void OnLButtonDown(UINT, CPoint) override {}
    void OnLButtonUp(UINT, CPoint) override {}
    void OnMouseMove(UINT, CPoint) override {}
};
