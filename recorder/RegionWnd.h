// CRegionWnd: the frame on the screen that shows and edits the capture region before a
// recording: a topmost popup owned by the panel, drawn as a red dashed outline with eight square
// handles and a move symbol in its middle. Only those are the window's shape, so the screen
// below stays visible and clickable. It keeps itself on the monitors, at least 40 x 40 and, on
// request, at a fixed aspect ratio, and tells the owner of every size change. A double click on
// the move symbol fits the frame to the window beneath it. Main thread only.
#pragma once

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Wnd.h"
#include "recorder/RegionGeometry.h"

#include <vector>

namespace recorder {

// Posted to the owner (wParam 0, lParam 0) after every size change of the frame.
constexpr UINT WM_REGION_CHANGED = 0x468;

class CRegionWnd : public CWnd {
public:
    CRegionWnd();
    ~CRegionWnd() override;

    using CWnd::Create;
    // Creates the frame at the rectangle (screen coordinates); nonzero on success.
    int Create(CWnd* owner, const RECT& rect);
    // ratio is width / height.
    void SetAspectLock(BOOL on, double ratio);
    // The bounds become the union of the monitors' rectangles; the list is emptied.
    void SetBounds(std::vector<CRect>& monitors);
    void ShowCenterImage(BOOL show);
    // Raises the owner, then puts the frame topmost at the rectangle.
    void SetRegionRect(const RECT& rect);
    CRect GetRect() const;
    CRect GetBounds() const { return m_bounds; }
    int GetBoundsWidth() const { return m_bounds.Width(); }
    int GetBoundsHeight() const { return m_bounds.Height(); }
    double GetAspectRatio() const { return m_ratio; }
    BOOL IsAspectLocked() const { return m_aspectLock; }

    int GetDragMode() const { return m_dragMode; }
    const RegionFrameLayout& GetLayout() const { return m_layout; }

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSizing(UINT side, LPRECT rect) override;
    void OnWindowPosChanging(WINDOWPOS* pos) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnClose() override;

    DECLARE_MESSAGE_MAP()

private:
    // The hit rectangle under the point (window coordinates) as a drag mode, in the order the
    // frame tests them; kDragNone when none.
    int HitTest(CPoint point) const;
    void AddToShape(const CRect& rect);
    // The move symbol's pixels that are not the colour key, row by row, at its place.
    void AddSymbolToShape(const CRect& place);
    void ReleasePictures();

    CWnd* m_owner = nullptr;
    CRect m_startRect;
    CRect m_bounds;
    int m_minimumSize = kRegionMinimumSize;
    BOOL m_aspectLock = FALSE;
    double m_ratio = 1.0;
    int m_dragMode = kDragNone;
    BOOL m_showCenterImage = TRUE;
    CDC m_handleDC;
    CBitmap m_handleBitmap;
    CBitmap* m_handleOld = nullptr;
    CSize m_handleSize;
    CDC m_symbolDC;
    CBitmap m_symbolBitmap;
    CBitmap* m_symbolOld = nullptr;
    CSize m_symbolSize;
    RegionFrameLayout m_layout;
    // Built by each paint; the window gets a copy when it differs from the last one.
    CRgn m_shape;
    CRgn m_shownShape;
    CPen m_outlinePen;
};

} // namespace recorder
