#include "library/TabPageItemBaseWnd.h"

#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"

BOOL CTabPageItemBaseWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CTabPageItemBaseWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    paint.dc().FillSolidRect(paint.Rect(), CUITheme::GetColor020());
    paint.Flush();
}
