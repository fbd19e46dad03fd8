/*
 * Shows a balloon with a title, an icon and a text, and can shape the window with a pointed tail.
 * Create makes the window, ShowTip starts the auto-hide timer and the popup mouse hook, and
 * HideTip stops both; the timer, the hook's message and the destructor all go through HideTip.
 * OnSize works out the body, the tail region and the content rectangles that OnPaint reads, so
 * tail settings must be in place before the window gets its size.
 */
#include "controls/CustomTooltipWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/PopupMouseHook.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kClassName = L"KestraReelforgeTooltipWindow";

void CreateArial(CFont& font, int height) {
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                    OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, 0, L"Arial");
}

} // namespace

BEGIN_MESSAGE_MAP(CCustomTooltipWnd, CWnd)
ON_MESSAGE(WM_POPUP_HOOK_CLICK, OnHideRequest)
END_MESSAGE_MAP()

CCustomTooltipWnd::CCustomTooltipWnd()
    : m_backgroundColor(CUITheme::GetColor144()), m_frameColor(CUITheme::GetColor145()),
      m_titleColor(CUITheme::GetColor146()), m_textColor(CUITheme::GetColor147()) {
    CreateArial(m_titleFont, CDpiScale::ScaleYByStep(20));
    CreateArial(m_textFont, CDpiScale::ScaleYByStep(14));
}

CCustomTooltipWnd::~CCustomTooltipWnd() {
    // Hiding first stops the timer and takes the hook out while the window handle still exists.
    if (m_hWnd)
        HideTip();
}

// Leaves a fresh balloon that has no window yet, so the caller must still call Create. The
// returned reference holds only until the cell is next emptied or refilled.
CCustomTooltipWnd& RecreateCustomTooltip(std::unique_ptr<CCustomTooltipWnd>& cell) {
    if (cell) {
        if (cell->GetSafeHwnd())
            cell->HideTip();
        cell.reset();
    }
    cell = std::make_unique<CCustomTooltipWnd>();
    return *cell;
}

std::unique_ptr<CCustomTooltipWnd>& SharedCustomTooltipCell() {
    // Never destroyed at exit: the window must go while the windowing layer still exists, so the
    // owner of the program's windows empties the cell before that.
    static auto* cell = new std::unique_ptr<CCustomTooltipWnd>();
    return *cell;
}

void CCustomTooltipWnd::SetWarningStyle() {
    m_title = GetMultiLanguage()->GetString(L"CustomTooltipWnd", L"IDS_CUSTOM_TOOLTIP_WARING",
                                            L"Warning");
    // Without a theme image the icon is null with size zero, and OnPaint leaves it out.
    const CThemeImage* image = CUITheme::GetCustomTooltipWarningImage();
    const CSize size = image ? image->GetSize() : CSize(0, 0);
    SetIcon(image ? image->GetBitmap() : nullptr, size.cx, size.cy);
}

bool CCustomTooltipWnd::Create(const RECT& screenRect, CWnd* owner) {
    RegisterSimpleWindowClass(kClassName);
    // The main window steps in as parent when no owner is given, but m_ownerHandle is then left as
    // it was.
    CWnd* parent = owner ? owner : AfxGetMainWnd();
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | 0x100, screenRect,
                  parent, 0)) {
        LogError("controls", "create balloon: the window could not be made");
        return false;
    }
    if (owner)
        m_ownerHandle = owner->GetSafeHwnd();
    ShowWindow(SW_SHOWNOACTIVATE);
    return true;
}

void CCustomTooltipWnd::ShowTip() {
    ShowWindow(SW_SHOWNORMAL);
    // The hook settings are shared: the balloon shown last becomes the target, and a hook already
    // in place is not installed twice.
    PopupHookConfig& hook = GetPopupHookConfig();
    hook.target = m_hWnd;
    if (hook.enabled && !hook.installed)
        InstallPopupMouseHook();
    // Setting a timer with the same id replaces the running one, so showing the balloon again
    // restarts the countdown. A negative delay becomes 0, which Windows raises to its minimum: the
    // balloon then hides almost at once instead of staying.
    SetTimer(kAutoHideTimer, static_cast<UINT>(std::max(0, autoHideMs)));
}

bool CCustomTooltipWnd::HideTip() {
    // False means that nothing was visible; the hook and the timer are then left alone.
    if (!m_hWnd || !IsWindowVisible())
        return false;
    const PopupHookConfig& hook = GetPopupHookConfig();
    if (hook.enabled && hook.installed)
        UninstallPopupMouseHook();
    KillTimer(kAutoHideTimer);
    ShowWindow(SW_HIDE);
    return true;
}

// The drop shadow is a style of the window class, so it holds for all balloons of that class, and
// adding it again changes nothing.
int CCustomTooltipWnd::OnCreate(LPCREATESTRUCT cs) {
    ::SetClassLongPtr(m_hWnd, GCL_STYLE, ::GetClassLongPtr(m_hWnd, GCL_STYLE) | CS_DROPSHADOW);
    return CWnd::OnCreate(cs);
}

// Cuts the tail's strip off the client area, leaves the body in b and returns the outline: four
// body corners and three tail points. tailWidth is always measured across and tailHeight down, so
// they swap roles as base and length for a side tail. With a top tail of offset 20, width 16 and
// height 10, the body starts at y 10 and the tail runs from (20,10) to its tip at (28,0) and back
// to (36,10).
std::array<POINT, 7> CCustomTooltipWnd::TailPolygon(const CRect& cr, CRect& b) const {
    b = cr;
    if (tailVertical) {
        if (tailAtTop) {
            b.top = cr.top + tailHeight;
            return {{{b.left, b.top},
                     {cr.left + tailOffset, b.top},
                     {cr.left + tailOffset + tailWidth / 2, cr.top},
                     {cr.left + tailOffset + tailWidth, b.top},
                     {b.right, b.top},
                     {b.right, b.bottom},
                     {b.left, b.bottom}}};
        }
        b.bottom = cr.bottom - tailHeight;
        return {{{b.left, b.bottom},
                 {b.left + tailOffset, b.bottom},
                 {cr.left + tailOffset + tailWidth / 2, cr.bottom},
                 {cr.left + tailOffset + tailWidth, b.bottom},
                 {b.right, b.bottom},
                 {b.right, b.top},
                 {b.left, b.top}}};
    }
    if (tailAtRight) {
        b.right = cr.right - tailWidth;
        return {{{b.left, b.top},
                 {b.right, b.top},
                 {b.right, b.top + tailOffset},
                 {cr.right, b.top + tailOffset + tailHeight / 2},
                 {b.right, b.top + tailOffset + tailHeight},
                 {b.right, b.bottom},
                 {b.left, b.bottom}}};
    }
    b.left = cr.left + tailWidth;
    return {{{b.left, b.top},
             {b.left, b.top + tailOffset},
             {cr.left, b.top + tailOffset + tailHeight / 2},
             {b.left, b.top + tailOffset + tailHeight},
             {b.left, b.bottom},
             {b.right, b.bottom},
             {b.right, b.top}}};
}

void CCustomTooltipWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // Without a tail the body is the whole client area; TailPolygon overwrites it otherwise.
    m_bodyRect = client;
    if (hasTail) {
        const std::array<POINT, 7> points = TailPolygon(client, m_bodyRect);
        m_tailRegion.DeleteObject();
        m_tailRegion.CreatePolygonRgn(points.data(), 7, WINDING);
        // SetWindowRgn takes over the handle it is given, so the window gets a copy and
        // m_tailRegion stays for DrawFrame. CopyRgn needs an existing region to copy into, hence
        // the empty one. If the call fails, the copy is still ours and its destructor frees it.
        CRgn copy;
        copy.CreateRectRgn(0, 0, 0, 0);
        copy.CopyRgn(&m_tailRegion);
        if (::SetWindowRgn(m_hWnd, static_cast<HRGN>(copy.m_hObject), TRUE))
            copy.Detach(); // the window owns it now
    }
    // Must follow the body calculation, since all content is placed inside m_bodyRect.
    LayoutContent();
    Invalidate();
    UpdateWindow();
}

void CCustomTooltipWnd::LayoutContent() {
    if (!m_hWnd)
        return;
    auto X = [](int n) { return CDpiScale::ScaleXByStep(n); };
    auto Y = [](int n) { return CDpiScale::ScaleYByStep(n); };
    CRect inner = m_bodyRect;
    inner.DeflateRect(X(1), Y(1));
    // Larger icons are capped at 32 units a side; smaller ones keep their size.
    const int iw = std::min(m_iconWidth, X(32));
    const int ih = std::min(m_iconHeight, Y(32));
    // Twice half the free width pushes the icon to the right end of its 42-wide column: unscaled,
    // a 16-wide icon starts at 26 and ends at 42.
    m_iconRect.left = inner.left + 2 * ((X(42) - iw) / 2);
    m_iconRect.right = m_iconRect.left + iw;
    m_iconRect.top = inner.top + (inner.Height() - ih) / 2;
    m_iconRect.bottom = m_iconRect.top + ih;
    // Unscaled, the title starts 54 in and 12 down and is 20 high, so the message starts 35 down
    // and takes the height that remains, less a margin of 3.
    m_titleRect.left = inner.left + X(42) + 4 * X(3);
    m_titleRect.right = inner.right - X(3);
    m_titleRect.top = inner.top + 4 * X(3);
    m_titleRect.bottom = m_titleRect.top + Y(20);
    m_textRect.left = m_titleRect.left;
    m_textRect.right = m_titleRect.right;
    m_textRect.top = m_titleRect.bottom + X(3);
    m_textRect.bottom = inner.bottom - X(3);
}

void CCustomTooltipWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), m_backgroundColor);
    if (m_icon) {
        // The icon is treated as a strip with a single frame; the whole of it is the source, while
        // m_iconRect may be smaller because of the cap.
        const StripImage icon{m_icon, CSize(m_iconWidth, m_iconHeight), 1, 1};
        icon.DrawPart(dc, m_iconRect, CRect(0, 0, m_iconWidth, m_iconHeight), m_iconBlend);
    }
    dc.SetBkMode(TRANSPARENT);
    CFont* old = dc.SelectObject(&m_titleFont);
    dc.SetTextColor(m_titleColor);
    CRect title = m_titleRect;
    dc.DrawText(m_title, &title, DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE | DT_PATH_ELLIPSIS);
    dc.SelectObject(&m_textFont);
    dc.SetTextColor(m_textColor);
    CRect message = m_textRect;
    // DT_EDITCONTROL leaves out a last line that would fit only in part.
    dc.DrawText(text, &message, DT_VCENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_PATH_ELLIPSIS);
    // The title and text fonts are members, so neither may stay selected in the buffer's context
    // after the paint.
    dc.SelectObject(old);
    // Drawn after the background fill, which would otherwise cover the outline.
    DrawFrame(dc);
    paint.Flush();
}

void CCustomTooltipWnd::DrawFrame(CDC& dc) {
    if (!m_tailRegion.m_hObject)
        return; // a balloon without a tail has no shape to outline
    CRgn copy;
    copy.CreateRectRgn(0, 0, 0, 0);
    copy.CopyRgn(&m_tailRegion);
    CBrush brush(m_frameColor);
    // Framing the region rather than the rectangle makes the one-pixel outline follow the tail as
    // well as the body.
    dc.FrameRgn(&copy, &brush, 1, 1);
}

void CCustomTooltipWnd::OnTimer(UINT_PTR id) {
    // Windows timers repeat, but HideTip kills this one, so it acts once for each showing.
    if (id == kAutoHideTimer && IsWindowVisible())
        HideTip();
}

LRESULT CCustomTooltipWnd::OnHideRequest(WPARAM, LPARAM) {
    HideTip();
    return 1;
}
