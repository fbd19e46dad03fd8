/*
 * Shows a layered canvas in a child window through Direct2D and turns mouse and keyboard input
 * into zooming, panning, selection and calls on an editing tool. A paint creates the device
 * context and swap chain if needed, has the renderer draw the scene into a bitmap, then composes
 * that bitmap, the surround, an outline and the tool onto the back buffer. Zoom, scroll and pan
 * fields link drawing, coordinate conversion and hit tests, so their formulas must change
 * together. A lost device or failed resize drops the device resources, and the next paint rebuilds
 * them. Private messages carry work to the window's thread.
 */
#include "canvas/RFLayerView.h"

#include "canvas/CaptionTextRenderer.h"
#include "canvas/LayerOutline.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFLayerViewTool.h"
#include "canvas/RFMultiLayerManager.h"
#include "canvas/RFTextLayer.h"
#include "controls/UITheme.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/GeometryHelpers.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "editing/AppShellServices.h"
#include "effects/Direct2DManager.h"
#include "effects/Direct2DUtils.h"
#include "imaging/DIB.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "playback/ProduceFrame.h"
#include "properties/ImageProperty.h"
#include "settings/CanvasPresets.h"

#include <algorithm>
#include <cmath>

namespace {

// Private messages of the view to itself.
constexpr UINT kMsgRunToolSync = WM_USER + 120;
constexpr UINT kMsgRunLayoutView = WM_USER + 121;
constexpr UINT kMsgPaintNow = WM_USER + 122;

[[maybe_unused]] constexpr UINT kMenuFitItem = 10007;
// Window pixels a layer's hit area reaches beyond its picture.
constexpr int kHitMargin = 4;
// Not fully opaque, so parts of layers that stick out beyond the canvas stay faintly visible under
// the surround.
constexpr float kBandOpacity = 0.9f;
constexpr float kOutlineWidth = 2.0f;
constexpr char kSourceName[] = "RFLayerView";
constexpr int kEndDrawLine = 1192;
constexpr int kPresentLine = 1217;

// Multiplies in 64 bits so that a large size times a zoom of 10000 can't overflow an int, then
// truncates toward zero: 1920 * 3333 / 10000 gives 639. A zero denominator yields 0 instead of a
// division fault.
int MulDivTrunc(int value, int numerator, int denominator) {
    return denominator == 0
               ? 0
               : static_cast<int>(static_cast<long long>(value) * numerator / denominator);
}

// Falls back to a fixed stamp when there is no document or no playhead, so callers need no check
// of their own.
CTimeStamp PlayheadTime() {
    const CTDocument* document = GetCurrentDocument();
    if (document && document->GetPlayhead())
        return document->GetPlayhead()->GetTime();
    return CTimeStamp(0, 0, 0, 30);
}

bool IsArrowKey(UINT key) {
    // The four arrow codes are consecutive (left, up, right, down), which makes one range test
    // enough.
    return key >= VK_LEFT && key <= VK_DOWN;
}

} // namespace

// Folds a direction in degrees into four 45-degree sectors; opposite directions share one because
// a resize cursor points both ways. An angle of 50 and one of 230 both give 1, and -30 becomes 330
// and gives 3. Only one turn is added, so the angle should lie between -360 and 360; whatever
// matches no range falls into sector 0.
int GetResizeCursorSector(double angle) {
    if (angle < 0)
        angle += 360;
    if ((angle >= 23 && angle < 68) || (angle >= 203 && angle < 248))
        return 1;
    if ((angle >= 68 && angle < 113) || (angle >= 248 && angle < 293))
        return 2;
    if ((angle >= 113 && angle < 158) || (angle >= 293 && angle < 338))
        return 3;
    return 0;
}

// Connects one effect's output to another's input. A null source clears that input, so the effect
// no longer holds on to an earlier image. The local reference to the output may go at return
// because the effect keeps its own.
void D2DSetInputEffect(ID2D1Effect* effect, UINT32 index, ID2D1Effect* other) {
    if (!effect)
        return;
    if (!other) {
        effect->SetInput(index, nullptr);
        return;
    }
    ComPtr<ID2D1Image> output;
    other->GetOutput(&output);
    effect->SetInput(index, output.Get());
}

CRFLayerView::CRFLayerView()
    : m_handCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_CANVAS_HAND))) {}

CRFLayerView::~CRFLayerView() {
    // The device resources go first, while the renderer still exists.
    ReleaseDeviceResources();
    m_renderer.reset();
}

BOOL CRFLayerView::CreateView(CWnd* parent, DWORD style, const RECT& rect, UINT id) {
    return Create(nullptr, nullptr, style, rect, parent, id);
}

BOOL CRFLayerView::PreCreateWindow(CREATESTRUCT& cs) {
    // The redraw styles invalidate the whole client area on any size change, which suits a canvas
    // that is centred anew each time.
    cs.lpszClass =
        AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
                            reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    cs.style &= ~static_cast<LONG>(WS_BORDER | WS_VSCROLL);
    return CWnd::PreCreateWindow(cs);
}

// The confinement set by OnLButtonDown applies to the whole desktop and would outlast the window,
// so it is lifted here if the window dies in the middle of a drag.
void CRFLayerView::OnDestroy() {
    ReleaseDeviceResources();
    if (IsCursorConfined())
        ClipCursor(nullptr);
    CWnd::OnDestroy();
}

// --- zoom, scrolling and coordinates -----------------------------------------------------------

CCanvasDimensionSettings CRFLayerView::DisplaySettings() const {
    // Hands out a copy, so a caller works with one consistent set of dimensions even if the shared
    // settings change later; without shared settings it gets default-constructed ones.
    if (const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting())
        return *settings;
    return CCanvasDimensionSettings{};
}

// Takes the zoom in ten-thousandths, so 7500 means 75%. An unchanged zoom returns early and leaves
// the scroll position alone; a new one centres the canvas again, since the old scroll offsets were
// measured at the old scale. The parent's relayout is posted and so runs after this call has
// returned.
void CRFLayerView::SetZoom(int value) {
    if (value == m_zoomNumerator && m_zoomDenominator == 10000)
        return;
    m_zoomNumerator = value;
    m_zoomDenominator = 10000;
    CenterCanvas();
    if (CWnd* parent = GetParent())
        parent->PostMessage(kMsgCanvasRelayout);
    Invalidate(FALSE);
}

// Moves the pan offset, which is separate from the scroll position and isn't held within the
// scroll limits. Repaints at once, so a drag follows the mouse.
void CRFLayerView::ScrollBy(int dx, int dy) {
    m_panX += dx;
    m_panY += dy;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CRFLayerView::SetPan(CPoint pan) {
    // Only stores the offset; the caller has to trigger the repaint.
    m_panX = pan.x;
    m_panY = pan.y;
}

CRect CRFLayerView::GetScrollLimits() const {
    // The rectangle carries the lowest and highest scroll positions, not an area on screen. It has
    // no extent along an axis where the canvas fits the window, because both limits are then
    // equal.
    return CRect(m_scrollMinX, m_scrollMinY, m_scrollMaxX, m_scrollMaxY);
}

// Undoes pan and scroll first and the zoom second; the order matters because both offsets are in
// window pixels. At zoom 5000/10000 with scroll -100 and no pan, window x 300 becomes (300 - 100)
// * 10000 / 5000 = 400. Fractions are cut toward zero, and a zero zoom gives the origin instead of
// dividing by it.
CPoint CRFLayerView::WindowToCanvas(CPoint point) const {
    if (m_zoomNumerator == 0)
        return CPoint(0, 0);
    const long long x =
        static_cast<long long>(point.x + m_scrollX - m_panX) * m_zoomDenominator / m_zoomNumerator;
    const long long y =
        static_cast<long long>(point.y + m_scrollY - m_panY) * m_zoomDenominator / m_zoomNumerator;
    return CPoint(static_cast<int>(x), static_cast<int>(y));
}

D2D1_POINT_2F CRFLayerView::WindowToCanvasF(CPoint point) const {
    return WindowToCanvasF(D2D1_POINT_2F{float(point.x), float(point.y)});
}

// The same mapping as WindowToCanvas but without rounding, for callers that need positions between
// canvas pixels.
D2D1_POINT_2F CRFLayerView::WindowToCanvasF(D2D1_POINT_2F point) const {
    if (m_zoomNumerator == 0)
        return D2D1_POINT_2F{0, 0};
    const float scale = float(m_zoomDenominator) / float(m_zoomNumerator);
    return D2D1_POINT_2F{(point.x + float(m_scrollX - m_panX)) * scale,
                         (point.y + float(m_scrollY - m_panY)) * scale};
}

// Inverse of WindowToCanvasF: with zoom 5000/10000, scroll -100 and no pan, canvas x 400 becomes
// 400 * 0.5 + 100 = 300. Both directions must keep the same signs for scroll and pan, or hit tests
// drift away from the picture.
D2D1_POINT_2F CRFLayerView::CanvasToWindowF(D2D1_POINT_2F point) const {
    if (m_zoomDenominator == 0)
        return D2D1_POINT_2F{0, 0};
    return D2D1_POINT_2F{
        point.x * float(m_zoomNumerator) / float(m_zoomDenominator) - float(m_scrollX - m_panX),
        point.y * float(m_zoomNumerator) / float(m_zoomDenominator) - float(m_scrollY - m_panY)};
}

// Scrolls so that the given canvas point lies in the middle of the window, as far as the limits
// allow, and repaints at once. The limits are worked out anew here because they depend on window
// size, canvas size and zoom. The pan offset is left as it is and still applies on top.
void CRFLayerView::CenterOn(CPoint canvasPoint) {
    CRect client;
    GetClientRect(&client);
    const CCanvasDimensionSettings settings = DisplaySettings();
    const int cw = client.Width();
    const int ch = client.Height();
    const int zw = MulDivTrunc(settings.width, m_zoomNumerator, m_zoomDenominator);
    const int zh = MulDivTrunc(settings.height, m_zoomNumerator, m_zoomDenominator);
    const auto limits = [](int zoomed, int size, int& low, int& high) {
        // A canvas smaller than the window gets a single permitted position that centres it: 960
        // zoomed pixels in a window of 1200 give -120 for both limits, which puts the left edge at
        // x 120. A larger one may scroll from its start to its end: 960 pixels in a window of 800
        // give 0 to 160.
        if (zoomed < size) {
            low = high = -(size - zoomed) / 2;
        } else {
            low = 0;
            high = zoomed - size;
        }
    };
    limits(zw, cw, m_scrollMinX, m_scrollMaxX);
    limits(zh, ch, m_scrollMinY, m_scrollMaxY);
    m_scrollX = MulDivTrunc(canvasPoint.x, m_zoomNumerator, m_zoomDenominator) - cw / 2;
    m_scrollX = std::max(std::min(m_scrollX, m_scrollMaxX), m_scrollMinX);
    m_scrollY = MulDivTrunc(canvasPoint.y, m_zoomNumerator, m_zoomDenominator) - ch / 2;
    m_scrollY = std::max(std::min(m_scrollY, m_scrollMaxY), m_scrollMinY);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CRFLayerView::CenterCanvas() {
    const CCanvasDimensionSettings settings = DisplaySettings();
    CenterOn(CPoint(settings.width / 2, settings.height / 2));
}

// Works from the centred position plus the pan and does not read the scroll fields. It therefore
// matches CanvasToWindowF, up to rounding, while the scroll is the centred one that CenterCanvas
// sets.
CRect CRFLayerView::GetDisplayAreaRect() const {
    CRect client;
    GetClientRect(&client);
    const CCanvasDimensionSettings settings = DisplaySettings();
    const int zw = MulDivTrunc(settings.width, m_zoomNumerator, m_zoomDenominator);
    const int zh = MulDivTrunc(settings.height, m_zoomNumerator, m_zoomDenominator);
    const int left = (client.Width() - zw) / 2 + m_panX;
    const int top = (client.Height() - zh) / 2 + m_panY;
    return CRect(left, top, left + zw, top + zh);
}

std::vector<D2D1_POINT_2F> CRFLayerView::GetAlignPoints() const {
    const CRect area = GetDisplayAreaRect();
    const float l = float(area.left), t = float(area.top), r = float(area.right),
                b = float(area.bottom);
    // The corners run clockwise from the top left, followed by the centre.
    return {{l, t}, {r, t}, {r, b}, {l, b}, {(r - l) * 0.5f + l, (b - t) * 0.5f + t}};
}

// --- scene and drawing -------------------------------------------------------------------------

void CRFLayerView::SetRenderer(std::shared_ptr<CRFLayerRenderer> renderer) {
    m_renderer = std::move(renderer);
}

std::shared_ptr<CRFLayerRenderer> CRFLayerView::GetRenderer() const {
    return m_renderer;
}

std::shared_ptr<CRFMultiLayerManager> CRFLayerView::GetScene() const {
    // The local copy keeps the renderer alive for the length of the call, even if SetRenderer
    // replaces it meanwhile.
    const std::shared_ptr<CRFLayerRenderer> renderer = m_renderer;
    return renderer ? renderer->GetScene() : nullptr;
}

// A nonzero flag pins painting to the given time; zero returns it to the playhead and ignores the
// time argument. Flag and time change under one lock, so a paint can't combine a new flag with an
// old time.
void CRFLayerView::SetDisplayTime(int flag, const CTimeStamp& time) {
    const std::lock_guard guard(m_displayTimeLock);
    m_displayTimeOverride = flag;
    if (flag)
        m_displayTime = time;
}

CTimeStamp CRFLayerView::GetDisplayTime() const {
    {
        // The lock covers only the pinned time and is released before the document is asked for
        // its playhead, so the two are never tied together.
        const std::lock_guard guard(m_displayTimeLock);
        if (m_displayTimeOverride)
            return m_displayTime;
    }
    return PlayheadTime();
}

// Gate for the tool's drawing, mouse moves, wheel, arrow keys and cursor: the selected address
// must still lead to a layer, and that layer must be neither text nor overlay.
bool CRFLayerView::HasUsableSelection() const {
    const std::shared_ptr<CRFMultiLayerManager> scene = GetScene();
    if (!scene)
        return false;
    const LayerAddress selected = scene->FindSelectedLayer();
    return selected != LayerAddress::None() && scene->GetLayerAt(selected) &&
           !scene->IsTextLayer(selected) && !scene->IsOverlayLayer(selected);
}

// Creates the context, swap chain and target bitmap on first need and does nothing while a context
// exists. After a failure the partly filled members are cleared, so the next paint starts from
// nothing.
bool CRFLayerView::EnsureDeviceResources() {
    if (m_context)
        return true;
    const D2DManagerRef manager = CDirect2DManager::GetOrCreateInstance();
    if (!manager)
        return false;
    m_context = manager->CreateDirect2DDeviceContextForWindow(
        GetSafeHwnd(), m_targetBitmap, m_swapChain, DXGI_SWAP_EFFECT_SEQUENTIAL);
    if (!m_context) {
        LogError("canvas", "no drawing context for the canvas view");
        m_targetBitmap.Reset();
        m_swapChain.Reset();
        return false;
    }
    return true;
}

// The context holds a reference to its target, so it is told to let go before the bitmap and the
// swap chain are released; otherwise the back buffer would stay alive through the context.
void CRFLayerView::ReleaseDeviceResources() {
    if (m_context)
        if (const ComPtr<ID2D1DeviceContext> dc = m_context->GetDeviceContext())
            dc->SetTarget(nullptr);
    m_targetBitmap.Reset();
    m_swapChain.Reset();
    m_context.reset();
}

// Returns true only if a finished frame was presented. On false, PaintView fills the window with a
// plain colour.
bool CRFLayerView::PaintLayers(const CRect& client) {
    if (!m_targetBitmap || m_zoomNumerator == 0 || !m_context)
        return false;
    const std::shared_ptr<CRFLayerRenderer> renderer = m_renderer;
    if (!renderer || !renderer->GetScene())
        return false;
    const ComPtr<ID2D1DeviceContext> dc = m_context->GetDeviceContext();
    if (!dc)
        return false;
    const CCanvasDimensionSettings settings = DisplaySettings();
    const int cw = client.Width();
    const int ch = client.Height();
    const int zw = MulDivTrunc(settings.width, m_zoomNumerator, m_zoomDenominator);
    const int zh = MulDivTrunc(settings.height, m_zoomNumerator, m_zoomDenominator);
    const CRect area = GetDisplayAreaRect();

    dc->SetTarget(m_targetBitmap.Get());
    m_context->BeginDraw();
    const D2D1_COLOR_F margin = ColorRefToD2DColor(CUITheme::GetColor022(), 100);
    dc->Clear(margin);
    ComPtr<ID2D1SolidColorBrush> brush;
    dc->CreateSolidColorBrush(ColorRefToD2DColor(settings.backgroundColor, 100), &brush);
    if (brush)
        dc->FillRectangle(ToD2DRectF(area), brush.Get());

    ComPtr<ID2D1Bitmap1> frame;
    // The vertical pan is subtracted here but added in GetDisplayAreaRect because the frame's rows
    // count from the bottom. With a window height of 600, a zoomed height of 400 and a pan of 30,
    // the origin is 70, the picture covers rows 70 to 470, and the flip below maps them to 130 to
    // 530, which is the area's own top and bottom.
    renderer->RenderFrame(
        frame, m_context, RECT{0, 0, cw, ch}, POINT{(cw - zw) / 2 + m_panX, (ch - zh) / 2 - m_panY},
        float(m_zoomNumerator) / float(m_zoomDenominator), SIZE{settings.width, settings.height},
        GetDisplayTime(), ReadWatermarkEnabled());
    // The renderer draws through targets of its own.
    dc->SetTarget(m_targetBitmap.Get());
    if (frame) {
        ComPtr<ID2D1Effect> flip;
        if (dc->CreateEffect(CLSID_D2D12DAffineTransform, &flip) == S_OK) {
            // The renderer's rows are bottom-up: turned upright here.
            const D2D1_MATRIX_3X2_F matrix{1, 0, 0, -1, 0, float(ch)};
            // The matrix sends y to ch - y; without the shift by the height, the mirrored picture
            // would land above the window.
            flip->SetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX, matrix);
            flip->SetInput(0, frame.Get());
            ComPtr<ID2D1Image> output;
            flip->GetOutput(&output);
            const D2D1_POINT_2F origin{0, 0};
            dc->DrawImage(output.Get(), &origin, nullptr, D2D1_INTERPOLATION_MODE_LINEAR,
                          D2D1_COMPOSITE_MODE_SOURCE_OVER);
        }
        ComPtr<ID2D1SolidColorBrush> band;
        dc->CreateSolidColorBrush(ColorRefToD2DColor(CUITheme::GetColor022(), 100), &band);
        if (band) {
            band->SetOpacity(kBandOpacity);
            const float l = float(client.left), t = float(client.top), r = float(client.right),
                        b = float(client.bottom);
            const float al = float(area.left), at = float(area.top), ar = float(area.right),
                        ab = float(area.bottom);
            // Four strips surround the canvas: top and bottom span the full width, and the sides
            // fill only the height between them. They must not overlap, as a translucent colour
            // laid down twice would show darker corners.
            dc->FillRectangle(D2D1_RECT_F{l, t, r, at}, band.Get());
            dc->FillRectangle(D2D1_RECT_F{l, at, al, ab}, band.Get());
            dc->FillRectangle(D2D1_RECT_F{l, ab, r, b}, band.Get());
            dc->FillRectangle(D2D1_RECT_F{ar, at, r, ab}, band.Get());
        }
        // Drawn after the strips, which would otherwise dim the outer half of the line.
        ComPtr<ID2D1SolidColorBrush> outline;
        dc->CreateSolidColorBrush(ColorRefToD2DColor(CUITheme::GetColor024(), 100), &outline);
        if (outline)
            dc->DrawRectangle(ToD2DRectF(area), outline.Get(), kOutlineWidth);
        // The tool comes last so that nothing covers it. A tool that is out of step with the
        // selection is brought up to date here, just before it is needed.
        if (m_tool && m_toolEnabled && HasUsableSelection()) {
            if (!m_tool->IsSynced())
                m_tool->SyncWithSelection();
            m_tool->Draw(m_context);
        }
    }
    // Direct2D collects errors from the drawing calls and reports them here, so this one check
    // also covers the clears and fills above.
    const HRESULT ended = m_context->EndDraw();
    if (FAILED(ended)) {
        ReportD2DFailure(ended, kSourceName, kEndDrawLine, "CRFLayerView::PaintLayers");
        OutputDebugString(L"DIRECT2D DRAWING FAILED!!!\n");
        // The device behind the context is gone and everything made from it is useless;
        // EnsureDeviceResources builds a new set on the next paint.
        if (ended == D2DERR_RECREATE_TARGET) {
            ReleaseDeviceResources();
            // Queued rather than nested: this paint is still running.
            Invalidate(FALSE);
        }
        return false;
    }
    // Without a frame the back buffer holds only the background, so it isn't presented. The check
    // comes after EndDraw because each BeginDraw needs its matching end.
    if (!frame)
        return false;
    DXGI_PRESENT_PARAMETERS parameters{};
    // An interval of 1 waits for the next vertical blank, and the zeroed parameters declare the
    // whole frame as changed.
    const HRESULT presented = m_swapChain->Present1(1, 0, &parameters);
    if (FAILED(presented)) {
        ReportD2DFailure(presented, kSourceName, kPresentLine, "CRFLayerView::PaintLayers");
        return false;
    }
    return true;
}

void CRFLayerView::PaintView() {
    // Constructed before anything can fail: it validates the update region, and without that
    // Windows would keep sending paint messages.
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (!EnsureDeviceResources() || !PaintLayers(client))
        paint.FillSolidRect(&client, CUITheme::GetColor022());
}

void CRFLayerView::OnPaint() {
    PaintView();
}

BOOL CRFLayerView::OnEraseBkgnd(CDC*) {
    // Skips the background erase, since the paint covers the whole client area and an erase before
    // it would flicker.
    return FALSE;
}

void CRFLayerView::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (m_swapChain && m_context) {
        const ComPtr<ID2D1DeviceContext> dc = m_context->GetDeviceContext();
        // ResizeBuffers fails while anything still refers to a back buffer, so the context's
        // target and the view's own bitmap are both let go first.
        if (dc)
            dc->SetTarget(nullptr);
        m_targetBitmap.Reset();
        // A count of 0 and the unknown format keep the buffers' present number and format; only
        // the size changes.
        const HRESULT resized = m_swapChain->ResizeBuffers(
            0, UINT(std::max(cx, 0)), UINT(std::max(cy, 0)), DXGI_FORMAT_UNKNOWN, 0);
        if (FAILED(resized) ||
            !CreateSwapChainBitmap(m_swapChain.Get(), m_context.get(), m_targetBitmap)) {
            LogError("canvas", "the view's buffers could not follow the size %d x %d", cx, cy);
            ReleaseDeviceResources();
        } else if (dc) {
            dc->SetTarget(m_targetBitmap.Get());
        }
    }
    // Runs even without a swap chain, because the scroll limits depend on the window size; it also
    // repaints.
    CenterCanvas();
}

// --- hit tests ---------------------------------------------------------------------------------

namespace {

// The layer's picture rectangle for hit testing: its crop, mirrored into the bottom-up rows.
CRect HitRectangle(const CRFLayer& layer, SIZE image) {
    const CRect full(0, 0, image.cx, image.cy);
    // The crop is read at one fixed time stamp, not at the playhead.
    const std::shared_ptr<CImageProperty> property =
        layer.GetImagePropertyAt(CTimeStamp(0, 0, 0, 30));
    if (!property)
        return full;
    const CImageTransform& t = property->m_transform;
    const CRect crop(int(t.cropleft * float(image.cx)), int(t.croptop * float(image.cy)),
                     int(t.cropright * float(image.cx)), int(t.cropbottom * float(image.cy)));
    if (crop == full)
        return full;
    // The crop is held as fractions from the top, but the picture's rows run from the bottom. In a
    // picture 100 high, a crop from 0.1 to 0.6 covers 10 to 60 and is mirrored to 40 to 90.
    return CRect(crop.left, image.cy - crop.bottom, crop.right, image.cy - crop.top);
}

} // namespace

// Tests one picture layer by carrying its outline from picture to canvas to window and checking
// the point against the resulting quad, not a plain rectangle. Text, overlay and unselectable
// layers never match, and neither does a layer without an image.
bool CRFLayerView::HitTestLayer(LayerAddress address, CPoint point) {
    if (!m_context || m_zoomNumerator == 0)
        return false;
    const std::shared_ptr<CRFMultiLayerManager> scene = GetScene();
    if (!scene)
        return false;
    const std::shared_ptr<CRFLayer> layer = scene->GetLayerAt(address);
    if (!layer || layer->IsTextLayer() || layer->IsOverlayLayer() || !layer->IsSelectable())
        return false;
    const CDIBPtr image = layer->GetImage(0);
    if (!image)
        return false;
    const SIZE size = image->GetSize();
    const CRect rect = HitRectangle(*layer, size);
    // Converts the margin from window pixels through the zoom, so it doesn't shrink on screen when
    // zoomed out: at 50%, 4 becomes 8. It is added before the layer's own placement is applied.
    const float grow = float(kHitMargin) * float(m_zoomDenominator) / float(m_zoomNumerator);
    const D2D1_RECT_F grown{float(rect.left) - grow, float(rect.top) - grow,
                            float(rect.right) + grow, float(rect.bottom) + grow};
    const CCanvasDimensionSettings settings = DisplaySettings();
    D2D1_POINT_2F corners[4];
    LayerOutlineOnCanvas(*layer, grown, size, SIZE{settings.width, settings.height}, PlayheadTime(),
                         corners);
    POINTF quad[4];
    for (int i = 0; i < 4; ++i) {
        const D2D1_POINT_2F w = CanvasToWindowF(corners[i]);
        quad[i] = POINTF{w.x, w.y};
    }
    return IsPointInQuad(POINTF{float(point.x), float(point.y)}, quad);
}

// Considers only the layer each visible group has at the playhead, so the address returned belongs
// to something on show at that time.
LayerAddress CRFLayerView::HitTestLayers(CPoint point) {
    if (!m_context)
        return LayerAddress::None();
    const std::shared_ptr<CRFMultiLayerManager> scene = GetScene();
    if (!scene)
        return LayerAddress::None();
    // Every group is visited, the topmost first, and each is asked whether it is shown.
    for (int group = scene->GetGroupCount() - 1; group >= 0; --group) {
        if (!scene->IsGroupVisible(group))
            continue;
        const std::shared_ptr<CRFLayer> layer = scene->GetGroupLayerAtPlayhead(group);
        if (!layer || layer->IsTextLayer() || layer->IsOverlayLayer())
            continue;
        // A picture layer without an image ends the whole search; lower groups aren't tried past
        // it.
        if (!layer->GetImage(0))
            return LayerAddress::None();
        const LayerAddress address =
            LayerAddress::Make(group, scene->IndexOfGroupLayerAtPlayhead(group));
        if (HitTestLayer(address, point))
            return address;
    }
    return LayerAddress::None();
}

// Finds the caption under the point. The drawn box is relative to the caption's bitmap, so the
// bitmap's top on the canvas is added before the conversion to window pixels. Only the topmost
// text layer at the playhead counts.
LayerAddress CRFLayerView::HitTestCaptions(CPoint point) {
    if (!m_context || m_zoomNumerator == 0)
        return LayerAddress::None();
    const std::shared_ptr<CRFMultiLayerManager> scene = GetScene();
    if (!scene)
        return LayerAddress::None();
    const CTimeStamp time = PlayheadTime();
    const float canvasHeight = float(DisplaySettings().height);
    const int position = ReadCaptionPosition();
    for (int group = scene->GetGroupCount() - 1; group >= 0; --group) {
        if (!scene->IsGroupVisible(group))
            continue;
        const std::shared_ptr<CRFLayer> layer = scene->GetGroupLayerAtPlayhead(group);
        const auto* text = dynamic_cast<const CRFTextLayer*>(layer.get());
        if (!text || !text->IsSelectable())
            continue;
        const LayerAddress address =
            LayerAddress::Make(group, scene->IndexOfGroupLayerAtPlayhead(group));
        D2D1_RECT_F box;
        float height = 0;
        if (!scene->IsTopmostTextLayerAt(address, time) || !text->GetDrawnBox(box, height))
            continue;
        const float top = CaptionBitmapTop(position, canvasHeight, height);
        const D2D1_POINT_2F topLeft = CanvasToWindowF({box.left, top + box.top});
        const D2D1_POINT_2F bottomRight = CanvasToWindowF({box.right, top + box.bottom});
        // Right and bottom edges are exclusive, so a box of zero size can't be hit.
        if (float(point.x) >= topLeft.x && float(point.x) < bottomRight.x &&
            float(point.y) >= topLeft.y && float(point.y) < bottomRight.y)
            return address;
    }
    return LayerAddress::None();
}

// --- input -------------------------------------------------------------------------------------

bool CRFLayerView::IsCursorConfined() const {
    return IsCursorClipped();
}

void CRFLayerView::OnLButtonDown(UINT flags, CPoint point) {
    // The tool gets the click first. The cursor is confined to the client area so a drag can't
    // leave it, and the focus is taken so that arrow keys arrive here.
    if (m_tool && m_toolEnabled) {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        ClipCursor(&client);
        SetFocus();
        if (m_tool->OnLButtonDown(flags, point))
            return;
    }
    if (const std::shared_ptr<CRFMultiLayerManager> scene = GetScene()) {
        const LayerAddress selected = scene->FindSelectedLayer();
        const LayerAddress caption = HitTestCaptions(point);
        const bool onCaption = caption != LayerAddress::None();
        // A caption under the point wins over any picture, whatever their groups.
        const LayerAddress hit = onCaption ? caption : HitTestLayers(point);
        const bool none = selected == LayerAddress::None();
        // The selection changes if the click is on a caption, if nothing was selected, if it
        // misses the selected layer or if it hits a higher group. Otherwise a click inside the
        // selected layer keeps it. With group 1 selected, a click where group 3 covers it selects
        // group 3; a click on empty canvas clears the selection.
        if ((onCaption || none || !HitTestLayer(selected, point) ||
             selected.Group() < hit.Group()) &&
            hit != selected) {
            const std::shared_ptr<CTElement> element =
                hit == LayerAddress::None() ? nullptr : scene->GetLayerElement(hit);
            CTDocument* document = GetCurrentDocument();
            // The document decides first; the layers' flags and the parent follow only if it
            // accepts. The parent is told by a sent message and has finished handling it before
            // the click returns.
            if (document && document->SelectCanvasElement(element)) {
                if (const std::shared_ptr<CRFLayer> old = scene->GetLayerAt(selected))
                    old->SetSelected(0);
                if (const std::shared_ptr<CRFLayer> now = scene->GetLayerAt(hit))
                    now->SetSelected(1);
                if (CWnd* parent = GetParent())
                    parent->SendMessage(kMsgCanvasSelectionChanged, WPARAM(hit.Group()),
                                        LPARAM(hit.Layer()));
            }
            return;
        }
    }
    // Panning starts only with no active tool. The mouse is captured so that moves and the button
    // release still arrive when the cursor leaves the window.
    if ((!m_tool || !m_toolEnabled) && m_panMode) {
        m_panning = 1;
        m_lastPanPoint = point;
        SetCapture();
    }
    CWnd::OnLButtonDown(flags, point);
}

void CRFLayerView::OnLButtonUp(UINT flags, CPoint point) {
    // Comes before the tool is asked, because its early return would otherwise leave the cursor
    // confined.
    ClipCursor(nullptr);
    if (m_tool && m_toolEnabled) {
        if (m_tool->OnLButtonUp(flags, point))
            return;
    } else if (m_panMode && m_panning) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(kMsgCanvasRelayout);
        m_panning = 0;
        ReleaseCapture();
    }
    CWnd::OnLButtonUp(flags, point);
}

void CRFLayerView::OnMouseMove(UINT flags, CPoint point) {
    // Windows can send a move message though nothing moved; repeats with the same position and
    // flags are dropped.
    if (flags == m_lastMoveFlags && point == m_lastMovePoint)
        return;
    // A leave request is good for one notification only, so it is made again after each
    // OnMouseLeave. If it fails, the flag stays clear and the next move retries.
    if (!m_mouseTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), HOVER_DEFAULT};
        if (TrackMouseEvent(&track))
            m_mouseTracking = 1;
    }
    m_lastMoveFlags = flags;
    m_lastMovePoint = point;
    if (m_tool && m_toolEnabled && HasUsableSelection()) {
        if (m_tool->OnMouseMove(flags, point))
            return;
    } else if (m_panMode && m_panning && point != m_lastPanPoint) {
        // Pans by the distance since the last handled point, which is then advanced, so the steps
        // add up to the whole drag.
        ScrollBy(point.x - m_lastPanPoint.x, point.y - m_lastPanPoint.y);
        m_lastPanPoint = point;
    }
    CWnd::OnMouseMove(flags, point);
}

void CRFLayerView::OnMouseLeave() {
    m_mouseTracking = 0;
    // Resets the remembered point so that a return at the very same spot isn't taken for a repeat.
    m_lastMovePoint = CPoint(-1, -1);
    if (m_tool && m_toolEnabled)
        m_tool->OnMouseLeave();
}

// Moves one zoom level per wheel message; only the sign of the delta counts. The level's
// percentage times 100 gives SetZoom's unit, so 75 becomes 7500. Choosing a level by hand ends the
// fit mode, so its flag and menu tick are cleared.
void CRFLayerView::ApplyWheelZoom(short delta) {
    const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting();
    if (!settings)
        return;
    const CanvasZoomLevel next = delta > 0 ? settings->ZoomInLevel() : settings->ZoomOutLevel();
    SetZoom(next.percent * 100);
    settings->SetZoomLevel(next);
    settings->fitChecked = 0;
    if (IAppShellServices* shell = GetAppShellServices()) {
        shell->CheckCanvasFitMenuItem(false);
        shell->SetTitleBarZoomText(next.label);
    }
}

BOOL CRFLayerView::OnMouseWheel(UINT flags, short delta, CPoint screenPoint) {
    if (flags & MK_CONTROL) {
        if (m_tool && m_toolEnabled && HasUsableSelection()) {
            CPoint point = screenPoint;
            // Wheel messages carry screen coordinates, while the tool works in client ones.
            ScreenToClient(&point);
            m_tool->OnMouseWheel(flags, delta, point);
        }
    } else if (delta != 0) {
        ApplyWheelZoom(delta);
    }
    return CWnd::OnMouseWheel(flags, delta, screenPoint);
}

void CRFLayerView::OnKeyDown(UINT key, UINT repeatCount, UINT flags) {
    // Arrow keys the tool doesn't take, and all other keys, go on to the default handling.
    if (IsArrowKey(key) && m_tool && m_toolEnabled && HasUsableSelection() &&
        m_tool->OnKeyDown(key, repeatCount, flags))
        return;
    CWnd::OnKeyDown(key, repeatCount, flags);
}

void CRFLayerView::OnKeyUp(UINT key, UINT repeatCount, UINT flags) {
    if (IsArrowKey(key) && m_tool && m_toolEnabled && HasUsableSelection() &&
        m_tool->OnKeyUp(key, repeatCount, flags))
        return;
    CWnd::OnKeyUp(key, repeatCount, flags);
}

void CRFLayerView::OnKillFocus(CWnd* newWnd) {
    // Once the focus is lost, the button release may go to another window, so the confinement ends
    // here as well.
    ClipCursor(nullptr);
    CWnd::OnKillFocus(newWnd);
}

BOOL CRFLayerView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // Without an active tool, pan mode shows the hand. With one, the tool chooses, and the arrow
    // stands in when it declines or the selection doesn't suit it. TRUE tells Windows that the
    // cursor is set, so the window class's arrow doesn't replace it.
    if (!m_tool || !m_toolEnabled) {
        if (m_panMode) {
            ::SetCursor(m_handCursor);
            return TRUE;
        }
        return CWnd::OnSetCursor(wnd, hitTest, message);
    }
    if (!HasUsableSelection() || !m_tool->OnSetCursor(wnd, hitTest, message))
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return TRUE;
}

// --- work queued to the view's thread ----------------------------------------------------------

bool CRFLayerView::IsWindowThread() const {
    return IsMainThread();
}

void CRFLayerView::RunToolSync() {
    // Checked when the message arrives, since the tool may have been removed after the sync was
    // queued.
    if (m_tool)
        m_tool->SyncWithSelection();
}

void CRFLayerView::RunLayoutView() {}

// Returns without waiting; the sync runs when the view's message loop reaches the message.
void CRFLayerView::QueueToolSync() {
    if (!PostMessage(kMsgRunToolSync))
        LogError("canvas", "the tool sync could not be queued to the view");
}

void CRFLayerView::QueueLayoutView() {
    if (!PostMessage(kMsgRunLayoutView))
        LogError("canvas", "the outline layout could not be queued to the view");
}

// Paints before it returns. From another thread, SendMessage blocks until the view's thread has
// painted, so the caller must not hold a lock that painting needs, or both threads wait forever.
void CRFLayerView::PaintNowFromAnyThread() {
    if (!GetSafeHwnd())
        return;
    if (IsWindowThread())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    else
        SendMessage(kMsgPaintNow);
}

// Receives the view's private messages on the thread that owns the window, which is what lets the
// queued work touch the tool and the drawing state.
LRESULT CRFLayerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgRunToolSync:
        RunToolSync();
        return 0;
    case kMsgRunLayoutView:
        RunLayoutView();
        return 0;
    case kMsgPaintNow:
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
