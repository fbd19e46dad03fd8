// CCustomWnd: the base of the editor's main panes. A pane may have a splitter band along one of
// its edges; dragging the band moves a thin tracking bar within limits the derived pane sets, and
// on release the derived pane tells its parent how far the bar moved. The base never resizes
// anything itself: the parent re-lays out the panes. Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"

#include <memory>

class CSliderTrackingWnd;

class CCustomWnd : public CWnd {
public:
    // The edges a band can lie on; any other value gives no band.
    enum SplitterSide : int { kSideLeft = 0, kSideRight = 1, kSideTop = 2, kSideBottom = 3 };

    CCustomWnd();
    ~CCustomWnd() override;

    using CWnd::Create;
    // Registers the class when it does not exist yet (a refused registration raises the resource
    // exception) and creates the child window; 0 when the window was refused.
    virtual BOOL Create(LPCWSTR className, CWnd* parent, const RECT& rect, UINT id, DWORD style);
    // Captures the mouse and shows the tracking bar over the band; the limits start as the band
    // itself, so derived panes widen them after calling this.
    virtual void BeginSplitterDrag();
    // Removes the tracking bar and releases the capture. Derived panes take TrackOffset before
    // calling this and report it after.
    virtual void EndSplitterDrag(UINT flags, CPoint point);

    // How far the tracking bar lies from the band's starting place, in screen pixels; (0, 0)
    // without movement. Only meaningful until the base EndSplitterDrag runs.
    CPoint TrackOffset() const;

    BOOL IsSplitterEnabled() const { return m_splitterEnabled; }
    int GetSplitterSide() const { return m_splitterSide; }
    const CRect& GetSplitterRect() const { return m_splitterRect; }
    BOOL IsDragging() const { return m_dragging; }
    const CRect& GetTrackRect() const { return m_trackRect; }
    const CRect& GetTrackLimits() const { return m_trackLimits; }
    CSliderTrackingWnd* GetTrackingWnd() const { return m_trackingWnd.get(); }

protected:
    // The band's thickness on every side.
    static int SplitterThickness();

    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

    BOOL m_splitterEnabled = 0;
    int m_splitterSide = kSideTop;
    // Client coordinates, recomputed on every size change.
    CRect m_splitterRect;
    std::unique_ptr<CSliderTrackingWnd> m_trackingWnd;
    BOOL m_dragging = 0;
    // Screen coordinates.
    CRect m_trackRect;
    // Screen coordinates; only the two sides across the band's direction are used.
    CRect m_trackLimits;

private:
    bool Vertical() const { return m_splitterSide == kSideTop || m_splitterSide == kSideBottom; }
    bool HasBand() const { return m_splitterSide >= kSideLeft && m_splitterSide <= kSideBottom; }
    void DestroyTrackingWnd();
};
