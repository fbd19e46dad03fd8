/*
 * Runs the options page for the snapshot folder and the media-bin switch. Values move from the
 * options group into the controls in LoadValues and back in StoreValues; browsing and typing touch
 * the controls alone. Controls are bound first, then styled, then filled, and each resize lays
 * them out again.
 */
#include "settings/SnapshotOptionDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "settings/OptionFolderBrowser.h"
#include "settings/OptionPage.h"
#include "settings/Options.h"
#include "settings/SnapshotOptions.h"
#include "shell/MultiLanguage.h"

namespace page = rf::options::page;

namespace {

constexpr wchar_t kSection[] = L"OptionSnapshot";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

// The one way this page reaches the group: the callable gets a reference that it should use only
// during the call, so values are copied in or out.
template <typename Use>
void WithSnapshot(Use&& use) {
    WithOptionsGroup<CSnapshotOptions>(&COptions::GetSnapshotOptions, use);
}

} // namespace

CSnapshotOptionDlg::CSnapshotOptionDlg() : CDialogEx(IDD, nullptr) {
    // Made before the window exists, since OnCtlColor hands this brush out as soon as controls ask
    // for their colours.
    m_hBkBrush.CreateSolidBrush(CUITheme::GetColor086());
}

void CSnapshotOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, kGroupId, m_grpLocation);
    DDX_Control(dx, kFolderEditId, m_editFolder);
    DDX_Control(dx, kBrowseId, m_btnBrowse);
    DDX_Control(dx, kAddToMediaBinId, m_chkAddToMediaBin);
}

BOOL CSnapshotOptionDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    InitControls();
    LoadValues();
    return TRUE;
}

void CSnapshotOptionDlg::InitControls() {
    page::SetUpGroupBox(m_grpLocation,
                        Text(L"IDS_SNAPSHOT_OPTION_TEMPORARY", L"Snapshot Location"));
    m_editFolder.SetMode(CRFNumberEdit::kFreeText);
    m_editFolder.SetFont(CUITheme::FontArial14);
    page::SetUpBrowseButton(m_btnBrowse);
    page::SetUpCheckBox(
        m_chkAddToMediaBin,
        Text(L"IDS_SNAPSHOT_OPTION_ADD_TO_MEDIA_LIBRARY", L"Add snapshots to Media Library"),
        CUITheme::FontArial14);
}

void CSnapshotOptionDlg::LoadValues() {
    // These values are shown if the callable below does not run: an empty folder and a cleared
    // box.
    CString folder;
    int add = 0;
    WithSnapshot([&](CSnapshotOptions& snapshot) {
        folder = snapshot.snapshotFolder;
        add = snapshot.snapshotAddFilesToMediaBin;
    });
    m_editFolder.SetWindowText(folder);
    m_chkAddToMediaBin.SetChecked(add != 0);
}

// Without a window there is nothing to read, and the group keeps its values. The controls are read
// before the group is entered, so no window call happens inside it.
void CSnapshotOptionDlg::StoreValues() {
    if (!GetSafeHwnd())
        return;
    CString folder;
    m_editFolder.GetWindowText(folder);
    const int add = page::CheckOf(m_chkAddToMediaBin);
    WithSnapshot([&](CSnapshotOptions& snapshot) { snapshot.snapshotFolder = folder; });
    WithSnapshot([&](CSnapshotOptions& snapshot) { snapshot.snapshotAddFilesToMediaBin = add; });
}

// Starts from the folder now typed in the field, which may not exist, hence the search for the
// nearest one that does. A cancelled dialog leaves the field as it was.
void CSnapshotOptionDlg::OnBrowseFolder() {
    CString text;
    m_editFolder.GetWindowText(text);
    const CString start = NearestExistingFolder(text);
    CString chosen;
    if (BrowseForOptionFolder(this, Text(L"IDS_ADVANCE_OPTION_SELECT_FOLDER", L"Select Folder"),
                              start, chosen))
        m_editFolder.SetWindowText(chosen);
}

BOOL CSnapshotOptionDlg::PreTranslateMessage(MSG* msg) {
    // As on the other pages: Enter acts on the focused control and never closes the dialog;
    // Escape goes on to the dialog, which cancels.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter opens the folder dialog on the browse button and flips the check box; on any other
        // control it is swallowed.
        const HWND focus = ::GetFocus();
        if (focus && focus == m_btnBrowse.GetSafeHwnd())
            OnBrowseFolder();
        else if (focus && focus == m_chkAddToMediaBin.GetSafeHwnd())
            m_chkAddToMediaBin.SetChecked(!m_chkAddToMediaBin.IsChecked());
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE;
    return CDialogEx::PreTranslateMessage(msg);
}

BOOL CSnapshotOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kBrowseId) {
        OnBrowseFolder();
        return TRUE;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

HBRUSH CSnapshotOptionDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // A null brush means the helper did not handle this control type, and the base class chooses
    // the colours.
    if (HBRUSH brush = page::ButtonColors(dc, ctlColor, m_hBkBrush))
        return brush;
    return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

// Background erasing is switched off in the class, so the page's surface is painted here.
void CSnapshotOptionDlg::OnPaint() {
    CPaintDC dc(this);
    page::PaintBackground(*this, dc);
}

void CSnapshotOptionDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    LayoutControls();
}

// Size messages can arrive before the controls are bound, so the first and the last bound control
// are tested.
void CSnapshotOptionDlg::LayoutControls() {
    if (!m_grpLocation.GetSafeHwnd() || !m_chkAddToMediaBin.GetSafeHwnd())
        return;
    using S = CDpiScale;
    const auto X = [](int n) { return S::ScaleX(n); };
    const auto Y = [](int n) { return S::ScaleY(n); };
    CRect client;
    GetClientRect(&client);
    // At 100% scale and 400 wide, L is 1 and R is 399. The browse button spans 364 to 384 and the
    // folder field 16 to 360, which leaves the gap of 4. The check box starts at 92, 20 below the
    // group box.
    const int L = client.left + X(1);
    const int R = client.right - X(1);
    m_grpLocation.MoveWindow(L, Y(12), R - L, Y(60), TRUE);
    m_btnBrowse.MoveWindow(R - X(15) - X(20), Y(12) + Y(25), X(20), Y(22), TRUE);
    m_editFolder.MoveWindow(L + X(15), Y(12) + Y(25), R - L - X(15) - X(20) - X(4) - X(15), Y(22),
                            TRUE);
    m_chkAddToMediaBin.MoveWindow(L, Y(12) + Y(60) + Y(20), R - X(15) - L, Y(22), TRUE);
}
