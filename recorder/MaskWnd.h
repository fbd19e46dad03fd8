// CMaskWnd: the recording border. While a recording runs, four green L-shaped corner marks just
// outside the recorded region show it on the screen; only the marks are the window's shape, so
// clicks between them reach the windows below. Dragging a mark moves the border within its
// monitor, and the capture origin follows it under the video block's lock, so the recorded area
// moves while the recording goes on. Main thread only.
#pragma once

#include "capture/CaptureRecord.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Wnd.h"

#include <array>

namespace recorder {

class CMaskWnd : public CWnd {
public:
    CMaskWnd();
    ~CMaskWnd() override;

    // The rectangle the border may be dragged in: the monitor that holds the region. Before
    // Create.
    void SetBounds(const RECT& bounds);
    using CWnd::Create;
    // The window at the region grown by 5 on every side; false when it cannot be made. The
    // caller then shows it.
    BOOL Create(const RECT& region);
    // The session's video block, not owned; null until linked.
    void SetVideoBlock(RecorderVideoBlock* block) { m_videoBlock = block; }

    const CRect& GetRegionRect() const { return m_regionRect; }
    const std::array<CRect, 8>& GetBars() const { return m_bars; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMove(int x, int y) override;
    void OnMoving(UINT side, LPRECT rect) override;
    void OnClose() override;

    DECLARE_MESSAGE_MAP()

private:
    void LayoutCorners();
    bool OnBar(CPoint point) const;

    CRect m_regionRect;
    CRect m_windowRect;
    CRect m_bounds;
    RecorderVideoBlock* m_videoBlock = nullptr;
    CRgn m_windowRegion;
    std::array<CRect, 8> m_bars{};
};

} // namespace recorder
