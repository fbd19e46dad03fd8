// CFrameWnd: a program's top-level frame. Its window class (double clicks, redrawn on resize,
// window background), its accelerator table translated before the focus window sees a key, the
// menu handle it keeps, a close that destroys it and, for the main window, ends the message loop,
// and an object that deletes itself once its window is gone, as frames do. Main thread only.
#pragma once

#include "platform/mfc/Menu.h"
#include "platform/mfc/Wnd.h"

// Frame styles beside the window styles; kept in the style, they change nothing here.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;

// The class frames are made of unless PreCreateWindow names another.
inline constexpr const wchar_t* kAfxFrameOrViewClass = L"AfxFrameOrView";

class CFrameWnd : public CWnd {
public:
    using CWnd::Create;
    // Screen coordinates; the object must come from new, since the frame deletes itself.
    BOOL Create(LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect,
                CWnd* parent = nullptr, LPCWSTR menuName = nullptr, DWORD exStyle = 0);
    BOOL LoadAccelTable(LPCWSTR name);
    // Creates the frame from the resources of the id: its title (the string's text before the
    // first '\n') and its accelerator table, when they exist; default position and size. The
    // frame class has no icon picture on this platform.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent = nullptr,
                           void* context = nullptr);
    // The menu the frame keeps (no bar is drawn); the previous one is the caller's.
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    HACCEL m_hAccelTable = nullptr;
    // Items of the frame's pop-up menus that no window on the command route handles, and that
    // no update-UI handler enables, are greyed before the menu shows.
    BOOL m_bAutoMenuEnable = TRUE;

protected:
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    HMENU m_menu = nullptr;
};
