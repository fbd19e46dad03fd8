/*
 * Hosts one items window as the body of a library page: the derived class supplies it through
 * MakeItemsWnd, and GridTop decides where it starts.
 */
#include "library/LibraryGridPage.h"

#include "library/LibraryItemsWnd.h"
#include "platform/win/Log.h"

#include <algorithm>

CLibraryGridPage::CLibraryGridPage(UINT gridId) : m_gridId(gridId) {}

CLibraryGridPage::~CLibraryGridPage() {
    m_grid.reset();
}

int CLibraryGridPage::OnCreate(LPCREATESTRUCT cs) {
    // A second call keeps the existing grid.
    if (!m_grid) {
        m_grid = MakeItemsWnd();
        if (!m_grid->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), this,
                            m_gridId))
            LogError("library", "library page: the items window %u could not be made", m_gridId);
    }
    return CTabPageItemBaseWnd::OnCreate(cs);
}

void CLibraryGridPage::LayoutChildren(const RECT& client) {
    if (!m_grid || !m_grid->GetSafeHwnd())
        return;
    const int top = GridTop();
    // A page shorter than the grid's top gives height 0, not a negative one.
    m_grid->MoveWindow(client.left, top, client.right - client.left,
                       std::max(0, static_cast<int>(client.bottom) - top), TRUE);
}

void CLibraryGridPage::Refresh() {
    if (!m_grid || !m_grid->GetSafeHwnd())
        return;
    m_grid->Invalidate(TRUE);
    // Paints at once instead of waiting for the next paint message.
    m_grid->UpdateWindow();
}
