// CReelforgeFrame: the editor's one top-level window. Here it is made from resource 128 under
// the window class a second instance looks for, paints the theme's background, lets second
// instances reach it and comes to the front when one asks. Its panes, title bar, menus and
// commands grow on it.
#pragma once

#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/TipWindow.h"

inline constexpr UINT kMainFrameResource = 128;
// WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, as start-up loads the frame.
inline constexpr DWORD kMainFrameStyle = 0xCF8000;

class CReelforgeFrame : public CFrameWnd {
public:
    CReelforgeFrame() = default;
    ~CReelforgeFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    // Message 1262 from a second instance: restore, raise and activate the frame; nothing
    // while a production runs with the frame hidden. The window manager may still keep the
    // focus where it was.
    LRESULT OnBringToFront(WPARAM wParam, LPARAM lParam);
    // The image plug-in host caught a plug-in fault: the project is auto-saved at once.
    LRESULT OnPlugInFault(WPARAM wParam, LPARAM lParam);

    // Message 1226 from a caption button: Close, Maximize, Restore and Minimize run here.
    LRESULT OnCaptionButtonClicked(WPARAM id, LPARAM);
    // Message 1225: the title bar is painted again.
    LRESULT OnRepaintTitleBar(WPARAM, LPARAM);

    // 1 while a production runs with the frame hidden.
    int m_producing = 0;
    // The title bar lays its buttons out again on the next non-client paint.
    int m_layoutNeeded = 1;
    // Set by the Close button before the frame goes.
    int m_closing = 0;
    int m_ncMouseTracking = 0;
    int m_ncButtonPressed = 0;
    // The hover tip the caption buttons share.
    CTipWindow m_tipWindow;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnNcCreate(LPCREATESTRUCT cs) override;
    void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params) override;
    void OnNcPaint() override;
    LRESULT OnNcHitTest(CPoint screenPoint) override;
    void OnNcLButtonDown(UINT hitTest, CPoint screenPoint) override;
    void OnNcLButtonUp(UINT hitTest, CPoint screenPoint) override;
    void OnNcLButtonDblClk(UINT hitTest, CPoint screenPoint) override;
    void OnNcRButtonDown(UINT hitTest, CPoint screenPoint) override;
    void OnNcRButtonUp(UINT hitTest, CPoint screenPoint) override;
    void OnNcMouseMove(UINT hitTest, CPoint screenPoint) override;
    void OnNcMouseHover(UINT hitTest, CPoint screenPoint) override;
    void OnNcMouseLeave() override;
    // A caption button pressed with the capture gets its release as a non-client one.
    void OnLButtonUp(UINT flags, CPoint point) override;

    DECLARE_MESSAGE_MAP()

private:
    // A screen point in window coordinates: (0, 0) is the window's top-left corner.
    CPoint ToWindowPoint(CPoint screenPoint) const;
    // How far a maximised frame hangs over its monitor's work area on each side.
    CRect MaximizedOverhang() const;
    void HideTip();
    // The system menu with Restore, Maximize, Size and Move set for the window's state.
    void TrackSystemMenu(CPoint screenPoint);

    CInstanceWindowListener m_otherInstances;
};
