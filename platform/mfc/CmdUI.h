// CCmdUI: one command's user-interface element (a menu item, or a control of a dialog or bar)
// asked by the update-UI handlers whether it is enabled, checked or how it reads. Main thread
// only.
#pragma once

#include "platform/mfc/Menu.h"

class CWnd;

// What ON_NOTIFY handlers are routed with.
struct AFX_NOTIFY {
    LRESULT* pResult;
    struct NMHDR* pNMHDR;
};

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;
    CCmdUI(const CCmdUI&) = delete;
    CCmdUI& operator=(const CCmdUI&) = delete;

    UINT m_nID = 0;
    UINT m_nIndex = 0; // the item's position in m_pMenu
    CMenu* m_pMenu = nullptr;
    CWnd* m_pOther = nullptr; // the control, when the element is one
    UINT m_nIndexMax = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked (2, indeterminate, shows as checked).
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCWSTR text);
    // The handler leaves the item to the next window of the route.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes the request to target and, while nobody handles it, on up the route of commands;
    // TRUE when a handler answered. Items nobody answers for are disabled only when asked.
    BOOL DoUpdate(CWnd* target, BOOL disableIfNoHandler);
};
