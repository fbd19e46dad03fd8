// CRFSwitchButton: the recorder's on/off switch, an owner-drawn button showing a track with a
// knob. A click toggles it, a drag of the knob decides by the half where it is released, and the
// parent hears of each press and release through BN_CLICKED; it reads the new state with
// GetState. The owner lends the three pictures and keeps them alive. Main thread only.
#pragma once

#include "controls/OwnerDraw.h"
#include "platform/mfc/Button.h"
#include "platform/mfc/WinGdi.h"

namespace recorder {

class CRFSwitchButton : public CButton {
public:
    static constexpr int kStateOn = 1;
    static constexpr int kStateOff = 2;

    CRFSwitchButton();
    ~CRFSwitchButton() override;

    // offBitmap: the whole switch when off, frame 0 normal, frame 1 disabled; onTrack: the track
    // when on, without the knob; knob: frame 0 normal, frame 1 disabled. Stores only.
    void SetImages(HBITMAP offBitmap, CSize offSize, int offFrames, int offSideBySide,
                   COLORREF background, HBITMAP onTrack, CSize onTrackSize, HBITMAP knob,
                   CSize knobSize, int knobFrames, int knobSideBySide);
    // Repaints when the state changes; sends no notification.
    void SetState(int state);
    int GetState() const { return m_state; }
    // Takes effect at the next repaint, which the owner asks for.
    void SetEnabled(BOOL enabled) { m_enabled = enabled; }
    BOOL IsEnabled() const { return m_enabled; }

    BOOL PreTranslateMessage(MSG* msg) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void PreSubclassWindow() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    DECLARE_MESSAGE_MAP()

private:
    // The knob image's left edge for the stored state.
    int KnobLeft() const;
    bool OnKnob(CPoint point) const;
    // The knob's left edge when it rests at the right end (state on).
    int KnobRightRest() const;

    COLORREF m_background = 0x322B21;
    StripImage m_off;
    StripImage m_onTrack;
    StripImage m_knob;
    int m_enabled = 1;
    int m_hovering = 0;
    int m_dragging = 0;
    int m_pressedOnKnob = 0;
    int m_pressed = 0;
    int m_leaveTracking = 1;
    CPoint m_pressPoint;
    int m_knobPosition = 0;
    int m_state = kStateOff;
    BLENDFUNCTION m_blend = kControlBlend;
};

} // namespace recorder
