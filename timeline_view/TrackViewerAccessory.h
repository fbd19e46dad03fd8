// CTrackViewerAccessory: the strip under the track title column with the track-height slider,
// which gives every track one height, a flag icon and the round "Add Track" button. The height
// factor is the document's; the slider mirrors it. Main thread only.
#pragma once

#include "controls/RFSlider.h"
#include "controls/RoundButton.h"
#include "platform/mfc/Wnd.h"
#include "timeline_view/TimelineMessages.h"

class CThemeImage;

class CTrackViewerAccessory : public CWnd {
public:
    CTrackViewerAccessory() = default;
    ~CTrackViewerAccessory() override;

    using CWnd::Create;
    // Registers the window class and creates the visible child window.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id = kTrackViewerAccessoryId);

    // The track height of a factor (0 to 30): 55 at 30 up to 205 at 0, at 100 %.
    static int TrackHeightForFactor(int factor);

    int GetHeightFactor() const { return m_heightFactor; }
    CRFSlider& GetSlider() { return m_slider; }
    CRoundButton& GetAddTrackButton() { return m_addTrack; }
    const CRect& GetIconRect() const { return m_iconRect; }

    // Message 2024: wParam the factor, lParam not 0 to move the slider too. Answers 1.
    LRESULT OnTrackHeightChanged(WPARAM factor, LPARAM updateSlider);
    // 4024 and 4025 from the round button: its tip shows and hides.
    LRESULT OnButtonHover(WPARAM control, LPARAM);
    LRESULT OnButtonLeave(WPARAM, LPARAM);
    // Command 2021: a new track at the end of the timeline, undoable; nothing without a document.
    void OnAddTrack();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

    DECLARE_MESSAGE_MAP()

private:
    void Layout();

    CRFSlider m_slider;
    CRoundButton m_addTrack;
    CThemeImage* m_icon = nullptr;   // the theme's
    CThemeImage* m_button = nullptr; // the theme's
    CRect m_iconRect;
    int m_heightFactor = 30;
    CString m_addTrackTip;
};
