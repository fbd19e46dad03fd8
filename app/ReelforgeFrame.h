// CReelforgeFrame: the editor's one top-level window. Here it is made from resource 128 under
// the window class a second instance looks for, paints the theme's background, lets second
// instances reach it and comes to the front when one asks. Its panes, title bar, menus and
// commands grow on it.
#pragma once

#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/MessageMap.h"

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

    // 1 while a production runs with the frame hidden.
    int m_producing = 0;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;

    DECLARE_MESSAGE_MAP()

private:
    CInstanceWindowListener m_otherInstances;
};
