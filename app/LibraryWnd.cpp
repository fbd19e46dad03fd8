/*
 * Hosts the library's tab page inside the frame's left pane. OnCreate makes the tab page as a
 * child, OnSize fits it to the client area less one separator column, and OnPaint draws that
 * column. Calls that address a page go by page id through FindItem and FindPageWindow, so a page
 * that is absent or has no window yet is passed over silently.
 */
#include "app/LibraryWnd.h"

#include "app/ReelforgeFrame.h"
#include "app/TabPage.h"
#include "app/TabPageTitle.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "library/AudioRecorderWnd.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "settings/EnsureWindowClassRegistered.h"

namespace {
// A caption's text changed.
constexpr int kCaptionTextChanged = 1;
} // namespace

CLibraryWnd::CLibraryWnd() = default;

// The tab page is destroyed here, while this object and its window base are still whole, and not
// later during member destruction.
CLibraryWnd::~CLibraryWnd() {
    m_tabPage.reset();
}

CLibraryWnd* CreateLibraryPane(CWnd* frame) {
    auto pane = std::make_unique<CLibraryWnd>();
    if (!pane->Create(kLibraryPaneClass, frame, CRect(), kLibraryPaneId, kPaneStyle)) {
        LogError("app", "library pane: the window was refused");
        return nullptr;
    }
    // From here the caller holds the bare pointer; on the refused path above, the unique_ptr still
    // owns the pane and frees it.
    return pane.release();
}

int CLibraryWnd::OnCreate(LPCREATESTRUCT cs) {
    m_splitterEnabled = 0;
    m_splitterSide = 4; // no band
    // A tab page whose window fails is logged, but the pane is still created and m_tabPage stays
    // set. That is why OnSize tests the window as well as the pointer.
    if (!m_tabPage) {
        m_tabPage = std::make_unique<CTabPage>();
        EnsureWindowClassRegistered(kTabPageClass);
        if (!m_tabPage->Create(kTabPageClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(),
                               this, kTabPageId))
            LogError("app", "library pane: the tab page could not be made");
    }
    return CCustomWnd::OnCreate(cs);
}

int CLibraryWnd::Notify(CObservable*, CObserverNotificationData* data) {
    if (data && data->kind == kCaptionTextChanged)
        RefreshPage(kCaptionsPageId);
    return 0;
}

CTabPageItem* CLibraryWnd::FindItem(int pageId) const {
    return m_tabPage ? m_tabPage->FindItem(pageId) : nullptr;
}

// Null when there is no such tab, when it has no page, or when the page has no window. The item
// keeps ownership of the page.
CTabPageItemBaseWnd* CLibraryWnd::FindPageWindow(int pageId) const {
    CTabPageItem* item = FindItem(pageId);
    return item && item->m_page && item->m_page->GetSafeHwnd() ? item->m_page.get() : nullptr;
}

void CLibraryWnd::RefreshPage(int pageId) {
    if (CTabPageItemBaseWnd* page = FindPageWindow(pageId))
        page->ReloadContent();
}

void CLibraryWnd::RedrawPage(int pageId) {
    if (CTabPageItemBaseWnd* page = FindPageWindow(pageId))
        page->Refresh();
}

void CLibraryWnd::ResetPage(int pageId) {
    if (CTabPageItemBaseWnd* page = FindPageWindow(pageId))
        page->ClearContent();
}

void CLibraryWnd::StopAudioRecording() {
    // dynamic_cast turns a null page into null, so a missing page and a page of another type both
    // do nothing.
    if (auto* recorder = dynamic_cast<CAudioRecorderWnd*>(FindPageWindow(kAudioRecorderPageId)))
        recorder->StopRecording();
}

bool CLibraryWnd::SelectTab(int pageId) {
    CTabPageTitle* strip = m_tabPage ? m_tabPage->GetStrip() : nullptr;
    return strip && strip->SelectTabById(pageId);
}

void CLibraryWnd::SelectFirstTab() {
    if (CTabPageTitle* strip = m_tabPage ? m_tabPage->GetStrip() : nullptr)
        strip->SelectFirstTab();
}

bool CLibraryWnd::IsCaptionEditingOpen() const {
    const CTabPageItem* item = FindItem(kCaptionsPageId);
    // All of these must hold before the page is asked, so a caption selected on a page that is not
    // showing does not count.
    if (!item || !item->m_selected || !item->m_page || !item->m_page->GetSafeHwnd())
        return false;
    return item->m_page->NotifySelection() != 0;
}

void CLibraryWnd::OnSize(UINT type, int cx, int cy) {
    CCustomWnd::OnSize(type, cx, cy);
    if (m_tabPage && m_tabPage->GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        // The right edge stops one scaled pixel short: a client 300 wide, unscaled, gives a tab
        // page 299 wide and leaves column 299 for OnPaint's separator.
        m_tabPage->MoveWindow(client.left, client.top,
                              client.right - CDpiScale::ScaleXByStep(1) - client.left,
                              client.Height(), TRUE);
    }
    Invalidate(TRUE);
    // Paints at once instead of waiting for the queue, so the pane keeps up while it is being
    // resized.
    UpdateWindow();
}

BOOL CLibraryWnd::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor020());
    // TRUE tells Windows that the background is already erased.
    return TRUE;
}

void CLibraryWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    // Background and separator are both drawn through the paint buffer's DC, and Flush follows
    // once they are complete.
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor020());
    const CRect separator(client.Width() - CDpiScale::ScaleXByStep(1), 0, client.Width(),
                          client.Height());
    dc.FillSolidRect(&separator, CUITheme::GetColor027());
    paint.Flush();
}
