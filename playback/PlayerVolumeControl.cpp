/*
 * Joins an owner-drawn mute button to a translucent slider pop-up that the button creates and
 * owns. Resting the mouse on the button opens the pop-up and installs a mouse hook aimed at the
 * button, which passes wheel turns on to the slider. Slider, wheel and Alt+M changes in the pop-up
 * write the volume option and post the muted flag back; a click on the button goes the other way,
 * through SetMute, which posts nothing. A timer on the button closes the pop-up once the cursor is
 * outside both windows. Opening and closing must stay paired, because closing undoes the hook
 * changes of opening.
 */
#include "playback/PlayerVolumeControl.h"

#include "controls/DpiScale.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "platform/win/Log.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/WheelForwardHook.h"

#include <algorithm>

namespace {

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

constexpr int kPopupHeight = 108;
constexpr int kPopupGap = 4;
constexpr int kPopupMargin = 5;
constexpr int kSliderWidth = 20;
constexpr int kSliderHeight = 106;
constexpr int kSliderMax = 100;

// Volume and slider position are mirror images of each other.
int VolumeOf(int position) {
    // Position 0 gives volume 100, position 30 gives 70 and position 100 gives 0. Nothing is
    // clamped here, so the caller keeps the position in range.
    return kSliderMax - position;
}

int ReadApplicationVolume() {
    // This value stands when there are no generic options to read, so the slider then starts at
    // the top.
    int volume = 100;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& g) { volume = g.applicationVolume; });
    return volume;
}

// A missing options group is only logged. The callers have moved the slider by then, and it keeps
// its new position.
void WriteApplicationVolume(int volume) {
    if (!WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            g.applicationVolume = volume;
        }))
        LogError("playback", "volume %d not kept: there are no generic options", volume);
}

// Only when start-up put the wheel forwarding in use does the pop-up switch it.
bool UsesWheelHook() {
    return GetWheelHookConfig().enabled != 0;
}

} // namespace

// --- the pop-up ---------------------------------------------------------------------------------

BOOL CVolumeControlDlg::CreatePopup(CWnd* button) {
    if (!button || !Create(IDD, button)) {
        LogError("playback", "volume pop-up: template %u could not be made", IDD);
        return FALSE;
    }
    // Stored after Create has returned: while OnCreate and OnInitDialog run, the handle is still
    // null and StoreAndTell would post nothing to the button.
    m_hOwnerButton = button->GetSafeHwnd();
    return TRUE;
}

int CVolumeControlDlg::OnCreate(LPCREATESTRUCT cs) {
    if (CDialogEx::OnCreate(cs) == -1)
        return -1;
    if (m_slider.GetSafeHwnd())
        return 0;
    const StripImage top = StripImage::Of(CUITheme::GetPlayerVolumeSliderTopImage());
    const StripImage bottom = StripImage::Of(CUITheme::GetPlayerVolumeSliderBottomImage());
    const StripImage head = StripImage::Of(CUITheme::GetPlayerVolumeSliderHeadImage());
    m_slider.SetSkin(CUITheme::GetColor111(), top.bitmap, bottom.bitmap, head.bitmap, head.size,
                     top.size, FALSE);
    if (!m_slider.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS,
                         CRect(0, 0, SX(kSliderWidth), SY(kSliderHeight)), this, kVolumeSliderId)) {
        LogError("playback", "volume pop-up: the slider could not be made");
        // The dialog lives on without its slider; returning -1 would cancel the whole pop-up.
        // OnSize checks the slider's handle for this case.
        return 0;
    }
    m_slider.SetRange(0, kSliderMax);
    // Volume 70 gives position 30. Setting it here gives an unmute that comes before the first
    // mute a position to return to.
    m_savedPosition = kSliderMax - ReadApplicationVolume();
    m_slider.SetPosition(m_savedPosition);
    return 0;
}

BOOL CVolumeControlDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // Without translucency the pop-up is simply opaque.
    if (GetSafeHwnd()) {
        // The layered style has to be there first, since SetLayeredWindowAttributes fails on a
        // window without it.
        ModifyStyleEx(0, WS_EX_LAYERED);
        if (!SetLayeredWindowAttributes(0, kOpacity, LWA_ALPHA))
            LogError("playback", "volume pop-up: the window layer refused its opacity");
    }
    return TRUE;
}

void CVolumeControlDlg::SetMute(int mute) {
    if (mute) {
        // Saved before the slider moves, or the bottom position would be what is kept. From
        // position 30, mute saves 30 and writes volume 0; unmute goes back to 30 and writes 70.
        // Muting a slider already at 100 saves 100, which the unmute below turns into 0, full
        // volume.
        m_savedPosition = m_slider.GetPos();
        m_slider.SetPosition(kSliderMax);
        WriteApplicationVolume(0);
        return;
    }
    // Unmute never returns to silence.
    if (m_savedPosition >= kSliderMax)
        m_savedPosition = 0;
    m_slider.SetPosition(m_savedPosition);
    WriteApplicationVolume(VolumeOf(m_savedPosition));
}

void CVolumeControlDlg::StepByWheel(int steps) {
    int minimum = 0;
    int maximum = 0;
    m_slider.GetRange(minimum, maximum);
    // Positions fall as the volume rises, hence the minus: one step forward from 30 gives 29,
    // volume 71. At either end the clamp holds the slider still, and the value is stored and
    // posted all the same.
    const int position = std::clamp(m_slider.GetPos() - steps, minimum, maximum);
    m_slider.SetPosition(position);
    StoreAndTell(position);
}

void CVolumeControlDlg::OnSliderMoved() {
    StoreAndTell(m_slider.GetPos());
}

// The message is posted, not sent, so the button handles it after this call is over. Position 100
// reports muted; position 99, volume 1, does not.
void CVolumeControlDlg::StoreAndTell(int position) {
    WriteApplicationVolume(VolumeOf(position));
    if (m_hOwnerButton)
        ::PostMessage(m_hOwnerButton, WM_VOLUME_MUTE_CHANGED, position >= kSliderMax ? 1 : 0, 0);
}

BOOL CVolumeControlDlg::PreTranslateMessage(MSG* msg) {
    // Windows delivers a letter pressed with Alt as WM_SYSKEYDOWN. ShowPopup gives the pop-up the
    // focus, so the shortcut has to be caught here as well as in the frame.
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == 'M' && (GetKeyState(VK_MENU) & 0x8000)) {
        int minimum = 0;
        int maximum = 0;
        m_slider.GetRange(minimum, maximum);
        // The slider decides, not the button's flag: one dragged to the bottom counts as muted,
        // and Alt+M then unmutes. SetMute does not tell the button, so the message follows here.
        const int mute = m_slider.GetPos() != maximum ? 1 : 0;
        SetMute(mute);
        if (m_hOwnerButton)
            ::PostMessage(m_hOwnerButton, WM_VOLUME_MUTE_CHANGED, mute, 0);
        return TRUE;
    }
    return CDialogEx::PreTranslateMessage(msg);
}

void CVolumeControlDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    if (!m_slider.GetSafeHwnd())
        return;
    CRect slider;
    m_slider.GetWindowRect(&slider);
    m_slider.MoveWindow((cx - slider.Width()) / 2, (cy - slider.Height()) / 2, slider.Width(),
                        slider.Height());
}

void CVolumeControlDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(dc, client);
    CDC& mem = paint.dc();
    const int w = client.Width();
    const int h = client.Height();
    mem.FillSolidRect(paint.Rect(), CUITheme::GetColor111());
    const COLORREF frame = CUITheme::GetColor112();
    // The four strips cover the edge without overlapping. With one-pixel lines and a 30 by 108
    // client, the top takes x 0 to 28, the right side y 0 to 106, the bottom the full width and
    // the left side y 1 to 106.
    mem.FillSolidRect(0, 0, w - SX(1), SY(1), frame);
    mem.FillSolidRect(w - SX(1), 0, SX(1), h - SY(1), frame);
    mem.FillSolidRect(0, h - SY(1), w, SY(1), frame);
    mem.FillSolidRect(0, SY(1), SX(1), h - SY(2), frame);
    paint.Flush();
}

void CVolumeControlDlg::OnMouseMove(UINT flags, CPoint point) {
    // Windows reports a leave once per request, so the flag limits requests to one per visit. If
    // the request fails the flag stays 0 and the next move tries again.
    if (!m_tracking) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_tracking = ::TrackMouseEvent(&tme);
    }
    CDialogEx::OnMouseMove(flags, point);
}

// Moving onto the slider, a child window, also counts as leaving the dialog. That does no harm,
// because the button's timer looks at the cursor position before it closes anything.
void CVolumeControlDlg::OnMouseLeave() {
    m_tracking = 0;
    if (m_hOwnerButton)
        ::SendMessage(m_hOwnerButton, WM_VOLUME_POPUP_LEFT, 0, 0);
}

LRESULT CVolumeControlDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RFSLIDER_POSITION) {
        OnSliderMoved();
        return 1;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

// --- the button ---------------------------------------------------------------------------------

CPlayerVolumeControlButton::~CPlayerVolumeControlButton() {
    if (m_popup && m_popup->GetSafeHwnd())
        m_popup->DestroyWindow();
}

void CPlayerVolumeControlButton::SetImages(const StripImage& unmuted, const CString& unmutedTip,
                                           const StripImage& muted, const CString& mutedTip) {
    m_unmutedImage = unmuted;
    m_unmutedTip = unmutedTip;
    m_mutedImage = muted;
    m_mutedTip = mutedTip;
}

CSize CPlayerVolumeControlButton::GetFrameSize() const {
    const StripImage& image = CurrentImage();
    return CSize(image.FrameWidth(), image.FrameHeight());
}

// The flag is flipped first because SetMute takes the new state. The button repaints itself here,
// as no message comes back from SetMute.
void CPlayerVolumeControlButton::ToggleMute() {
    m_muted = !m_muted;
    if (m_popup && m_popup->GetSafeHwnd())
        m_popup->SetMute(m_muted);
    if (GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
}

int CPlayerVolumeControlButton::CurrentFrame() const {
    // Disabled wins over pressed, and pressed over hover. A strip with three states has no frame
    // 3, so a pressed button falls back to frame 0 there.
    const int frame = !m_enabled ? 2 : m_pressed ? 3 : m_hover ? 1 : 0;
    return frame < CurrentImage().stateCount ? frame : 0;
}

bool CPlayerVolumeControlButton::IsPopupShown() const {
    return m_popup && m_popup->GetSafeHwnd() && m_popup->IsWindowVisible();
}

void CPlayerVolumeControlButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* target = CDC::FromHandle(dis->hDC);
    CMemoryPaint paint(*target, CRect(dis->rcItem));
    paint.dc().FillSolidRect(paint.Rect(), m_backgroundColor);
    const StripImage& image = CurrentImage();
    image.DrawFrame(paint.dc(), CurrentFrame(), (paint.Width() - image.FrameWidth()) / 2,
                    (paint.Height() - image.FrameHeight()) / 2,
                    *CUITheme::GetAlphaBlendFunction(255));
    paint.Flush();
}

BOOL CPlayerVolumeControlButton::PreTranslateMessage(MSG* msg) {
    RewriteDoubleClick(msg);
    return CButton::PreTranslateMessage(msg);
}

// The type bits hold one number, not separate flags, so the old type is cleared before the
// owner-draw type goes in; merging the two could name a different type.
BOOL CPlayerVolumeControlButton::PreCreateWindow(CREATESTRUCT& cs) {
    // The button draws itself whatever type it was asked to be.
    cs.style = (cs.style & ~static_cast<LONG>(BS_TYPEMASK)) | BS_OWNERDRAW;
    return CButton::PreCreateWindow(cs);
}

// Reached also when the object is attached to an existing window, which has not gone through
// PreCreateWindow.
void CPlayerVolumeControlButton::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    MakeOwnerDrawButton(*this);
}

int CPlayerVolumeControlButton::OnCreate(LPCREATESTRUCT cs) {
    // Made ahead of the first hover because a click changes the volume through the pop-up's
    // SetMute. A failure here does not stop the button; ShowPopup tries again.
    if (EnsurePopup())
        m_popup->ShowWindow(SW_HIDE);
    return CButton::OnCreate(cs);
}

// The dialog object can outlive its window, so the handle is tested too, and an object without a
// window is replaced.
bool CPlayerVolumeControlButton::EnsurePopup() {
    if (m_popup && m_popup->GetSafeHwnd())
        return true;
    m_popup = std::make_unique<CVolumeControlDlg>();
    if (!m_popup->CreatePopup(this)) {
        m_popup.reset();
        return false;
    }
    return true;
}

void CPlayerVolumeControlButton::OnDestroy() {
    // A pop-up open at the end would leave the wheel hook aimed at a window that is gone.
    if (IsPopupShown())
        ClosePopup();
    KillTimer(kHideTimer);
    CButton::OnDestroy();
}

void CPlayerVolumeControlButton::ShowPopup() {
    // Leaving early for a visible pop-up keeps the hook calls balanced: a second pass would toggle
    // the wheel hook back again.
    if (!EnsurePopup() || m_popup->IsWindowVisible())
        return;
    CRect button;
    GetWindowRect(&button);
    // Unscaled, a button at left 200, top 500 and 30 wide puts the pop-up at 195, 388 with a size
    // of 40 by 108, which leaves a gap of 4 above the button.
    m_popup->MoveWindow(button.left - SX(kPopupMargin),
                        button.top - SY(kPopupGap) - SY(kPopupHeight),
                        button.Width() + 2 * SX(kPopupMargin), SY(kPopupHeight));
    m_popup->ShowWindow(SW_SHOWNORMAL);
    m_popup->SetFocus();
    if (UsesWheelHook())
        ToggleMouseWheelHook();
    // The target is set before the hook goes in, so the first wheel message already has a window
    // to go to.
    GetPopupHookConfig().target = m_hWnd;
    InstallPopupMouseHook();
}

// Callers must have checked that the pop-up exists and is visible. The wheel hook is toggled, not
// set, so a call without a matching ShowPopup would leave it in the wrong state.
void CPlayerVolumeControlButton::ClosePopup() {
    m_popup->ShowWindow(SW_HIDE);
    UninstallPopupMouseHook();
    if (UsesWheelHook())
        ToggleMouseWheelHook();
}

void CPlayerVolumeControlButton::OnMouseMove(UINT flags, CPoint point) {
    if (!m_tracking) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, kHoverTimeMs};
        m_tracking = ::TrackMouseEvent(&tme);
    }
    CButton::OnMouseMove(flags, point);
}

void CPlayerVolumeControlButton::OnMouseHover(UINT, CPoint) {
    // The hover request is used up now, but the leave request still stands. Keeping the flag at 1
    // means no second hover is asked for until the mouse has left.
    m_tracking = 1;
    m_hover = 1;
    Invalidate(FALSE);
    UpdateWindow();
    ShowPopup();
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_VOLUMEBUTTON_HOVER, reinterpret_cast<WPARAM>(this), 0);
}

void CPlayerVolumeControlButton::OnMouseLeave() {
    m_tracking = 0;
    m_hover = 0;
    Invalidate(FALSE);
    UpdateWindow();
    // The delay gives the mouse time to cross from the button to the pop-up. Setting the same
    // timer id again restarts the wait.
    SetTimer(kHideTimer, kHideDelayMs);
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_VOLUMEBUTTON_LEAVE, reinterpret_cast<WPARAM>(this), 0);
}

void CPlayerVolumeControlButton::OnLButtonDown(UINT, CPoint) {
    SetFocus();
    // Capture brings the release to this button even when the cursor has moved off it, so the
    // pressed look gets cleared.
    if (!m_captured) {
        SetCapture();
        m_captured = 1;
        m_pressed = 1;
    }
    Invalidate();
}

void CPlayerVolumeControlButton::OnLButtonUp(UINT, CPoint) {
    // A release counts as a click only when the press began here.
    if (m_captured) {
        ::ReleaseCapture();
        m_captured = 0;
        m_pressed = 0;
        m_muted = !m_muted;
        if (m_popup && m_popup->GetSafeHwnd())
            m_popup->SetMute(m_muted);
    }
    Invalidate();
}

void CPlayerVolumeControlButton::OnTimer(UINT_PTR id) {
    if (id != kHideTimer)
        return;
    bool outside = false;
    if (m_popup && m_popup->GetSafeHwnd()) {
        CRect button;
        CRect popup;
        GetWindowRect(&button);
        m_popup->GetWindowRect(&popup);
        CRect both;
        // The union also covers the gap between the two windows. With a button at 200 to 230 by
        // 500 to 530 and a pop-up at 195 to 235 by 388 to 496, a cursor at 210, 498 is over
        // neither but still inside.
        both.UnionRect(&button, &popup);
        POINT cursor{};
        ::GetCursorPos(&cursor);
        outside = !both.PtInRect(cursor);
    }
    // This also ends the timer when there is no pop-up window, so the code below can rely on
    // m_popup. With the cursor inside, the next leave message starts the timer again.
    if (!outside) {
        KillTimer(kHideTimer);
        return;
    }
    // Once it is hidden the timer runs on until the mouse comes back.
    if (m_popup->IsWindowVisible()) {
        ClosePopup();
        KillTimer(kHideTimer);
    }
}

void CPlayerVolumeControlButton::OnWheel(LPARAM hookData) {
    if (!IsPopupShown())
        return;
    // The cast to short keeps the sign: 0xFF88 becomes -120, one step back. A fast turn of 240 is
    // cut to 120, one step, and 60 divides down to no step.
    const int delta = std::clamp(static_cast<int>(static_cast<short>(HIWORD(hookData))), -120, 120);
    m_popup->StepByWheel(delta / 120);
}

LRESULT CPlayerVolumeControlButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_VOLUME_MUTE_CHANGED:
        // Takes the reported state instead of flipping its own, and does not call SetMute, which
        // would write the option again and replace the saved position.
        m_muted = wParam ? 1 : 0;
        Invalidate();
        return 1;
    case WM_VOLUME_POPUP_LEFT:
        SetTimer(kHideTimer, kHideDelayMs);
        return 0;
    case WM_POPUP_HOOK_WHEEL:
        OnWheel(lParam);
        return 1;
    default:
        return CButton::WindowProc(message, wParam, lParam);
    }
}
