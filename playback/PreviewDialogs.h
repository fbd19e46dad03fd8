// The three media preview dialogs: a video played with its transport bar, a sound file as a
// short bar, a still image drawn fitted. The video and image dialogs can fill the monitor, where
// the bar turns translucent and slides away while the mouse rests.
#pragma once

#include "controls/RFDialog.h"
#include "imaging/DIB.h"
#include "playback/PreviewPlayerWnd.h"
#include "playback/PreviewToolbar.h"

#include <memory>
#include <string>

namespace QorVE {
class IQorVideoEngine;
}

inline constexpr UINT kPreviewDialogTemplate = 314;
// Posted to the application's main window when a preview dialog closes.
inline constexpr UINT kPreviewClosedMessage = 1266;
// From the player's notifications, posted to the dialog itself.
inline constexpr UINT kPreviewFrameShownMessage = 1125;
inline constexpr UINT kPreviewRangeMessage = 1126;
inline constexpr UINT kPreviewTimeMessage = 1127;

struct PreviewDialogLimits {
    int maxWidth;
    int maxHeight;
    int minWidth;
    int minHeight;
};
inline constexpr PreviewDialogLimits kVideoPreviewLimits{960, 610, 350, 200};
inline constexpr PreviewDialogLimits kImagePreviewLimits{1000, 700, 300, 150};

struct PreviewInitialPlacement {
    CSize size;
    CPoint origin;
    bool centerOnOpen = false;
};

// The dialog size for a picture of width x height fitted into the area (the work area of the
// monitor nearest a remembered point, else the given monitor rectangle), at the dialog's origin.
PreviewInitialPlacement ComputeInitialSize(int width, int height, const PreviewDialogLimits& limits,
                                           const CPoint* remembered, const CRect& monitorRect);

// What the three dialogs share: the caption, the remembered position and the full screen.
class CPreviewDialogBase : public CRFDialog {
public:
    CPreviewDialogBase(std::wstring fileName, std::wstring path);

    void SetMonitorRect(const CRect& rect) { m_monitorRect = rect; }
    CPreviewToolbar* GetToolbar() { return m_toolbar.get(); }
    bool IsFullScreenMode() const { return m_fullScreen != 0; }
    bool IsToolbarShown() const { return m_toolbarShown != 0; }
    const std::wstring& GetPath() const { return m_path; }

    void DrawCaption(CDC* dc, const CRect& clipBox) override;

    static constexpr UINT_PTR kIdleTimer = 102;
    static constexpr UINT kIdleMs = 2000;

protected:
    BOOL InitializePreview(const CSize& size, bool allowOffMonitorCenter);
    // A picture's dialog: sized to the picture within the limits, at the remembered place.
    BOOL InitializeSizedPreview(int width, int height, const PreviewDialogLimits& limits);
    void EnterFullScreen();
    void LeaveFullScreen();
    void OnIdleTimer(const CRect& remembered);
    // Full screen: brings the bar back when the cursor moved; true when the move is handled.
    bool OnFullScreenMouseMove(CPoint screen);
    void ClosePreview();
    CRect BandRect(const CRect& client) const;
    bool RememberedPosition(CPoint* point) const;

    std::wstring m_fileName;
    std::wstring m_path;
    CRect m_monitorRect{0, 0, 0, 0};
    std::unique_ptr<CPreviewToolbar> m_toolbar;
    int m_fullScreen = 0;
    int m_toolbarShown = 1;
    CRect m_savedWindowRect{0, 0, 0, 0};
    CPoint m_lastCursor{-10000, -10000};
    int m_centerOnOpen = 0;
};

// The video and sound dialogs play through the single-file player.
class CPreviewPlayingDialog : public CPreviewDialogBase {
public:
    CPreviewPlayingDialog(std::wstring fileName, std::wstring path, double duration);

    // Opens the player on its window, loads the file and plays it.
    bool StartPlayback(QorVE::IQorVideoEngine* engine, int videoReader, int rotation);
    CPreviewPlayerWnd* GetPlayerWnd() { return m_playerWnd.get(); }
    bool IsPaused() const { return m_paused != 0; }

    static constexpr UINT kOpenedMessage = WM_USER + 620; // private: Opened, on the UI thread

protected:
    void RegisterNotifications();
    bool HandlePlayerMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Space: a quick press toggles; held for a second while paused it does nothing.
    bool HandleSpace(const MSG* msg, UINT_PTR spaceTimer);
    void Play();
    virtual void ApplyOpened(bool ok) = 0;
    void ShowPlaying(bool playing);

    double m_duration = 0;
    std::unique_ptr<CPreviewPlayerWnd> m_playerWnd;
    int m_lastKey = -1;
    int m_spaceConsumed = 0;
    int m_paused = 0;
};

class CPreviewVideoDialog : public CPreviewPlayingDialog {
public:
    CPreviewVideoDialog(std::wstring fileName, std::wstring path, int width, int height,
                        double duration);

    BOOL OnInitDialog() override;
    void LayoutClient(const CRect& client) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static constexpr UINT_PTR kSpaceTimer = 1424;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void ApplyOpened(bool ok) override;

private:
    int m_width;
    int m_height;
};

class CPreviewAudioDialog : public CPreviewPlayingDialog {
public:
    CPreviewAudioDialog(std::wstring fileName, std::wstring path, double duration);

    BOOL OnInitDialog() override;
    void LayoutClient(const CRect& client) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    static constexpr UINT_PTR kSpaceTimer = 1425;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void ApplyOpened(bool ok) override;
};

class CPreviewImageDialog : public CPreviewDialogBase {
public:
    CPreviewImageDialog(std::wstring fileName, std::wstring path, int width, int height);

    BOOL OnInitDialog() override;
    void LayoutClient(const CRect& client) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const CRect& GetPictureRect() const { return m_pictureRect; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;

private:
    void Paint();

    int m_width;
    int m_height;
    CDIBPtr m_image;
    CRect m_pictureRect{0, 0, 0, 0};
};
