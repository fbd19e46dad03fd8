/*
 * Runs a modal box whose text, buttons, icon and size come from members set before DoModal.
 * OnInitDialog fills the controls and then gives the window its size; the size message leads to
 * the layout, which also sets the icon rectangle that painting uses. The same two button controls
 * serve every button set: the set decides their captions, whether the second one shows, and the
 * code the dialog ends with.
 */
#include "recorder/MyMessageBox.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/LangText.h"

namespace recorder {

namespace {

// Lengths here go through ScaleXByStep, while the options dialog's helper of the same name calls
// ScaleX, so layout code moved between the two files can scale differently.
int X(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Y(int n) {
    return CDpiScale::ScaleYByStep(n);
}

constexpr wchar_t kSection[] = L"MessageBox";

} // namespace

CMyMessageBox::CMyMessageBox(CWnd* parent)
    : CCustomBaseDlg(IDD, parent), m_boxWidth(X(366)), m_boxHeight(Y(154)) {
    // A positive height asks for the height of the character cell, not of the characters alone.
    m_textFont.CreateFont(X(15), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY, 0, L"Tahoma");
}

CMyMessageBox::~CMyMessageBox() = default;

// OnPaint uses the size as the source rectangle of its blend, so it must not reach beyond the
// bitmap.
void CMyMessageBox::SetErrorImage(HBITMAP bitmap, CSize size) {
    m_errorBitmap = bitmap;
    m_errorSize = size;
}

void CMyMessageBox::SetWarningImage(HBITMAP bitmap, CSize size) {
    m_warningBitmap = bitmap;
    m_warningSize = size;
}

void CMyMessageBox::UseApplicationImages() {
    UseApplicationCloseImage();
    // Without an application object the error and warning images stay as they were; OnPaint leaves
    // out an icon whose bitmap is null.
    if (const CKestraCaptureApp* app = GetKestraCaptureApp()) {
        const SkinImage error = app->GetMsgErrorImage();
        const SkinImage warning = app->GetMsgWarningImage();
        SetErrorImage(error.bitmap, error.Extent());
        SetWarningImage(warning.bitmap, warning.Extent());
    }
}

void CMyMessageBox::SetButtonsAndIcon(int buttonSet, int iconKind) {
    m_buttonSet = buttonSet;
    m_iconKind = iconKind;
}

// Stored as given, unlike the constructor's defaults, which are scaled; a caller that wants DPI
// scaling applies it first.
void CMyMessageBox::SetSize(int width, int height) {
    m_boxWidth = width;
    m_boxHeight = height;
}

void CMyMessageBox::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kTextId, m_textControl);
    DDX_Control(dx, IDOK, m_firstButton);
    DDX_Control(dx, IDCANCEL, m_secondButton);
}

BOOL CMyMessageBox::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(
        LoadLangIniString(kSection, L"IDS_STATIC_MESSAGE_TITLE", L"Kestra Reelcapture 4"));
    InitTexts();
    MoveWindow(0, 0, m_boxWidth, m_boxHeight, TRUE);
    CenterWindow();
    return TRUE;
}

void CMyMessageBox::InitTexts() {
    CString first = LoadLangIniString(kSection, L"IDS_STATIC_MESSAGE_OK", L"OK");
    CString second = LoadLangIniString(kSection, L"IDS_STATIC_MESSAGE_CANCEL", L"Cancel");
    if (m_buttonSet == kYesNo) {
        first = LoadLangIniString(kSection, L"IDS_STATIC_MESSAGE_YES", L"Yes");
        second = LoadLangIniString(kSection, L"IDS_STATIC_MESSAGE_NO", L"No");
    }
    m_firstButton.SetWindowText(first);
    m_secondButton.SetWindowText(second);
    for (CThemedButton* button : {&m_firstButton, &m_secondButton}) {
        button->SetTheme(CThemedButton::kDarkTheme);
        button->Invalidate();
    }
    if (m_buttonSet == kOk)
        m_secondButton.ShowWindow(SW_HIDE);

    m_textControl.EnableStyleFlag(TRUE);
    m_textControl.SetBkColor(kBodyColor);
    m_textControl.SetTextColors(0xB5B0AA, 0x0000FF);
    m_textControl.SetText(m_text);
    m_textControl.SetFont(&m_textFont);
}

void CMyMessageBox::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void CMyMessageBox::LayoutControls() {
    const int w = m_boxWidth;
    const int h = m_boxHeight;
    // A size message can arrive before the controls are attached, so each handle is tested. In an
    // unscaled box of 366 by 154 the text starts at 94,47 and is 262 wide and 55 high, ending 15
    // above the buttons.
    if (m_textControl.GetSafeHwnd())
        m_textControl.MoveWindow(X(64) + X(20) + X(10), Y(47), w - 2 * X(10) - X(64) - X(20),
                                 h - 2 * Y(15) - Y(47) - Y(22), TRUE);
    const int buttonTop = h - Y(15) - Y(22);
    const bool twoButtons = m_buttonSet == kOkCancel || m_buttonSet == kYesNo;
    // A lone button takes the right-hand place. At a width of 366, unscaled, two buttons stand at
    // 212 and 289, and one alone at 289.
    if (m_firstButton.GetSafeHwnd())
        m_firstButton.MoveWindow(twoButtons ? w - 2 * X(67) - 2 * X(10) : w - X(10) - X(67),
                                 buttonTop, X(67), Y(22), TRUE);
    if (m_secondButton.GetSafeHwnd())
        m_secondButton.MoveWindow(w - X(10) - X(67), buttonTop, X(67), Y(22), TRUE);
    m_iconRect = CRect(X(10), Y(47), X(10) + X(64), Y(47) + Y(64));
}

void CMyMessageBox::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(this, &dc);
    const bool warning = m_iconKind != kErrorIcon;
    const HBITMAP image = warning ? m_warningBitmap : m_errorBitmap;
    const CSize size = warning ? m_warningSize : m_errorSize;
    if (!image)
        return;
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    const HGDIOBJ previous = memory.SelectObject(image);
    // The image is stretched to the icon rectangle. AC_SRC_ALPHA uses the bitmap's own alpha,
    // which needs 32 bits per pixel and premultiplied colours.
    dc.AlphaBlend(m_iconRect.left, m_iconRect.top, m_iconRect.Width(), m_iconRect.Height(), &memory,
                  0, 0, size.cx, size.cy, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    // The borrowed bitmap is taken out of the memory DC before that DC goes, so it can be selected
    // again at the next paint.
    memory.SelectObject(previous);
}

BOOL CMyMessageBox::OnCommand(WPARAM wParam, LPARAM lParam) {
    // BN_CLICKED is 0, so the IDOK and IDCANCEL commands the dialog manager sends for Enter and
    // Escape pass this test too; with Yes and No, such an IDCANCEL ends the box with IDNO.
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            OnOkButton();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancelButton();
            return TRUE;
        }
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

void CMyMessageBox::OnOkButton() {
    EndDialog(m_buttonSet == kYesNo ? IDYES : IDOK);
}

void CMyMessageBox::OnCancelButton() {
    EndDialog(m_buttonSet == kYesNo ? IDNO : IDCANCEL);
}

// Goes straight to CDialog and so passes over any key handling of CCustomBaseDlg.
BOOL CMyMessageBox::PreTranslateMessage(MSG* msg) {
    return CDialog::PreTranslateMessage(msg);
}

} // namespace recorder
