// CRFLayerView: the child window that shows the canvas. It paints the scene through the layer
// renderer at the view zoom into a swap chain of its window, dims the margin around the display
// area, frames it and lets the active tool draw on top; it maps window pixels to canvas pixels,
// selects layers by clicking, pans with the hand and zooms with the wheel. It is also the display
// area's alignment target. UI thread only, unless a member says otherwise.
#pragma once

#include "canvas/LayerAddress.h"
#include "canvas/RFImageAlignee.h"
#include "document/TimeStamp.h"
#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"
#include "platform/mfc/Wnd.h"

#include <memory>
#include <mutex>
#include <vector>

class CDirect2DContextWrapper;
class CRFLayerRenderer;
class CRFLayerViewTool;
class CRFMultiLayerManager;
struct CCanvasDimensionSettings;

// Messages to the parent (the canvas pane).
constexpr UINT kMsgCanvasSelectionChanged = WM_USER + 101; // wParam group, lParam layer
constexpr UINT kMsgCanvasRelayout = WM_USER + 102;
// The alignment identity of the display area.
constexpr int kCanvasAlignId = 1024;
// The program's cursors of the canvas: rotation (the tools) and the hand.
constexpr UINT IDC_CANVAS_ROTATE = 203;
constexpr UINT IDC_CANVAS_HAND = 204;

class CRFLayerView : public CWnd, public CRFImageAlignee {
public:
    CRFLayerView();
    ~CRFLayerView() override;

    // Creates the child window with the view's own class (see PreCreateWindow).
    BOOL CreateView(CWnd* parent, DWORD style, const RECT& rect, UINT id);

    // --- zoom, scrolling and coordinates --------------------------------------------------------
    // The zoom in ten-thousandths (10000 is 100 %); re-centres, posts the re-layout message to
    // the parent and repaints, unless the zoom is that value already.
    void SetZoom(int value);
    int GetZoomNumerator() const { return m_zoomNumerator; }
    int GetZoomDenominator() const { return m_zoomDenominator; }
    // Hand-pan by window pixels, then a repaint at once.
    virtual void ScrollBy(int dx, int dy);
    CPoint GetScroll() const { return CPoint(m_scrollX, m_scrollY); }
    CPoint GetPan() const { return CPoint(m_panX, m_panY); }
    void SetPan(CPoint pan);
    CRect GetScrollLimits() const;
    // Window pixels to canvas pixels; (0, 0) at a zero zoom.
    CPoint WindowToCanvas(CPoint point) const;
    D2D1_POINT_2F WindowToCanvasF(CPoint point) const;
    D2D1_POINT_2F WindowToCanvasF(D2D1_POINT_2F point) const;
    // Canvas pixels to window pixels.
    D2D1_POINT_2F CanvasToWindowF(D2D1_POINT_2F point) const;
    // Scrolls so that the canvas point is in the middle of the view, within the scroll limits,
    // and repaints at once.
    void CenterOn(CPoint canvasPoint);
    void CenterCanvas();
    // The display area in window pixels: the zoomed size centred in the client area, plus pan.
    CRect GetDisplayAreaRect() const;

    // --- tool and modes -------------------------------------------------------------------------
    // Not owned: the controller installs and deletes it.
    void SetTool(CRFLayerViewTool* tool) { m_tool = tool; }
    CRFLayerViewTool* GetTool() const { return m_tool; }
    void SetToolEnabled(int enabled) { m_toolEnabled = enabled; }
    int IsToolEnabled() const { return m_toolEnabled; }
    void SetPanMode(int on) { m_panMode = on; }
    int IsPanMode() const { return m_panMode; }
    int IsPanning() const { return m_panning; }
    // A selected layer that is neither a caption nor an overlay.
    bool HasUsableSelection() const;

    // --- scene and drawing ----------------------------------------------------------------------
    void SetRenderer(std::shared_ptr<CRFLayerRenderer> renderer);
    std::shared_ptr<CRFLayerRenderer> GetRenderer() const;
    std::shared_ptr<CRFMultiLayerManager> GetScene() const;
    // Any thread: the time painted instead of the playhead while the flag is set.
    void SetDisplayTime(int flag, const CTimeStamp& time);
    CTimeStamp GetDisplayTime() const;
    bool EnsureDeviceResources();
    void ReleaseDeviceResources();
    bool HasDeviceResources() const { return m_context != nullptr; }
    // Draws one frame and presents it; false when nothing could be drawn.
    bool PaintLayers(const CRect& client);

    // --- hit tests ------------------------------------------------------------------------------
    // The topmost selectable layer under the window point; none without a drawing context.
    LayerAddress HitTestLayers(CPoint point);
    bool HitTestLayer(LayerAddress address, CPoint point);
    // The caption drawn at the playhead whose background box holds the window point, the
    // topmost first; captions lie above every picture, so they are tested before the layers.
    LayerAddress HitTestCaptions(CPoint point);

    // --- alignment target -----------------------------------------------------------------------
    int GetAlignId() const override { return kCanvasAlignId; }
    // The display area's corners (top-left, top-right, bottom-right, bottom-left) and centre.
    std::vector<D2D1_POINT_2F> GetAlignPoints() const override;

    // The key handlers, also called by the pane for keys that reach it.
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeatCount, UINT flags) override;

    // 1 while the cursor is confined to the view (a tool press until release or focus loss).
    bool IsCursorConfined() const;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnMouseLeave() override;
    void OnKillFocus(CWnd* newWnd) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The display area's settings (the current document's; a default record without one).
    CCanvasDimensionSettings DisplaySettings() const;
    // The paint body: the swap-chain frame, or the plain background when it cannot be drawn.
    void PaintView();
    // A queued tool sync and a queued outline layout, run on the view's thread.
    virtual void RunToolSync();
    virtual void RunLayoutView();
    void QueueToolSync();
    void QueueLayoutView();
    // Paints at once; from another thread the call waits until the view's thread painted.
    void PaintNowFromAnyThread();

private:
    bool IsWindowThread() const;
    void ApplyWheelZoom(short delta);

    int m_mouseTracking = 0;
    std::shared_ptr<CDirect2DContextWrapper> m_context;
    ComPtr<IDXGISwapChain1> m_swapChain;
    int m_scrollMinX = 0, m_scrollMinY = 0;
    int m_scrollMaxX = 0, m_scrollMaxY = 0;
    int m_scrollX = 0, m_scrollY = 0;
    int m_zoomNumerator = 1;
    int m_zoomDenominator = 1;
    std::shared_ptr<CRFLayerRenderer> m_renderer;
    CRFLayerViewTool* m_tool = nullptr;
    int m_toolEnabled = 1;
    int m_panMode = 0;
    int m_panning = 0;
    CPoint m_lastPanPoint{0, 0};
    UINT m_lastMoveFlags = 0;
    CPoint m_lastMovePoint{-1, -1};
    int m_panX = 0, m_panY = 0;
    HCURSOR m_handCursor = nullptr;
    ComPtr<ID2D1Bitmap1> m_targetBitmap;
    int m_displayTimeOverride = 0;
    CTimeStamp m_displayTime{0, 0, 0, 30};
    mutable std::mutex m_displayTimeLock;
};

// The resize cursor of a handle at an angle in degrees: 1 for the NW-SE diagonal sectors
// [23, 68) and [203, 248), 2 for [68, 113) and [248, 293), 3 for [113, 158) and [293, 338),
// 0 otherwise. A negative angle gets 360 added once.
int GetResizeCursorSector(double angle);

// Sets input index of the effect to the other effect's output; a null other clears the input.
void D2DSetInputEffect(ID2D1Effect* effect, UINT32 index, ID2D1Effect* other);
