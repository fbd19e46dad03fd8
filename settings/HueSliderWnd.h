// CHueSliderWnd: the picker's vertical hue bar, red at both ends, with a marker picture at the
// current hue. Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"
#include "settings/ColorPickerCallbacks.h"

class CHueSliderWnd : public CWnd {
public:
    using CWnd::Create;
    // A visible child of the window class "KestraRFHueSliderWnd".
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    void SetColor(const HSVColor& color);
    // The hue from the point's height on the bar (clamped), saturation and value kept;
    // repaints and reports through the colour-changed callback.
    void SetFromPoint(CPoint point);
    const HSVColor& GetColor() const { return m_color; }
    CPoint GetMarker() const { return m_marker; }
    // The coloured bar inside the client area.
    CRect GetBarRect() const;

    // Up and Down move the marker by one pixel.
    BOOL PreTranslateMessage(MSG* msg) override;

    ColorPickerCallbacks m_callbacks;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    HSVColor m_color;
    CPoint m_marker{-1, -1};
};
