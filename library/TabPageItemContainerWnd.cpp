#include "library/TabPageItemContainerWnd.h"

#include "controls/UITheme.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/DC.h"

void CTabPageItemContainerWnd::ShowCurrentPage() {
    if (!m_currentItem || !m_currentItem->m_page || !m_currentItem->m_page->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    CWnd* page = m_currentItem->m_page.get();
    page->MoveWindow(client.left, client.top, client.Width(), client.Height(), TRUE);
    page->ShowWindow(SW_SHOW);
}

BOOL CTabPageItemContainerWnd::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor020());
    return TRUE;
}

void CTabPageItemContainerWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The page shown keeps covering the area when the library is widened or narrowed.
    if (m_currentItem && m_currentItem->m_page && m_currentItem->m_page->GetSafeHwnd())
        m_currentItem->m_page->MoveWindow(0, 0, cx, cy, TRUE);
}
