// The bar under the content of the media bin and the Captions page: its square tool buttons in
// the bar's colours, placed from the right, and the bar's fill with the line along its top.
#pragma once

#include "controls/RFButton.h"

#include <initializer_list>

class CDC;
class CThemeImage;

// Makes the owner-drawn child once; false when it exists already or was refused (logged with the
// page's name).
bool CreateToolBarButton(CButton& button, CWnd* parent, const wchar_t* title, UINT id,
                         const char* page);
// Background 42, hover 49, pressed 51, checked 50, frame 52.
void SetToolBarButtonImage(CRFButton& button, CThemeImage* image, const CString& text);
// Squares of the picture's frame height and 4 on each side, vertically centred in the bar: the
// first 10 from the bar's right, each next 8 left of the one before.
void PlaceToolBarButtonsFromRight(const CRect& bar, std::initializer_list<CRFButton*> buttons);
// The bar in colour 42 with a line of colour 27 along its top.
void DrawToolBar(CDC& dc, const CRect& bar);
