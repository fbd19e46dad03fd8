// CPlayerToolBarWnd: the transport strip above the timeline. Its buttons ask the current
// document to play, pause, step and jump the playhead, or to take a snapshot; as an observer of
// the document it turns playhead moves into seeks of the canvas preview; and the preview's
// callbacks swap Play and Pause, switch the canvas tools off while playing and keep the time
// texts and the playhead moving. Main thread, except the preview callbacks (see there).
#pragma once

#include "controls/RFProgress.h"
#include "controls/RoundButton.h"
#include "document/Observable.h"
#include "document/TimeStamp.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/String.h"
#include "playback/PlayerVolumeControl.h"
#include "playback/PreviewStatic.h"

#include <atomic>
#include <memory>

class CRFEditablePreviewController;
class CRFLayerView;
class CTDocument;

inline constexpr UINT kPlayerPositionBarId = 2037;
inline constexpr UINT kPlayerPlayId = 2038;
inline constexpr UINT kPlayerPauseId = 2039;
inline constexpr UINT kPlayerPreviousFrameId = 2040;
inline constexpr UINT kPlayerPreviousMediaId = 2041;
inline constexpr UINT kPlayerNextFrameId = 2042;
inline constexpr UINT kPlayerNextMediaId = 2043;
inline constexpr UINT kPlayerSnapshotId = 3026;
inline constexpr UINT kPlayerTimeTextId = 2133;
inline constexpr UINT kPlayerDurationTextId = 2134;
inline constexpr const wchar_t* kPlayerToolbarClass = L"KestraRFPlayerToolbar";
// The preview's position, to the toolbar: wParam frames at 30 per second, lParam the update
// flag.
inline constexpr UINT kMsgPlayerToolbarPosition = WM_USER + 101; // 1125

// "mm:ss" up to an hour (60:00 at exactly 3600 s), "h:mm:ss" beyond; every part truncated.
CString FormatPlayerTime(double seconds);
// Frames at 30 per second of a time: frames + rate x seconds, the thousandths dropped.
int PlayerFrameCount(const CTimeStamp& time);
// The language text with its first "%s" replaced by the value; everything else in it stays
// literal, so a translated text can never act as a format.
CString InsertIntoText(const CString& text, const CString& value);

// What the toolbar asks of the preview: the controller's operations it uses. The canvas's
// controller stands behind it in the program; tests record the calls.
class IPlayerToolbarPreview {
public:
    using PlayCallback = void (*)(void* user);
    using PositionCallback = void (*)(void* user, const CTimeStamp* time, int update, int end);

    virtual ~IPlayerToolbarPreview() = default;
    virtual void SetCallbacks(PlayCallback onPlay, PlayCallback onStop, PositionCallback position,
                              void* user) = 0;
    virtual void StepForward() = 0;
    virtual void StepBack() = 0;
    virtual void SeekToPlayhead() = 0;
    virtual void SeekTo(const CTimeStamp& time) = 0;
    // 1 stopped, 2 playing, as the frame reads it.
    virtual void SetPlayState(int state) = 0;
    // Read under the controller's state lock.
    virtual int IsStopped() const = 0;
};

class CPlayerToolBarWnd : public CWnd, public CObserver {
public:
    CPlayerToolBarWnd();
    ~CPlayerToolBarWnd() override;
    CPlayerToolBarWnd(const CPlayerToolBarWnd&) = delete;
    CPlayerToolBarWnd& operator=(const CPlayerToolBarWnd&) = delete;

    using CWnd::Create;
    // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN with the edit pane's id for it.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    // Keeps the canvas's controller and registers the three callbacks with the toolbar as
    // their user value. The frame calls it once, after the canvas and edit panes exist.
    void SetPreviewController(std::shared_ptr<CRFEditablePreviewController> controller);
    // The same over any preview (tests).
    void SetPreview(std::shared_ptr<IPlayerToolbarPreview> preview);
    std::shared_ptr<CRFEditablePreviewController> GetPreviewController() const {
        return m_previewController;
    }
    // The canvas view whose tools playback switches off; the canvas pane's view unless set.
    void SetLayerView(CRFLayerView* view) { m_layerView = view; }

    // The observer operation; other kinds than the playhead's and the layout's are ignored.
    int OnDocumentNotify(CObservable* source, CObserverNotificationData* data);
    int Notify(CObservable* source, CObserverNotificationData* data) override {
        return OnDocumentNotify(source, data);
    }

    // The enabled look of every button but the volume's, and the position bar's state, from
    // the current document. The frame calls it on its refresh message too.
    void UpdateButtonStates();
    void RefreshButtonStates() { UpdateButtonStates(); }
    // Every button with the disabled look and the position bar disabled.
    void DisableControls();
    // The time text for the frame count, repainted at once, and the position bar moved there.
    void SetTimeDisplay(int frames);

    // The snapshot command: the document takes it, then the message box and the tip say where
    // it went, as the snapshot options say.
    void OnSnapshot();
    // The volume button's mute toggle, as a click does (the frame's Alt+M).
    void ToggleMute();

    // The preview's callbacks (user = the toolbar). Play and stop may come from the
    // controller's threads: the play state is set at once and the windows change on the main
    // thread. The position comes from its threads and only posts or sends the position message
    // and moves the document's playhead.
    static void OnPreviewPlay(void* user);
    static void OnPreviewStop(void* user);
    static void OnPreviewPosition(void* user, const CTimeStamp* time, int update, int end);

    // Places the controls in the band for the client width.
    void LayoutControls(int width);

    CRoundButton& PlayButton() { return m_btnPlay; }
    CRoundButton& PauseButton() { return m_btnPause; }
    CRoundButton& PreviousMediaButton() { return m_btnPreviousMedia; }
    CRoundButton& NextMediaButton() { return m_btnNextMedia; }
    CRoundButton& PreviousFrameButton() { return m_btnPreviousFrame; }
    CRoundButton& NextFrameButton() { return m_btnNextFrame; }
    CRoundButton& SnapshotButton() { return m_btnSnapshot; }
    CRFProgress& PositionBar() { return m_positionBar; }
    CPreviewStatic& TimeText() { return m_timeText; }
    CPreviewStatic& DurationText() { return m_durationText; }
    CPlayerVolumeControlButton& VolumeButton() { return m_btnVolume; }
    int IsSeeking() const { return m_seeking.load(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnDestroy() override;

    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void CreateButton(CRoundButton& button, const wchar_t* text, UINT id, const CThemeImage* image,
                      const CString& tip);
    void CreateVolumeButton();
    void CreateTimeText(CPreviewStatic& text, const CString& initial, UINT id, COLORREF color,
                        bool right);
    CSize VolumeButtonSize() const;

    // Commands.
    void OnPlay();
    void OnPause();
    void OnPreviousFrame();
    void OnNextFrame();
    void OnPreviousMedia();
    void OnNextMedia();
    // The common end of the four steps: the buttons, then the playhead's time.
    void AfterPlayheadStep(CTDocument& document);

    // Messages.
    LRESULT OnPositionBarMoved(WPARAM position, LPARAM);
    LRESULT OnPlayerPosition(WPARAM frames, LPARAM update);
    LRESULT OnButtonHover(WPARAM button, LPARAM);
    LRESULT OnVolumeHover(WPARAM button, LPARAM);
    LRESULT OnHideTip(WPARAM, LPARAM);

    // The layout-change kind: the duration text and the position bar's range.
    void ShowDocumentLength(CTDocument& document);
    // The seek the toolbar itself causes: the display, then a seek unless the document is empty.
    void SeekToPlayheadTime(CTDocument& document);
    void ShowTipBelowRight(const CWnd& control, const CString& text);
    void ApplyPlaying();
    void ApplyStopped();
    CRFLayerView* LayerView() const;

    CRoundButton m_btnPlay;
    CRoundButton m_btnPause;
    CRoundButton m_btnPreviousMedia;
    CRoundButton m_btnNextMedia;
    CRoundButton m_btnPreviousFrame;
    CRoundButton m_btnNextFrame;
    CPlayerVolumeControlButton m_btnVolume;
    CRFProgress m_positionBar;
    CRoundButton m_btnSnapshot;
    CPreviewStatic m_timeText;
    CPreviewStatic m_durationText;
    std::atomic<int> m_seeking{0};
    std::shared_ptr<CRFEditablePreviewController> m_previewController;
    std::shared_ptr<IPlayerToolbarPreview> m_preview;

    // Read by the position callback on the controller's threads.
    std::atomic<HWND> m_window{nullptr};
    CRFLayerView* m_layerView = nullptr;
};
