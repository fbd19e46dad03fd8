// CPreviewProgress: the preview toolbar's seek bar, drawn from a filled part, a remaining part
// and a head, with 4-pixel caps kept unstretched at both ends of the channel.
#pragma once

#include "controls/RFProgress.h"

class CPreviewProgress : public CRFProgress {
public:
    void SetBlendFunction(BLENDFUNCTION blend) { m_blend = blend; }
    void SetBackgroundColor(COLORREF color) { m_backgroundColor = color; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
};
