/*
 * Drives a small saving dialog through two states held in m_failed. While saving, the owner moves
 * the bar with SetPercent and the button merely sends a cancel request to the parent. After
 * ShowFailed the same button closes the dialog itself. EndProduce ends the dialog from outside
 * with the final result.
 */
#include "recorder/DlgProduceProcess.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "recorder/LangText.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"ProduceDlg";

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

} // namespace

CDlgProduceProcess::CDlgProduceProcess(CWnd* parent) : CCustomBaseDlg(IDD, parent) {
    SetHasCloseButton(0);
}

CDlgProduceProcess::~CDlgProduceProcess() = default;

void CDlgProduceProcess::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kProgressId, m_progress);
    DDX_Control(dx, kButtonId, m_button);
    DDX_Control(dx, kFailureTextId, m_failureText);
}

BOOL CDlgProduceProcess::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(LoadLangIniString(L"About", L"IDS_ABOUT_PRODUCT_NAME", L"Kestra Reelforge 4"));
    m_failureText.SetText(LoadLangIniString(kSection, L"IDS_PRODUCE_FAILED", L"Producing Failed!"));
    m_failureText.SetBkColor(kBodyColor);
    m_failureText.SetTextColors(0xB5B0AA, 0xFFFFFF);
    m_failureText.SetCentered(TRUE);
    m_failureText.ShowWindow(SW_HIDE);
    m_button.SetWindowText(LoadLangIniString(kSection, L"IDS_PRODUCE_CANCEL", L"Cancel"));
    m_button.SetTheme(CThemedButton::kDarkTheme);
    m_button.Invalidate();
    m_progress.SetRange32(0, 100);
    m_progress.SetPos(0);
    // The resize reaches LayoutControls through OnSize, at a point where the controls are already
    // bound. Centring comes after it because it depends on the new size.
    MoveWindow(0, 0, X(430), Y(135), TRUE);
    CenterWindow();
    return TRUE;
}

void CDlgProduceProcess::SetPercent(int percent) {
    m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void CDlgProduceProcess::ShowFailed() {
    m_failureText.ShowWindow(SW_SHOW);
    m_button.SetWindowText(LoadLangIniString(kSection, L"IDS_PRODUCE_FINISH", L"Finish"));
    m_button.Invalidate();
    // From here on OnButton takes its closing branch instead of asking the parent to cancel.
    m_failed = 1;
}

void CDlgProduceProcess::EndProduce(bool ok) {
    EndDialog(ok ? IDOK : IDCANCEL);
}

void CDlgProduceProcess::OnButton() {
    if (!m_failed) {
        // The dialog stays until the session reports the end of its work.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_CANCEL_SAVING, 0, 0);
        return;
    }
    m_failed = 0;
    EndDialog(IDCANCEL);
}

BOOL CDlgProduceProcess::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kButtonId) {
        OnButton();
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

void CDlgProduceProcess::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(this, &dc);
}

void CDlgProduceProcess::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void CDlgProduceProcess::LayoutControls() {
    // A size message can arrive before DoDataExchange has attached the controls, and moving them
    // needs valid windows.
    if (!m_progress.GetSafeHwnd() || !m_button.GetSafeHwnd() || !m_failureText.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    // Centres the bar: an unscaled client width of 430 gives (430 - 395) / 2 = 17.
    const int left = (w - X(395)) / 2;
    m_progress.MoveWindow(left, Y(65), X(395), Y(25), TRUE);
    m_failureText.MoveWindow(left, Y(30), X(395), Y(35), TRUE);
    // Unscaled, the top is 65 + 19 + 10 = 94, which leaves 4 below the bar that ends at 65 + 25 =
    // 90.
    m_button.MoveWindow((w - X(76)) / 2, Y(65) + Y(19) + Y(10), X(76), Y(22), TRUE);
}

} // namespace recorder
