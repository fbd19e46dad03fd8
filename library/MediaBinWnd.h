// CMediaBinWnd: the media bin: the media files of the project of the library, as an empty page
// until its content is built.
#pragma once

#include "library/TabPageItemBaseWnd.h"

class CMediaBinWnd : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
};
