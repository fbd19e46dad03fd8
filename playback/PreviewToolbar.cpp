/*
 * Drives the transport bar: it builds and places the child controls, turns their clicks and seek
 * moves into messages for the parent window, and paints the background, separators and duration
 * itself. Creation gives the children empty rectangles, and LayoutControls places them once the
 * bar has a size. Play and Pause share one spot, as do the two full-screen buttons, and a click
 * swaps the pair. For a slide, SetSlideOffset makes an animated variable, SlideTo starts it, and
 * the animation's update handler resizes the window from its value.
 */
#include "playback/PreviewToolbar.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WindowClass.h"

#include <algorithm>

namespace {

int X(int v) {
    return CDpiScale::ScaleXByStep(v);
}
int Y(int v) {
    return CDpiScale::ScaleYByStep(v);
}

} // namespace

// Fractions are cut off, not rounded: 3725.9 gives h = 1, m = int(125.9 / 60) = 2 and s = int(5.9)
// = 5, so the text is "1:02:05".
CString FormatPreviewTime(double seconds) {
    const int h = int(seconds / 3600);
    const int m = int((seconds - h * 3600) / 60);
    const int s = int(seconds - m * 60 - h * 3600);
    CString text;
    text.Format(L"%01d:%02d:%02d", h, m, s);
    return text;
}

CPreviewToolbar::CPreviewToolbar(double durationSeconds) {
    // Set only here, so the duration stays fixed for the toolbar's life. The slash lets it read on
    // from the current time shown just left of it.
    m_durationText = L"/" + FormatPreviewTime(durationSeconds);
    m_font = CUITheme::FontTahoma15;
}

BOOL CPreviewToolbar::Create(CWnd* parent) {
    return CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0),
                    parent, kPreviewToolbarId);
}

void CPreviewToolbar::CreateButton(CRoundButton& button, const wchar_t* text, UINT id,
                                   const CThemeImage* image) {
    // A button that already has a window is left alone, so a repeated call cannot create it twice.
    if (button.GetSafeHwnd())
        return;
    button.Create(text, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, id);
    if (image)
        button.SetImage(FALSE, image->GetBitmap(), image->GetSize(), image->GetStateCount(),
                        image->IsHorizontal(), CUITheme::GetColor003(), CString(), 0);
}

int CPreviewToolbar::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CreateButton(m_btnPlay, L"Play", kPreviewPlayId, CUITheme::GetPreviewPlayImage());
    CreateButton(m_btnPause, L"Pause", kPreviewPauseId, CUITheme::GetPreviewPauseImage());
    CreateButton(m_btnFullScreen, L"FullScreen", kPreviewFullScreenId,
                 CUITheme::GetPreviewFullScreenImage());
    CreateButton(m_btnExitFullScreen, L"ExitFullScreen", kPreviewExitFullScreenId,
                 CUITheme::GetPreviewExitFullScreenImage());
    // The bar starts with Play and Full screen showing; their partners wait hidden in the same
    // places.
    m_btnPause.ShowWindow(SW_HIDE);
    m_btnExitFullScreen.ShowWindow(SW_HIDE);
    InitAnimation();
    if (!m_progress.GetSafeHwnd()) {
        const CThemeImage* filled = CUITheme::GetPreviewSliderLeftImage();
        const CThemeImage* rest = CUITheme::GetPreviewSliderRightImage();
        const CThemeImage* head = CUITheme::GetPreviewSliderHeadImage();
        m_progress.SetSkin(CUITheme::GetColor003(), filled->GetBitmap(), rest->GetBitmap(),
                           head->GetBitmap(), head->GetSize(), filled->GetSize(), TRUE);
        // Alpha is taken per pixel from the images; the constant 255 adds no further fading.
        m_progress.SetBlendFunction(BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        m_progress.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, CRect(0, 0, 0, 0), this,
                          kPreviewProgressId);
        m_progress.SetRange(0, 100);
        m_progress.SetPosition(0);
    }
    if (!m_timeText.GetSafeHwnd()) {
        m_timeText.Create(m_currentTimeText,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_CENTER,
                          CRect(0, 0, 0, 0), this, kPreviewTimeTextId);
        // The static paints the text given to SetText, not the window text passed to Create. It
        // may be a time that SetCurrentTime stored before the window existed.
        m_timeText.SetText(m_currentTimeText);
        m_timeText.m_font = m_font;
        m_timeText.m_backgroundColor = CUITheme::GetColor003();
        m_timeText.m_textColor = CUITheme::GetColor081();
    }
    return 0;
}

void CPreviewToolbar::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // A slide can shrink the bar to zero height. The children then keep their last places instead
    // of being laid out in an empty rectangle.
    if (!client.IsRectEmpty())
        LayoutControls();
    Invalidate();
}

void CPreviewToolbar::LayoutControls() {
    CRect rc;
    GetClientRect(&rc);
    const int height = rc.Height();
    const int button = X(60);
    m_btnPlay.MoveWindow(rc.left, rc.top, button, height);
    m_btnPause.MoveWindow(rc.left, rc.top, button, height);
    m_btnFullScreen.MoveWindow(rc.right - button, rc.top, button, height);
    m_btnExitFullScreen.MoveWindow(rc.right - button, rc.top, button, height);
    const int progressX = rc.left + X(60) + X(5) + X(1);
    m_progress.MoveWindow(progressX, rc.top, (rc.right - X(60)) - X(1) - X(110) - progressX,
                          height);
    // In a bar 800 wide, unscaled, this text spans 619 to 679 and OnPaint starts the duration at
    // 679. The static aligns right by default and the duration left, so the two strings meet; move
    // both together.
    m_timeText.MoveWindow(rc.right - X(60) - X(1) - X(120), rc.top + (height - Y(10)) / 2, X(60),
                          Y(10));
}

void CPreviewToolbar::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    const CRect rc = paint.Rect();
    // OnEraseBkgnd erases nothing, so this fill must cover the whole bar.
    dc.FillSolidRect(rc, m_fullScreen ? RGB(0, 0, 0) : CUITheme::GetColor003());
    const COLORREF line = CUITheme::GetColor079();
    dc.FillSolidRect(X(60), 0, 1, Y(50), line);
    dc.FillSolidRect(rc.right - X(60) - 1, 0, 1, Y(50), line);
    CFont* previous = m_font ? dc.SelectObject(m_font) : nullptr;
    dc.SetTextColor(CUITheme::GetColor082());
    dc.SetBkMode(TRANSPARENT);
    const int left = rc.right - X(60) - X(60) - X(1);
    const int top = rc.top + (rc.Height() - Y(10)) / 2;
    CRect text(left, top, left + X(60), top + Y(10));
    dc.DrawText(m_durationText, &text,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_LEFT);
    if (previous)
        dc.SelectObject(previous);
    paint.Flush();
}

void CPreviewToolbar::SendToDialog(UINT message, WPARAM wParam) const {
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, wParam, 0);
}

void CPreviewToolbar::PostToDialog(UINT message) const {
    if (CWnd* parent = GetParent())
        parent->PostMessage(message, 0, 0);
}

BOOL CPreviewToolbar::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kPreviewPlayId:
        // The buttons swap before the message is sent, so the parent's handler runs with the new
        // state already set. Being sent, not posted, it is handled before this command returns.
        m_btnPlay.ShowWindow(SW_HIDE);
        m_btnPause.ShowWindow(SW_SHOW);
        SendToDialog(kPreviewPlayMessage);
        return TRUE;
    case kPreviewPauseId:
        m_btnPause.ShowWindow(SW_HIDE);
        m_btnPlay.ShowWindow(SW_SHOW);
        SendToDialog(kPreviewPauseMessage);
        return TRUE;
    case kPreviewFullScreenId:
        m_fullScreen = 1;
        m_btnFullScreen.ShowWindow(SW_HIDE);
        m_btnExitFullScreen.ShowWindow(SW_SHOW);
        // Posted, so the parent acts after this command has returned. The flag changes the
        // background OnPaint uses; the children change colour only through SetFullScreenLook.
        PostToDialog(kPreviewEnterFullScreenMessage);
        return TRUE;
    case kPreviewExitFullScreenId:
        m_fullScreen = 0;
        m_btnExitFullScreen.ShowWindow(SW_HIDE);
        m_btnFullScreen.ShowWindow(SW_SHOW);
        PostToDialog(kPreviewLeaveFullScreenMessage);
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

LRESULT CPreviewToolbar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The position goes on to the parent unchanged, as a seek, and the message stops here.
    if (message == WM_RFPROGRESS_POSITION) {
        SendToDialog(kPreviewSeekMessage, wParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Acts on the child windows, so call it after creation. It hides Pause without showing Play, which
// relies on Play being visible already, as OnCreate leaves it.
void CPreviewToolbar::SetAudioMode() {
    m_btnPlay.SetEnabledLook(TRUE);
    m_btnPause.SetEnabledLook(TRUE);
    m_btnPause.ShowWindow(SW_HIDE);
    m_progress.EnableWindow(TRUE);
    m_btnFullScreen.SetEnabledLook(FALSE);
    m_btnExitFullScreen.SetEnabledLook(FALSE);
    m_btnExitFullScreen.ShowWindow(SW_HIDE);
}

void CPreviewToolbar::SetImageMode() {
    m_btnPlay.SetEnabledLook(FALSE);
    m_btnPause.SetEnabledLook(FALSE);
    m_btnPause.ShowWindow(SW_HIDE);
    m_progress.EnableWindow(FALSE);
    m_btnFullScreen.SetEnabledLook(TRUE);
    m_btnExitFullScreen.SetEnabledLook(TRUE);
    m_btnExitFullScreen.ShowWindow(SW_HIDE);
}

void CPreviewToolbar::SetCurrentTime(double seconds) {
    // The text shows whole seconds: most frames leave it as it is, and it is not redrawn.
    const CString text = FormatPreviewTime(seconds);
    if (text == m_currentTimeText)
        return;
    m_currentTimeText = text;
    m_timeText.SetText(m_currentTimeText);
    if (m_timeText.GetSafeHwnd())
        m_timeText.Refresh();
}

// Leaves m_fullScreen alone, so OnPaint's own background still follows the button clicks. An alpha
// of 125 out of 255 is about 49 percent opaque.
void CPreviewToolbar::SetFullScreenLook(bool on) {
    const COLORREF background = on ? RGB(0, 0, 0) : CUITheme::GetColor003();
    for (CRoundButton* button : {&m_btnPlay, &m_btnPause, &m_btnFullScreen, &m_btnExitFullScreen})
        button->SetBackgroundColor(background);
    m_progress.SetBackgroundColor(background);
    m_timeText.m_backgroundColor = background;
    if (m_progress.GetSafeHwnd())
        m_progress.Invalidate();
    if (m_timeText.GetSafeHwnd())
        m_timeText.Invalidate();
    SetAlpha(on ? 125 : 255);
}

void CPreviewToolbar::SetAlpha(BYTE alpha) {
    if (!GetSafeHwnd())
        return;
    // SetLayeredWindowAttributes needs a layered window, so the style goes on first. It stays on
    // at 255, which is fully opaque.
    ModifyStyleEx(0, WS_EX_LAYERED);
    SetLayeredWindowAttributes(0, alpha, LWA_ALPHA);
}

HRESULT CPreviewToolbar::InitAnimation() {
    // A variable belongs to the animation manager that made it, so the old one is dropped before
    // setting up again. The handler captures this and must not run once the toolbar is gone.
    m_slideVariable.reset();
    return m_animation.Create(
        std::make_shared<CAnimationPostUpdateHandler>([this] { ApplySlideOffset(); }));
}

void CPreviewToolbar::SetSlideOffset(int start) {
    // OnCreate ignores a failed animation setup, so this tries again; if that fails too, no new
    // variable is made.
    if (!m_animation.IsCreated() && FAILED(InitAnimation()))
        return;
    // A new slide starts from its own value, not from where a running one had got to.
    m_slideVariable.reset();
    m_slideVariable = m_animation.CreateBoundedVariable(start, 0, 1000);
}

// Call SetSlideOffset first, as it makes the variable animated here. The 1.0 and 0.0 give the
// whole duration to speeding up and none to slowing down.
void CPreviewToolbar::SlideTo(int target) {
    m_animation.AnimateTo(m_slideVariable, kSlideSeconds, target, 1.0, 0.0);
}

bool CPreviewToolbar::IsSliding() const {
    return m_animation.IsCreated() && m_animation.Manager()->IsBusy();
}

int CPreviewToolbar::GetSlideValue() const {
    // Without a variable the offset is 0, which ApplySlideOffset takes as the bar at full height.
    return m_slideVariable ? m_slideVariable->GetIntegerValue() : 0;
}

void CPreviewToolbar::ApplySlideOffset() {
    CWnd* parent = GetParent();
    if (!parent || !GetSafeHwnd())
        return;
    CRect window;
    GetWindowRect(&window);
    // SetWindowPos places a child in its parent's client coordinates, not the screen's.
    parent->ScreenToClient(&window);
    const int h = Y(50);
    // The variable may reach 1000; the cap keeps the height from going negative. With h = 50 and v
    // = 20 the top lies 30 above the bottom edge and the height is 30. The bottom edge never
    // moves, so the next step can measure from it.
    const int v = std::min(GetSlideValue(), h);
    SetWindowPos(nullptr, window.left, window.bottom + v - h, window.Width(), h - v,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    // The resize was told not to redraw, so the bar is painted here, at once, for each step.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
