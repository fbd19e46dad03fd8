/*
 * Shows one media file in its own window: video and sound through an SDL player, a still picture
 * by painting it. The shared base places the window, draws the caption and runs full screen; a
 * middle layer links the player's callbacks to the dialog; the three final dialogs add layout,
 * keys and message handling. Most callbacks post messages, so the toolbar is updated when the
 * dialog handles them. On WM_CLOSE the position is saved and the toolbar destroyed before the
 * player window, and handlers therefore test both pointers.
 */
#include "playback/PreviewDialogs.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "engine_api/Engine.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowIcon.h"
#include "platform/win/Log.h"
#include "settings/GenericOptions.h"
#include "settings/ImageFileHelpers.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

int X(int v) {
    return CDpiScale::ScaleXByStep(v);
}
int Y(int v) {
    return CDpiScale::ScaleYByStep(v);
}

constexpr UINT kMainFrameIcon = 128;
constexpr int kMoveSlack = 3;

// Only the four corners are tested and one is enough, so a window that is mostly off the screen
// still counts as visible.
bool OnSomeMonitor(const CRect& rc) {
    for (const POINT corner : {POINT{rc.left, rc.top}, POINT{rc.right, rc.top},
                               POINT{rc.left, rc.bottom}, POINT{rc.right, rc.bottom}})
        if (MonitorFromPoint(corner, MONITOR_DEFAULTTONULL))
            return true;
    return false;
}

CString PreviewTitle() {
    return GetMultiLanguage()->GetString(L"PreviewDlg", L"IDS_PREVIEW_TITLE", L"Preview");
}

} // namespace

// Works out the outer window size. The variables w and h are the picture alone; the frame (fw, fh)
// and the bar height, 50 for the toolbar and 34 for the caption, are added at the end. Wide
// pictures are sized from the width, square and tall ones from the height.
PreviewInitialPlacement ComputeInitialSize(int width, int height, const PreviewDialogLimits& limits,
                                           const CPoint* remembered, const CRect& monitorRect) {
    CRect area = monitorRect;
    if (remembered) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        // With a remembered position the work area of the nearest monitor is the limit, which
        // leaves out the taskbar. Otherwise, or if the query fails, the given monitor rectangle is
        // used.
        if (GetMonitorInfoW(MonitorFromPoint(*remembered, MONITOR_DEFAULTTONEAREST), &info))
            area = info.rcWork;
    }
    const int aw = area.Width();
    const int ah = area.Height();
    const int fw = X(2) + X(2);
    const int fh = Y(2) + Y(2);
    const int bar = Y(50) + Y(34);
    // A height of 0 would divide by zero, so such a picture is treated as square.
    const double r = height > 0 ? double(width) / double(height) : 1.0;
    int w = 0;
    int h = 0;
    if (width > height) {
        // Unscaled, a 1920x1080 picture with a maximum width of 1200 in a 1920x1040 area gets w =
        // 1200 - 4 = 1196 and h = 672, which makes a window of 1200 by 760. The area limit comes
        // after the minimum width, so a small screen wins over the minimum.
        w = std::min(X(limits.maxWidth), aw) - fw;
        w = std::max(w, X(limits.minWidth) - fw);
        w = std::min(w, aw - fw);
        h = int(w / r);
        if (h + bar + fh > ah) {
            // Too tall for the area, so the height now leads. In the example with an area only 720
            // high, h becomes 720 - 4 - 84 = 632 and w becomes 1123.
            h = ah - fh - bar;
            w = int(h * r);
        }
        if (h < Y(limits.minHeight) - fh - bar) {
            // A very wide picture can end up below the minimum height. The height is raised and
            // the width follows as far as the area allows, so the ratio may be given up here.
            h = Y(limits.minHeight) - fh - bar;
            w = std::min(int(h * r), aw - fw);
        }
    } else {
        // The same steps with the height leading. Unscaled, a 1080x1920 picture with a maximum
        // height of 900 in an area 1040 high gets h = 900 - 88 = 812 and w = 456, a window of 460
        // by 900.
        h = std::min(Y(limits.maxHeight), ah) - fh - bar;
        h = std::max(h, Y(limits.minHeight) - fh - bar);
        h = std::min(h, ah - fh - bar);
        w = int(h * r);
        if (w > aw - fw) {
            w = aw - fw;
            h = int(w / r);
        }
        if (w < X(limits.minWidth) - fw) {
            // The minimum width wins over the ratio when the matching height would not fit the
            // area.
            w = X(limits.minWidth) - fw;
            h = std::min(int(w / r), ah - fh - bar);
        }
    }
    PreviewInitialPlacement placement;
    placement.size = CSize(w + fw, h + bar + fh);
    placement.origin = remembered ? *remembered : CPoint(monitorRect.left, monitorRect.top);
    // True when the remembered spot is no longer on a monitor, for example after a screen was
    // unplugged.
    placement.centerOnOpen =
        !OnSomeMonitor(CRect(placement.origin, CSize(placement.size.cx, placement.size.cy)));
    return placement;
}

// --- shared -----------------------------------------------------------------------------------

CPreviewDialogBase::CPreviewDialogBase(std::wstring fileName, std::wstring path)
    : CRFDialog(kPreviewDialogTemplate, nullptr), m_fileName(std::move(fileName)),
      m_path(std::move(path)) {}

// The point is written only when there are generic options, and it means something only when the
// result is true. Callers must check the result first.
bool CPreviewDialogBase::RememberedPosition(CPoint* point) const {
    bool known = false;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        known = generic.previewPositionSet != 0;
        *point = generic.previewPosition;
    });
    return known;
}

BOOL CPreviewDialogBase::InitializeSizedPreview(int width, int height,
                                                const PreviewDialogLimits& limits) {
    CPoint remembered;
    const bool known = RememberedPosition(&remembered);
    const PreviewInitialPlacement placement =
        ComputeInitialSize(width, height, limits, known ? &remembered : nullptr, m_monitorRect);
    // InitializePreview reads this flag and clears it after centring.
    m_centerOnOpen = placement.centerOnOpen ? 1 : 0;
    return InitializePreview(placement.size, true);
}

BOOL CPreviewDialogBase::InitializePreview(const CSize& size, bool allowOffMonitorCenter) {
    if (HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(kMainFrameIcon))) {
        SetWindowIcon(GetSafeHwnd(), icon);
        ::DestroyIcon(icon);
    }
    m_title = PreviewTitle();
    SetWindowText(m_title);
    CPoint remembered;
    const bool known = RememberedPosition(&remembered);
    CPoint origin = known ? remembered : CPoint(m_monitorRect.left, m_monitorRect.top);
    // The remembered place is off all monitors. A preview that allows it is centred; otherwise the
    // window goes to the corner of its monitor and stays there, as the centring below needs an
    // unknown position or the flag.
    if (known && !OnSomeMonitor(CRect(origin, size))) {
        if (allowOffMonitorCenter)
            m_centerOnOpen = 1;
        else
            origin = CPoint(m_monitorRect.left, m_monitorRect.top);
    }
    // The size has to be set before CenterWindow, which centres the window at the size it has
    // then.
    SetWindowPos(nullptr, origin.x, origin.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!known || m_centerOnOpen) {
        CenterWindow();
        m_centerOnOpen = 0;
    }
    return TRUE;
}

// The toolbar's strip along the bottom: unscaled, a client ending at 500 gives a band from 450 to
// 500.
CRect CPreviewDialogBase::BandRect(const CRect& client) const {
    return CRect(client.left, client.bottom - Y(50), client.right, client.bottom);
}

// The text is measured first so that its rectangle can be placed by hand; a file without a name
// gets no caption text.
void CPreviewDialogBase::DrawCaption(CDC* dc, const CRect& caption) {
    if (caption.IsRectEmpty() || m_fileName.empty())
        return;
    const CString text = m_title + L" - " + CString(m_fileName.c_str());
    CFont* previous = dc->SelectObject(&m_titleFont);
    CRect measure(0, 0, 0, 0);
    dc->DrawText(text, &measure, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
    CRect rc;
    rc.left = caption.left + X(17);
    // Keeps 98 units free at the right end. A longer title is cut there and gets an ellipsis from
    // the draw flags.
    rc.right = std::min<int>(rc.left + measure.Width(), caption.right - X(98));
    if (IsZoomed()) {
        rc.top = caption.top;
        rc.bottom = caption.bottom;
    } else {
        // Centres the text in the 34-unit caption: a text 16 high starts 9 below the top. In a
        // maximised window the whole caption height is used and DT_VCENTER does the centring.
        rc.top = caption.top + (Y(34) - measure.Height()) / 2;
        rc.bottom = rc.top + measure.Height();
    }
    dc->SetTextColor(CUITheme::GetColor000());
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The caller's font goes back in, so that m_titleFont is not left selected in a device context
    // this dialog does not own.
    dc->SelectObject(previous);
}

void CPreviewDialogBase::EnterFullScreen() {
    // Set before the window is resized, so a layout run during the resize already gives the
    // picture the whole client.
    m_fullScreen = 1;
    // Read before the style and size change below; LeaveFullScreen puts the window back to this
    // rectangle.
    GetWindowRect(&m_savedWindowRect);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfo(MonitorFromWindow(GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &info);
    const CRect monitor(info.rcMonitor);
    if (m_toolbar)
        m_toolbar->SetFullScreenLook(true);
    ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
    // SWP_FRAMECHANGED makes Windows work out the frame again. Without it the removed caption and
    // border would still take up space.
    SetWindowPos(nullptr /* top */, monitor.left, monitor.top, monitor.Width(), monitor.Height(),
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    KillTimer(kIdleTimer);
    SetTimer(kIdleTimer, kIdleMs, nullptr);
}

void CPreviewDialogBase::LeaveFullScreen() {
    if (!m_fullScreen)
        return;
    m_fullScreen = 0;
    if (m_toolbar)
        m_toolbar->SetFullScreenLook(false);
    // The styles come back before the resize, and the saved rectangle includes the frame, so the
    // window gets its old outer size.
    ModifyStyle(0, WS_CAPTION | WS_THICKFRAME);
    SetWindowPos(nullptr, m_savedWindowRect.left, m_savedWindowRect.top, m_savedWindowRect.Width(),
                 m_savedWindowRect.Height(), SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    UpdateWindow();
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    // ShowCursor keeps a count, so the cursor is shown again only if OnIdleTimer hid it, which
    // m_toolbarShown records. An extra call would leave the count too high for the next hide to
    // work.
    KillTimer(kIdleTimer);
    if (!m_toolbarShown)
        ShowCursor(TRUE);
    m_toolbarShown = 1;
    // Laid out again with the full-screen flag off, so that the picture ends above the toolbar
    // band.
    CRect client;
    GetClientRect(&client);
    LayoutClient(client);
}

// Fires once per start: the timer is stopped here and set again by the next mouse move that
// reaches OnFullScreenMouseMove. The given area must be in client coordinates, because the cursor
// is converted to them before the test.
void CPreviewDialogBase::OnIdleTimer(const CRect& pictureArea) {
    KillTimer(kIdleTimer);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CPoint local = cursor;
    ScreenToClient(&local);
    if (pictureArea.PtInRect(local))
        m_lastCursor = cursor;
    CRect client;
    GetClientRect(&client);
    // A cursor resting on the band keeps the bar open, so that it does not slide away while in
    // use.
    if (m_toolbarShown && m_toolbar && local.y < BandRect(client).top) {
        m_toolbarShown = 0;
        // Offset 0 is the bar in place and 50 units is the bar out of sight; the slide starts from
        // the first and runs to the second.
        m_toolbar->SetSlideOffset(0);
        m_toolbar->SlideTo(Y(50));
        ShowCursor(FALSE);
    }
}

bool CPreviewDialogBase::OnFullScreenMouseMove(CPoint screen) {
    // Measured from where the cursor was when the timer last ran out over the picture. A shift of
    // 3 pixels is taken as jitter, 4 brings the bar and the cursor back.
    if (std::abs(screen.x - m_lastCursor.x) > kMoveSlack ||
        std::abs(screen.y - m_lastCursor.y) > kMoveSlack) {
        if (!m_toolbarShown && m_toolbar) {
            m_toolbarShown = 1;
            m_toolbar->SetSlideOffset(Y(50));
            m_toolbar->SlideTo(0);
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            ShowCursor(TRUE);
        }
    }
    // Any move that gets here restarts the wait, even one too small to bring the bar back.
    KillTimer(kIdleTimer);
    SetTimer(kIdleTimer, kIdleMs, nullptr);
    return true;
}

void CPreviewDialogBase::ClosePreview() {
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(kPreviewClosedMessage, 0, 0);
    CRect window;
    // Runs during WM_CLOSE, while the window still exists and its rectangle can be read. The next
    // preview finds the position through RememberedPosition.
    GetWindowRect(&window);
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        generic.previewPositionSet = 1;
        generic.previewPosition = window.TopLeft();
    });
    // The cursor hidden with the bar comes back with the dialog's end.
    if (!m_toolbarShown) {
        ShowCursor(TRUE);
        m_toolbarShown = 1;
    }
    if (m_toolbar) {
        // The window goes before its object. Resetting the pointer makes later handlers skip the
        // toolbar, as they test it first.
        m_toolbar->DestroyWindow();
        m_toolbar.reset();
    }
}

// --- playing dialogs --------------------------------------------------------------------------

CPreviewPlayingDialog::CPreviewPlayingDialog(std::wstring fileName, std::wstring path,
                                             double duration)
    : CPreviewDialogBase(std::move(fileName), std::move(path)), m_duration(duration) {}

bool CPreviewPlayingDialog::StartPlayback(QorVE::IQorVideoEngine* engine, int videoReader,
                                          int rotation) {
    // Loading needs a player that has been opened on the window, so a missing player or a failed
    // open stops here. The result for the file itself arrives later as kOpenedMessage.
    CSDLPreviewPlayer* player = m_playerWnd ? m_playerWnd->GetPlayer() : nullptr;
    if (!player || !player->Open(m_playerWnd->GetSafeHwnd(), engine, videoReader, rotation))
        return false;
    player->Load(m_path);
    player->Play();
    return true;
}

void CPreviewPlayingDialog::RegisterNotifications() {
    CSDLPreviewPlayer* player = m_playerWnd ? m_playerWnd->GetPlayer() : nullptr;
    if (!player)
        return;
    SDLPreviewCallbacks callbacks;
    // Opened and RangeKnown come from the player's event thread, like FrameShown and
    // SecondsShown after a seek: each only posts to the dialog.
    callbacks.opened = [](void* context, int ok) {
        static_cast<CPreviewPlayingDialog*>(context)->PostMessage(kOpenedMessage, WPARAM(ok), 0);
    };
    // Started and stopped act on the dialog directly instead of posting. Stopped also sets
    // m_paused, so a stop that comes from the player counts as a pause for the space key.
    callbacks.started = [](void* context) {
        static_cast<CPreviewPlayingDialog*>(context)->ShowPlaying(true);
    };
    callbacks.stopped = [](void* context) {
        auto* self = static_cast<CPreviewPlayingDialog*>(context);
        self->m_paused = 1;
        self->ShowPlaying(false);
    };
    callbacks.rangeKnown = [](void* context, int first, int last) {
        static_cast<CPreviewPlayingDialog*>(context)->PostMessage(kPreviewRangeMessage,
                                                                  WPARAM(first), LPARAM(last));
    };
    callbacks.frameShown = [](void* context, int frame, int flag) {
        static_cast<CPreviewPlayingDialog*>(context)->PostMessage(kPreviewFrameShownMessage,
                                                                  WPARAM(frame), LPARAM(flag));
    };
    // Whole seconds travel in WPARAM, so 12.9 is shown as 12.
    callbacks.secondsShown = [](void* context, double seconds) {
        static_cast<CPreviewPlayingDialog*>(context)->PostMessage(kPreviewTimeMessage,
                                                                  WPARAM(int(seconds)), 0);
    };
    player->SetCallbacks(callbacks);
    SDLPreviewCallbackContexts contexts;
    // One slot for each of the six callbacks set above, all pointing to this dialog. The lambdas
    // cast it back, so an unfilled slot would break its callback.
    for (int i = 0; i < 6; ++i)
        contexts.context[i] = this;
    player->SetCallbackContexts(contexts);
}

// Shows one of the two buttons and hides the other: pause while playing, play while stopped.
void CPreviewPlayingDialog::ShowPlaying(bool playing) {
    if (!m_toolbar || !m_toolbar->GetSafeHwnd())
        return;
    m_toolbar->PlayButton().ShowWindow(playing ? SW_HIDE : SW_SHOW);
    m_toolbar->PauseButton().ShowWindow(playing ? SW_SHOW : SW_HIDE);
    m_toolbar->UpdateWindow();
}

void CPreviewPlayingDialog::Play() {
    m_paused = 0;
    CSDLPreviewPlayer* player = m_playerWnd ? m_playerWnd->GetPlayer() : nullptr;
    if (!player)
        return;
    // After the end the file has to be loaded again before it can play. The ended mark is cleared
    // last, once the restart has been asked for.
    if (m_playerWnd->IsEnded()) {
        player->Load(m_playerWnd->GetPath());
        player->Play();
        m_playerWnd->ClearEnded();
        return;
    }
    player->Play();
}

// Handles the messages common to video and sound and returns true when one was used, so that
// WindowProc stops there. The time message is left out because the two dialogs treat it
// differently.
bool CPreviewPlayingDialog::HandlePlayerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    CSDLPreviewPlayer* player = m_playerWnd ? m_playerWnd->GetPlayer() : nullptr;
    switch (message) {
    case kPreviewFrameShownMessage:
        if (m_toolbar)
            m_toolbar->Progress().SetPosition(int(wParam));
        return true;
    case kPreviewRangeMessage:
        if (m_toolbar)
            m_toolbar->Progress().SetRange(int(wParam), int(lParam));
        return true;
    case kPreviewPlayMessage:
        Play();
        return true;
    case kPreviewPauseMessage:
        // Set here at once, without waiting for the player's stopped callback, so that HandleSpace
        // sees the pause straight away.
        m_paused = 1;
        if (player)
            player->Stop();
        return true;
    case kPreviewSeekMessage:
        if (player)
            player->Seek(INT32(wParam));
        return true;
    case kOpenedMessage:
        ApplyOpened(wParam != 0);
        return true;
    default:
        return false;
    }
}

// While playing, space pauses on the press. While paused, it plays on the release, but only if
// that comes within a second: the press starts a timer, and the timer's handler in WindowProc sets
// m_spaceConsumed, which makes a later release do nothing.
bool CPreviewPlayingDialog::HandleSpace(const MSG* msg, UINT_PTR spaceTimer) {
    if (msg->message == WM_KEYUP) {
        const bool space = msg->wParam == VK_SPACE;
        // Any key release ends the repeat check, so the next press of space counts as a new one.
        m_lastKey = -1;
        if (space && m_paused && !m_spaceConsumed) {
            if (m_toolbar)
                m_toolbar->SendMessage(WM_COMMAND, kPreviewPlayId, 0);
            return true;
        }
        return false;
    }
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_SPACE)
        return false;
    if (m_lastKey == VK_SPACE)
        return true; // auto-repeat
    m_lastKey = VK_SPACE;
    if (!m_paused) {
        if (m_toolbar)
            m_toolbar->SendMessage(WM_COMMAND, kPreviewPauseId, 0);
        // The pause has just been made by this press. Without the mark, its release would find the
        // dialog paused and start playing again.
        m_spaceConsumed = 1;
    } else {
        SetTimer(spaceTimer, 1000, nullptr);
        m_spaceConsumed = 0;
    }
    return true;
}

// --- video ------------------------------------------------------------------------------------

CPreviewVideoDialog::CPreviewVideoDialog(std::wstring fileName, std::wstring path, int width,
                                         int height, double duration)
    : CPreviewPlayingDialog(std::move(fileName), std::move(path), duration), m_width(width),
      m_height(height) {}

int CPreviewVideoDialog::OnCreate(LPCREATESTRUCT cs) {
    m_playerWnd = std::make_unique<CPreviewPlayerWnd>(m_path);
    // WS_CLIPSIBLINGS keeps the player from painting over the toolbar, which lies on top of it in
    // full screen.
    m_playerWnd->Create(this, WS_CLIPSIBLINGS);
    m_toolbar = std::make_unique<CPreviewToolbar>(m_duration);
    m_toolbar->Create(this);
    // Needs the player window to exist; before that there is no player and the call would return
    // without setting anything.
    RegisterNotifications();
    return CPreviewPlayingDialog::OnCreate(cs);
}

BOOL CPreviewVideoDialog::OnInitDialog() {
    CRFDialog::OnInitDialog();
    return InitializeSizedPreview(m_width, m_height, kVideoPreviewLimits);
}

void CPreviewVideoDialog::LayoutClient(const CRect& client) {
    // A size message can come before the children are made, and a minimised window has an empty
    // client; both leave the layout as it was.
    if (client.IsRectEmpty() || !m_playerWnd || !m_toolbar)
        return;
    const CRect band = BandRect(client);
    // In full screen the picture runs under the toolbar band, so it does not change size when the
    // bar slides. The toolbar is put on top of the siblings, while the player keeps its place in
    // the order.
    const CRect picture =
        m_fullScreen ? client : CRect(client.left, client.top, client.right, band.top);
    m_playerWnd->SetWindowPos(nullptr, picture.left, picture.top, picture.Width(), picture.Height(),
                              SWP_NOZORDER | SWP_SHOWWINDOW);
    m_toolbar->SetWindowPos(nullptr /* top */, band.left, band.top, band.Width(), band.Height(),
                            SWP_SHOWWINDOW);
}

// A file that did not open leaves the buttons with a disabled look and the progress bar disabled;
// a good one starts at position 0.
void CPreviewVideoDialog::ApplyOpened(bool ok) {
    ShowPlaying(true);
    if (!m_toolbar)
        return;
    for (CRoundButton* b : {&m_toolbar->PlayButton(), &m_toolbar->PauseButton(),
                            &m_toolbar->FullScreenButton(), &m_toolbar->ExitFullScreenButton()})
        b->SetEnabledLook(ok ? TRUE : FALSE);
    m_toolbar->Progress().EnableWindow(ok ? TRUE : FALSE);
    if (ok)
        m_toolbar->Progress().SetPosition(0);
}

BOOL CPreviewVideoDialog::PreTranslateMessage(MSG* msg) {
    // Escape leaves full screen but does not close the preview. Returning TRUE in both cases keeps
    // it from the dialog's default handling, which would cancel.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        if (m_fullScreen && m_toolbar)
            m_toolbar->SendMessage(WM_COMMAND, kPreviewExitFullScreenId, 0);
        return TRUE;
    }
    // Goes through the toolbar as a button command, so key and button take the same path.
    // WM_KEYDOWN carries the key code, which is the same with and without Shift.
    if (msg->message == WM_KEYDOWN && msg->wParam == 'F') {
        if (m_toolbar)
            m_toolbar->SendMessage(
                WM_COMMAND, m_fullScreen ? kPreviewExitFullScreenId : kPreviewFullScreenId, 0);
        return TRUE;
    }
    if (HandleSpace(msg, kSpaceTimer))
        return TRUE;
    if (msg->message == WM_MOUSEMOVE && m_fullScreen) {
        CPoint screen;
        ::GetCursorPos(&screen);
        CPoint local = screen;
        ScreenToClient(&local);
        CRect client;
        GetClientRect(&client);
        const CRect picture(client.left, client.top, client.right, BandRect(client).top);
        // With the bar open, moves over the picture do not restart the idle timer, so the bar goes
        // away even while the mouse keeps moving there. Moves over the band, or with the bar
        // hidden, do restart it.
        if (m_toolbarShown && picture.PtInRect(local))
            return CPreviewPlayingDialog::PreTranslateMessage(msg);
        return OnFullScreenMouseMove(screen) ? TRUE : FALSE;
    }
    return CPreviewPlayingDialog::PreTranslateMessage(msg);
}

LRESULT CPreviewVideoDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandlePlayerMessage(message, wParam, lParam))
        return 0;
    switch (message) {
    case kPreviewTimeMessage:
        if (m_toolbar)
            m_toolbar->SetCurrentTime(double(wParam));
        return 0;
    case kPreviewEnterFullScreenMessage:
        EnterFullScreen();
        UpdateWindow();
        return 0;
    case kPreviewLeaveFullScreenMessage:
        LeaveFullScreen();
        return 0;
    case WM_TIMER:
        if (wParam == kIdleTimer) {
            CRect area;
            if (m_playerWnd) {
                // The player's rectangle is in screen coordinates, while OnIdleTimer compares
                // client ones. Without a player the area stays empty and the cursor position is
                // not recorded.
                m_playerWnd->GetWindowRect(&area);
                ScreenToClient(&area);
            }
            OnIdleTimer(area);
            return 0;
        }
        if (wParam == kSpaceTimer) {
            KillTimer(kSpaceTimer);
            // Space was held for a second, so its release will no longer start playback.
            m_spaceConsumed = 1;
            return 0;
        }
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The base fills the structure first; the other way round it could overwrite the minimum
        // size set here.
        CRFDialog::WindowProc(message, wParam, lParam);
        info->ptMinTrackSize = POINT{X(350), Y(200)};
        return 0;
    }
    case WM_CLOSE:
        // ClosePreview reads the window rectangle and removes the toolbar, then the player goes.
        // The break lets the base still carry out the close itself.
        ClosePreview();
        if (m_playerWnd) {
            m_playerWnd->DestroyWindow();
            m_playerWnd.reset();
        }
        break;
    default:
        break;
    }
    return CPreviewPlayingDialog::WindowProc(message, wParam, lParam);
}

// --- audio ------------------------------------------------------------------------------------

CPreviewAudioDialog::CPreviewAudioDialog(std::wstring fileName, std::wstring path, double duration)
    : CPreviewPlayingDialog(std::move(fileName), std::move(path), duration) {}

int CPreviewAudioDialog::OnCreate(LPCREATESTRUCT cs) {
    m_toolbar = std::make_unique<CPreviewToolbar>(m_duration);
    m_toolbar->Create(this);
    m_toolbar->SetAudioMode();
    m_playerWnd = std::make_unique<CPreviewPlayerWnd>(m_path);
    m_playerWnd->Create(this);
    RegisterNotifications();
    return CPreviewPlayingDialog::OnCreate(cs);
}

BOOL CPreviewAudioDialog::OnInitDialog() {
    CRFDialog::OnInitDialog();
    DisableMaximizeButton();
    // Without a sizing border or maximise box the bar keeps its fixed size. The style is changed
    // before InitializePreview sets the size.
    ModifyStyle(WS_MAXIMIZEBOX | WS_THICKFRAME, 0);
    // Passing false means that a remembered place off all monitors is replaced by the monitor's
    // corner instead of centring the bar.
    return InitializePreview(CSize(X(600), Y(90)), false);
}

void CPreviewAudioDialog::LayoutClient(const CRect& client) {
    if (client.IsRectEmpty() || !m_playerWnd || !m_toolbar)
        return;
    const CRect band = BandRect(client);
    // The two windows sit one above the other without overlapping, so their order needs no care,
    // unlike in the video dialog.
    m_playerWnd->MoveWindow(client.left, client.top, client.Width(), band.top - client.top);
    m_toolbar->MoveWindow(band.left, band.top, band.Width(), band.Height());
}

// Treats play, pause and progress as the video dialog does, but leaves the full-screen buttons
// alone.
void CPreviewAudioDialog::ApplyOpened(bool ok) {
    ShowPlaying(true);
    if (!m_toolbar)
        return;
    m_toolbar->PlayButton().SetEnabledLook(ok ? TRUE : FALSE);
    m_toolbar->PauseButton().SetEnabledLook(ok ? TRUE : FALSE);
    m_toolbar->Progress().EnableWindow(ok ? TRUE : FALSE);
    if (ok)
        m_toolbar->Progress().SetPosition(0);
}

BOOL CPreviewAudioDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return TRUE; // the dialog stays open
    if (HandleSpace(msg, kSpaceTimer))
        return TRUE;
    return CPreviewPlayingDialog::PreTranslateMessage(msg);
}

LRESULT CPreviewAudioDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandlePlayerMessage(message, wParam, lParam))
        return 0;
    switch (message) {
    case kPreviewTimeMessage:
        if (m_toolbar) {
            m_toolbar->Progress().SetPosition(int(lParam));
            m_toolbar->SetCurrentTime(double(wParam));
        }
        return 0;
    case WM_TIMER:
        if (wParam == kSpaceTimer) {
            KillTimer(kSpaceTimer);
            m_spaceConsumed = 1;
            return 0;
        }
        break;
    case WM_PAINT: {
        CPaintDC target(this);
        CRect client;
        GetClientRect(&client);
        CMemoryPaint paint(target, client);
        paint.dc().FillSolidRect(paint.Rect(), CUITheme::GetColor040());
        paint.Flush();
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        return 0; // a double click on the caption does not maximise the bar
    case WM_CLOSE:
        ClosePreview();
        if (m_playerWnd) {
            m_playerWnd->DestroyWindow();
            m_playerWnd.reset();
        }
        break;
    default:
        break;
    }
    return CPreviewPlayingDialog::WindowProc(message, wParam, lParam);
}

// --- image ------------------------------------------------------------------------------------

CPreviewImageDialog::CPreviewImageDialog(std::wstring fileName, std::wstring path, int width,
                                         int height)
    : CPreviewDialogBase(std::move(fileName), std::move(path)), m_width(width), m_height(height) {
    // Loaded once, when the dialog object is made. The layout uses the width and height passed in,
    // not the loaded picture, so the window gets its size even if loading fails.
    if (!LoadStillImageFile(m_path.c_str(), m_image))
        LogWarning("preview", "the picture cannot be read: it shows as black");
}

int CPreviewImageDialog::OnCreate(LPCREATESTRUCT cs) {
    m_toolbar = std::make_unique<CPreviewToolbar>(0.0);
    m_toolbar->Create(this);
    m_toolbar->SetImageMode();
    return CPreviewDialogBase::OnCreate(cs);
}

BOOL CPreviewImageDialog::OnInitDialog() {
    CRFDialog::OnInitDialog();
    return InitializeSizedPreview(m_width, m_height, kImagePreviewLimits);
}

void CPreviewImageDialog::LayoutClient(const CRect& client) {
    if (client.IsRectEmpty() || !m_toolbar)
        return;
    const CRect band = BandRect(client);
    m_toolbar->MoveWindow(band.left, band.top, band.Width(), band.Height());
    const CRect area =
        m_fullScreen ? client : CRect(client.left, client.top, client.right, band.top);
    const double r = m_height > 0 ? double(m_width) / double(m_height) : 1.0;
    int w = 0;
    int h = 0;
    // Fitted, never enlarged.
    if (area.Height() > 0 && double(area.Width()) / double(area.Height()) >= r) {
        // The area is wider in shape than the picture, so the height is the limit. An 800x600
        // picture in a 1000x500 area gets h = 500 and w = 666, and starts at x = 167. In the other
        // case the width limits it in the same way.
        h = std::min<int>(m_height, area.Height());
        w = int(h * r);
    } else {
        w = std::min<int>(m_width, area.Width());
        h = int(w / r);
    }
    const int x = area.left + (area.Width() - w) / 2;
    const int y = area.top + (area.Height() - h) / 2;
    m_pictureRect = CRect(x, y, x + w, y + h);
    // The picture may have moved or changed size, so the whole client is painted again, including
    // the black around it.
    Invalidate();
}

void CPreviewImageDialog::Paint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    // The black shows around a picture that does not fill the client, and on its own when no
    // picture was loaded.
    dc.FillSolidRect(paint.Rect(), RGB(0, 0, 0));
    if (m_image) {
        const COLORREF black = RGB(0, 0, 0);
        DrawDIBToDC(m_image, dc.GetSafeHdc(), m_pictureRect, COLORONCOLOR, &black);
    }
    paint.Flush();
}

BOOL CPreviewImageDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        if (m_fullScreen && m_toolbar)
            m_toolbar->SendMessage(WM_COMMAND, kPreviewExitFullScreenId, 0);
        return TRUE;
    }
    // WM_CHAR carries the typed character, so capital and small letter are both tested.
    if (msg->message == WM_CHAR && (msg->wParam == 'F' || msg->wParam == 'f')) {
        if (m_toolbar)
            m_toolbar->SendMessage(
                WM_COMMAND, m_fullScreen ? kPreviewExitFullScreenId : kPreviewFullScreenId, 0);
        return TRUE;
    }
    return FALSE; // no dialog keyboard handling
}

LRESULT CPreviewImageDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kPreviewEnterFullScreenMessage:
        EnterFullScreen();
        return 0;
    case kPreviewLeaveFullScreenMessage:
        LeaveFullScreen();
        return 0;
    case WM_TIMER:
        if (wParam == kIdleTimer) {
            CRect client;
            GetClientRect(&client);
            // The band is left out of the area here even in full screen, so a cursor resting on it
            // is not recorded as the last position.
            OnIdleTimer(CRect(client.left, client.top, client.right, BandRect(client).top));
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_fullScreen) {
            CPoint screen;
            ::GetCursorPos(&screen);
            // Moves restart the idle timer here whether or not the bar is open, so over the
            // picture it hides only after the mouse has come to rest.
            OnFullScreenMouseMove(screen);
            return 0;
        }
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Called before the minimum is set, so that the values below are the ones that last.
        CRFDialog::WindowProc(message, wParam, lParam);
        info->ptMinTrackSize = POINT{X(300), Y(150)};
        return 0;
    }
    case WM_PAINT:
        // Ends here without the base: the CPaintDC in Paint has already marked the window as
        // painted.
        Paint();
        return 0;
    case WM_CLOSE:
        ClosePreview();
        break;
    default:
        break;
    }
    return CPreviewDialogBase::WindowProc(message, wParam, lParam);
}
