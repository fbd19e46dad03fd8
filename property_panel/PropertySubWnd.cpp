/*
 * Provides the common frame of a properties page: a header band with a centred title, a close and
 * an undo button, and the list of edited properties. OnCreate makes the buttons without a size and
 * OnSize places them. The title is the window's text, so clearing that text empties the header.
 * Derived pages supply IsDefault and ResetToDefaults, and call UpdateUndoButton when their values
 * change so that the undo button follows.
 */
#include "property_panel/PropertySubWnd.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/win/Log.h"
#include "shell/MultiLanguage.h"

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

CString CommonText(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"Common", id, english);
}

} // namespace

CPropertySubWnd::CPropertySubWnd(CPropertyWnd* pane, int type) : m_type(type), m_pane(pane) {}

CPropertySubWnd::~CPropertySubWnd() = default;

int CPropertySubWnd::HeaderHeight() {
    return Y(30);
}

int CPropertySubWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Which buttons exist depends on m_hasClose and m_hasUndo, so these must be set before the
    // window is created.
    if (m_hasClose && !m_closeButton.GetSafeHwnd())
        CreateHeaderButton(m_closeButton, kPropertyCloseButtonId, WS_CHILD | WS_VISIBLE,
                           CUITheme::GetDialogCloseImage(), CUITheme::GetColor007(),
                           CUITheme::GetColor009(), CommonText(L"IDS_APP_CLOSE", L"Close"));
    // Undo shows only once the values leave their defaults.
    if (m_hasUndo && !m_undoButton.GetSafeHwnd())
        CreateHeaderButton(m_undoButton, kPropertyUndoButtonId, WS_CHILD,
                           CUITheme::GetDialogUndoImage(), CUITheme::GetColor008(),
                           CUITheme::GetColor010(), CommonText(L"IDS_APP_UNDO", L"Undo"));
    m_layoutHeight = cs->cy;
    return 0;
}

void CPropertySubWnd::CreateHeaderButton(CRFButton& button, UINT id, DWORD style,
                                         const CThemeImage* image, COLORREF hover, COLORREF checked,
                                         const CString& text) {
    // A refused button is only logged and the page is still created, which is why later code tests
    // GetSafeHwnd before using one.
    if (!button.Create(L"", style | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, id)) {
        LogError("property_panel", "page %d: the header button %u was refused", m_type, id);
        return;
    }
    const StripImage strip = StripImage::Of(image);
    const COLORREF band = CUITheme::GetColor094();
    button.SetImage(strip.bitmap, strip.size, strip.stateCount, strip.horizontal, band, hover, band,
                    checked, band, text);
}

void CPropertySubWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    const int y = client.top + Y(2);
    // Places the buttons from the right edge inwards. Unscaled, in a client 320 wide, close starts
    // at 320 - 1 - 30 = 289 and undo at 259; without a close button, undo takes 289.
    int x = client.right - X(1) - X(30);
    if (m_closeButton.GetSafeHwnd()) {
        m_closeButton.MoveWindow(x, y, X(30), Y(26), TRUE);
        x -= X(30);
    }
    if (m_undoButton.GetSafeHwnd())
        m_undoButton.MoveWindow(x, y, X(30), Y(26), TRUE);
}

void CPropertySubWnd::UpdateUndoButton() {
    if (!m_undoButton.GetSafeHwnd())
        return;
    // Reads the button's own style bit, because IsWindowVisible would also report false while a
    // parent is hidden. ShowWindow is then called only on a real change.
    const bool shown = (m_undoButton.GetStyle() & WS_VISIBLE) != 0;
    const bool atDefaults = IsDefault();
    if (atDefaults && shown)
        m_undoButton.ShowWindow(SW_HIDE);
    else if (!atDefaults && !shown)
        m_undoButton.ShowWindow(SW_SHOW);
}

// Replaces the list even when the new one is empty. False tells the caller there is nothing to
// show; the title is then cleared too.
bool CPropertySubWnd::SetProperties(const PropertyList& properties) {
    m_properties = properties;
    m_hasProperties = properties.empty() ? 0 : 1;
    if (properties.empty()) {
        if (GetSafeHwnd())
            SetWindowText(L"");
        return false;
    }
    return true;
}

BOOL CPropertySubWnd::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor093());
    return TRUE;
}

void CPropertySubWnd::OnPaint() {
    // Constructed before the empty-size return, because it validates the update region; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    // The page is drawn off screen and copied in one step, so the background fill does not flicker
    // under the title.
    CMemoryCanvas canvas(dc, client.Width(), client.Height());
    DrawHeader(&canvas.DC());
    dc.BitBlt(0, 0, client.Width(), client.Height(), &canvas.DC(), 0, 0, SRCCOPY);
}

void CPropertySubWnd::DrawHeader(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const int band = HeaderHeight();
    dc->FillSolidRect(&client, CUITheme::GetColor093());
    dc->FillSolidRect(0, 0, client.Width(), band, CUITheme::GetColor094());
    dc->FillSolidRect(0, 0, X(320), Y(1), CUITheme::GetColor027());
    dc->FillSolidRect(0, band - Y(1), X(320), Y(1), CUITheme::GetColor027());

    CString title;
    GetWindowText(title);
    if (title.IsEmpty())
        return;
    // The theme font may be null, in which case the DC's current font is used and there is nothing
    // to restore.
    CFont* previous = CUITheme::FontTahoma16 ? dc->SelectObject(CUITheme::FontTahoma16) : nullptr;
    dc->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    dc->SetBkMode(TRANSPARENT);
    const int textHeight = dc->GetTextExtent(title).cy;
    // Equal insets on both sides keep the title centred on the page; a longer title ends in an
    // ellipsis.
    CRect text(client.left + X(40), 0, client.right - X(40), 0);
    // Example: a band of 30 and a text height of 20 give top 5 and bottom 25.
    text.top = (band - textHeight) / 2 + client.top;
    text.bottom = text.top + textHeight;
    dc->DrawText(title, &text,
                 DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_WORD_ELLIPSIS | DT_NOPREFIX);
    if (previous)
        dc->SelectObject(previous);
}

void CPropertySubWnd::OnLButtonDown(UINT flags, CPoint point) {
    // A click on the bare page takes the focus, so an edit that held it gets its focus-loss
    // message.
    SetFocus();
    CWnd::OnLButtonDown(flags, point);
}

// Only the control id decides; both actions are virtual steps of the page, and other ids go to
// CWnd.
BOOL CPropertySubWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case kPropertyCloseButtonId:
        RemoveProperty();
        return TRUE;
    case kPropertyUndoButtonId:
        ResetToDefaults();
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}
