// CSliderTrackingWnd: the plain coloured bar shown over the screen, topmost and without taking
// the activation, while a splitter between panes is dragged.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Wnd.h"

class CSliderTrackingWnd : public CWnd {
public:
    static constexpr COLORREF kColor = RGB(87, 94, 102);

    CSliderTrackingWnd();
    ~CSliderTrackingWnd() override;

    using CWnd::Create;
    // At the screen rectangle, owned by owner (the main window when null); shown unactivated.
    BOOL Create(const RECT& screenRect, CWnd* owner);

protected:
    void OnPaint() override;

private:
    CBrush m_brush;
};
