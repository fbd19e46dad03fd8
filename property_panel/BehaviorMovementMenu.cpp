/*
 * Turns fixed tables of curves into the labels of a loaded menu and into the list that later
 * lookups read. Menu items are found by command id and the three pop-ups by position, so the
 * tables and the menu resource have to agree on both. LoadMovementMenu has to run first; the two
 * find functions then search only the list and never touch the menu.
 */
#include "property_panel/BehaviorMovementMenu.h"

#include "platform/win/Log.h"
#include "shell/MultiLanguage.h"

#include <iterator>

namespace {

struct Text {
    const wchar_t* id;
    const wchar_t* english;
};

struct Curve {
    const wchar_t* suffix; // of the entry's string id, after the pop-up's
    Text name;             // the menu item's short text
};

// The nine curves of each pop-up, in menu order.
constexpr Curve kCurves[] = {
    {L"_SINE", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_SINE", L"Sine"}},
    {L"_QUAD", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_QUAD", L"Quad"}},
    {L"_CUBIC", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_CUBIC", L"Cubic"}},
    {L"_QUART", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_QUART", L"Quart"}},
    {L"_QUINT", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_QUINT", L"Quint"}},
    {L"_EXPO", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_EXPO", L"Expo"}},
    {L"_CIRC", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_CIRC", L"Circ"}},
    {L"_BACK", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_BACK", L"Back"}},
    {L"_ELASTIC", {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_ELASTIC", L"Elastic"}},
};

// Curve i has the command firstCommand + i and the easing easingIds[i]: Cubic (i = 2) of Ease Out
// is command 34104 and easing 9. Reordering kCurves therefore means reordering the three id arrays
// and the menu resource too.
struct Popup {
    int position; // in sub-menu 0
    Text name;
    UINT firstCommand;
    int easingIds[9]; // of the curves, in kCurves' order
};

constexpr Popup kPopups[] = {
    {1,
     {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_EASE_BOTH", L"Ease Both"},
     34084,
     {4, 7, 10, 13, 16, 19, 22, 25, 28}},
    {2,
     {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_EASE_IN", L"Ease In"},
     34093,
     {2, 5, 8, 11, 14, 17, 20, 23, 26}},
    {3,
     {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_EASE_OUT", L"Ease Out"},
     34102,
     {3, 6, 9, 12, 15, 18, 21, 24, 27}},
};

struct TopItem {
    UINT command;
    int easingId;
    Text name; // the menu's and the button's
};

// These commands enclose the pop-ups' 34084 to 34110, so all entries together fill
// kFirstMovementCommand to kLastMovementCommand without a gap.
constexpr TopItem kBounce{34083, 30, {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_BOUNCE", L"Bounce"}};
constexpr TopItem kLinear{34111, 1, {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_LINEAR", L"Linear"}};
// The behaviour list's own id for the elastic-out curve; the animation menu's Spring is 27.
constexpr TopItem kSpring{34112, 32, {L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_SPRING", L"Spring"}};

CString Lookup(const CString& id, const CString& english) {
    return GetMultiLanguage()->GetString(L"PropertyBehavior", id, english);
}

void AddTopItem(CMenu& popup, const TopItem& item, MovementList& items) {
    const CString text = Lookup(item.name.id, item.name.english);
    // The command is passed twice: first to find the item, then as its new id, since ModifyMenu
    // replaces the id along with the text.
    popup.ModifyMenu(item.command, MF_BYCOMMAND | MF_STRING, item.command, text);
    items.push_back({int(item.command), item.easingId, text});
}

void AddPopup(CMenu& menu, const Popup& popup, MovementList& items) {
    const CString name = Lookup(popup.name.id, popup.name.english);
    // Null when that position holds no pop-up; its nine curves then stay out of the list, while
    // the other entries still load.
    const HMENU sub = ::GetSubMenu(menu.GetSafeHmenu(), popup.position);
    if (!sub) {
        LogError("property_panel", "the movement menu lacks its pop-up %d", popup.position);
        return;
    }
    // The same sub-menu handle goes back in with MF_POPUP, because the text alone would leave a
    // plain item that opens nothing.
    menu.ModifyMenu(UINT(popup.position), MF_BYPOSITION | MF_POPUP | MF_STRING,
                    reinterpret_cast<UINT_PTR>(sub), name);
    const CString english = CString(popup.name.english) + L" - ";
    for (size_t i = 0; i < std::size(kCurves); ++i) {
        const Curve& curve = kCurves[i];
        const UINT command = popup.firstCommand + UINT(i);
        ::ModifyMenu(sub, command, MF_BYCOMMAND | MF_STRING, command,
                     Lookup(curve.name.id, curve.name.english));
        // The menu shows the short "Cubic", but the list keeps the long text, in English "Ease Out
        // - Cubic", since the button shows it without the pop-up's name around it.
        items.push_back(
            {int(command), popup.easingIds[i],
             Lookup(CString(popup.name.id) + curve.suffix, english + curve.name.english)});
    }
}

} // namespace

bool LoadMovementMenu(CMenu& menu, MovementList& items) {
    // Destroying the menu invalidates its handle, so whoever borrows it must let go before this
    // call.
    menu.DestroyMenu();
    items.clear();
    if (!menu.LoadMenu(kMovementMenuId)) {
        LogError("property_panel", "the movement menu %u is missing", kMovementMenuId);
        return false;
    }
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) {
        LogError("property_panel", "the movement menu %u holds no pop-up", kMovementMenuId);
        // Unlike the failure above, this one leaves the menu loaded, with an empty list.
        return false;
    }
    AddTopItem(*popup, kBounce, items);
    for (const Popup& p : kPopups)
        AddPopup(*popup, p, items);
    AddTopItem(*popup, kLinear, items);
    AddTopItem(*popup, kSpring, items);
    return true;
}

// The result points into the list and is valid only until the list is changed or filled again.
const MovementItem* FindMovementItem(const MovementList& items, int command) {
    for (const MovementItem& item : items)
        if (item.commandId == command)
            return &item;
    return nullptr;
}

CString FindMovementText(const MovementList& items, int easingId) {
    for (const MovementItem& item : items)
        if (item.easingId == easingId)
            return item.text;
    return CString();
}
