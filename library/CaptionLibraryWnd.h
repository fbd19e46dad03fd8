// CCaptionLibraryWnd: the captions page of the library: the project's captions. Its list comes
// with the page's own work; until then it is empty.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CCaptionLibraryWnd : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
};
