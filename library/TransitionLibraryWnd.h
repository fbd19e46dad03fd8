// CTransitionLibraryWnd: the transitions page of the library, as an empty page until its content is
// built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CTransitionLibraryWnd : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
};
