/*
 * Creates the label window with an empty caption and only then gives it text, colours, font and
 * alignment, so a refused window gets none of these and the caller sees false.
 */
#include "property_panel/PageLabel.h"

#include "controls/UITheme.h"
#include "platform/win/Log.h"

bool CreatePageLabel(CRFStatic& label, CWnd* page, UINT id, const CRect& rect, const CString& text,
                     bool leftAligned) {
    if (!label.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, page, id)) {
        LogError("property_panel", "the label %u was refused", id);
        return false;
    }
    label.SetText(text);
    label.SetBkColor(CUITheme::GetColor086());
    label.SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
    label.SetEndEllipsis(TRUE);
    label.SetLeftAligned(leftAligned ? TRUE : FALSE);
    label.SetFont(CUITheme::FontArial14);
    return true;
}
