/*
 * Asks the windows along the command route how one menu item or control should look, and applies
 * their answer. DoUpdate carries a CCmdUI from window to window; a handler answers through Enable,
 * SetCheck, SetRadio or SetText, which act on the menu item at m_nIndex or on the control
 * m_pOther. UpdateDialogControls does this for a window's child controls, with a new CCmdUI per
 * control so that one control's m_bEnableChanged cannot affect the next.
 */
#include "platform/mfc/CmdUI.h"

#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/ControlSupport.h"

namespace rf::mfc::detail {
CWnd* NextOnCommandRoute(const CWnd* wnd);
} // namespace rf::mfc::detail

void CCmdUI::Enable(BOOL on) {
    if (m_pMenu)
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    else if (m_pOther)
        m_pOther->EnableWindow(on);
    // Set even when there is nothing to enable, since DoUpdate reads it to learn that a handler
    // has decided.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    if (m_pMenu)
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON))
        m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}

// Menus here have no bullet mark; the check mark stands for it.
void CCmdUI::SetRadio(BOOL on) {
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(LPCWSTR text) {
    if (m_pOther && text) {
        m_pOther->SetWindowText(text);
        return;
    }
    if (!m_pMenu || !text)
        return;
    // ModifyMenu replaces the item's flags, so grey and check mark are read first and passed back
    // in; 0xFFFFFFFF means there is no such item.
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    if (state == 0xFFFFFFFF)
        return;
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)),
                        m_nID, text);
}

BOOL CCmdUI::DoUpdate(CWnd* target, BOOL disableIfNoHandler) {
    if (m_nID == 0 || !target)
        return FALSE;
    for (CWnd* wnd = target; wnd; wnd = rf::mfc::detail::NextOnCommandRoute(wnd)) {
        m_bContinueRouting = FALSE;
        if (wnd->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr) &&
            !m_bContinueRouting)
            return TRUE;
    }
    // A handler that called Enable and then ContinueRouting keeps its decision. Otherwise the
    // route is walked again for a command handler; the non-null probe makes OnCmdMsg report a
    // match without running it.
    if (disableIfNoHandler && !m_bEnableChanged) {
        bool handler = false;
        for (CWnd* wnd = target; wnd && !handler; wnd = rf::mfc::detail::NextOnCommandRoute(wnd)) {
            int probe = 0;
            handler = wnd->OnCmdMsg(m_nID, static_cast<int>(CN_COMMAND), nullptr, &probe);
        }
        Enable(handler);
    }
    return FALSE;
}

void CWnd::UpdateDialogControls(CWnd* target, BOOL disableIfNoHandler) {
    for (CWnd* control : rf::mfc::detail::ChildWindows(this)) {
        const int id = control->GetDlgCtrlID();
        if (id == 0 || id == 0xFFFF || id == -1)
            continue;
        CCmdUI state;
        state.m_nID = static_cast<UINT>(id);
        state.m_pOther = control;
        // The bar's or dialog's own handler first, then the target's route.
        if (OnCmdMsg(state.m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr))
            continue;
        // Only push buttons go grey for want of a handler; check boxes, radio buttons and
        // other controls keep their state.
        BOOL disable = disableIfNoHandler;
        if (disable) {
            // The type bits mean something else in other window classes, so the DLGC_BUTTON answer
            // is needed too.
            const bool button = (control->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) != 0;
            const DWORD type = control->GetStyle() & BS_TYPEMASK;
            if (!button || type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON ||
                type == BS_GROUPBOX || type == BS_AUTO3STATE)
                disable = FALSE;
        }
        state.DoUpdate(target, disable);
    }
}
