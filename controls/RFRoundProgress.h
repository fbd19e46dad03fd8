// CRFRoundProgress: a progress bar painted as a rounded track with a rounded fill up to the
// position.
#pragma once

#include "platform/mfc/RangeControls.h"

class CRFRoundProgress : public CProgressCtrl {
public:
    void SetColors(COLORREF track, COLORREF fill, COLORREF background) {
        m_trackColor = track;
        m_fillColor = fill;
        m_backgroundColor = background;
    }
    // The right end of the fill; 0 for an empty range.
    int FilledRight() const;

protected:
    void OnPaint() override;

private:
    COLORREF m_trackColor = RGB(0x3B, 0x45, 0x4C);
    COLORREF m_fillColor = RGB(0x2F, 0x73, 0xBD);
    COLORREF m_backgroundColor = RGB(0x1E, 0x25, 0x2B);
};
