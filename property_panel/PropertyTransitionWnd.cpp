/*
 * Shows one transition's type and turns the user's choice of another into an undoable command. The
 * pane hands over a list through SetProperties, which caches a raw pointer to its first transition
 * and puts the type's name on the button. A menu choice reaches WindowProc and then OnTypeChosen,
 * which issues a command and leaves the button alone; the new name appears when the pane routes
 * the change back to OnModelChanged. That way a choice, an undo and a redo refresh the text by the
 * same path.
 */
#include "property_panel/PropertyTransitionWnd.h"

#include "controls/DpiScale.h"
#include "document/LibraryItems.h"
#include "editing/TransitionCommands.h"
#include "platform/win/Log.h"
#include "properties/TransitionProperty.h"
#include "property_panel/PageLabel.h"
#include "shell/MultiLanguage.h"

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

} // namespace

CPropertyTransitionWnd::CPropertyTransitionWnd(CPropertyWnd* pane) : CPropertySubWnd(pane, kType) {
    m_hasClose = 1;
}

int CPropertyTransitionWnd::Height() {
    return Y(65);
}

// The type is used directly as an index, so entry i of the table has to describe type i;
// reordering the table would show wrong names.
CString CPropertyTransitionWnd::TypeName(int type) {
    if (type < 0 || type >= static_cast<int>(TransitionLibraryItems.size()))
        return CString();
    return GetTransitionItemDisplayName(TransitionLibraryItems[static_cast<size_t>(type)]);
}

int CPropertyTransitionWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CPropertySubWnd::OnCreate(cs) == -1)
        return -1;
    CreatePageLabel(m_typeLabel, this, kLabelId, CRect(0, 0, X(35), X(24)),
                    GetMultiLanguage()->GetString(kLibraryTransitionSection,
                                                  L"IDS_LIBRARY_TRANSITION_TYPE", L"Type:"),
                    true);
    // A refused button is logged and the page is still created, which is why later code tests the
    // handle before moving or repainting it.
    if (!m_typeButton.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, X(200), Y(24)),
                             this, kTypeButtonId))
        LogError("property_panel", "the transition page's type button was refused");
    BuildTypeMenu();
    m_typeButton.m_nFirstCommand = kFirstTypeCommand;
    m_typeButton.m_nLastCommand = kLastTypeCommand;
    // The pane creates the page with the height from its table row, so cs->cy is that height; the
    // pane later stacks pages by it.
    m_layoutHeight = cs->cy;
    return 0;
}

void CPropertyTransitionWnd::BuildTypeMenu() {
    CMenu& menu = m_typeButton.m_menu;
    // LoadMenu attaches a fresh handle, so a menu from an earlier run has to go first.
    menu.DestroyMenu();
    if (!menu.LoadMenu(kTypeMenuId)) {
        LogError("property_panel", "the transition type menu %u is missing", kTypeMenuId);
        return;
    }
    CMenu* categories = menu.GetSubMenu(0);
    if (!categories)
        return;
    // The menu's categories stand in the category list's order, after its "All".
    for (int position = 0; position < categories->GetMenuItemCount(); ++position) {
        // Name 0 is "All", which has no submenu, so position 0 takes name 1 and position 4 takes
        // name 5.
        const size_t row = static_cast<size_t>(position) + 1;
        const HMENU sub = ::GetSubMenu(categories->GetSafeHmenu(), position);
        if (!sub || row >= TransitionCategoryNames.size())
            continue;
        categories->ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP | MF_STRING,
                               reinterpret_cast<UINT_PTR>(sub),
                               GetTransitionCategoryDisplayName(TransitionCategoryNames[row]));
    }
    for (const TransitionItemInfo& item : TransitionLibraryItems) {
        const UINT command = kFirstTypeCommand + static_cast<UINT>(item.type);
        // A search by command also descends into the submenus, so one call on the category level
        // finds an item in whichever category it stands. The value 0xFFFFFFFF means the menu has
        // no such command, and the item is skipped.
        if (categories->GetMenuState(command, MF_BYCOMMAND) != 0xFFFFFFFF)
            categories->ModifyMenu(command, MF_BYCOMMAND | MF_STRING, command,
                                   GetTransitionItemDisplayName(item));
    }
}

void CPropertyTransitionWnd::OnSize(UINT type, int cx, int cy) {
    if (m_typeLabel.GetSafeHwnd() && m_typeButton.GetSafeHwnd()) {
        const int y = X(10) + Y(30);
        m_typeLabel.MoveWindow(X(50), y, X(35), X(24), TRUE);
        m_typeButton.MoveWindow(X(50) + X(35) + X(2), y, X(200), Y(24), TRUE);
    }
    CPropertySubWnd::OnSize(type, cx, cy);
}

bool CPropertyTransitionWnd::SetProperties(const PropertyList& properties) {
    if (!CPropertySubWnd::SetProperties(properties)) {
        // The base has turned the list down, so nothing here vouches for the old pointer any
        // longer; with null, later notifications and menu choices do nothing.
        m_transition = nullptr;
        return false;
    }
    // The raw pointer stays valid because the base's stored list shares ownership of the same
    // object. A first property of another class gives null, and the title below becomes empty.
    m_transition = dynamic_cast<CTransitionProperty*>(properties.front().get());
    UpdateTypeText();
    if (GetSafeHwnd()) {
        SetWindowText(m_transition ? m_transition->GetName() : CString());
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return true;
}

void CPropertyTransitionWnd::UpdateTypeText() {
    if (!m_transition)
        return;
    m_typeButton.m_strText = TypeName(m_transition->GetTransitionType());
    if (m_typeButton.GetSafeHwnd()) {
        m_typeButton.Invalidate();
        m_typeButton.UpdateWindow();
    }
}

void CPropertyTransitionWnd::OnModelChanged(const CObserverNotificationData&) {
    UpdateTypeText();
}

// The command number gives the type by subtraction: 34010 - 34003 is type 7. Choosing the current
// type issues nothing, so no empty step enters the undo history.
void CPropertyTransitionWnd::OnTypeChosen(UINT command) {
    if (!m_transition || command < kFirstTypeCommand || command > kLastTypeCommand)
        return;
    // The command needs shared ownership, so the cast is repeated on the stored list. It succeeds
    // whenever m_transition is set, since SetProperties got that pointer from the same first
    // element.
    const auto transition = std::dynamic_pointer_cast<CTransitionProperty>(m_properties.front());
    const int oldType = transition->GetTransitionType();
    const int newType = static_cast<int>(command - kFirstTypeCommand);
    if (newType != oldType)
        IssueTransitionChangeTypeCommand(transition, oldType, newType);
}

void CPropertyTransitionWnd::RemoveProperty() {
    if (m_properties.empty())
        return;
    if (auto transition = std::dynamic_pointer_cast<CTransitionProperty>(m_properties.front()))
        IssueTransitionRemoveCommand(TransitionList{std::move(transition)});
}

LRESULT CPropertyTransitionWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SUBMENU_COMMAND) {
        OnTypeChosen(static_cast<UINT>(wParam));
        return 1;
    }
    return CPropertySubWnd::WindowProc(message, wParam, lParam);
}
