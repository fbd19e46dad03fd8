// The player toolbar's volume control: an image button that mutes and unmutes on a click, and
// the small see-through pop-up with an upright slider that opens above it while the mouse rests
// on it. Both edit "ApplicationVolume" of the generic options (0 to 100), which the preview's
// sound reads for every buffer; muted means a volume of 0. The slider runs from 0 at the top
// (volume 100) to 100 at the bottom (volume 0). Main thread only.
#pragma once

#include "controls/OwnerDraw.h"
#include "controls/RFSlider.h"
#include "platform/mfc/Button.h"
#include "platform/mfc/Dialog.h"

#include <memory>

// To the owner button: wParam = the new muted flag.
constexpr UINT WM_VOLUME_MUTE_CHANGED = WM_USER + 250;
// To the owner button: the mouse left the pop-up, so the hide timer starts again.
constexpr UINT WM_VOLUME_POPUP_LEFT = WM_USER + 251;
// To the button's parent, wParam = the button: show its tooltip, and hide it again.
constexpr UINT WM_VOLUMEBUTTON_HOVER = WM_USER + 3002;
constexpr UINT WM_VOLUMEBUTTON_LEAVE = WM_USER + 3003;

constexpr UINT kPlayerVolumeButtonId = 32826;
constexpr UINT kVolumeSliderId = 32828;

class CVolumeControlDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 32827;
    static constexpr BYTE kOpacity = 209;

    CVolumeControlDlg() = default;

    // Created hidden with the button as its parent; the button's handle is the one told about
    // volume changes.
    BOOL CreatePopup(CWnd* button);

    // Mute keeps the slider position for the next unmute and moves the slider to the bottom;
    // unmute returns to it (to the top when it was the bottom). The button is not told.
    void SetMute(int mute);
    // One step per wheel notch, forward raising the volume by 1; tells the button.
    void StepByWheel(int steps);

    CRFSlider& Slider() { return m_slider; }
    int GetSavedPosition() const { return m_savedPosition; }
    HWND GetOwnerButton() const { return m_hOwnerButton; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnSliderMoved();
    // "ApplicationVolume" = 100 - position, then the button learns whether that is silence.
    void StoreAndTell(int position);

    CRFSlider m_slider;
    HWND m_hOwnerButton = nullptr;
    int m_tracking = 0;
    int m_savedPosition = 0;
};

class CPlayerVolumeControlButton : public CButton {
public:
    static constexpr UINT kHideTimer = 1;
    static constexpr UINT kHideDelayMs = 500;
    static constexpr UINT kHoverTimeMs = 500;

    CPlayerVolumeControlButton() = default;
    ~CPlayerVolumeControlButton() override;

    // The unmuted image with the tooltip shown while unmuted ("Mute"), then the muted image
    // with its tooltip ("Unmute").
    void SetImages(const StripImage& unmuted, const CString& unmutedTip, const StripImage& muted,
                   const CString& mutedTip);
    void SetBackgroundColor(COLORREF color) { m_backgroundColor = color; }
    void SetMuted(int muted) { m_muted = muted ? 1 : 0; }
    int IsMuted() const { return m_muted; }
    // One state frame of the current image.
    CSize GetFrameSize() const;
    // The muted tooltip while muted, else the unmuted one.
    const CString& GetToolTip() const { return m_muted ? m_mutedTip : m_unmutedTip; }
    // What a click does, for the frame's Alt+M: flips the flag, sets the pop-up's slider and
    // repaints.
    void ToggleMute();

    // The frame the next paint shows.
    int CurrentFrame() const;
    CVolumeControlDlg* GetPopup() const { return m_popup.get(); }
    bool IsPopupShown() const;
    // Opens the pop-up above the button and lets it have the wheel.
    void ShowPopup();

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // A pop-up from the template when there is none; false when it could not be made.
    bool EnsurePopup();
    void OnWheel(LPARAM hookData);
    // Hides the pop-up and gives the wheel back.
    void ClosePopup();
    const StripImage& CurrentImage() const { return m_muted ? m_mutedImage : m_unmutedImage; }

    COLORREF m_backgroundColor = 0;
    StripImage m_unmutedImage;
    StripImage m_mutedImage;
    int m_tracking = 0;
    int m_captured = 0;
    CString m_unmutedTip;
    CString m_mutedTip;
    int m_pressed = 0;
    int m_hover = 0;
    int m_enabled = 1;
    std::unique_ptr<CVolumeControlDlg> m_popup;
    int m_muted = 0;
};
