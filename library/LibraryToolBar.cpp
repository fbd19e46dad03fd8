/*
 * Holds the shared steps for a bar of square tool buttons: a button is created with an empty
 * rectangle, given its strip image and colours, then sized and placed from that image's frame
 * height, so the image has to be set before the placing.
 */
#include "library/LibraryToolBar.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"

bool CreateToolBarButton(CButton& button, CWnd* parent, const wchar_t* title, UINT id,
                         const char* page) {
    if (button.GetSafeHwnd())
        return false;
    if (button.Create(title, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), parent, id))
        return true;
    LogError("library", "%s: the button %u could not be made", page, id);
    return false;
}

void SetToolBarButtonImage(CRFButton& button, CThemeImage* image, const CString& text) {
    const StripImage strip = StripImage::Of(image);
    button.SetImage(strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                    CUITheme::GetColor042(), CUITheme::GetColor049(), CUITheme::GetColor051(),
                    CUITheme::GetColor050(), CUITheme::GetColor052(), text);
}

void PlaceToolBarButtonsFromRight(const CRect& bar, std::initializer_list<CRFButton*> buttons) {
    const int pad = 2 * CDpiScale::ScaleXByStep(4);
    int right = bar.right - CDpiScale::ScaleX(10);
    // With unscaled sizes, a bar from 0 to 400 and 40 high and a frame height of 24, side is 24 +
    // 8 = 32: the first button spans 358 to 390, the next 318 to 350, both 4 below the bar's top.
    // A button without a window still takes up its place.
    for (CRFButton* button : buttons) {
        const int side = button->GetFrameHeight() + pad;
        const int left = right - side;
        if (button->GetSafeHwnd())
            button->MoveWindow(left, bar.top + (bar.Height() - side) / 2, side, side, TRUE);
        right = left - CDpiScale::ScaleX(8);
    }
}

void DrawToolBar(CDC& dc, const CRect& bar) {
    dc.FillSolidRect(&bar, CUITheme::GetColor042());
    dc.FillSolidRect(bar.left, bar.top, bar.Width(), CDpiScale::ScaleY(1), CUITheme::GetColor027());
}
