// CAdvanceLibraryWnd: the advanced effects page of the library, as an empty page until its content
// is built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CAdvanceLibraryWnd : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
};
