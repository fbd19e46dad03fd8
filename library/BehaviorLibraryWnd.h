// CBehaviorLibraryWnd: the behaviours page of the library, as an empty page until its content is
// built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CBehaviorLibraryWnd : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
};
