/*
 * Draws a text label at a point in the DC, with an embossed look for the disabled state, and
 * answers FALSE for a kind other than text, a null text or a missing DC.
 */
#include "platform/mfc/DC.h"

#include <cwchar>

BOOL CDC::DrawState(CPoint pt, CSize size, LPCWSTR text, UINT flags, BOOL prefixText,
                    int textLength, CBrush*) {
    if (!m_hDC || !text)
        return FALSE;
    const UINT kind = flags & 0x000F;
    if (kind != DST_TEXT && kind != DST_PREFIXTEXT)
        return FALSE;
    const int length = textLength > 0 ? textLength : static_cast<int>(std::wcslen(text));
    UINT format = DT_SINGLELINE | DT_NOCLIP | DT_LEFT | DT_TOP;
    if (kind == DST_TEXT || !prefixText)
        format |= DT_NOPREFIX;
    if (size.cx <= 0 || size.cy <= 0)
        size = GetTextExtent(text, length);
    CRect box(pt.x, pt.y, pt.x + size.cx, pt.y + size.cy);
    const int oldMode = SetBkMode(TRANSPARENT);
    const COLORREF oldColor = GetTextColor();
    // The highlight copy, one pixel right and down, goes first so that the shadow-coloured text
    // lies over it.
    if (flags & DSS_DISABLED) {
        CRect shifted = box;
        shifted.OffsetRect(1, 1);
        SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawText(text, length, &shifted, format);
        SetTextColor(GetSysColor(COLOR_BTNSHADOW));
    }
    DrawText(text, length, &box, format);
    // The caller gets its text colour and background mode back.
    SetTextColor(oldColor);
    SetBkMode(oldMode);
    return TRUE;
}
