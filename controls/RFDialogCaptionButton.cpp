/*
 * Turns an image strip into one caption button: geometry first, then painting from its state
 * flags, with the id mapped to a system command. SetImage rebuilds both rectangles at the origin,
 * so MoveTo has to follow it each time; MoveTo shifts them by the same amount, which keeps the
 * image centred. Draw reads the rectangles and flags and changes neither.
 */
#include "controls/RFDialogCaptionButton.h"

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"

void RFDialogCaptionButton::SetImage(const CThemeImage& strip) {
    image = strip.GetBitmap();
    const CSize size = strip.GetSize();
    imageWidth = size.cx;
    imageHeight = size.cy;
    // At least one frame, so the divisions below cannot divide by zero.
    stateCount = strip.GetStateCount() > 0 ? strip.GetStateCount() : 1;
    horizontal = strip.IsHorizontal();
    const int w = CDpiScale::ScaleXByStep(32);
    const int h = CDpiScale::ScaleYByStep(32);
    const int fw = horizontal ? imageWidth / stateCount : imageWidth;
    const int fh = horizontal ? imageHeight : imageHeight / stateCount;
    buttonRect = CRect(0, 0, w, h);
    // A frame 20 pixels wide in a button of 32 starts at (32 - 20) / 2 = 6 and ends at 26.
    imageRect = CRect((w - fw) / 2, (h - fh) / 2, (w - fw) / 2 + fw, (h - fh) / 2 + fh);
}

void RFDialogCaptionButton::MoveTo(int left, int top) {
    const int dx = left - buttonRect.left;
    const int dy = top - buttonRect.top;
    buttonRect.OffsetRect(dx, dy);
    imageRect.OffsetRect(dx, dy);
}

void RFDialogCaptionButton::Draw(CDC* dc) const {
    // Disabled outranks pressed, and pressed outranks hovered.
    const COLORREF color = disabled  ? normalColor
                           : pressed ? pressedColor
                           : hovered ? hoverColor
                                     : normalColor;
    dc->FillSolidRect(&buttonRect, color);
    CDC source;
    source.CreateCompatibleDC(dc);
    HGDIOBJ previous = source.SelectObject(static_cast<HGDIOBJ>(image));
    const int frame = disabled && stateCount > 1 ? 1 : 0;
    const int fw = imageRect.Width();
    const int fh = imageRect.Height();
    dc->AlphaBlend(imageRect.left, imageRect.top, fw, fh, &source, horizontal ? frame * fw : 0,
                   horizontal ? 0 : frame * fh, fw, fh, blend);
    source.SelectObject(previous);
}

UINT RFDialogCaptionButton::Command() const {
    switch (id) {
    case Close:
        return SC_CLOSE;
    case Maximize:
        return SC_MAXIMIZE;
    case Restore:
        return SC_RESTORE;
    default:
        return SC_MINIMIZE;
    }
}
