/*
 * Fits the current item's page to the client area and paints the plain area behind it.
 */
#include "library/TabPageItemContainerWnd.h"

#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"

void CTabPageItemContainerWnd::ShowCurrentPage() {
    // Sizing can come before any page is chosen or has its window.
    if (!m_currentItem || !m_currentItem->m_page || !m_currentItem->m_page->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // A null window without SWP_NOZORDER means the top of the Z order, so the page also comes to
    // lie above its siblings. The page shown before is not hidden here.
    m_currentItem->m_page->SetWindowPos(nullptr, client.left, client.top, client.Width(),
                                        client.Height(), SWP_SHOWWINDOW);
}

BOOL CTabPageItemContainerWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CTabPageItemContainerWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The page shown keeps covering the area when the library is widened or narrowed.
    ShowCurrentPage();
    UpdateWindow();
}

void CTabPageItemContainerWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    paint.dc().FillSolidRect(paint.Rect(), CUITheme::GetColor038());
    paint.Flush();
}
