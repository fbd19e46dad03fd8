// The label of a page row: the pages' dark background, light text that turns white under the
// pointer, end ellipsis, the theme's Arial 14; left aligned and vertically centred on request.
#pragma once

#include "controls/RFStatic.h"

// False, logged, when the window is refused.
bool CreatePageLabel(CRFStatic& label, CWnd* page, UINT id, const CRect& rect, const CString& text,
                     bool leftAligned);
