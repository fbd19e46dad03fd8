// What the owner-drawn controls share: the copy of a theme image strip each control keeps, the
// blend every strip is drawn with, the memory buffer of a flicker-free paint, hover tracking,
// the click report of the image buttons, the double-click rewrite and the tip under a control.
// Main thread only.
#pragma once

#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Rect.h"

class CThemeImage;
class CTipWindow;

// Shows the text in the control's tip, made when missing, under the control after the toolkit's
// resting delay; nothing for an empty text. False when the tip window cannot be made.
bool ShowTipBelow(CTipWindow& tip, CWnd& control, const CString& text);

// The four values of a theme image a control receives; the bitmap stays the theme's.
struct StripImage {
    HBITMAP bitmap = nullptr;
    CSize size{0, 0};
    int stateCount = 0;
    int horizontal = 1;

    static StripImage Of(const CThemeImage* image);
    // A strip without a state count counts as one frame, so nothing divides by zero.
    int Frames() const { return stateCount > 0 ? stateCount : 1; }
    int FrameWidth() const { return horizontal ? size.cx / Frames() : size.cx; }
    int FrameHeight() const { return horizontal ? size.cy : size.cy / Frames(); }
    CPoint FrameOrigin(int frame) const {
        return horizontal ? CPoint(frame * FrameWidth(), 0) : CPoint(0, frame * FrameHeight());
    }
    // Frame k at (x, y) at its own size.
    void DrawFrame(CDC& dc, int frame, int x, int y, BLENDFUNCTION blend) const;
    // Any source rectangle of the bitmap into any destination rectangle (stretched when sizes
    // differ); nothing for an empty rectangle or a missing bitmap.
    void DrawPart(CDC& dc, const CRect& dst, const CRect& src, BLENDFUNCTION blend) const;
};

// {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}: every control holds its own.
constexpr BLENDFUNCTION kControlBlend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// A memory DC with a bitmap of the area's size, drawn at the origin; Flush copies it in one
// BitBlt to the target at the area's place.
class CMemoryPaint {
public:
    CMemoryPaint(CDC& target, const CRect& area);
    CMemoryPaint(const CMemoryPaint&) = delete;
    CMemoryPaint& operator=(const CMemoryPaint&) = delete;
    ~CMemoryPaint();

    CDC& dc() { return m_dc; }
    int Width() const { return m_area.Width(); }
    int Height() const { return m_area.Height(); }
    CRect Rect() const { return CRect(0, 0, m_area.Width(), m_area.Height()); }
    void Flush();

private:
    CDC& m_target;
    CRect m_area;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
    bool m_flushed = false;
};

// TrackMouseEvent(TME_HOVER | TME_LEAVE, 1 ms) when tracking is clear; the result becomes the
// flag, so hover comes once per entry.
void StartHoverTracking(HWND hwnd, int& tracking);
// Ends a press begun at button-down: releases the capture the button took and clears both
// flags; true when a press was under way.
bool EndButtonPress(int& captured, int& pressed);
// True when the client point lies inside the window's client area.
bool IsInClientArea(const CWnd& window, CPoint point);
// WM_COMMAND(id, BN_CLICKED) with the button's handle, posted to its parent.
void PostButtonClick(const CWnd& button);
// A double click acts as a second press.
void RewriteDoubleClick(MSG* msg);
// The owner-draw button type, applied with SWP_FRAMECHANGED.
void MakeOwnerDrawButton(CWnd& button);
// What the parent shows under the child, painted into the child's DC by the parent's
// WM_ERASEBKGND with the origin moved to the child's place: a see-through background.
void PaintParentBackground(const CWnd& child, CDC& dc);
