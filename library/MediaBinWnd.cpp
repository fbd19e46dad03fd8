/*
 * Runs the media bin page: two views of the same bin share one rectangle above a bottom toolbar,
 * and SetViewMode decides which of them is visible. Button clicks arrive through OnCommand, the
 * bin's notifications through WindowProc, and both end in a few methods that lay out or repaint
 * the views. The bin is fetched from the current document at each use and never stored, since
 * documents get replaced while the page lives on. m_currentView points at the view last chosen,
 * and m_toolbarRect carries the band from LayoutChildren to OnPaint.
 */
#include "library/MediaBinWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "editing/AppShellServices.h"
#include "editing/Command.h"
#include "library/LibraryToolBar.h"
#include "library/MediaImportDialog.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "shell/MultiLanguage.h"

namespace {

CString Text(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"LibrarayMedia", id, english);
}

// Null when there is no current document, so callers check before using the bin.
CMediaInfoManager* CurrentBin() {
    CTDocument* document = GetCurrentDocument();
    return document ? document->GetMediaInfoManager() : nullptr;
}

// Posted, not sent: the frame handles it after the current message here has returned, when the
// views are already laid out.
void PostDocumentChanged() {
    if (CWnd* frame = AfxGetMainWnd())
        frame->PostMessage(kMsgDocumentChanged, 0, 0);
}

void SetViewImage(CRFCheckButton& button, CThemeImage* image, const CString& text) {
    const StripImage strip = StripImage::Of(image);
    button.SetImage(strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                    CUITheme::GetColor042(), text);
}

CSize FrameSize(CThemeImage* image) {
    const StripImage strip = StripImage::Of(image);
    return CSize(strip.FrameWidth(), strip.FrameHeight());
}

} // namespace

CMediaBinWnd::CMediaBinWnd() = default;

CMediaBinWnd::~CMediaBinWnd() {
    m_thumbView.reset();
    m_listView.reset();
}

// The order matters: SetViewMode checks the buttons and picks between the view pointers, so both
// must be made first. A view whose window could not be created is logged but its object stays,
// which is why later code tests GetSafeHwnd as well as the pointer.
int CMediaBinWnd::OnCreate(LPCREATESTRUCT cs) {
    CreateButtons();
    if (!m_thumbView) {
        m_thumbView = std::make_unique<CMediaBinThumView>();
        if (!m_thumbView->Create(this, kMediaBinThumViewId))
            LogError("library", "media bin: the thumbnail view could not be made");
    }
    if (!m_listView) {
        m_listView = std::make_unique<CMediaBinListView>();
        if (!m_listView->Create(this, kMediaBinListViewId))
            LogError("library", "media bin: the list view could not be made");
    }
    SetViewMode(m_thumbnailMode);
    // The start-up document's list posts here; the documents that replace it get the same
    // window from the project switch.
    if (CMediaInfoManager* bin = CurrentBin())
        bin->SetBinWindow(GetSafeHwnd());
    return CTabPageItemBaseWnd::OnCreate(cs);
}

void CMediaBinWnd::CreateButtons() {
    // The lambda reports whether the button window exists; images are only set on buttons that
    // were made.
    const auto create = [this](CButton& button, const wchar_t* title, UINT id) {
        return CreateToolBarButton(button, this, title, id, "media bin");
    };
    if (create(m_importButton, L"Import Media", kMediaBinImportButtonId))
        SetToolBarButtonImage(m_importButton, CUITheme::GetMediaAddImage(),
                              Text(L"IDS_LIBRARY_MEDIA_IMPORT_MEDIA", L"Import Media"));
    if (create(m_deleteButton, L"Delete Media", kMediaBinDeleteButtonId))
        SetToolBarButtonImage(m_deleteButton, CUITheme::GetMediaRemoveImage(),
                              Text(L"IDS_LIBRARY_MEDIA_DELETE_MEDIA", L"Delete Media"));
    if (create(m_thumbButton, L"", kMediaBinThumbButtonId))
        SetViewImage(m_thumbButton, CUITheme::GetMediaThumbViewImage(),
                     Text(L"IDS_LIBRARY_MEDIA_MEDIA_THUMBNAIL_VIEW", L"Thumbnail View"));
    if (create(m_listButton, L"", kMediaBinListButtonId))
        SetViewImage(m_listButton, CUITheme::GetMediaListViewImage(),
                     Text(L"IDS_LIBRARY_MEDIA_MEDIA_LIST_VIEW", L"List View"));
}

void CMediaBinWnd::SetViewMode(int thumbnails) {
    // Any non-zero argument becomes 1, so the stored value can serve directly as the button's
    // check state.
    m_thumbnailMode = thumbnails ? 1 : 0;
    if (m_thumbButton.GetSafeHwnd())
        m_thumbButton.SetCheck(m_thumbnailMode);
    if (m_listButton.GetSafeHwnd())
        m_listButton.SetCheck(!m_thumbnailMode);
    // The casts give both branches of the conditional one common type; the two view classes do not
    // convert to each other.
    CMediaBinSubWnd* shown = m_thumbnailMode ? static_cast<CMediaBinSubWnd*>(m_thumbView.get())
                                             : static_cast<CMediaBinSubWnd*>(m_listView.get());
    CMediaBinSubWnd* hidden = m_thumbnailMode ? static_cast<CMediaBinSubWnd*>(m_listView.get())
                                              : static_cast<CMediaBinSubWnd*>(m_thumbView.get());
    // Hiding comes before showing because both views occupy the same rectangle.
    if (hidden && hidden->GetSafeHwnd())
        hidden->ShowWindow(SW_HIDE);
    if (shown && shown->GetSafeHwnd())
        shown->ShowWindow(SW_SHOW);
    m_currentView = shown;
}

// The toolbar band takes the bottom edge and the views fill what lies between the header and the
// band. If the client is 300 high, the band scales to 30 and m_headerHeight is 40, the band starts
// at 270 and the views get 230 from top 40.
void CMediaBinWnd::LayoutChildren(const RECT& r) {
    const CRect client(r);
    const int band = CDpiScale::ScaleY(30);
    m_toolbarRect = CRect(client.left, client.bottom - band, client.right, client.bottom);
    // Centres an image in the band: a 20 high image in a band of 30 starts 5 below the band's top.
    const auto middle = [&](int side) { return m_toolbarRect.top + (band - side) / 2; };
    const CSize thumb = FrameSize(CUITheme::GetMediaThumbViewImage());
    const CSize list = FrameSize(CUITheme::GetMediaListViewImage());
    const int x = CDpiScale::ScaleX(10);
    if (m_thumbButton.GetSafeHwnd())
        m_thumbButton.MoveWindow(x, middle(thumb.cy), thumb.cx, thumb.cy, TRUE);
    if (m_listButton.GetSafeHwnd())
        m_listButton.MoveWindow(x + thumb.cx + CDpiScale::ScaleX(8), middle(list.cy), list.cx,
                                list.cy, TRUE);
    PlaceToolBarButtonsFromRight(m_toolbarRect, {&m_deleteButton, &m_importButton});
    const int top = m_headerHeight;
    // Held at zero when the page is shorter than header and band together, so a view never gets a
    // negative height.
    const int height = std::max(0, static_cast<int>(m_toolbarRect.top) - top);
    // The hidden view is moved too, because SetViewMode only shows and hides and does no layout.
    for (CWnd* view : {static_cast<CWnd*>(m_thumbView.get()), static_cast<CWnd*>(m_listView.get())})
        if (view && view->GetSafeHwnd())
            view->MoveWindow(client.left, top, client.Width(), height, TRUE);
}

void CMediaBinWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    // The background goes first, since header and toolbar lie on top of it. m_toolbarRect is the
    // one from the last LayoutChildren, empty before that.
    DrawBackground(&dc);
    DrawHeader(&dc);
    DrawToolBar(dc, m_toolbarRect);
    paint.Flush();
}

// Repaints the current view as it is laid out now; ReloadContent is the one to call when the items
// have changed.
void CMediaBinWnd::Refresh() {
    if (!m_currentView || !m_currentView->GetSafeHwnd())
        return;
    m_currentView->Invalidate(TRUE);
    // Paints at once instead of waiting for the message queue to run dry.
    m_currentView->UpdateWindow();
}

void CMediaBinWnd::ReloadContent() {
    RelayoutViews(true);
}

void CMediaBinWnd::RelayoutViews(bool erase) {
    // Both views are laid out, so the hidden one already matches the bin when the user switches to
    // it.
    for (CMediaBinSubWnd* view : {static_cast<CMediaBinSubWnd*>(m_thumbView.get()),
                                  static_cast<CMediaBinSubWnd*>(m_listView.get())})
        if (view && view->GetSafeHwnd())
            view->RelayoutView();
    if (!m_currentView || !m_currentView->GetSafeHwnd())
        return;
    m_currentView->Invalidate(erase ? TRUE : FALSE);
    m_currentView->UpdateWindow();
}

void CMediaBinWnd::OnImportMedia() {
    const std::vector<CString> paths = ChooseNewMediaFiles(this, CurrentBin());
    // Empty after a cancel, and also when each chosen file was already in the bin or gone from
    // disk.
    if (paths.empty())
        return;
    IAppShellServices* shell = GetAppShellServices();
    if (!shell) {
        LogError("library", "media bin: no shell to import %zu file(s)", paths.size());
        return;
    }
    shell->ImportMediaFiles(paths, 0, 1, 1);
}

void CMediaBinWnd::OnDeleteMedia() {
    CMediaInfoManager* bin = CurrentBin();
    if (!bin || bin->GetSelectedCount() == 0)
        return;
    // Filled in by RemoveMediaItems; non-zero brings up the message. The views are not touched
    // here, as their new layout follows from kMsgMediaItemsRemoved.
    int someKept = 0;
    bin->RemoveMediaItems(1, someKept);
    if (someKept)
        ShowProductMessageBox(this, Text(L"IDS_LIBRARY_MEDIA_MEDIA_REMOVE_ERROR_MSG",
                                         L"Media Bin files cannot be deleted while in use on the "
                                         L"Timeline. Remove the files from the Timeline, then try "
                                         L"again."));
}

void CMediaBinWnd::OnItemProbed(int id) {
    CMediaInfoManager* bin = CurrentBin();
    // An item removed since its probe ended is no longer drawn.
    const std::shared_ptr<CMediaInfo> item = bin ? bin->FindById(id) : nullptr;
    if (!item)
        return;
    // Only the thumbnail view repaints a single cell; in list mode nothing is redrawn here.
    if (m_thumbnailMode && m_thumbView && m_thumbView->GetSafeHwnd()) {
        CRect cell = item->m_cellRect;
        // m_cellRect is relative to the whole scrolled content. A cell at top 500 with the view
        // scrolled by 300 is invalidated at 200.
        cell.OffsetRect(0, -m_thumbView->GetScrollPosition());
        m_thumbView->InvalidateRect(&cell, TRUE);
        m_thumbView->UpdateWindow();
    }
    // The document hears of the probe in either view mode.
    if (CTDocument* document = GetCurrentDocument())
        document->OnThumbnailReady(item->GetPath());
}

BOOL CMediaBinWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kMediaBinImportButtonId:
        OnImportMedia();
        return TRUE;
    case kMediaBinDeleteButtonId:
        OnDeleteMedia();
        return TRUE;
    case kMediaBinThumbButtonId:
        SetViewMode(1);
        return TRUE;
    case kMediaBinListButtonId:
        SetViewMode(0);
        return TRUE;
    default:
        return CTabPageItemBaseWnd::OnCommand(wParam, lParam);
    }
}

LRESULT CMediaBinWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgMediaItemProbed:
        // lParam carries the item's id rather than a pointer, so an item removed in the meantime
        // is simply not found.
        OnItemProbed(static_cast<int>(lParam));
        return 0;
    case kMsgMediaItemsRemoved:
        RelayoutViews(true);
        PostDocumentChanged();
        return 0;
    // Pairs with kMsgMediaItemsAdded, which gives the button its enabled look back.
    case kMsgMediaImportButtonDimmed:
        m_importButton.SetEnabledLook(FALSE);
        return 0;
    case kMsgMediaItemsAdded:
        // Laid out before the document change is posted, and repainted without erasing, unlike
        // after a removal or a new sort order.
        RelayoutViews(false);
        m_importButton.SetEnabledLook(TRUE);
        PostDocumentChanged();
        return 0;
    case kMsgMediaSortChanged:
        RelayoutViews(true);
        return 0;
    case kMsgMediaImportStarting:
        if (m_thumbnailMode && m_thumbView)
            m_thumbView->HideEmptyState();
        return 0;
    case kMsgMediaBinImportRequest:
        OnImportMedia();
        return 0;
    default:
        return CTabPageItemBaseWnd::WindowProc(message, wParam, lParam);
    }
}
