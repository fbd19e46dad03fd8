/*
 * Replaces the system frame of a dialog with one handled in code. OnInitDialog strips the frame
 * styles and creates the close button, OnNcHitTest lets the system drag the window by the title
 * strip, and OnSize keeps the button in its corner. A derived dialog must set the close image
 * before OnInitDialog runs, resize itself afterwards, and call PaintFrame from its own OnPaint.
 */
#include "recorder/CustomBaseDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "recorder/KestraCaptureApp.h"

namespace recorder {

namespace {

// WS_CAPTION, WS_SYSMENU, WS_THICKFRAME and DS_MODALFRAME: the system frame the dialog draws
// itself instead.
constexpr DWORD kSystemFrameStyles = 0xCC0080;

// The frame is scaled by step, while the derived dialogs place their controls with ScaleX and
// ScaleY, so equal numbers need not give equal pixels in the two.
int X(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Y(int n) {
    return CDpiScale::ScaleYByStep(n);
}

} // namespace

// A positive font height means the height of the character cell, so a title line takes about 16 of
// the strip's 30 units.
CCustomBaseDlg::CCustomBaseDlg(UINT templateId, CWnd* parent) : CDialogEx(templateId, parent) {
    m_titleFont.CreateFont(X(16), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, 0, L"Tahoma");
}

CCustomBaseDlg::~CCustomBaseDlg() = default;

// The handle is kept as given, so the bitmap must stay valid at least until OnInitDialog passes it
// to the button.
void CCustomBaseDlg::SetCloseImage(HBITMAP bitmap, CSize size, int stateCount, int sideBySide) {
    m_closeBitmap = bitmap;
    m_closeSize = size;
    m_closeStates = stateCount;
    m_closeSideBySide = sideBySide;
}

void CCustomBaseDlg::UseApplicationCloseImage() {
    if (const CKestraCaptureApp* app = GetKestraCaptureApp()) {
        const SkinImage image = app->GetDialogCloseImage();
        SetCloseImage(image.bitmap, image.Extent(), image.states, image.sideBySide);
    }
}

BOOL CCustomBaseDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // The drop shadow is a style of the window class and not of one window, so it is added to the
    // class, which other dialogs of the same class share.
    const HWND hwnd = GetSafeHwnd();
    ::SetClassLongPtr(hwnd, GCL_STYLE, ::GetClassLongPtr(hwnd, GCL_STYLE) | CS_DROPSHADOW);
    ModifyStyle(kSystemFrameStyles, 0);
    ModifyStyleEx(WS_EX_DLGMODALFRAME, 0);
    // The handle test prevents a second creation. The button starts with an empty rectangle and
    // gets its place in OnSize, which is why the dialog has to be resized after this call.
    if (!m_closeButton.GetSafeHwnd() && m_hasCloseButton) {
        // Owner-drawn, as the image button is made everywhere in the layer.
        m_closeButton.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                             kCloseButtonId);
        m_closeButton.SetImage(m_closeBitmap, m_closeSize, m_closeStates, m_closeSideBySide,
                               /*background=*/0x3A332A, /*hover=*/0x2427B5,
                               /*pressed=*/0x3A332A, /*checked=*/0x0E1095, /*frame=*/0x3A332A,
                               L"Close");
    }
    return TRUE;
}

// Answering HTCAPTION makes Windows treat the strip as a title bar. At scale 1 with the window top
// at 200, y 229 still drags and 230 does not. The close button stays clickable, because as a child
// window it receives its own hit tests.
LRESULT CCustomBaseDlg::OnNcHitTest(CPoint screenPoint) {
    CRect window;
    GetWindowRect(&window);
    if (screenPoint.y - window.top < Y(kTitleHeight))
        return HTCAPTION;
    return CDialogEx::OnNcHitTest(screenPoint);
}

void CCustomBaseDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    if (!m_closeButton.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // At scale 1 and a client width of 400 the button spans 369 to 399, clear of the 1-unit
    // border, and 2 to 28 within the strip of 30.
    m_closeButton.MoveWindow(client.right - X(1) - X(30), client.top + Y(2), X(30), Y(26), TRUE);
}

BOOL CCustomBaseDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kCloseButtonId && HIWORD(wParam) == BN_CLICKED) {
        OnCloseButton();
        return TRUE;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

// The qualified call goes straight to CDialog, so an OnCancel override in a derived dialog is not
// run for the close button.
void CCustomBaseDlg::OnCloseButton() {
    CDialog::OnCancel();
}

// The order of the fills matters: the body covers everything, the strip goes over it, and the
// border comes after both so that neither hides it.
void CCustomBaseDlg::PaintFrame(CWnd* window, CDC* dc) {
    CRect client;
    window->GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    dc->FillSolidRect(0, 0, w, h, kBodyColor);
    dc->FillSolidRect(0, 0, w, Y(kTitleHeight), kTitleStripColor);
    const int b = X(1);
    dc->FillSolidRect(0, 0, w, b, kBorderColor);
    dc->FillSolidRect(0, 0, b, h, kBorderColor);
    dc->FillSolidRect(0, h - b, w, b, kBorderColor);
    dc->FillSolidRect(w - b, 0, b, h, kBorderColor);

    CString title;
    window->GetWindowText(title);
    CFont* previous = dc->SelectObject(&m_titleFont);
    const CSize extent = dc->GetTextExtent(title);
    CRect text;
    // The text is centred in the strip by its measured height: 16 in a strip of 30 gives a top of
    // 7 and a bottom of 23. It is measured after the title font is selected, as the extent depends
    // on that font.
    text.left = client.left + X(8);
    text.right = text.left + extent.cx;
    text.top = client.top + (Y(kTitleHeight) - extent.cy) / 2;
    text.bottom = text.top + extent.cy;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(0xFFFFFF);
    dc->DrawText(title, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_WORD_ELLIPSIS);
    // The old font goes back so that the DC does not keep m_titleFont selected after this returns.
    dc->SelectObject(previous);
}

} // namespace recorder
