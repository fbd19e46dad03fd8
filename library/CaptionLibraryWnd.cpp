/*
 * Frames the caption list with a header above and a tool bar with the add and remove buttons
 * below. Button clicks arrive in OnCommand and change the current document, not the list; the list
 * takes up the document's captions when ReloadContent rebuilds its rows. The document is looked up
 * again for each command, as there may be none. Hover messages from the buttons arrive in
 * WindowProc, which shows or hides the main frame's tip window.
 */
#include "library/CaptionLibraryWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TimelineItems.h"
#include "library/LibraryToolBar.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

namespace {

CString Text(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"LibraryCaption", id, english);
}

} // namespace

CCaptionLibraryWnd::CCaptionLibraryWnd() = default;

CCaptionLibraryWnd::~CCaptionLibraryWnd() {
    // The list window goes first, while the buttons and the page's base class are still whole.
    m_list.reset();
}

CString CCaptionLibraryWnd::AddButtonTip() {
    // The shortcut is added outside the looked-up text, so it reads the same in every language.
    return Text(L"IDS_LIBRARY_CAPTION_ADD", L"Add Caption") + L" (Shift+C)";
}

CString CCaptionLibraryWnd::RemoveButtonTip() {
    return Text(L"IDS_LIBRARY_CAPTION_REMOVE", L"Remove Caption");
}

int CCaptionLibraryWnd::OnCreate(LPCREATESTRUCT cs) {
    CreateButtons();
    if (!m_list) {
        m_list = std::make_unique<CCaptionLibrarySubWnd>();
        if (!m_list->Create(this, kCaptionLibraryListId))
            LogError("library", "captions: the list window could not be made");
    }
    return CTabPageItemBaseWnd::OnCreate(cs);
}

void CCaptionLibraryWnd::CreateButtons() {
    const auto create = [this](CButton& button, const wchar_t* title, UINT id) {
        return CreateToolBarButton(button, this, title, id, "captions");
    };
    // Image and tip are set only on a button that was made; a failure with one does not keep the
    // other from being created.
    if (create(m_addButton, L"Add Caption", kCaptionLibraryAddButtonId))
        SetToolBarButtonImage(m_addButton, CUITheme::GetMediaAddImage(), AddButtonTip());
    if (create(m_removeButton, L"Remove Caption", kCaptionLibraryRemoveButtonId))
        SetToolBarButtonImage(m_removeButton, CUITheme::GetMediaRemoveImage(), RemoveButtonTip());
}

void CCaptionLibraryWnd::LayoutChildren(const RECT& r) {
    const CRect client(r);
    const int band = CDpiScale::ScaleY(30);
    // Kept as a member because OnPaint draws the bar in this same rectangle. With a band of 30 in
    // a client 400 high it spans 370 to 400, and under a header of 30 the list gets 30 to 370.
    m_bottomBar = CRect(client.left, client.bottom - band, client.right, client.bottom);
    PlaceToolBarButtonsFromRight(m_bottomBar, {&m_removeButton, &m_addButton});
    if (m_list && m_list->GetSafeHwnd()) {
        const int top = client.top + m_headerHeight;
        m_list->MoveWindow(client.left, top, client.Width(),
                           std::max(0, static_cast<int>(m_bottomBar.top) - top), TRUE);
    }
}

void CCaptionLibraryWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    // The background comes first, as header and tool bar are drawn over it; all three reach the
    // screen together in the flush.
    DrawBackground(&dc);
    DrawHeader(&dc);
    DrawToolBar(dc, m_bottomBar);
    paint.Flush();
}

// Repaints the rows the list already has; captions added to or removed from the document show up
// only through ReloadContent.
void CCaptionLibraryWnd::Refresh() {
    if (!m_list || !m_list->GetSafeHwnd())
        return;
    m_list->Invalidate(FALSE);
    m_list->UpdateWindow();
}

void CCaptionLibraryWnd::ReloadContent() {
    // The list object is enough here, as RebuildRows checks for a window itself before it lays out
    // or paints.
    if (m_list)
        m_list->RebuildRows();
}

// The result tells whether a listed caption is selected: it is 1 even when there is no document to
// notify.
int CCaptionLibraryWnd::NotifySelection() {
    if (!m_list || !m_list->FindSelectedRow())
        return 0;
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyAnimationStateChanged();
    return 1;
}

void CCaptionLibraryWnd::ClearContent() {
    if (m_list)
        m_list->ClearRows();
}

void CCaptionLibraryWnd::OnAddCaption() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // While an unlocked, enabled caption is being edited, the new one goes on the same track and
    // starts where that one ends, so captions can be entered one after another. A locked or
    // disabled one is passed over, and the playhead decides instead.
    if (const CTCaption* edited = document->GetEditedCaption();
        edited && !edited->IsLocked() && edited->IsEnabled()) {
        // Looking the parent up by its index yields a shared pointer to it; the cast gives null if
        // that child is not a track.
        const auto track = std::dynamic_pointer_cast<CTTrack>(
            document->GetChildAt(document->IndexOfChild(edited->GetParent())));
        document->AddCaptionAtPlayhead(track, edited->GetEnd(), 1);
        return;
    }
    // A document without a playhead is treated as standing at a zero time stamp.
    const CTimeStamp playhead =
        document->GetPlayhead() ? document->GetPlayhead()->GetTime() : CTimeStamp(0, 0);
    document->AddCaptionAtPlayhead(document->GetDefaultCaptionTrack(), playhead, 0);
}

void CCaptionLibraryWnd::OnRemoveCaptions() {
    if (CTDocument* document = GetCurrentDocument())
        document->RemoveAllCaptions(1);
}

BOOL CCaptionLibraryWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kCaptionLibraryAddButtonId:
        OnAddCaption();
        return TRUE;
    case kCaptionLibraryRemoveButtonId:
        OnRemoveCaptions();
        return TRUE;
    default:
        return CTabPageItemBaseWnd::OnCommand(wParam, lParam);
    }
}

void CCaptionLibraryWnd::ShowButtonTip(const CWnd* button) {
    // The address is only a key: it must be one of this page's live buttons.
    const CRFButton* tipped = button == &m_addButton      ? &m_addButton
                              : button == &m_removeButton ? &m_removeButton
                                                          : nullptr;
    if (!tipped || !tipped->GetSafeHwnd())
        return;
    CRect rect;
    // The rectangle is in screen coordinates; the tip is given the button's lower right corner.
    tipped->GetWindowRect(&rect);
    if (CTipWindow* tip = GetMainFrameTipWindow())
        ShowTipWindowText(tip, POINT{rect.right, rect.bottom}, tipped->GetText(), L"", 500, 5000,
                          0);
}

LRESULT CCaptionLibraryWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_RFBUTTON_HOVER:
        // The buttons name themselves in wParam.
        ShowButtonTip(reinterpret_cast<const CWnd*>(wParam ? wParam : lParam));
        return 1;
    case WM_RFBUTTON_LEAVE:
        HideTipWindowText(GetMainFrameTipWindow());
        return 1;
    default:
        return CTabPageItemBaseWnd::WindowProc(message, wParam, lParam);
    }
}
