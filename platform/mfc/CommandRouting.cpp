// Command routing of CWnd: message-map command entries, the update-UI check before a command runs,
// and the fall-back of a child window's menu commands to its parent.
#include "platform/mfc/CmdUI.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/RangeControls.h"
#include "platform/mfc/Wnd.h"

namespace rf::mfc::detail {

// A child's unhandled menu commands go to its parent, up to the top-level window (the frame).
CWnd* NextOnCommandRoute(const CWnd* wnd) {
    // A window without WS_CHILD ends the route even if it has an owner.
    if (!wnd || !wnd->GetSafeHwnd() || !(wnd->GetStyle() & WS_CHILD))
        return nullptr;
    return wnd->GetParent();
}

} // namespace rf::mfc::detail

namespace {

// Records what the update-UI handlers decide about a command that has no menu item.
class EnabledProbe : public CCmdUI {
public:
    // Starts as TRUE, so a command without an update handler counts as enabled.
    BOOL enabled = TRUE;
    void Enable(BOOL on) override {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
    // There is no item to check or rename. SetRadio needs no override because it calls SetCheck.
    void SetCheck(int) override {}
    void SetText(LPCWSTR) override {}
};

// Command entries fill pfnCmd and leave pfn null. Notification codes are compared by their low 16
// bits, because OnCmdMsg has only those left: a code of -2 in the table matches 0xFFFE.
bool CodeMatches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code) {
    if (e.nMessage != message || e.pfn != nullptr || e.pfnCmd == nullptr)
        return false;
    return message == WM_NOTIFY ? LOWORD(e.nCode) == LOWORD(code) : e.nCode == code;
}

// Commands from the system's range (0xF000 and up) are the window manager's, never greyed.
constexpr UINT kFirstSystemCommand = 0xF000;

void UpdateMenuItems(CWnd* owner, HMENU menu, BOOL disableIfNoHandler) {
    // Handlers may add or remove items, so the count is read again for every position.
    for (int pos = 0; IsMenu(menu) && pos < GetMenuItemCount(menu); ++pos) {
        const UINT id = GetMenuItemID(menu, pos);
        // This id marks an item that opens a submenu. Its items are updated here too, with the
        // same owner.
        if (id == 0xFFFFFFFF) {
            if (HMENU sub = GetSubMenu(menu, pos))
                UpdateMenuItems(owner, sub, disableIfNoHandler);
            continue;
        }
        if (id == 0)
            continue;
        CCmdUI ui;
        ui.m_pMenu = CMenu::FromHandle(menu);
        ui.m_nIndex = static_cast<UINT>(pos);
        ui.m_nIndexMax = static_cast<UINT>(GetMenuItemCount(menu));
        ui.m_nID = id;
        // Update handlers are still asked about system commands; only the greying for want of a
        // handler is switched off.
        ui.DoUpdate(owner, disableIfNoHandler && id < kFirstSystemCommand);
        // A handler may have destroyed the window, and the remaining items would then have no
        // owner to ask.
        if (!IsWindow(owner->GetSafeHwnd()))
            return;
    }
}

// The control's reflected entry of the notification, if it has one; handled tells whether the
// parent must leave the notification alone.
bool Reflect(CWnd* control, const AFX_MSGMAP* controlMap, UINT message, UINT code,
             AFX_NOTIFY* notify) {
    // Maps are walked from the most derived class to the base, so a derived class's entry is found
    // first. The first entry that fits ends the search, even when its answer is false.
    for (const AFX_MSGMAP* map = controlMap; map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage; ++e) {
            if (e->nMessage != WM_REFLECT_BASE + message || e->nCode != code || !e->pfnCmd)
                continue;
            switch (e->nSig) {
            case AfxSig::Command:
                (control->*(e->pfnCmd))();
                return true;
            case AfxSig::CommandEx:
                // The control's handler decides: FALSE lets the parent handle the notification as
                // well.
                return (control->*rf::mfc::detail::LoadHandler<AFX_PMSG_EX>(e->pfnCmd))() != FALSE;
            case AfxSig::Notify:
                if (!notify)
                    return false;
                (control->*rf::mfc::detail::LoadHandler<AFX_PMSG_NOTIFY>(e->pfnCmd))(
                    notify->pNMHDR, notify->pResult);
                return true;
            default:
                return false;
            }
        }
    }
    return false;
}

} // namespace

BOOL CWnd::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    UINT message = WM_COMMAND;
    UINT entryCode = static_cast<UINT>(code);
    // Notifications arrive with WM_NOTIFY in the high word, as OnNotify packs them: a code of -2
    // comes as 0x004EFFFE and is split into WM_NOTIFY and 0xFFFE.
    if (entryCode != CN_UPDATE_COMMAND_UI && HIWORD(entryCode) == WM_NOTIFY) {
        message = WM_NOTIFY;
        entryCode = LOWORD(entryCode);
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage; ++e) {
            if (!CodeMatches(*e, message, entryCode) || id < e->nID || id > e->nLastID)
                continue;
            // These handlers use extra, so their entries are passed over when there is none.
            if ((e->nSig == AfxSig::Update || e->nSig == AfxSig::Notify) && !extra)
                continue;
            // A non-null handlerInfo only asks whether a handler exists; nothing is run or written
            // to it.
            if (handlerInfo)
                return TRUE;
            switch (e->nSig) {
            case AfxSig::Command:
                (this->*(e->pfnCmd))();
                break;
            case AfxSig::Range:
                (this->*rf::mfc::detail::LoadHandler<AFX_PMSG_RANGE>(e->pfnCmd))(id);
                break;
            case AfxSig::Update:
                (this->*rf::mfc::detail::LoadHandler<AFX_PMSG_UPDATE>(e->pfnCmd))(
                    static_cast<CCmdUI*>(extra));
                break;
            case AfxSig::Notify: {
                auto* notify = static_cast<AFX_NOTIFY*>(extra);
                (this->*rf::mfc::detail::LoadHandler<AFX_PMSG_NOTIFY>(e->pfnCmd))(notify->pNMHDR,
                                                                                  notify->pResult);
                break;
            }
            case AfxSig::Message:
            case AfxSig::CommandEx: // reflected entries only
                continue;
            }
            // Nothing of this object is touched after the handler returns, since the handler may
            // have destroyed the window.
            return TRUE;
        }
    }
    return FALSE;
}

// Control notifications go to the control's reflected entries and then to this window's map. Menu
// and accelerator commands pass the update check first and, if not handled here, climb the command
// route.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    const bool fromControl = lParam != 0;
    if (!fromControl) {
        if (id == 0)
            return FALSE;
        // A command its update-UI handler disables must not run from an accelerator either.
        EnabledProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(this, FALSE);
        // TRUE reports the disabled command as dealt with, so it does not climb to a parent that
        // might run it.
        if (!probe.enabled)
            return TRUE;
        // The high word tells a menu from an accelerator; replacing it lets one map entry serve
        // both.
        code = CN_COMMAND;
    }
    // Copied because handlers below may destroy this window; the later checks can then use the
    // handle without reading the object.
    const HWND self = m_hWnd;
    if (fromControl) {
        CWnd* control = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
        if (control && control != this &&
            Reflect(control, control->GetMessageMap(), WM_COMMAND, code, nullptr))
            return TRUE;
        if (!IsWindow(self))
            return TRUE;
    }
    if (OnCmdMsg(id, static_cast<int>(code), nullptr, nullptr))
        return TRUE;
    // A control's notification concerns only its parent, so it stops here.
    if (fromControl || !IsWindow(self))
        return FALSE;
    if (CWnd* next = rf::mfc::detail::NextOnCommandRoute(this))
        return next->OnCommand(wParam, lParam);
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return FALSE;
    LRESULT answer = 0;
    AFX_NOTIFY notify{&answer, header};
    CWnd* control = CWnd::FromHandle(header->hwndFrom);
    // Reflected entries are compared with the full code, unlike the parent's own, which get the
    // packed form below.
    if (control && control != this &&
        Reflect(control, control->GetMessageMap(), WM_NOTIFY, header->code, &notify)) {
        if (result)
            *result = answer;
        return TRUE;
    }
    const int code = static_cast<int>(MAKELONG(LOWORD(header->code), WM_NOTIFY));
    if (!OnCmdMsg(static_cast<UINT>(header->idFrom), code, &notify, nullptr))
        return FALSE;
    // The caller's result is written only when a handler took the notification; answer is 0 unless
    // the handler sets it.
    if (result)
        *result = answer;
    return TRUE;
}

void CWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
    if (!popup || sysMenu)
        return;
    // FALSE leaves items that no handler answers for in the state they have.
    UpdateMenuItems(this, popup->GetSafeHmenu(), FALSE);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
    if (!popup || sysMenu)
        return;
    // With m_bAutoMenuEnable set, commands without a handler on the route are greyed.
    UpdateMenuItems(this, popup->GetSafeHmenu(), m_bAutoMenuEnable);
}
