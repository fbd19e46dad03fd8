/*
 * Shows the easing of a clip's animations and turns a menu choice into one command for the whole
 * set. SetProperties and OnModelChanged both fill m_animations, and UpdateTitle then writes the
 * button text and the window title from it. A choice arrives as WM_SUBMENU_COMMAND, is translated
 * through the kEasings table and is issued for every animation held. With an empty list, choosing
 * an easing or removing does nothing.
 */
#include "property_panel/PropertyAnimationWnd.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "editing/AnimationCommands.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "property_panel/PageLabel.h"
#include "shell/MultiLanguage.h"

namespace {

constexpr wchar_t kSection[] = L"TrackElementMenu";

struct EasingItem {
    UINT command;
    int easingId;
    const wchar_t* textId;
    const wchar_t* english;
};

// One row links a menu command, an easing id and its text, and both lookups below search it. The
// commands must stay within kFirstEasingCommand to kLastEasingCommand; the easing ids follow no
// order, for example 2907 stands for 19 and 2908 for 1.
constexpr EasingItem kEasings[] = {
    {2906, 0, L"IDS_POPMENU_ANIMATION_EASING_AUTO", L"Auto"},
    {2907, 19, L"IDS_POPMENU_ANIMATION_EASING_EXPONENTIAL", L"Exponential In/Out"},
    {2908, 1, L"IDS_POPMENU_ANIMATION_EASING_LINEAR", L"Linear"},
    {2909, 27, L"IDS_POPMENU_ANIMATION_EASING_SPRING", L"Spring"},
    {2910, 30, L"IDS_POPMENU_ANIMATION_BOUNCE", L"Bounce"},
};

CString Text(const EasingItem& item) {
    return GetMultiLanguage()->GetString(kSection, item.textId, item.english);
}

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

} // namespace

CPropertyAnimationWnd::CPropertyAnimationWnd(CPropertyWnd* pane) : CPropertySubWnd(pane, kType) {
    m_hasClose = 1;
}

int CPropertyAnimationWnd::Height() {
    return Y(80);
}

// A linear search over five rows; -1 cannot be mistaken for an easing, as the ids in the table
// start at 0.
int CPropertyAnimationWnd::EasingOfCommand(UINT command) {
    for (const EasingItem& item : kEasings)
        if (item.command == command)
            return item.easingId;
    return -1;
}

// An animation may carry an easing the menu does not offer, and the button is then left without
// text.
CString CPropertyAnimationWnd::EasingName(int easingId) {
    for (const EasingItem& item : kEasings)
        if (item.easingId == easingId)
            return Text(item);
    return CString();
}

// Only a failure of the base refuses the window. A missing button or menu is logged and the page
// still opens.
int CPropertyAnimationWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CPropertySubWnd::OnCreate(cs) == -1)
        return -1;
    CreatePageLabel(m_label, this, kLabelId, CRect(0, 0, X(138), X(24)),
                    GetMultiLanguage()->GetString(kSection, L"IDS_POPMENU_ANIMATION_ENABLE_EASING",
                                                  L"Animation Movement") +
                        L":",
                    true);
    if (!m_easingButton.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                               CRect(0, 0, X(127), Y(24)), this, kEasingButtonId))
        LogError("property_panel", "the animation page's easing button was refused");
    CMenu& menu = m_easingButton.m_menu;
    // The menu is loaded into the button's own member, so it lives as long as the button does.
    if (menu.LoadMenu(kEasingMenuId)) {
        // Items are found by command id, so their order in the resource does not matter. Each
        // keeps its id and gets its text in the current language.
        if (CMenu* popup = menu.GetSubMenu(0))
            for (const EasingItem& item : kEasings)
                popup->ModifyMenu(item.command, MF_BYCOMMAND | MF_STRING, item.command, Text(item));
    } else {
        LogError("property_panel", "the easing menu %u is missing", kEasingMenuId);
    }
    // These bounds tell the button which commands are its own, so a new easing row needs them
    // widened too.
    m_easingButton.m_nFirstCommand = kFirstEasingCommand;
    m_easingButton.m_nLastCommand = kLastEasingCommand;
    return 0;
}

void CPropertyAnimationWnd::OnSize(UINT type, int cx, int cy) {
    // A size message can arrive before both controls exist, so neither is moved until then.
    if (m_label.GetSafeHwnd() && m_easingButton.GetSafeHwnd()) {
        // Without scaling the row starts at 10 + 30 = 40, and the button at 138 + 20 + 5 = 163,
        // which leaves 5 between it and the label.
        const int y = X(10) + Y(30);
        m_label.MoveWindow(X(20), y, X(138), X(24), TRUE);
        m_easingButton.MoveWindow(X(138) + X(20) + X(5), y, X(127), Y(24), TRUE);
    }
    CPropertySubWnd::OnSize(type, cx, cy);
}

bool CPropertyAnimationWnd::SetProperties(const PropertyList& properties) {
    // Cleared before the base is asked, so a refused list leaves no animations from the previous
    // selection to be edited.
    m_animations.clear();
    if (!CPropertySubWnd::SetProperties(properties))
        return false;
    for (const std::shared_ptr<CPropertyBase>& property : properties)
        if (auto animation = std::dynamic_pointer_cast<CAnimationProperty>(property))
            m_animations.push_back(std::move(animation));
    UpdateTitle();
    return true;
}

void CPropertyAnimationWnd::OnModelChanged(const CObserverNotificationData& data) {
    // The list is replaced, not extended, and objects of other types in the notification are
    // passed over.
    m_animations.clear();
    for (const std::shared_ptr<CTObject>& object : data.objects)
        if (auto animation = std::dynamic_pointer_cast<CAnimationProperty>(object))
            m_animations.push_back(std::move(animation));
    if (!m_animations.empty())
        UpdateTitle();
}

void CPropertyAnimationWnd::UpdateTitle() {
    if (m_animations.empty())
        return;
    // The text is stored even before the button has a window, so that its first paint shows it.
    m_easingButton.m_strText = EasingName(m_animations.back()->GetEasingId());
    if (m_easingButton.GetSafeHwnd()) {
        m_easingButton.Invalidate();
        m_easingButton.UpdateWindow();
    }
    CString title = m_animations.front()->GetName();
    // Three animations whose first is called "Move" give the title "Move (3)"; a single one shows
    // its name alone.
    if (m_animations.size() > 1) {
        CString count;
        count.Format(L" (%d)", static_cast<int>(m_animations.size()));
        title += count;
    }
    if (GetSafeHwnd()) {
        SetWindowText(title);
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
}

void CPropertyAnimationWnd::OnEasingChosen(UINT command) {
    if (m_animations.empty())
        return;
    const int chosen = EasingOfCommand(command);
    // A command outside the table falls back to the easing the last animation already has, the one
    // named on the button.
    const int easing = chosen >= 0 ? chosen : m_animations.back()->GetEasingId();
    IssueAnimationChangeEasingFuncCommand(m_animations, easing);
}

void CPropertyAnimationWnd::RemoveProperty() {
    // The whole list goes to the document in one call, so the removal is one step rather than one
    // per animation.
    if (m_animations.empty())
        return;
    if (CTDocument* document = GetCurrentDocument())
        document->RemoveSelectedAnimations(m_animations);
}

LRESULT CPropertyAnimationWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The command id travels in wParam, and 1 reports the message as handled.
    if (message == WM_SUBMENU_COMMAND) {
        OnEasingChosen(static_cast<UINT>(wParam));
        return 1;
    }
    return CPropertySubWnd::WindowProc(message, wParam, lParam);
}
