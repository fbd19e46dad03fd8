// RFDialogCaptionButton: one image caption button of CRFDialog's frame (Close, Maximize,
// Restore, Minimize), in window coordinates, with the colours of its states.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

class CDC;
class CThemeImage;

struct RFDialogCaptionButton {
    enum Id { Close = 0, Maximize = 1, Restore = 2, Minimize = 3 };

    HWND owner = nullptr;
    int id = Close;
    HBITMAP image = nullptr;
    int imageWidth = 0;
    int imageHeight = 0;
    int stateCount = 1;
    int horizontal = 1;
    COLORREF normalColor = 0;
    COLORREF hoverColor = 0;
    COLORREF pressedColor = 0;
    CString name;
    int visible = 1;
    CRect buttonRect{0, 0, 0, 0};
    CRect imageRect{0, 0, 0, 0};
    int hovered = 0;
    int pressed = 0;
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    int active = 0;
    int disabled = 0;

    // The button sx(32) x sy(32) at the origin with the strip's frame centred in it.
    void SetImage(const CThemeImage& strip);
    // Moves the button and its image so that the button's top-left is at the point.
    void MoveTo(int left, int top);
    void ClearStates() { active = hovered = pressed = 0; }
    // The state background, then frame 0 of the strip (frame 1 when disabled).
    void Draw(CDC* dc) const;
    // SC_CLOSE, SC_MAXIMIZE, SC_RESTORE or SC_MINIMIZE.
    UINT Command() const;
};
