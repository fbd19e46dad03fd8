/*
 * Runs the player's buttons, position bar and time texts and keeps them in step with the document
 * and the preview. Button commands change the current document, and document notifications
 * arriving in OnDocumentNotify move the preview through IPlayerToolbarPreview. The preview reports
 * play, stop and position through static callbacks that may come from another thread, so they
 * touch the controls only by way of window messages or CallOnMainThread. Those callbacks depend on
 * two shared values: m_window, set in OnCreate and cleared in OnDestroy, and m_seeking, which
 * makes them drop positions while the toolbar itself is seeking.
 */
#include "playback/PlayerToolBarWnd.h"

#include "canvas/CanvasWnd.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "canvas/RFLayerView.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/SimpleWindowClass.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "playback/PlaybackRange.h"
#include "playback/RFEditablePreviewController.h"
#include "settings/CustomMsgBox.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "settings/SnapshotOptions.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kSection = L"PlayerToolBar";
constexpr int kTipDelayMs = 500;
constexpr int kTipShowMs = 5000;

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// Looks the key up in the toolbar's language section; with no language object the English text is
// used as it is.
CString Text(const wchar_t* key, const wchar_t* english) {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    return language ? language->GetString(kSection, key, english) : CString(english);
}

// A document without a playhead counts as standing at the default time, so callers need no test of
// their own.
CTimeStamp PlayheadTime(const CTDocument& document) {
    return document.GetPlayhead() ? document.GetPlayhead()->GetTime() : CTimeStamp();
}

// Compares the stored fields, not the instants they stand for: 1 second and 0 frames differs from
// 0 seconds and 30 frames at a rate of 30, although both name the same moment.
bool SameFields(const CTimeStamp& a, const CTimeStamp& b) {
    return a.seconds == b.seconds && a.frames == b.frames && a.thousandths == b.thousandths &&
           a.rate == b.rate;
}

bool Live(const CWnd& wnd) {
    return wnd.GetSafeHwnd() != nullptr;
}

// RDW_UPDATENOW makes the window paint before this returns instead of waiting for the next
// WM_PAINT.
void Redraw(CWnd& wnd) {
    if (!Live(wnd))
        return;
    wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The canvas's controller behind the toolbar's view of it.
class CControllerPreview final : public IPlayerToolbarPreview {
public:
    // The controller must not be null, because every method uses it unchecked;
    // SetPreviewController makes this wrapper only for a real one.
    explicit CControllerPreview(std::shared_ptr<CRFEditablePreviewController> controller)
        : m_controller(std::move(controller)) {}
    void SetCallbacks(PlayCallback onPlay, PlayCallback onStop, PositionCallback position,
                      void* user) override {
        m_controller->SetCallbacks(onPlay, onStop, position, user);
    }
    void StepForward() override { m_controller->StepForward(); }
    void StepBack() override { m_controller->StepBack(); }
    void SeekToPlayhead() override { m_controller->SeekToPlayhead(); }
    void SeekTo(const CTimeStamp& time) override { m_controller->SeekTo(time); }
    void SetPlayState(int state) override { m_controller->m_playState = state; }
    int IsStopped() const override { return m_controller->IsStopped(); }

private:
    std::shared_ptr<CRFEditablePreviewController> m_controller;
};

} // namespace

// Fractions of a second are cut off, not rounded. 3725.4 gives 1 hour, 2 minutes and 5 seconds,
// shown as "1:02:05", and 65.9 gives "01:05". The hour form starts above 3600, so exactly 3600
// still reads "60:00".
CString FormatPlayerTime(double seconds) {
    CString text;
    if (seconds > 3600) {
        const int hours = static_cast<int>(seconds / 3600);
        const int minutes = static_cast<int>((seconds - hours * 3600) / 60);
        const int rest = static_cast<int>(seconds - minutes * 60 - hours * 3600);
        text.Format(L"%01d:%02d:%02d", hours, minutes, rest);
    } else {
        const int minutes = static_cast<int>(seconds / 60);
        const int rest = static_cast<int>(seconds - minutes * 60);
        text.Format(L"%02d:%02d", minutes, rest);
    }
    return text;
}

// Gives the position in whole frames at the time's own rate and drops the thousandths: 3 seconds
// and 5 frames at 30 is 95.
int PlayerFrameCount(const CTimeStamp& time) {
    return time.frames + time.rate * time.seconds;
}

// Replaces the first %s only and returns the text unchanged when there is none. The text is not
// used as a format string, so a translation with other percent signs or without the placeholder
// does no harm.
CString InsertIntoText(const CString& text, const CString& value) {
    const int at = text.Find(L"%s");
    if (at < 0)
        return text;
    return text.Left(at) + value + text.Mid(at + 2);
}

BEGIN_MESSAGE_MAP(CPlayerToolBarWnd, CWnd)
ON_COMMAND(kPlayerPlayId, OnPlay)
ON_COMMAND(kPlayerPauseId, OnPause)
ON_COMMAND(kPlayerPreviousFrameId, OnPreviousFrame)
ON_COMMAND(kPlayerNextFrameId, OnNextFrame)
ON_COMMAND(kPlayerPreviousMediaId, OnPreviousMedia)
ON_COMMAND(kPlayerNextMediaId, OnNextMedia)
ON_COMMAND(kPlayerSnapshotId, OnSnapshot)
ON_MESSAGE(WM_RFPROGRESS_POSITION, OnPositionBarMoved)
ON_MESSAGE(kMsgPlayerToolbarPosition, OnPlayerPosition)
ON_MESSAGE(WM_ROUNDBUTTON_HOVER, OnButtonHover)
ON_MESSAGE(WM_VOLUMEBUTTON_HOVER, OnVolumeHover)
ON_MESSAGE(WM_ROUNDBUTTON_LEAVE, OnHideTip)
ON_MESSAGE(WM_VOLUMEBUTTON_LEAVE, OnHideTip)
END_MESSAGE_MAP()

CPlayerToolBarWnd::CPlayerToolBarWnd() = default;

CPlayerToolBarWnd::~CPlayerToolBarWnd() {
    // The controller outlives the toolbar in the canvas pane: it must not call back into it.
    if (m_preview)
        m_preview->SetCallbacks(nullptr, nullptr, nullptr, nullptr);
    // The references go after the callbacks are cleared, since the controller may live on through
    // its other owners.
    m_preview.reset();
    m_previewController.reset();
    // The window is destroyed while the object is still of this class, so WM_DESTROY reaches this
    // class's OnDestroy; left to the base destructor, this message map would no longer apply.
    DestroyWindow();
}

BOOL CPlayerToolBarWnd::Create(CWnd* parent, const RECT& rect, UINT id) {
    if (!RegisterSimpleWindowClass(kPlayerToolbarClass))
        return FALSE;
    return CWnd::Create(kPlayerToolbarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect,
                        parent, id);
}

void CPlayerToolBarWnd::SetPreviewController(
    std::shared_ptr<CRFEditablePreviewController> controller) {
    // Stored before the pointer is moved into the wrapper, as the parameter is empty afterwards. A
    // null controller leads to a null preview, which detaches the toolbar.
    m_previewController = controller;
    SetPreview(controller ? std::make_shared<CControllerPreview>(std::move(controller)) : nullptr);
}

void CPlayerToolBarWnd::SetPreview(std::shared_ptr<IPlayerToolbarPreview> preview) {
    // The old preview is detached before it is let go. It may have other owners and would
    // otherwise keep reporting to this toolbar alongside the new one.
    if (m_preview)
        m_preview->SetCallbacks(nullptr, nullptr, nullptr, nullptr);
    m_preview = std::move(preview);
    if (m_preview)
        m_preview->SetCallbacks(&CPlayerToolBarWnd::OnPreviewPlay,
                                &CPlayerToolBarWnd::OnPreviewStop,
                                &CPlayerToolBarWnd::OnPreviewPosition, this);
}

// --- creation and layout ----------------------------------------------------------------------

int CPlayerToolBarWnd::OnCreate(LPCREATESTRUCT cs) {
    // The handle is published first, because the preview's callbacks read m_window rather than
    // m_hWnd to learn whether there is a window to send to.
    m_window = m_hWnd;
    CreateControls();
    // The controls start disabled and stay so until UpdateButtonStates runs with a current
    // document.
    DisableControls();
    return CWnd::OnCreate(cs);
}

void CPlayerToolBarWnd::OnDestroy() {
    // Cleared before the base handles the message, so a callback arriving from now on finds no
    // window and gives up.
    m_window = nullptr;
    CWnd::OnDestroy();
}

void CPlayerToolBarWnd::CreateButton(CRoundButton& button, const wchar_t* text, UINT id,
                                     const CThemeImage* image, const CString& tip) {
    // A button that already exists is left alone, so CreateControls can be called again and makes
    // only what is lacking. The rectangle is empty at creation, since LayoutControls sets place
    // and size from the image's frame.
    if (Live(button))
        return;
    // Owner-drawn from the start: our buttons are not subclassed after creation.
    if (!button.Create(text, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, id)) {
        LogError("playback", "player toolbar: the button %u could not be made", id);
        return;
    }
    const StripImage strip = StripImage::Of(image);
    // The text given with the image is the button's tooltip; without a font it is not drawn.
    button.SetImage(FALSE, strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                    CUITheme::GetColor048(), tip, 0);
}

void CPlayerToolBarWnd::CreateTimeText(CPreviewStatic& text, const CString& initial, UINT id,
                                       COLORREF color, bool right) {
    if (Live(text))
        return;
    if (!text.Create(initial,
                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SS_CENTERIMAGE |
                         SS_CENTER,
                     CRect(0, 0, 0, 0), this, id)) {
        LogError("playback", "player toolbar: the time text %u could not be made", id);
        return;
    }
    text.SetText(initial);
    text.m_font = CUITheme::FontTahoma15;
    text.m_backgroundColor = CUITheme::GetColor003();
    text.m_textColor = color;
    text.m_alignCenter = 0;
    // The current time is aligned right and the duration left. As LayoutControls puts them side by
    // side, "00:03" and "/00:10" meet at the shared edge and read as one text.
    text.m_alignLeft = right ? 0 : 1;
    text.m_alignRight = right ? 1 : 0;
}

void CPlayerToolBarWnd::CreateControls() {
    if (!Live(m_positionBar)) {
        const StripImage left = StripImage::Of(CUITheme::GetPlayerSliderLeftImage());
        const StripImage right = StripImage::Of(CUITheme::GetPlayerSliderRightImage());
        const StripImage head = StripImage::Of(CUITheme::GetPlayerSliderHeadImage());
        m_positionBar.SetSkin(CUITheme::GetColor054(), left.bitmap, right.bitmap, head.bitmap,
                              head.size, left.size, TRUE);
        if (m_positionBar.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS,
                                 CRect(0, 0, SX(330), SX(30)), this, kPlayerPositionBarId)) {
            // A provisional range for a toolbar without content; ShowDocumentLength replaces it
            // with the document's length in frames, and returns to it for an empty document.
            m_positionBar.SetRange(0, 1000);
            m_positionBar.SetPosition(0);
        } else {
            LogError("playback", "player toolbar: the position bar could not be made");
        }
    }
    CreateButton(m_btnPlay, L"Play", kPlayerPlayId, CUITheme::GetPlayerPlayImage(),
                 Text(L"IDS_PLAYER_BTN_PLAY", L"Play (Spacebar)"));
    CreateButton(m_btnPause, L"Pause", kPlayerPauseId, CUITheme::GetPlayerPauseImage(),
                 Text(L"IDS_PLAYER_BTN_PAUSE", L"Pause (Spacebar)"));
    // Play and Pause share one place in the layout, so just one of them may be visible.
    // ApplyPlaying and ApplyStopped swap them later.
    if (Live(m_btnPause))
        m_btnPause.ShowWindow(SW_HIDE);
    CreateButton(m_btnPreviousFrame, L"Previous Frame", kPlayerPreviousFrameId,
                 CUITheme::GetPlayerPreviousFrameImage(),
                 Text(L"IDS_PLAYER_BTN_PREVIOUS_FRAME", L"Previous Frame (Ctrl+Left)"));
    CreateButton(m_btnNextFrame, L"Next Frame", kPlayerNextFrameId,
                 CUITheme::GetPlayerNextFrameImage(),
                 Text(L"IDS_PLAYER_BTN_NEXT_FRAME", L"Next Frame (Ctrl+Right)"));
    CreateButton(m_btnPreviousMedia, L"Previous Media", kPlayerPreviousMediaId,
                 CUITheme::GetPlayerPreviousMediaImage(),
                 Text(L"IDS_PLAYER_BTN_PREVIOUS_MEDIA", L"Previous Media (Ctrl+Shift+Left)"));
    CreateButton(m_btnNextMedia, L"Next Media", kPlayerNextMediaId,
                 CUITheme::GetPlayerNextMediaImage(),
                 Text(L"IDS_PLAYER_BTN_NEXT_MEDIA", L"Next Media (Ctrl+Shift+Right)"));
    CreateVolumeButton();
    CreateTimeText(m_timeText, L"00:00", kPlayerTimeTextId, CUITheme::GetColor081(), true);
    CreateTimeText(m_durationText, L"/00:00", kPlayerDurationTextId, CUITheme::GetColor082(),
                   false);
    // The shortcut hint stays even in a translated text.
    CreateButton(m_btnSnapshot, L"Snapshot", kPlayerSnapshotId, CUITheme::GetPlayerSnapshotImage(),
                 Text(L"IDS_PLAYER_BTN_SNAPSHOT", L"Snapshot") + L" (S)");
}

void CPlayerToolBarWnd::CreateVolumeButton() {
    if (Live(m_btnVolume))
        return;
    // Full volume is assumed when the options cannot be read, so the button then starts unmuted.
    int volume = 100;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& g) { volume = g.applicationVolume; });
    m_btnVolume.SetImages(StripImage::Of(CUITheme::GetPlayerVolumeImage()),
                          Text(L"IDS_PLAYER_BTN_MUTE", L"Mute (Alt+M)"),
                          StripImage::Of(CUITheme::GetPlayerMuteImage()),
                          Text(L"IDS_PLAYER_BTN_UNMUTE", L"Unmute (Alt+M)"));
    m_btnVolume.SetBackgroundColor(CUITheme::GetColor048());
    // Only a volume below 1 shows as muted: 0 starts muted, 1 does not.
    m_btnVolume.SetMuted(volume < 1 ? 1 : 0);
    if (!m_btnVolume.Create(L"Volume", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this,
                            kPlayerVolumeButtonId))
        LogError("playback", "player toolbar: the volume button could not be made");
}

CSize CPlayerToolBarWnd::VolumeButtonSize() const {
    return m_btnVolume.GetFrameSize();
}

void CPlayerToolBarWnd::OnSize(UINT type, int cx, int cy) {
    // The base runs first, then the controls are placed for the new width, and only then is the
    // window painted, so that the painted background matches the new positions.
    CWnd::OnSize(type, cx, cy);
    LayoutControls(cx);
    Invalidate(TRUE);
    UpdateWindow();
}

// Places the position bar just left of the middle and works from there: the buttons go leftwards,
// each one's x found from the one before, and the time texts go to the right of the bar. The order
// of the two loops is therefore the order on the screen from right to left.
void CPlayerToolBarWnd::LayoutControls(int width) {
    // The height in which controls are centered. With no scaling it is 50 - 8 = 42, so a control
    // 20 high gets its top at 11.
    const int band = SY(50) - 2 * SX(4);
    const auto place = [band](CWnd* control, int x, CSize size) {
        if (control && Live(*control))
            control->MoveWindow(x, (band - size.cy) / 2, size.cx, size.cy);
    };
    const int x0 = width / 2 - SX(8);
    CRect bar(0, 0, 0, 0);
    if (Live(m_positionBar)) {
        // Only the size of this rectangle is used, so it does not matter that it is in screen
        // coordinates. The bar keeps the size it was created with.
        m_positionBar.GetWindowRect(&bar);
        place(&m_positionBar, x0, bar.Size());
    }
    const CSize volume = VolumeButtonSize();
    // With no scaling, a width of 800 and a volume frame 20 wide, x0 is 392 and the volume button
    // starts at 392 - 36 - 20 = 336. The next-media button then lands at 306 and the
    // previous-media button at 276.
    int x = x0 - SX(36) - volume.cx;
    place(&m_btnVolume, x, volume);
    // Both media buttons take the volume button's size instead of their own, which keeps the three
    // of them even.
    for (CRoundButton* media : {&m_btnNextMedia, &m_btnPreviousMedia}) {
        x = x - SX(10) - volume.cx;
        place(media, x, volume);
    }
    const CSize play(m_btnPlay.GetFrameWidth(), m_btnPlay.GetFrameHeight());
    x = x - SX(10) - play.cx;
    place(&m_btnPlay, x, play);
    place(&m_btnPause, x, play);
    // The next-frame button's size serves for the previous-frame and snapshot buttons too, so
    // their images should have the same frame size.
    const CSize step(m_btnNextFrame.GetFrameWidth(), m_btnNextFrame.GetFrameHeight());
    for (CRoundButton* button : {&m_btnNextFrame, &m_btnPreviousFrame, &m_btnSnapshot}) {
        x = x - SX(10) - step.cx;
        place(button, x, step);
    }
    CRect client(0, 0, 0, 0);
    if (Live(m_positionBar))
        m_positionBar.GetClientRect(&client);
    // The texts follow the bar's client width. Without a bar that width is 0 and they start at x0
    // itself.
    const int textX = x0 + client.Width();
    if (Live(m_timeText))
        m_timeText.MoveWindow(textX, SY(18), SX(55), SY(11));
    if (Live(m_durationText))
        m_durationText.MoveWindow(textX + SX(55), SY(18), SX(55), SY(11));
}

void CPlayerToolBarWnd::OnPaint() {
    // The paint DC is made before the test for an empty area, because making it validates the
    // update region; returning without it would bring WM_PAINT back again and again.
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    CMemoryPaint paint(target, client);
    paint.dc().FillSolidRect(paint.Rect(), CUITheme::GetColor025());
    paint.Flush();
}

void CPlayerToolBarWnd::OnLButtonDown(UINT flags, CPoint point) {
    // A click on the bare toolbar takes the keyboard focus away from whichever window had it.
    SetFocus();
    CWnd::OnLButtonDown(flags, point);
}

// --- buttons ------------------------------------------------------------------------------------

void CPlayerToolBarWnd::DisableControls() {
    // The buttons only change their look here, while the position bar is really disabled as a
    // window.
    for (CRoundButton* button : {&m_btnPlay, &m_btnPause, &m_btnPreviousMedia, &m_btnNextMedia,
                                 &m_btnPreviousFrame, &m_btnNextFrame, &m_btnSnapshot})
        if (Live(*button))
            button->SetEnabledLook(FALSE);
    if (Live(m_positionBar))
        m_positionBar.EnableWindow(FALSE);
}

void CPlayerToolBarWnd::UpdateButtonStates() {
    const CTDocument* document = GetCurrentDocument();
    // Without a document or a window the controls keep the state they had last.
    if (!document || !GetSafeHwnd())
        return;
    // Forward steps need a playhead before the end, backward steps one within the timeline. The
    // step handlers ask the document the same questions again, so they do not rely on the buttons
    // being up to date.
    const BOOL beforeEnd = document->IsPlayheadBeforeEnd() ? TRUE : FALSE;
    const BOOL within = document->IsPlayheadWithinTimeline() ? TRUE : FALSE;
    // A timeline can be played when it has elements, or when its begin and end differ even though
    // it has none. The position bar follows the same rule.
    const BOOL playable = document->GetTotalElementCount() != 0 ||
                                  !SameFields(document->GetBegin(), document->GetEnd())
                              ? TRUE
                              : FALSE;
    const auto look = [](CRoundButton& button, BOOL enabled) {
        if (Live(button))
            button.SetEnabledLook(enabled);
    };
    look(m_btnNextFrame, beforeEnd);
    look(m_btnNextMedia, beforeEnd);
    look(m_btnPreviousFrame, within);
    look(m_btnPreviousMedia, within);
    look(m_btnPlay, playable);
    // Pause always looks enabled, so it can be used whenever it is visible.
    look(m_btnPause, TRUE);
    look(m_btnSnapshot, document->CanTakeSnapshot() ? TRUE : FALSE);
    if (Live(m_positionBar))
        m_positionBar.EnableWindow(playable);
}

void CPlayerToolBarWnd::SetTimeDisplay(int frames) {
    // Frames count as thirtieths of a second here, so the number passed in must come from a time
    // at that rate: 95 is 3 whole seconds and 5 / 30, shown as "00:03". The bar takes the frame
    // number itself.
    m_timeText.SetText(FormatPlayerTime(frames / 30 + (frames % 30) / 30.0));
    if (Live(m_timeText))
        m_timeText.Refresh();
    if (Live(m_positionBar))
        m_positionBar.SetPosition(frames);
}

void CPlayerToolBarWnd::OnPlay() {
    // Only the document is told to play. The buttons are swapped when the preview calls
    // OnPreviewPlay, so they follow what the preview does and not the click.
    if (CTDocument* document = GetCurrentDocument())
        document->StartPlayback();
}

void CPlayerToolBarWnd::OnPause() {
    if (GetCurrentDocument())
        PausePreviewPlayer();
}

void CPlayerToolBarWnd::AfterPlayheadStep(CTDocument& document) {
    // The display is set from the playhead after the step, so it shows where the document really
    // put it, which need not be one frame away after a jump to a snap point.
    UpdateButtonStates();
    SetTimeDisplay(PlayerFrameCount(PlayheadTime(document)));
}

void CPlayerToolBarWnd::OnPreviousFrame() {
    CTDocument* document = GetCurrentDocument();
    // Tested here as well because the command can arrive by other ways than the button, whose look
    // may be out of date.
    if (!document || !document->IsPlayheadWithinTimeline())
        return;
    document->StepPlayheadBack();
    AfterPlayheadStep(*document);
}

void CPlayerToolBarWnd::OnPreviousMedia() {
    CTDocument* document = GetCurrentDocument();
    if (!document || !document->IsPlayheadWithinTimeline())
        return;
    document->PlayheadToPreviousSnapPoint();
    AfterPlayheadStep(*document);
}

void CPlayerToolBarWnd::OnNextFrame() {
    CTDocument* document = GetCurrentDocument();
    if (!document || !document->IsPlayheadBeforeEnd())
        return;
    document->StepPlayheadForward();
    AfterPlayheadStep(*document);
}

void CPlayerToolBarWnd::OnNextMedia() {
    CTDocument* document = GetCurrentDocument();
    if (!document || !document->IsPlayheadBeforeEnd())
        return;
    document->PlayheadToNextSnapPoint();
    AfterPlayheadStep(*document);
}

void CPlayerToolBarWnd::ToggleMute() {
    if (Live(m_btnVolume))
        m_btnVolume.ToggleMute();
}

// --- the document's notifications ---------------------------------------------------------------

int CPlayerToolBarWnd::OnDocumentNotify(CObservable*, CObserverNotificationData* data) {
    CTDocument* document = GetCurrentDocument();
    // A notification is also ignored when there is no current document, because several cases read
    // the playhead from it.
    if (!data || !document)
        return 0;
    switch (data->kind) {
    case 18:
        if (m_preview)
            m_preview->StepForward();
        break;
    case 19:
        if (m_preview)
            m_preview->StepBack();
        break;
    // These kinds move the preview alone; the time text, the position bar and the buttons are left
    // as they are.
    case 20:
    case 21:
        if (m_preview)
            m_preview->SeekToPlayhead();
        break;
    case 22:
    case 23:
        // While the flag is up, OnPreviewPosition drops what the preview reports. Otherwise a
        // position from before the seek could be written back to the document and undo the move.
        m_seeking = 1;
        SeekToPlayheadTime(*document);
        m_seeking = 0;
        UpdateButtonStates();
        break;
    case 25:
        // The length may have changed what can be played or stepped to, so the button states are
        // worked out after it.
        ShowDocumentLength(*document);
        UpdateButtonStates();
        break;
    case 26:
    case 27:
        // Without a preview this case does nothing at all, unlike the seek above, which still
        // updates the time display.
        if (m_preview) {
            m_preview->SeekTo(PlayheadTime(*document));
            UpdateButtonStates();
            SetTimeDisplay(PlayerFrameCount(PlayheadTime(*document)));
        }
        break;
    default:
        break;
    }
    return 0;
}

void CPlayerToolBarWnd::SeekToPlayheadTime(CTDocument& document) {
    const CTimeStamp playhead = PlayheadTime(document);
    SetTimeDisplay(PlayerFrameCount(playhead));
    // An empty document has no picture to seek to, so only the display is changed.
    if (!document.IsEmpty() && m_preview)
        m_preview->SeekTo(playhead);
}

void CPlayerToolBarWnd::ShowDocumentLength(CTDocument& document) {
    if (document.IsEmpty()) {
        if (Live(m_positionBar))
            m_positionBar.SetRange(0, 1000);
        // The bar's range is set before its position here and in the other branch, so the position
        // is always given against the range it belongs to.
        SetTimeDisplay(0);
        m_durationText.SetText(L"/" + FormatPlayerTime(0));
        m_timeText.SetText(FormatPlayerTime(0));
    } else {
        const CTimeStamp d = document.GetDuration();
        // The thousandths are parts of a frame, so they are added to the frames before dividing by
        // the rate: 2 seconds, 15 frames and 500 thousandths at 30 give 2 + 15500 / 30000, about
        // 2.52 seconds.
        const double seconds = d.seconds + (d.frames * 1000.0 + d.thousandths) / (d.rate * 1000.0);
        m_durationText.SetText(L"/" + FormatPlayerTime(seconds));
        // The range is in frames, the same unit as PlayerFrameCount, so the playhead's frame
        // number can be used as a position directly.
        if (Live(m_positionBar))
            m_positionBar.SetRange(0, d.frames + d.rate * d.seconds);
        SetTimeDisplay(PlayerFrameCount(PlayheadTime(document)));
    }
    for (CPreviewStatic* text : {&m_durationText, &m_timeText})
        if (Live(*text))
            text->Refresh();
}

// --- the position bar and the preview's position -----------------------------------------------

LRESULT CPlayerToolBarWnd::OnPositionBarMoved(WPARAM position, LPARAM) {
    const int p = static_cast<int>(position);
    // The bar's position is a frame number at 30 a second: 95 becomes 3 seconds and 5 frames. The
    // text is changed even when there is no document to move.
    const CTimeStamp t(p / 30, p % 30, 0, 30);
    m_timeText.SetText(FormatPlayerTime(p / 30 + (p % 30) / 30.0));
    if (Live(m_timeText))
        m_timeText.Refresh();
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return 1;
    // Raised for the whole move, so that a position still coming from the preview cannot replace
    // the playhead the user is dragging.
    m_seeking = 1;
    // Without a time selection the handles stand with the playhead and move with it.
    document->SetPlayheadTime(t);
    document->RebuildSnapPoints();
    if (CTrackViewerLink* view = document->GetView())
        view->Invalidate(CRect(0, 0, 0, 0), 1);
    // The preview comes last, when the playhead and the snap points already stand at the new time.
    if (!document->IsEmpty() && m_preview)
        m_preview->SeekTo(t);
    m_seeking = 0;
    return 1;
}

LRESULT CPlayerToolBarWnd::OnPlayerPosition(WPARAM frames, LPARAM update) {
    // A position posted before playback stopped must not move the display back.
    const bool stopped = !m_preview || m_preview->IsStopped();
    if (!stopped && update)
        SetTimeDisplay(static_cast<int>(frames));
    // Done even when the position was not shown, since the playhead may have moved and the step
    // buttons depend on it.
    UpdateButtonStates();
    return 1;
}

void CPlayerToolBarWnd::OnPreviewPosition(void* user, const CTimeStamp* time, int update, int end) {
    auto* self = static_cast<CPlayerToolBarWnd*>(user);
    // This can run on the controller's thread, so the handle is read once from the atomic member
    // and that one copy is used for the test and for the message.
    const HWND window = self ? self->m_window.load() : nullptr;
    if (!window || !time || self->m_seeking.load()) {
        LogInfo("playback", "player toolbar: a preview position was dropped");
        return;
    }
    // The message carries whole frames only. The document gets the full time below, with its
    // thousandths.
    const auto frames = static_cast<WPARAM>(PlayerFrameCount(*time));
    // The controller reports the end outside its clock lock, so the send cannot wait on it.
    if (end)
        ::SendMessage(window, kMsgPlayerToolbarPosition, frames, update);
    else
        ::PostMessage(window, kMsgPlayerToolbarPosition, frames, update);
    // At the end of play this runs after the toolbar has handled the sent message; for a posted
    // one it may well run before.
    if (CTDocument* document = GetCurrentDocument())
        document->SetPlayheadFromPlayer(*time, end);
}

// --- play and stop ------------------------------------------------------------------------------

CRFLayerView* CPlayerToolBarWnd::LayerView() const {
    // A view set on the toolbar takes precedence; otherwise the canvas pane is asked on every
    // call, so no pointer to its view is kept. The result is null when there is no pane.
    if (m_layerView)
        return m_layerView;
    const CCanvasWnd* canvas = GetCanvasPane();
    return canvas ? canvas->GetView().get() : nullptr;
}

void CPlayerToolBarWnd::OnPreviewPlay(void* user) {
    auto* self = static_cast<CPlayerToolBarWnd*>(user);
    if (!self)
        return;
    // The state is set at once on the calling thread, ahead of the window test and the controls,
    // so the preview counts as playing even when the toolbar has no window.
    if (self->m_preview)
        self->m_preview->SetPlayState(2);
    const HWND window = self->m_window.load();
    if (!window)
        return;
    // Windows live on the main thread; the controller may call from its own.
    CallOnMainThread([self, window] {
        // The window may have been destroyed while the call waited for the main thread, so the
        // handle is tested again before the controls are touched.
        if (::IsWindow(window))
            self->ApplyPlaying();
    });
}

void CPlayerToolBarWnd::OnPreviewStop(void* user) {
    auto* self = static_cast<CPlayerToolBarWnd*>(user);
    if (!self)
        return;
    // The counterpart of the play callback: the state changes at once and the controls follow on
    // the main thread.
    if (self->m_preview)
        self->m_preview->SetPlayState(1);
    const HWND window = self->m_window.load();
    if (!window)
        return;
    CallOnMainThread([self, window] {
        if (::IsWindow(window))
            self->ApplyStopped();
    });
}

void CPlayerToolBarWnd::ApplyPlaying() {
    if (CRFLayerView* view = LayerView()) {
        // The canvas tool is switched off while playing; ApplyStopped decides whether it comes
        // back.
        view->SetToolEnabled(0);
        view->Invalidate(FALSE);
    }
    if (Live(m_btnPlay))
        m_btnPlay.ShowWindow(SW_HIDE);
    if (Live(m_btnPause))
        m_btnPause.ShowWindow(SW_SHOW);
    Redraw(m_btnPlay);
    Redraw(m_btnPause);
    UpdateButtonStates();
}

void CPlayerToolBarWnd::ApplyStopped() {
    if (CRFLayerView* view = LayerView()) {
        // In pan mode the tool stays off after playback too, since switching it on regardless
        // would override the mode the user is in.
        view->SetToolEnabled(view->IsPanMode() ? 0 : 1);
        view->Invalidate(TRUE);
    }
    if (CTDocument* document = GetCurrentDocument())
        document->RebuildSnapPoints();
    if (Live(m_btnPlay))
        m_btnPlay.ShowWindow(SW_SHOW);
    if (Live(m_btnPause))
        m_btnPause.ShowWindow(SW_HIDE);
    Redraw(m_btnPlay);
    Redraw(m_btnPause);
    UpdateButtonStates();
}

// --- tooltips -----------------------------------------------------------------------------------

void CPlayerToolBarWnd::ShowTipBelowRight(const CWnd& control, const CString& text) {
    // GetWindowRect gives screen coordinates, which suit a tip window that is not a child of this
    // toolbar. The tip's corner is the control's lower right one.
    CRect rect;
    control.GetWindowRect(&rect);
    if (CTipWindow* tip = GetMainFrameTipWindow())
        ShowTipWindowText(tip, POINT{rect.right, rect.bottom}, text, L"", kTipDelayMs, kTipShowMs,
                          0);
}

LRESULT CPlayerToolBarWnd::OnButtonHover(WPARAM button, LPARAM) {
    // The message carries the button's address as a number. It is only compared with the toolbar's
    // own buttons and never used as a pointer, so an unknown value shows nothing.
    for (CRoundButton* own : {&m_btnPlay, &m_btnPause, &m_btnPreviousMedia, &m_btnNextMedia,
                              &m_btnPreviousFrame, &m_btnNextFrame, &m_btnSnapshot})
        if (reinterpret_cast<WPARAM>(own) == button && Live(*own))
            ShowTipBelowRight(*own, own->GetImageText());
    return 1;
}

LRESULT CPlayerToolBarWnd::OnVolumeHover(WPARAM button, LPARAM) {
    // The volume button is of a different class and keeps its tip text elsewhere, hence a handler
    // of its own with the same address test.
    if (reinterpret_cast<WPARAM>(&m_btnVolume) == button && Live(m_btnVolume))
        ShowTipBelowRight(m_btnVolume, m_btnVolume.GetToolTip());
    return 1;
}

LRESULT CPlayerToolBarWnd::OnHideTip(WPARAM, LPARAM) {
    HideTipWindowText(GetMainFrameTipWindow());
    return 1;
}

// --- snapshot -----------------------------------------------------------------------------------

void CPlayerToolBarWnd::OnSnapshot() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    CString path;
    // On failure nothing more is shown here, and path is not used.
    if (!document->TakeSnapshot(path))
        return;
    COptions* options = GetOptions();
    // Both notices are on by default, so they appear when the options are absent or cannot be
    // locked.
    int showMessage = 1;
    int addToMediaBin = 1;
    if (options) {
        // The guard is confined to this block, so the options are not held locked while the modal
        // box below waits for the user.
        LockedHolderGuard<CSnapshotOptions> guard(options->GetSnapshotOptions());
        if (const CSnapshotOptions* snapshot = guard.LockOptionsGroup()) {
            showMessage = snapshot->snapshotShowMessage;
            addToMediaBin = snapshot->snapshotAddFilesToMediaBin;
        }
    }
    if (showMessage) {
        CCustomMsgBox box(this);
        box.m_strCaption = kProductName;
        box.m_strText = Text(L"IDS_SNAPSHOT_FRAME_CAPTURED", L"The captured file is saved to:") +
                        L"\n\n" + path;
        box.m_nButtonSet = CCustomMsgBox::kOK;
        if (CThemeImage* icon = CUITheme::GetMsgHelpImage())
            box.m_hIconBitmap = icon->GetBitmap();
        box.m_bShowAgainOption = 1;
        box.DoModal();
        if (options) {
            // Locked anew after the box has closed, to store the user's choice: ticking the box
            // writes 0, and the next snapshot then skips this message.
            LockedHolderGuard<CSnapshotOptions> guard(options->GetSnapshotOptions());
            if (CSnapshotOptions* snapshot = guard.LockOptionsGroup())
                snapshot->snapshotShowMessage = box.m_bDontShowAgain ? 0 : 1;
        }
    }
    if (addToMediaBin) {
        // Our paths join with slashes; a backslash still counts as a separator.
        const int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
        // Without a separator both searches give -1 and the whole path is the name. In "a/b\c.png"
        // they give 1 and 3, and the text after the later one is "c.png".
        const CString name = slash < 0 ? path : path.Mid(slash + 1);
        const CString text = InsertIntoText(
            Text(L"IDS_SNAPSHOT_SAVED_MSG", L"\"%s\" has been added to the Media Library."), name);
        CRect rect;
        GetWindowRect(&rect);
        // The delay is 0, so this notice appears at once, where the hover tips wait kTipDelayMs
        // first. It stands at the toolbar's own lower right corner, as no single control belongs
        // to it.
        if (CTipWindow* tip = GetMainFrameTipWindow())
            ShowTipWindowText(tip, POINT{rect.right, rect.bottom}, text, L"", 0, kTipShowMs, 0);
    }
}
