// The "Movement:" menu of the behaviour tabs: the easing curves a phase moves by, loaded from
// menu 34082 and relabelled in the language, with the list that maps each command to its easing
// id and to the long name the tab's button shows. Main thread only.
#pragma once

#include "platform/mfc/Menu.h"
#include "platform/win/String.h"

#include <vector>

struct MovementItem {
    int commandId;
    int easingId;
    CString text;
};

using MovementList = std::vector<MovementItem>;

constexpr UINT kMovementMenuId = 34082;
constexpr UINT kFirstMovementCommand = 34083;
constexpr UINT kLastMovementCommand = 34112;

// Destroys what the menu holds, loads menu 34082 into it, relabels it from section
// "PropertyBehavior" and fills the list in the menu's order. False, logged, when the resource is
// missing; the list then stays empty.
bool LoadMovementMenu(CMenu& menu, MovementList& items);
// The first entry of the command; null when none has it.
const MovementItem* FindMovementItem(const MovementList& items, int command);
// The button's text of the easing id: the first entry's long name; empty when none has it.
CString FindMovementText(const MovementList& items, int easingId);
