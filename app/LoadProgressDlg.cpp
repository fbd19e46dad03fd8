/*
 * Shows a modal dialog while a loader function runs on a second thread. DoModal refuses to run
 * without a loader, OnInitDialog fills the controls and starts the thread as its last step, and
 * DoModal joins that thread after the loop. The loader's reports come back as synchronous window
 * messages, which WindowProc turns into a new text and bar position or into the end of the dialog.
 */
#include "app/LoadProgressDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"
#include "platform/win/Log.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

// Sent by the loader with the step in wParam and the text's address in lParam.
constexpr UINT kMsgLoadStep = 0x0400 + 0x7F1;

} // namespace

CLoadProgressDlg::CLoadProgressDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {
    m_bHasCloseButton = 0;
}

CLoadProgressDlg::~CLoadProgressDlg() {
    // A dialog that never ran its loop has no thread; one that did joined it in DoModal.
    if (m_thread.joinable())
        m_thread.join();
}

void CLoadProgressDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kStepTextId, m_stepText);
    DDX_Control(dx, kProgressId, m_progress);
}

INT_PTR CLoadProgressDlg::DoModal() {
    if (!m_loader) {
        // Without a loader nothing would send the finish message, and since Escape and the system
        // close are ignored the loop could not end.
        LogError("app", "the load progress dialog has no load to wait for");
        return -1;
    }
    const INT_PTR result = CCustomBaseDlg::DoModal();
    // The finish message comes from the loader thread itself, so the loop can end while that
    // thread is still on its way out. The join makes its results complete before the caller reads
    // them.
    if (m_thread.joinable())
        m_thread.join();
    return result;
}

BOOL CLoadProgressDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    const auto language = GetMultiLanguage();
    SetWindowText(
        language->GetString(L"LoadProgressDlg", L"IDS_LOAD_PROGRESS_TITLE", L"Loading Project..."));
    m_stepText.SetBkColor(CUITheme::GetColor086());
    m_stepText.SetTextColors(CUITheme::GetColor089(), RGB(255, 255, 255));
    m_stepText.SetFont(CUITheme::FontArial15);
    m_stepText.SetPathEllipsis(TRUE);
    m_stepText.SetText(
        language->GetString(L"LoadProgressDlg", L"IDS_LOAD_PROGRESS_LOAD", L"Loading..."));
    m_progress.SendMessage(kMsgSetPos, 0, 0);
    CRect client;
    GetClientRect(&client);
    // A WM_SIZE that comes before DoDataExchange has attached the controls is dropped by Layout,
    // so the first placement is made here.
    Layout(client.Width(), client.Height());
    CenterWindow(m_pParentWnd);
    // Started only now, so that its end always finds a dialog to close.
    if (m_loader)
        m_thread = std::thread(m_loader);
    return TRUE;
}

// SendMessage holds the loader thread until WindowProc has used the text, so the address of the
// caller's string is enough. A posted message could arrive after the string is gone.
void CLoadProgressDlg::ReportStep(const CString& text, int step) {
    ::SendMessage(GetSafeHwnd(), kMsgLoadStep, static_cast<WPARAM>(step),
                  reinterpret_cast<LPARAM>(&text));
}

void CLoadProgressDlg::NotifyLoaderFinished() {
    ::SendMessage(GetSafeHwnd(), kMsgLoadFinished, 0, 0);
}

LRESULT CLoadProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kMsgLoadStep:
        m_stepText.SetText(*reinterpret_cast<const CString*>(lParam));
        m_progress.SendMessage(kMsgSetPos, wParam, 0);
        return 0;
    case kMsgLoadFinished:
        EndDialog(IDOK);
        return 0;
    case WM_CLOSE:
        return 0; // only the loader ends the dialog
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself: 0xF063 has to be masked to 0xF060
        // before it equals SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return 0;
        break;
    default:
        break;
    }
    return CCustomBaseDlg::WindowProc(message, wParam, lParam);
}

void CLoadProgressDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
}

void CLoadProgressDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    Layout(cx, cy);
}

void CLoadProgressDlg::Layout(int cx, int cy) {
    if (!m_stepText.GetSafeHwnd() || !m_progress.GetSafeHwnd())
        return;
    const int margin = CDpiScale::ScaleX(20);
    const int top = CDpiScale::ScaleYByStep(kTitleHeight) + CDpiScale::ScaleY(14);
    const int textHeight = CDpiScale::ScaleY(20);
    const int barHeight = CDpiScale::ScaleY(10);
    m_stepText.MoveWindow(margin, top, cx - 2 * margin, textHeight, TRUE);
    // The bar stands 12 below the text but moves up in a short window to keep its bottom margin.
    // Unscaled, with top 50 and cy 100: min(50 + 20 + 12, 100 - 10 - 20) = min(82, 70) = 70.
    const int barTop = std::min(top + textHeight + CDpiScale::ScaleY(12), cy - barHeight - margin);
    m_progress.MoveWindow(margin, barTop, cx - 2 * margin, barHeight, TRUE);
}
