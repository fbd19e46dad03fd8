#include "platform/mfc/CmdUI.h"

#include "platform/mfc/Wnd.h"

namespace rf::mfc::detail {
CWnd* NextOnCommandRoute(const CWnd* wnd);
} // namespace rf::mfc::detail

void CCmdUI::Enable(BOOL on) {
    if (m_pMenu)
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    if (m_pMenu)
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

// Menus here have no bullet mark; the check mark stands for it.
void CCmdUI::SetRadio(BOOL on) {
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(LPCWSTR text) {
    if (!m_pMenu || !text)
        return;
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
