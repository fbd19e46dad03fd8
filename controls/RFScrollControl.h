// CRFScrollControl: the editor's scroll bar, CXeScrollBarBase painted from the dark theme's
// scroll-bar skin. Each of the four state strips (0 disabled, 1 pressed, 2 hot, 3 normal) holds,
// along the bar in 96-DPI pixels: first arrow 0-17, channel slice 17-26, thumb 26-54 (caps 0-4
// and 24-28, body tiles 4-8 and 20-24, grip 8-20), channel slice 54-63, second arrow 63-80.
#pragma once

#include "controls/XeScrollBarBase.h"

struct RFScrollBarSkin;

class CRFScrollControl : public CXeScrollBarBase {
public:
    enum SkinState { SkinDisabled = 0, SkinPressed = 1, SkinHot = 2, SkinNormal = 3 };

    // Takes this bar's orientation half of the skin; call after Create.
    void SetSkin(const RFScrollBarSkin& skin);
    BOOL IsPressed() const { return m_pressed; }

    void DrawScrollBar(CDC* dc) override;
    // The skin state a zone is drawn in.
    int StateOf(int zone) const;

    // The position a WM_VSCROLL or WM_HSCROLL code asks for, with lines of `line` pixels,
    // limited to 0 ... maximum - page; the current position for a code that moves nothing.
    int PositionFor(UINT code, int thumbPosition, int line);
    // Range 0 ... maximum, page and position, written only when one of them changed.
    void SetRangeIfChanged(int maximum, int page, int position);
    // A wheel turn over the view that owns this vertical bar: one line up (positive delta) or
    // down per full notch, then an end of scrolling, each as WM_VSCROLL to the view; false, and
    // nothing sent, for less than a notch.
    bool SendWheelLines(CWnd& view, short delta) const;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    void DrawSlice(CDC* target, const CRect& rect, CDC* source, const CSize& size, int from,
                   int length) const;
    void DrawTiled(CDC* target, const CRect& rect, CDC* source, const CSize& size, int from,
                   int piece) const;
    void DrawThumb(CDC* target, CDC* source, const CSize& size) const;
    // A part of the bar from lead to lead + length along it, across the whole thickness.
    CRect Along(const CRect& across, int lead, int length) const;

    CDC** m_skinDCs = nullptr;
    const CSize* m_skinSizes = nullptr;
    BOOL m_pressed = FALSE;
};
