// CPreviewToolbar: the transport bar along the bottom of a media preview dialog: Play or Pause,
// the seek bar, the current time and the duration, Full screen or Exit full screen. In full
// screen it turns translucent and can slide down out of the way.
#pragma once

#include "controls/RoundButton.h"
#include "platform/mfc/Animation.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/String.h"
#include "playback/PreviewProgress.h"
#include "playback/PreviewStatic.h"

#include <memory>

class CFont;

// Commands of the toolbar's buttons and the messages it sends its dialog.
inline constexpr UINT kPreviewPlayId = 2096;
inline constexpr UINT kPreviewPauseId = 2097;
inline constexpr UINT kPreviewFullScreenId = 2098;
inline constexpr UINT kPreviewProgressId = 2099;
inline constexpr UINT kPreviewToolbarId = 2100;
inline constexpr UINT kPreviewExitFullScreenId = 2101;
inline constexpr UINT kPreviewTimeTextId = 2102;
inline constexpr UINT kPreviewEnterFullScreenMessage = 1250;
inline constexpr UINT kPreviewLeaveFullScreenMessage = 1251;
inline constexpr UINT kPreviewPlayMessage = 1252;
inline constexpr UINT kPreviewPauseMessage = 1253;
inline constexpr UINT kPreviewSeekMessage = 1254;

// "%01d:%02d:%02d" of whole hours, minutes and seconds.
CString FormatPreviewTime(double seconds);

class CPreviewToolbar : public CWnd {
public:
    explicit CPreviewToolbar(double durationSeconds);

    using CWnd::Create;
    BOOL Create(CWnd* parent);

    void SetAudioMode();
    void SetImageMode();
    void SetCurrentTime(double seconds);
    void SetFullScreenLook(bool on);
    void SetAlpha(BYTE alpha);
    // The slide: hiding is SetSlideOffset(0) then SlideTo(band height), showing the reverse.
    void SetSlideOffset(int start);
    void SlideTo(int target);
    void ApplySlideOffset();
    bool IsSliding() const;
    int GetSlideValue() const;

    void LayoutControls();

    const CString& GetCurrentTimeText() const { return m_currentTimeText; }
    const CString& GetDurationText() const { return m_durationText; }
    bool IsFullScreen() const { return m_fullScreen != 0; }

    CRoundButton& PlayButton() { return m_btnPlay; }
    CRoundButton& PauseButton() { return m_btnPause; }
    CRoundButton& FullScreenButton() { return m_btnFullScreen; }
    CRoundButton& ExitFullScreenButton() { return m_btnExitFullScreen; }
    CPreviewProgress& Progress() { return m_progress; }
    CPreviewStatic& TimeText() { return m_timeText; }

    static constexpr double kSlideSeconds = 0.7;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HRESULT InitAnimation();
    void CreateButton(CRoundButton& button, const wchar_t* text, UINT id, const CThemeImage* image);
    void SendToDialog(UINT message, WPARAM wParam = 0) const;
    void PostToDialog(UINT message) const;

    CString m_currentTimeText = L"0:00:00";
    CString m_durationText = L"/0:00:00";
    CFont* m_font = nullptr;
    CPreviewStatic m_timeText;
    int m_fullScreen = 0;
    CPreviewProgress m_progress;
    CRoundButton m_btnPlay;
    CRoundButton m_btnPause;
    CRoundButton m_btnFullScreen;
    CRoundButton m_btnExitFullScreen;

    // The slide: pure acceleration over 0.7 s.
    CAnimationObjects m_animation;
    std::shared_ptr<CAnimationVariable> m_slideVariable;
};
