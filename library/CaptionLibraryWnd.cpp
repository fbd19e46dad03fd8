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
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

namespace {

CString Text(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"LibraryCaption", id, english);
}

// Background 42, hover 49, pressed 51, checked 50, frame 52.
void SetToolImage(CRFButton& button, CThemeImage* image, const CString& text) {
    const StripImage strip = StripImage::Of(image);
    button.SetImage(strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                    CUITheme::GetColor042(), CUITheme::GetColor049(), CUITheme::GetColor051(),
                    CUITheme::GetColor050(), CUITheme::GetColor052(), text);
}

} // namespace

CCaptionLibraryWnd::CCaptionLibraryWnd() = default;

CCaptionLibraryWnd::~CCaptionLibraryWnd() {
    m_list.reset();
}

CString CCaptionLibraryWnd::AddButtonTip() {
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
    const auto create = [this](CRFButton& button, const wchar_t* title, UINT id) {
        if (button.GetSafeHwnd())
            return false;
        if (button.Create(title, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, id))
            return true;
        LogError("library", "captions: the button %u could not be made", id);
        return false;
    };
    if (create(m_addButton, L"Add Caption", kCaptionLibraryAddButtonId))
        SetToolImage(m_addButton, CUITheme::GetMediaAddImage(), AddButtonTip());
    if (create(m_removeButton, L"Remove Caption", kCaptionLibraryRemoveButtonId))
        SetToolImage(m_removeButton, CUITheme::GetMediaRemoveImage(), RemoveButtonTip());
}

void CCaptionLibraryWnd::LayoutChildren(const RECT& r) {
    const CRect client(r);
    const int band = CDpiScale::ScaleY(30);
    m_bottomBar = CRect(client.left, client.bottom - band, client.right, client.bottom);
    const int pad = 2 * CDpiScale::ScaleXByStep(4);
    const int removeSide = m_removeButton.GetFrameHeight() + pad;
    const int addSide = m_addButton.GetFrameHeight() + pad;
    const auto middle = [&](int side) { return m_bottomBar.top + (band - side) / 2; };
    const int removeLeft = client.right - removeSide - CDpiScale::ScaleX(10);
    if (m_removeButton.GetSafeHwnd())
        m_removeButton.MoveWindow(removeLeft, middle(removeSide), removeSide, removeSide, TRUE);
    if (m_addButton.GetSafeHwnd())
        m_addButton.MoveWindow(removeLeft - CDpiScale::ScaleX(8) - addSide, middle(addSide),
                               addSide, addSide, TRUE);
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
    DrawBackground(&dc);
    DrawHeader(&dc);
    dc.FillSolidRect(&m_bottomBar, CUITheme::GetColor042());
    dc.FillSolidRect(m_bottomBar.left, m_bottomBar.top, m_bottomBar.Width(), CDpiScale::ScaleY(1),
                     CUITheme::GetColor027());
    paint.Flush();
}

void CCaptionLibraryWnd::Refresh() {
    if (!m_list || !m_list->GetSafeHwnd())
        return;
    m_list->Invalidate(FALSE);
    m_list->UpdateWindow();
}

void CCaptionLibraryWnd::ReloadContent() {
    if (m_list)
        m_list->RebuildRows();
}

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
    if (const CTCaption* edited = document->GetEditedCaption();
        edited && !edited->IsLocked() && edited->IsEnabled()) {
        const auto track = std::dynamic_pointer_cast<CTTrack>(
            document->GetChildAt(document->IndexOfChild(edited->GetParent())));
        document->AddCaptionAtPlayhead(track, edited->GetEnd(), 1);
        return;
    }
    const CTimeStamp playhead =
        document->GetPlayhead() ? document->GetPlayhead()->GetTime() : CTimeStamp(0, 0);
    document->AddCaptionAtPlayhead(document->GetCaptionTargetTrack(), playhead, 0);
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
