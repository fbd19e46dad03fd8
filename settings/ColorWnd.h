// CColorWnd: the picker's saturation/value field for the current hue, with a ring marker at the
// current colour. Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"
#include "settings/ColorPickerCallbacks.h"

class CColorWnd : public CWnd {
public:
    using CWnd::Create;
    // A visible child of the window class "KestraRFGradientColorWnd".
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    // Stores the colour and moves the marker, repainting at once; tells nobody.
    void SetColor(const HSVColor& color);
    // Saturation and value from the client point (clamped into the coloured area), the hue
    // kept; repaints and reports through the colour-changed callback.
    void SetFromPoint(CPoint point);
    const HSVColor& GetColor() const { return m_color; }
    CPoint GetMarker() const { return m_marker; }

    // The arrows move the marker by one pixel before the dialog sees them.
    BOOL PreTranslateMessage(MSG* msg) override;

    ColorPickerCallbacks m_callbacks;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    static int Margin();
    CSize InnerSize() const;

    HSVColor m_color;
    CPoint m_marker{-1, -1};
};
