// What the option pages share in their look: the background, the colours of button controls,
// and the set-up of their labels, check boxes, "..." buttons, combo boxes and spin buttons.
// Main thread only.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/win/String.h"

class CBrush;
class CDC;
class CFont;
class CRFComboBox;
class CRFGroupBox;
class CRFStatic;
class CSpinButton;
class CThemedButton;
class CWnd;

namespace rf::options::page {

// Fills the page's client area with the page colour, drawn off-screen and copied in one step.
void PaintBackground(CWnd& page, CDC& paintDc);
// The answer to WM_CTLCOLOR: for button controls the page's text colours and its brush; null
// (the default answer) for every other control.
HBRUSH ButtonColors(CDC* dc, UINT ctlColor, const CBrush& brush);

// Caption with the group frame and caption colours.
void SetUpGroupBox(CRFGroupBox& box, const CString& caption);
// Text, page background, text colour with white on hover, one line aligned left (or right),
// the shared Arial 14 font unless `keepFont`.
void SetUpLabel(CRFStatic& label, const CString& text, bool alignRight = false,
                bool keepFont = false);
// The dark look, the font, automatic checking; unchecked until the page loads it.
void SetUpCheckBox(CThemedButton& box, const CString& text, CFont* font);
// "..." in the dark look, unchecked.
void SetUpBrowseButton(CThemedButton& button);
// A read-only edit part, the theme's arrow, the shared Arial 14 font and 22-unit rows.
void SetUpComboBox(CRFComboBox& box);
// Made in the page's place in the Tab order when it has no window yet, with the range
// (lower, upper) and the field as its buddy; it never writes the field itself.
void SetUpSpin(CSpinButton& spin, CWnd& page, UINT id, int lower, int upper, CWnd& buddy);

// The check state of a themed check box as 0 or 1.
int CheckOf(const CThemedButton& box);

} // namespace rf::options::page
