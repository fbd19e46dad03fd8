/*
 * Draws the slider with Direct2D and turns mouse positions and keys into a value. Input goes
 * through SetValueAndNotify, which clamps, repaints and posts a message to the parent slider;
 * calls from code use SetValue and post nothing. Each paint measures the client area, samples the
 * background behind the control and derives its colours from that, then draws background, track,
 * thumb and text in turn. ValueToX and XToValue depend on the width from the latest paint and on
 * both insets, so drawing and dragging share one geometry.
 */
#include "controls/KestraFancySliderRenderer.h"

#include "controls/DpiScale.h"
#include "controls/KestraFancySlider.h"
#include "controls/StartupLayout.h"
#include "effects/Direct2DUtils.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kSource[] = "KestraFancySliderRenderer";
// Multiplies the alpha of the parts drawn while disabled; the background itself stays opaque.
constexpr float kDisabledOpacity = 0.6f;

D2D1_COLOR_F Rgb(int r, int g, int b, float a = 1.f) {
    return D2D1::ColorF(r / 255.f, g / 255.f, b / 255.f, a);
}

// The label's font size, computed at its first use and kept for the process.
float LabelFontSize() {
    static const float size = CDpiScale::ScaleXF(11.f);
    return size;
}

bool ShiftHeld() {
    // The high bit means the key is down; the low bit is only the toggle state.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

} // namespace

CKestraFancySliderRenderer::CKestraFancySliderRenderer() = default;

// Covers an object whose window was never destroyed through OnDestroy; releasing twice does no
// harm.
CKestraFancySliderRenderer::~CKestraFancySliderRenderer() {
    ReleaseRenderTarget();
}

// --- value and range

void CKestraFancySliderRenderer::SetRange(int minimum, int maximum, bool redraw) {
    m_minimum = minimum;
    m_maximum = maximum;
    // A value outside the new limits is pulled in without telling the parent. The max guards
    // std::clamp against a maximum below the minimum.
    m_value = std::clamp(m_value, float(m_minimum), float(std::max(m_minimum, m_maximum)));
    if (redraw && GetSafeHwnd())
        Invalidate();
}

void CKestraFancySliderRenderer::SetValue(float value) {
    // Limits hold here for the callers, which may pass anything: with 0 to 100, 130 is stored as
    // 100. Fractions are kept.
    m_value = std::clamp(value, float(m_minimum), float(std::max(m_minimum, m_maximum)));
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

// Hands back the former step.
int CKestraFancySliderRenderer::SetPageStep(int step) {
    return std::exchange(m_pageStep, step);
}

// Only dragging snaps; keys and SetValue keep the exact number.
void CKestraFancySliderRenderer::SetSnap(int step, bool logScale) {
    m_snapStep = step;
    m_logScale = logScale ? 1 : 0;
}

void CKestraFancySliderRenderer::SetInsets(int left, int right) {
    m_leftInset = left;
    m_rightInset = right;
}

void CKestraFancySliderRenderer::SetLabelLayout(int mode) {
    m_labelLayout = mode;
    if (GetSafeHwnd())
        Invalidate();
}

// The width of the area becomes the right inset, overriding the one from SetInsets, so the later
// call wins.
void CKestraFancySliderRenderer::SetValueArea(const RECT& rect) {
    m_valueArea = rect;
    m_rightInset = rect.right - rect.left;
}

void CKestraFancySliderRenderer::EnableRenderer(bool enable) {
    m_enabled = enable ? 1 : 0;
    // OnLButtonUp does nothing while disabled, so a running drag has to be ended here or the mouse
    // would stay captured.
    if (!enable && m_dragging) {
        m_dragging = 0;
        m_pressed = 0;
        if (GetCapture() == this)
            ReleaseCapture();
    }
    if (GetSafeHwnd())
        Invalidate();
}

float CKestraFancySliderRenderer::ThumbRadius() const {
    return CDpiScale::GetDpiY() >= 120 ? CDpiScale::ScaleXF(4.5f) : CDpiScale::ScaleXF(5.f);
}

// Pixels the centre of the thumb can travel. A client width of 210, right inset 50, left inset 0,
// margin 4 and radius 5 give 146.
double CKestraFancySliderRenderer::Span() const {
    const int margin = GetStartupLayout().fancySlider.trackEndMargin;
    return double(m_clientWidth - m_rightInset - m_leftInset - margin) - 2.0 * ThumbRadius();
}

int CKestraFancySliderRenderer::ValueToX(float value) const {
    const double span = Span();
    const double r = ThumbRadius();
    const double range = double(m_maximum) - double(m_minimum);
    if (range == 0.0) // an empty range keeps the thumb at the track's start
        return int(m_leftInset + r + 1.0);
    // Low values get more room. With a span of 146 and a range of 0 to 100, the minimum comes out
    // at 0, 50 at 125 and the maximum at 146.
    if (m_logScale) {
        const double inner = (23.97 / range) * (double(value) - m_minimum) + 0.2;
        return int(span) - int((std::log(inner / 7.0) / -0.2 - 1.8 + 8.0) * span / 23.97 + 0.5);
    }
    // With the span of 146, no left inset and radius 5, the value 50 of 0 to 100 lands at 73 + 5 +
    // 1 = 79.
    return int((double(value) - m_minimum) / range * span + m_leftInset + r + 1.0);
}

float CKestraFancySliderRenderer::XToValue(int x) const {
    const double range = double(m_maximum) - double(m_minimum);
    if (range == 0.0)
        return float(m_minimum);
    if (m_logScale) {
        const double width = double(m_clientWidth - m_rightInset - m_leftInset);
        if (width == 0.0)
            return float(m_minimum);
        // Distance from the right end on a scale of 24, which the curve below turns back into a
        // value: 0 gives the maximum and 24 the minimum.
        const double d = 24.0 * (m_clientWidth - m_rightInset - x) / width;
        return float(m_minimum +
                     int((7.0 * std::exp(-0.2 * (d - 8.0 + 1.8)) - 0.2) * range / 23.97));
    }
    const double span = Span();
    if (span == 0.0)
        return float(m_minimum);
    // Adding 0.5 rounds to the nearest whole step, so a drag yields whole numbers. Positions past
    // the ends give values outside the range, such as 106 for x 160 in the example of 146 pixels
    // and radius 5; SetValue clamps them.
    return float(m_minimum + int((x - m_leftInset - ThumbRadius()) / (span / range) + 0.5));
}

void CKestraFancySliderRenderer::SetValueAndNotify(float value) {
    SetValue(value);
    NotifyParent();
}

// Posted, so the slider reacts after the current input message is done. It reads the value from
// the renderer at that time, and the cut-off number in LPARAM is informative only.
void CKestraFancySliderRenderer::NotifyParent() {
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_FANCYSLIDER_RENDERER_CHANGED, WPARAM(GetDlgCtrlID()),
                            LPARAM(int(m_value)));
}

// --- mouse and keys

void CKestraFancySliderRenderer::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_enabled)
        return;
    // The control is transparent to hit tests without SS_NOTIFY; capture is what brings the
    // following moves and the release here.
    SetCapture();
    m_pressed = 1;
    // While the value is being typed, focus stays with the edit.
    if (!m_editing)
        SetFocus();
    // Has to be set before the call below, which ignores moves without a drag; that call makes the
    // thumb jump to the press.
    m_dragging = 1;
    m_dragOffset = 0;
    OnMouseMove(flags, point);
    Invalidate();
}

void CKestraFancySliderRenderer::OnMouseMove(UINT, CPoint point) {
    if (!m_dragging || !m_enabled)
        return;
    // Keeps the pointer between the insets, however far outside the window it is dragged.
    const int x = std::clamp(int(point.x) - m_dragOffset, m_leftInset,
                             std::max(m_leftInset, m_clientWidth - m_rightInset));
    // The two conversions do not invert each other exactly: 50 is drawn at 79, but 79 converts to
    // 51. Without this test, a press on a resting thumb would change the value.
    if (x == ValueToX(m_value))
        return;
    float value = XToValue(x);
    // Cuts to a multiple of the step counted from zero, not from the minimum: with a step of 5, 13
    // becomes 10 and -13 becomes -10.
    if (m_snapStep > 1)
        value = float(m_snapStep * (int(value) / m_snapStep));
    SetValueAndNotify(value);
}

void CKestraFancySliderRenderer::OnLButtonUp(UINT, CPoint) {
    if (!m_enabled || (GetKeyState(VK_LBUTTON) & 0x8000))
        return;
    if (GetCapture() == this)
        ReleaseCapture();
    m_dragging = 0;
    m_pressed = 0;
    Invalidate();
    // Posted even if nothing moved; the slider compares with the last value it reported.
    NotifyParent();
}

// The slider's PreTranslateMessage handles arrow keys first, so they get here only when it lets
// them through. Results past a limit are clamped by SetValue, and unknown keys go to the base.
void CKestraFancySliderRenderer::OnKeyDown(UINT key, UINT repeatCount, UINT flags) {
    if (!m_enabled) {
        CStatic::OnKeyDown(key, repeatCount, flags);
        return;
    }
    float value = m_value;
    switch (key) {
    case VK_PRIOR:
        value += float(m_pageStep);
        break;
    case VK_NEXT:
        value -= float(m_pageStep);
        break;
    case VK_END:
        value = float(m_maximum);
        break;
    case VK_HOME:
        value = float(m_minimum);
        break;
    case VK_UP:
    case VK_RIGHT:
        value += 1.f;
        break;
    case VK_LEFT:
    case VK_DOWN:
        value -= 1.f;
        break;
    default:
        CStatic::OnKeyDown(key, repeatCount, flags);
        return;
    }
    SetValueAndNotify(value);
}

void CKestraFancySliderRenderer::OnDestroy() {
    ReleaseRenderTarget();
    // With no stops a plain or gradient track is not drawn until RebuildStops has run again.
    m_stops.clear();
    CStatic::OnDestroy();
}

LRESULT CKestraFancySliderRenderer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // Constructing this validates the paint region, even if drawing then fails; otherwise
        // WM_PAINT would keep coming.
        CPaintDC dc(this);
        DrawD2D(dc.GetSafeHdc());
        return 0;
    }
    case WM_PRINTCLIENT:
        DrawD2D(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // Nothing is erased because painting covers the background itself; the whole client area
        // is queued for that instead.
        Invalidate(FALSE);
        return 1;
    case WM_NCHITTEST:
        // A static without SS_NOTIFY is transparent to the mouse: it goes to the slider until
        // the renderer captures it.
        if (!(GetStyle() & SS_NOTIFY))
            return HTTRANSPARENT;
        break;
    case WM_GETDLGCODE:
        // Asks a dialog to leave the arrow keys to this control, except while Tab is down, so that
        // Tab navigation still works.
        return (GetKeyState(VK_TAB) & 0x8000) ? 0 : DLGC_WANTARROWS;
    default:
        break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

// --- colours and stops

D2D1_COLOR_F CKestraFancySliderRenderer::ShiftColor(float k) const {
    int c[3] = {GetRValue(m_backgroundColor), GetGValue(m_backgroundColor),
                GetBValue(m_backgroundColor)};
    // The average decides the direction. With k 0.3, a dark grey of 40 rises by 64 to 104 and a
    // light grey of 200 falls by 60 to 140; k 1 turns them white and black.
    const int a = (c[0] + c[1] + c[2]) / 3;
    for (int& v : c)
        v = std::clamp(a > 255 - a ? v - int(a * k) : v + int((255 - a) * k), 0, 255);
    return Rgb(c[0], c[1], c[2], m_enabled ? 1.f : kDisabledOpacity);
}

void CKestraFancySliderRenderer::SetGradientType(int type) {
    // Sampled first, so that the stops built below start from the current background.
    PickBackgroundColor();
    m_gradientType = type;
    RebuildStops();
}

void CKestraFancySliderRenderer::RebuildStops() {
    using D2D1::ColorF;
    const D2D1_COLOR_F s = ShiftColor(0.3f);
    std::vector<D2D1_COLOR_F> stops;
    switch (m_gradientType) {
    case 0:
        // Two equal stops make a plain colour through the same gradient path.
        stops = {s, s};
        break;
    case 1:
        // Type 1, like an unknown type, leaves the former stops in place.
        return;
    case 2:
        stops = {ColorF(0, 1, 0), ColorF(0.5f, 0.5f, 0.5f), ColorF(0.5f, 0.5f, 0.5f),
                 ColorF(1, 0, 1)};
        break;
    case 3:
        stops = {ColorF(0, 0, 1), ColorF(0.5f, 0.5f, 0.5f), ColorF(0.5f, 0.5f, 0.5f),
                 ColorF(1, 1, 0)};
        break;
    case 4:
        stops = {ColorF(0.9f, 0, 0), ColorF(0.9f, 0, 0)};
        break;
    case 5:
        stops = {ColorF(0, 0.7f, 0), ColorF(0, 0.7f, 0)};
        break;
    case 6:
        stops = {ColorF(0, 0, 1), ColorF(0, 0, 1)};
        break;
    case 7:
        stops = {ColorF(0, 0, 0), ColorF(1, 1, 1)};
        break;
    case 8:
        stops = {ColorF(1, 0, 0), ColorF(1, 1, 0), ColorF(0, 1, 0), ColorF(0, 1, 1),
                 ColorF(0, 0, 1), ColorF(1, 0, 1), ColorF(1, 0, 0)};
        break;
    case 9:
        stops = {ColorF(0, 0, 1), ColorF(1, 0, 0)};
        break;
    case 10:
    case 13:
    case 14:
        // DrawTrack paints these types with a pattern brush and does not read the stops.
        stops = {s, ColorF(s.r, s.g, s.b, 1.f), ColorF(s.r, s.g, s.b, 0.f)};
        break;
    case 11:
        stops = {ColorF(0, 0.7f, 0), ColorF(0.1f, 0.2f, 1), ColorF(1, 0, 0)};
        break;
    case 12:
        stops = {ColorF(0, 0.7f, 0), ColorF(0, 0.2f, 1)};
        break;
    default:
        return;
    }
    if (!stops.empty())
        m_stops = std::move(stops);
}

// Has the parent paint its background into a one-pixel bitmap, which receives the spot under this
// control's top left corner. The slider passes the request on to its own parent, so the owner's
// colour arrives here. A background that is not uniform is represented by that single pixel.
void CKestraFancySliderRenderer::PickBackgroundColor() {
    if (!GetSafeHwnd())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    // 32 bits: the window layer draws into sections of that depth only (the others are picture
    // sources); the sampled colour is the same.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!memory || !dib || !bits) {
        LogError("controls", "fancy slider background sample: no 1x1 bitmap");
        // Either object may exist when the other failed, so each is freed on its own.
        if (dib)
            DeleteObject(dib);
        if (memory)
            DeleteDC(memory);
        return;
    }
    HGDIOBJ old = SelectObject(memory, dib);
    DrawParentBackground(this, memory, nullptr);
    const BYTE* p = static_cast<const BYTE*>(bits);
    const COLORREF sampled = RGB(p[2], p[1], p[0]); // B, G, R in memory
    // The bitmap must be out of the context before it is deleted, and its pixel read before that.
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    // Runs on every paint, so the stops are rebuilt only when the colour has changed.
    if (sampled != m_backgroundColor) {
        m_backgroundColor = sampled;
        RebuildStops();
    }
}

// Needs a live render target. Returns false when there are no stops or Direct2D refuses them, and
// the track is then left out.
bool CKestraFancySliderRenderer::CreateStopCollection(
    ComPtr<ID2D1GradientStopCollection>& collection) const {
    const size_t n = m_stops.size();
    if (n == 0)
        return false;
    std::vector<D2D1_GRADIENT_STOP> stops(n);
    for (size_t i = 0; i < n; ++i) {
        // Spaces the stops evenly: four of them sit at 0, 1/3, 2/3 and 1. Testing for the first
        // one keeps a single stop from dividing by zero.
        const float position = i == 0 ? 0.f : i == n - 1 ? 1.f : float(i) / float(n - 1);
        D2D1_COLOR_F c = m_stops[i];
        c.a *= m_enabled ? 1.f : kDisabledOpacity;
        stops[i] = {position, c};
    }
    return SUCCEEDED(m_renderTarget->CreateGradientStopCollection(
        stops.data(), UINT32(n), D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection));
}

// --- painting

bool CKestraFancySliderRenderer::CreateRenderTarget() {
    // The target is created once and reused by later paints until it is released.
    if (m_renderTarget)
        return true;
    ComPtr<ID2D1Factory> factory;
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, rf_uuidof<ID2D1Factory>(),
                                   nullptr, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 699, "CKestraFancySliderRenderer::CreateRenderTarget");
        return false;
    }
    const auto properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
    ComPtr<ID2D1DCRenderTarget> target;
    hr = factory->CreateDCRenderTarget(&properties, &target);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 716, "CKestraFancySliderRenderer::CreateRenderTarget");
        return false;
    }
    // Stored only after both steps worked, so a failure leaves no target and the next paint tries
    // again.
    m_factory = factory;
    m_renderTarget = target;
    return true;
}

void CKestraFancySliderRenderer::ReleaseRenderTarget() {
    m_renderTarget = nullptr;
    m_factory = nullptr;
}

// Fills the client area before anything else is drawn; thumbX only places the glow shown with
// Shift.
void CKestraFancySliderRenderer::DrawBackground(float thumbX) {
    ComPtr<ID2D1SolidColorBrush> background;
    m_renderTarget->CreateSolidColorBrush(Rgb(GetRValue(m_backgroundColor),
                                              GetGValue(m_backgroundColor),
                                              GetBValue(m_backgroundColor)),
                                          nullptr, &background);
    const RECT& c = m_clientRect;
    const RECT& v = m_valueArea;
    // While the edit is open, only the parts left of and below it are filled, so that its pixels
    // are not painted over.
    if (m_editing) {
        m_renderTarget->FillRectangle(
            D2D1::RectF(float(c.left), float(c.top), float(v.left), float(c.bottom)),
            background.Get());
        m_renderTarget->FillRectangle(
            D2D1::RectF(float(v.left), float(v.bottom), float(c.right), float(c.bottom)),
            background.Get());
        return;
    }
    const D2D1_RECT_F all =
        D2D1::RectF(float(c.left), float(c.top), float(c.right), float(c.bottom));
    // Shift makes the wheel move by pages, and the glow around the thumb shows it. It is 20
    // lighter per channel, capped at 255, and falls back to the plain fill if a brush cannot be
    // made.
    if (ShiftHeld() && (m_hover || m_pressed || m_dragging)) {
        const int r = GetRValue(m_backgroundColor), g = GetGValue(m_backgroundColor),
                  b = GetBValue(m_backgroundColor);
        const D2D1_GRADIENT_STOP stops[2] = {
            {0.f, Rgb(std::min(r + 20, 255), std::min(g + 20, 255), std::min(b + 20, 255))},
            {1.f, Rgb(r, g, b)}};
        ComPtr<ID2D1GradientStopCollection> collection;
        ComPtr<ID2D1RadialGradientBrush> glow;
        if (SUCCEEDED(m_renderTarget->CreateGradientStopCollection(
                stops, 2, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection)) &&
            SUCCEEDED(m_renderTarget->CreateRadialGradientBrush(
                {{thumbX, (c.top + c.bottom) / 2.f},
                 {CDpiScale::ScaleXF(10.f), CDpiScale::ScaleYF(5.f)},
                 CDpiScale::ScaleXF(20.f),
                 CDpiScale::ScaleYF(10.f)},
                collection.Get(), &glow)))
            m_renderTarget->FillRectangle(all, glow.Get());
        else
            m_renderTarget->FillRectangle(all, background.Get());
    } else {
        m_renderTarget->FillRectangle(all, background.Get());
    }
    // Tints the number's area under the mouse, where a click opens the edit.
    if (m_hover || m_pressed) {
        ComPtr<ID2D1SolidColorBrush> area;
        m_renderTarget->CreateSolidColorBrush(ShiftColor(0.1f), nullptr, &area);
        m_renderTarget->FillRectangle(
            D2D1::RectF(float(v.left), float(v.top), float(v.right), float(v.bottom)), area.Get());
    }
}

void CKestraFancySliderRenderer::DrawTrack(const D2D1_RECT_F& track) {
    const float radius = float(GetStartupLayout().fancySlider.trackCornerRadius);
    // Half the height as vertical radius rounds the ends fully.
    const D2D1_ROUNDED_RECT rounded{track, radius, (track.bottom - track.top) / 2.f};
    if (m_gradientType == 10 || m_gradientType == 13 || m_gradientType == 14) {
        ComPtr<ID2D1DeviceContext> context;
        ComPtr<ID2D1BitmapBrush> pattern;
        // The pattern brush needs a device context; a target that does not offer one leaves the
        // track undrawn.
        if (SUCCEEDED(m_renderTarget->QueryInterface(rf_uuidof<ID2D1DeviceContext>(),
                                                     reinterpret_cast<void**>(&context))))
            CreateD2DPatternBrush(context.Get(), pattern, m_gradientType == 10 ? 1 : 2);
        if (pattern)
            m_renderTarget->FillRoundedRectangle(rounded, pattern.Get());
        return;
    }
    ComPtr<ID2D1GradientStopCollection> collection;
    if (!CreateStopCollection(collection))
        return;
    D2D1_LINEAR_GRADIENT_BRUSH_PROPERTIES line{
        {float(m_leftInset), float(m_clientRect.top)},
        {float(m_clientRect.right - m_rightInset), float(m_clientRect.bottom)}};
    // These types run from top to bottom of the track instead of along it.
    if (m_gradientType == 11 || m_gradientType == 12) {
        const float middle = (track.left + track.right) / 2.f;
        line = {{middle, track.top}, {middle, track.bottom}};
    }
    ComPtr<ID2D1LinearGradientBrush> brush;
    if (SUCCEEDED(m_renderTarget->CreateLinearGradientBrush(line, collection.Get(), &brush)))
        m_renderTarget->FillRoundedRectangle(rounded, brush.Get());
}

void CKestraFancySliderRenderer::DrawThumb(float x, float y) {
    const float opacity = m_enabled ? 1.f : kDisabledOpacity;
    // Has to agree with ThumbRadius, which Span and ValueToX use to keep the thumb inside the
    // track.
    const float radius = CDpiScale::GetDpiY() >= 120 ? 4.5f : 5.f;
    const D2D1_ELLIPSE ellipse{{x, y}, CDpiScale::ScaleXF(radius), CDpiScale::ScaleYF(radius)};
    // Dragging wins over hover. Its colour needs no disabled opacity, because disabling the
    // control ends the drag.
    D2D1_COLOR_F fill = m_dragging               ? GetStartupLayout().fancySlider.draggingThumbColor
                        : (m_hover || m_pressed) ? Rgb(0xFA, 0xFA, 0xFA, opacity)
                                                 : Rgb(0xC8, 0xC8, 0xC8, opacity);
    ComPtr<ID2D1SolidColorBrush> brush, outline;
    m_renderTarget->CreateSolidColorBrush(fill, nullptr, &brush);
    m_renderTarget->CreateSolidColorBrush(Rgb(0x32, 0x32, 0x32, opacity), nullptr, &outline);
    m_renderTarget->FillEllipse(ellipse, brush.Get());
    m_renderTarget->DrawEllipse(ellipse, outline.Get(), 1.f);
}

void CKestraFancySliderRenderer::DrawD2D(HDC dc) {
    if (!CreateRenderTarget())
        return;
    // Comes first because the position conversions below, and mouse input until the next paint,
    // use these sizes.
    GetClientRect(&m_clientRect);
    m_clientWidth = m_clientRect.right - m_clientRect.left;
    m_clientHeight = m_clientRect.bottom - m_clientRect.top;
    PickBackgroundColor();
    // The target is bound again for each paint, since the device context differs from one to the
    // next.
    HRESULT hr = m_renderTarget->BindDC(dc, &m_clientRect);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 753, "CKestraFancySliderRenderer::DrawD2D");
        return;
    }
    m_renderTarget->BeginDraw();

    const D2D1_COLOR_F textColor = ShiftColor((m_hover || m_pressed) ? 1.f : 0.75f);
    ComPtr<ID2D1SolidColorBrush> text;
    m_renderTarget->CreateSolidColorBrush(textColor, nullptr, &text);

    const bool highDpi = CDpiScale::GetDpiY() > 120;
    // The track sits near the top without a label and below the text with one. Mode 1 then
    // overrides both and centres it: height 26 and track 5 give 10.
    float y0 =
        m_label.IsEmpty() ? CDpiScale::ScaleYF(2.f) : CDpiScale::ScaleYF(highDpi ? 17.5f : 18.f);
    const int trackHeight = int(CDpiScale::ScaleYF(5.f));
    if (m_labelLayout == 1)
        y0 = float((m_clientHeight - trackHeight) / 2);
    const int margin = GetStartupLayout().fancySlider.trackEndMargin;
    const D2D1_RECT_F track = D2D1::RectF(
        float(m_leftInset), y0,
        float(m_clientRect.right - m_leftInset - m_rightInset - margin - m_clientRect.left),
        y0 + float(trackHeight));
    const float thumbX = float(ValueToX(m_value));
    // Middle of the track: a top of 18 and a height of 5 give 20.5.
    const float thumbY = y0 + (track.bottom - y0) / 2.f;

    // Back to front; each step paints over the one before.
    DrawBackground(thumbX);
    DrawTrack(track);
    DrawThumb(thumbX, thumbY);

    ComPtr<IDWriteFactory> write;
    ComPtr<IDWriteTextFormat> format;
    {
        IUnknown* made = nullptr;
        if (SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(),
                                          &made)))
            write = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(made));
    }
    const float fontSize = LabelFontSize();
    // Without a factory or a format the slider still appears, only without its texts.
    if (write && SUCCEEDED(write->CreateTextFormat(
                     L"MS Shell Dlg", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                     DWRITE_FONT_STRETCH_NORMAL, fontSize, L"", &format))) {
        const float top = m_labelLayout == 1
                              ? float(m_clientRect.bottom) - fontSize - CDpiScale::ScaleYF(4.f)
                              : float(m_clientRect.top);
        m_renderTarget->DrawText(m_label.GetString(), UINT32(m_label.GetLength()), format.Get(),
                                 D2D1::RectF(float(m_clientRect.left), top,
                                             float(m_clientRect.right), float(m_clientRect.bottom)),
                                 text.Get());
        // An open edit shows the number itself.
        if (!m_editing) {
            // Changed only after the label is drawn, because both texts share this format.
            format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
            const float areaHeight = float(m_valueArea.bottom - m_valueArea.top);
            // Centres the number on the thumb's line, then lifts it a little: 20.5 with an area
            // height of 16 and an unscaled lift of 1.75 gives 10.
            const float top2 = float(int(thumbY - areaHeight / 2.f - CDpiScale::ScaleYF(1.75f)));
            m_renderTarget->DrawText(
                m_valueText.GetString(), UINT32(m_valueText.GetLength()), format.Get(),
                D2D1::RectF(float(m_valueArea.left), top2,
                            float(m_valueArea.right - int(CDpiScale::ScaleXF(1.f))),
                            top2 + areaHeight),
                text.Get());
        }
    }

    // Direct2D reports errors of the drawing calls here, which is why those calls are not checked
    // one by one.
    hr = m_renderTarget->EndDraw();
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kSource, 908, "CKestraFancySliderRenderer::DrawD2D");
        // The target is lost for good in this case; once it is released, the next paint builds a
        // new one. Other errors keep it.
        if (hr == D2DERR_RECREATE_TARGET)
            ReleaseRenderTarget();
    }
}
