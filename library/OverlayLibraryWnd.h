// COverlayLibraryWnd: the overlays page of the library, as an empty page until its content is
// built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class COverlayLibraryWnd : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
};
