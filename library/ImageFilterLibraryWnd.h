// CImageFilterLibraryWnd: the filters page of the library, as an empty page until its content is
// built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CImageFilterLibraryWnd : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
};
