// CControlBar: a pane of controls placed by its frame or dialog. It tells its fixed size and,
// on WM_IDLEUPDATECMDUI, brings its controls' states up to date (OnUpdateCmdUI, typically with
// UpdateDialogControls). Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"

class CFrameWnd;

constexpr UINT WM_IDLEUPDATECMDUI = 0x0363; // wParam: disable controls nobody answers for

// Bar styles (GetBarStyle/SetBarStyle).
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_BORDER_3D = 0x1000;

class CControlBar : public CWnd {
public:
    // The size the bar wants; the window's own size unless a bar says otherwise.
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
    // target: the frame the bar lives in, null when it lives in a dialog.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;

    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style) { m_dwStyle = style; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DWORD m_dwStyle = 0;
};
