/*
 * Gives dialogs a self-drawn frame: the system caption and borders are stripped at initialisation,
 * and the title strip, border and close button take their place. The strip is reported to Windows
 * as a caption, so dragging it moves the dialog. The close button ends in the virtual OnCancel, as
 * Enter on a focused Cancel button does, so a derived dialog handles both in one place. Derived
 * dialogs can also use the helpers here for painting the frame and for setting up their OK and
 * Cancel buttons.
 */
#include "settings/CustomBaseDlg.h"

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "shell/MultiLanguage.h"

namespace {

// The system frame that the dialog draws itself instead: WS_CAPTION, WS_SYSMENU, WS_THICKFRAME
// and DS_MODALFRAME.
constexpr DWORD kSystemFrameStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME;

} // namespace

// The dialog owns the body brush and deletes it in the destructor; the title font is taken from
// the theme and is not deleted here.
CCustomBaseDlg::CCustomBaseDlg(UINT templateId, CWnd* parent)
    : CDialogEx(templateId, parent), m_pTitleFont(CUITheme::FontTahoma16),
      m_hBodyBrush(::CreateSolidBrush(CUITheme::GetColor086())) {}

CCustomBaseDlg::~CCustomBaseDlg() {
    if (m_hBodyBrush)
        ::DeleteObject(m_hBodyBrush);
}

BOOL CCustomBaseDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // CS_DROPSHADOW is set on the window class, not on this window alone, so it also applies to
    // other windows of the same class in the process.
    const HWND hwnd = GetSafeHwnd();
    ::SetClassLongPtr(hwnd, GCL_STYLE, ::GetClassLongPtr(hwnd, GCL_STYLE) | CS_DROPSHADOW);
    ModifyStyle(kSystemFrameStyles, 0);
    ModifyStyleEx(WS_EX_DLGMODALFRAME, 0);
    // m_bHasCloseButton is read just here, so a derived class must set it before this runs. The
    // handle test prevents a second button.
    if (!m_btnClose.GetSafeHwnd() && m_bHasCloseButton) {
        m_btnClose.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                          kCloseButtonId);
        const CThemeImage* image = CUITheme::GetDialogCloseImage();
        const CString closeText =
            GetMultiLanguage()->GetString(L"Common", L"IDS_APP_CLOSE", L"Close");
        m_btnClose.SetImage(image->GetBitmap(), image->GetSize(), image->GetStateCount(),
                            image->IsHorizontal(), CUITheme::GetColor085(), CUITheme::GetColor007(),
                            CUITheme::GetColor009(), CUITheme::GetColor085(),
                            CUITheme::GetColor085(), closeText);
        // The dialog had its size before the button existed; a dialog that keeps its
        // template size (the rename dialog) gets no later WM_SIZE to place it.
        PlaceCloseButton();
    }
    return TRUE;
}

LRESULT CCustomBaseDlg::OnNcHitTest(CPoint screenPoint) {
    CRect window;
    GetWindowRect(&window);
    // The point and the window rectangle are both in screen coordinates, so their difference is
    // the distance from the dialog's top edge.
    if (screenPoint.y - window.top < CDpiScale::ScaleYByStep(kTitleHeight))
        return HTCAPTION;
    return CDialogEx::OnNcHitTest(screenPoint);
}

void CCustomBaseDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    PlaceCloseButton();
}

void CCustomBaseDlg::PlaceCloseButton() {
    // WM_SIZE can arrive before OnInitDialog has made the button; there is nothing to place then.
    if (!m_btnClose.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int width = CDpiScale::ScaleXByStep(30);
    m_btnClose.MoveWindow(client.right - CDpiScale::ScaleXByStep(1) - width,
                          client.top + CDpiScale::ScaleYByStep(2), width,
                          CDpiScale::ScaleYByStep(26), TRUE);
}

BOOL CCustomBaseDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kCloseButtonId && HIWORD(wParam) == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

// The order matters: the body fills the whole client area, the strip covers its top, and the
// border lines go over both.
void CCustomBaseDlg::PaintFrame(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    const int strip = CDpiScale::ScaleYByStep(kTitleHeight);
    const int b = CDpiScale::ScaleXByStep(1);
    dc->FillSolidRect(&client, CUITheme::GetColor086());
    dc->FillSolidRect(0, 0, w, strip, CUITheme::GetColor085());
    const COLORREF border = CUITheme::GetColor084();
    dc->FillSolidRect(0, 0, w, b, border);
    dc->FillSolidRect(0, 0, b, h, border);
    dc->FillSolidRect(0, h - b, w, b, border);
    dc->FillSolidRect(w - b, 0, b, h, border);

    CString title;
    GetWindowText(title);
    // The font must be selected before the title is measured, or the extent would belong to
    // another font. The previous one is put back at the end, as dc belongs to the caller.
    CFont* previous = m_pTitleFont ? dc->SelectObject(m_pTitleFont) : nullptr;
    const CSize extent = dc->GetTextExtent(title);
    CRect text;
    text.left = client.left + CDpiScale::ScaleXByStep(8);
    text.right = text.left + extent.cx;
    // Centres the title in the strip: a strip 30 pixels high and text 16 high give a top of 7.
    text.top = client.top + (strip - extent.cy) / 2;
    text.bottom = text.top + extent.cy;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    dc->DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_WORD_ELLIPSIS);
    if (previous)
        dc->SelectObject(previous);
}

void CCustomBaseDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
}

HBRUSH CCustomBaseDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_BTN) {
        dc->SetBkColor(CUITheme::GetColor086());
        dc->SetTextColor(CUITheme::GetColor089());
        // Windows paints with the returned brush but doesn't delete it, so one brush serves all
        // such messages for the dialog's lifetime.
        return m_hBodyBrush;
    }
    return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

// Returns true when Enter was used up by a button, so that the caller can stop handling the
// message; with the focus elsewhere nothing happens and the result is false.
bool CCustomBaseDlg::PressButtonOnEnter(const MSG* msg, const CWnd& ok, const CWnd& cancel) {
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_RETURN)
        return false;
    // The focus can be null, and so can the handle of a button not yet created; without the null
    // test the two would compare equal and press it.
    const HWND focus = ::GetFocus();
    if (focus && focus == ok.GetSafeHwnd()) {
        OnOK();
        return true;
    }
    if (focus && focus == cancel.GetSafeHwnd()) {
        OnCancel();
        return true;
    }
    return false;
}

void CCustomBaseDlg::SetUpOkCancel(CThemedButton& ok, CThemedButton& cancel) {
    const auto language = GetMultiLanguage();
    ok.SetWindowText(language->GetString(L"Common", L"IDS_APP_OK", L"OK"));
    cancel.SetWindowText(language->GetString(L"Common", L"IDS_APP_CANCEL", L"Cancel"));
    // Both buttons get the same look and start unchecked; the repaint makes the change visible if
    // they are already on screen.
    for (CThemedButton* button : {&ok, &cancel}) {
        button->SetTheme(CThemedButton::kDarkTheme);
        button->SetChecked(FALSE);
        button->Invalidate();
    }
}
