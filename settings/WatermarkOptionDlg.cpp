/*
 * Runs the watermark page: it shows the group's switch, picture path, position and opacity, and
 * writes them back on request. ReadGroup copies the group into a Shown value, from which
 * InitControls, LoadValues and ReloadValues fill the controls. Clicks, slider moves and browsing
 * change just the controls and previews; StoreValues is the one method here that writes the group.
 * Until then the chosen position lives in the position preview and the opacity in the slider.
 */
#include "settings/WatermarkOptionDlg.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "settings/ImageFileHelpers.h"
#include "settings/OptionPage.h"
#include "settings/Options.h"
#include "settings/WatermarkOptions.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace page = rf::options::page;

namespace {

constexpr wchar_t kSection[] = L"OptionWatermark";
constexpr wchar_t kPatterns[] = L"*.png;*.jpeg;*.jpg;*.bmp;*.gif";
// OFN_NODEREFERENCELINKS makes the dialog return a chosen shortcut itself instead of its target;
// the "lnk" test in OnBrowseFile depends on that.
constexpr DWORD kFileDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT |
                                   OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS;

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

template <typename Use>
void WithWatermark(Use&& use) {
    WithOptionsGroup<CWatermarkOptions>(&COptions::GetWatermarkOptions, use);
}

// A copy of the group's values, so the controls are filled after the WithWatermark call has ended.
// The initial values stand for anything the callback does not set.
struct Shown {
    int enabled = 0;
    CString path;
    int position = 0;
    int opacity = 100;
};

Shown ReadGroup() {
    Shown shown;
    WithWatermark([&](CWatermarkOptions& watermark) {
        shown.enabled = watermark.enabled;
        shown.path = watermark.GetPath();
        shown.position = watermark.position;
        shown.opacity = watermark.opacity;
    });
    return shown;
}

bool IsPosition(int n) {
    return n >= 0 && n < CWatermarkOptionDlg::kPositionCount;
}

// The folder part of a path: up to, not including, its last separator; empty without one.
CString FolderOf(const CString& path) {
    const std::wstring& text = path.str();
    // Either separator counts: "C:\pics/logo.png" gives "C:\pics".
    const size_t cut = text.find_last_of(L"/\\");
    return cut == std::wstring::npos ? CString() : CString(text.substr(0, cut));
}

} // namespace

CWatermarkOptionDlg::CWatermarkOptionDlg() : CDialogEx(IDD, nullptr) {
    m_hBkBrush.CreateSolidBrush(CUITheme::GetColor086());
}

void CWatermarkOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, kEnableId, m_chkEnable);
    DDX_Control(dx, kWatermarkLabelId, m_lblWatermark);
    DDX_Control(dx, kPathEditId, m_editPath);
    DDX_Control(dx, kBrowseId, m_btnBrowse);
    DDX_Control(dx, kPositionGroupId, m_grpPosition);
    // The position buttons have consecutive ids in index order. OnCommand relies on this when it
    // subtracts kFirstPositionId to get the position back.
    for (int n = 0; n < kPositionCount; ++n)
        DDX_Control(dx, kFirstPositionId + n, m_btnPosition[n]);
    DDX_Control(dx, kPositionPreviewId, m_wndPositionPreview);
    DDX_Control(dx, kOpacityGroupId, m_grpOpacity);
    DDX_Control(dx, kOpacityLabelId, m_lblOpacityValue);
    DDX_Control(dx, kOpacityPreviewId, m_wndOpacityPreview);
}

BOOL CWatermarkOptionDlg::OnInitDialog() {
    // The base class runs DoDataExchange, which attaches the members to the dialog's controls;
    // InitControls and LoadValues need those windows. The slider is not among them, as
    // InitControls creates it.
    CDialogEx::OnInitDialog();
    InitControls();
    LoadValues();
    // Nothing moves or changes size here; SWP_FRAMECHANGED makes the field work out its frame
    // again.
    m_editPath.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    return TRUE;
}

void CWatermarkOptionDlg::InitControls() {
    // Besides captions, fonts and images, this sets the preview pictures and the percent text.
    // LoadValues, which follows in OnInitDialog, leaves those out, so dropping them here would
    // leave them unset when the page opens.
    const Shown shown = ReadGroup();
    page::SetUpCheckBox(m_chkEnable, Text(L"IDS_WATERMARK_OPTION_ENABLE", L"Enable Watermark"),
                        CUITheme::FontArial14);
    page::SetUpLabel(m_lblWatermark, Text(L"IDS_WATERMARK_OPTION_STATIC_WATERMARK", L"Watermark:"));
    m_editPath.SetMode(CRFNumberEdit::kFreeText);
    m_editPath.SetFont(CUITheme::FontArial14);
    page::SetUpBrowseButton(m_btnBrowse);
    page::SetUpGroupBox(m_grpPosition, Text(L"IDS_WATERMARK_OPTION_POSITION", L"Position"));
    page::SetUpGroupBox(m_grpOpacity, Text(L"IDS_WATERMARK_OPTION_OPACITY", L"Opacity"));

    const StripImage cell = StripImage::Of(CUITheme::GetWatermarkPositionImage());
    for (CRoundButton& button : m_btnPosition)
        button.SetImage(TRUE, cell.bitmap, cell.size, cell.stateCount, cell.horizontal,
                        CUITheme::GetColor086(), L"", 0);

    LoadWatermarkPreviewBitmap(m_wndPositionPreview, shown.path);
    page::SetUpLabel(m_lblOpacityValue, L"", true, true);
    ShowOpacityText(shown.opacity);
    LoadWatermarkPreviewBitmap(m_wndOpacityPreview, shown.path);
    m_wndOpacityPreview.m_opacityMode = 1;

    const StripImage filled = StripImage::Of(CUITheme::GetWatermarkSliderOpacityLeftImage());
    const StripImage empty = StripImage::Of(CUITheme::GetWatermarkSliderOpacityRightImage());
    const StripImage thumb = StripImage::Of(CUITheme::GetWatermarkSliderOpacityHeadImage());
    m_sliderOpacity.SetSkin(CUITheme::GetColor086(), filled.bitmap, empty.bitmap, thumb.bitmap,
                            thumb.size, filled.size, TRUE);
    // Created once: a second run finds the window and keeps it. The size given is provisional,
    // since LayoutControls places the slider later.
    if (!m_sliderOpacity.GetSafeHwnd())
        m_sliderOpacity.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS,
                               CRect(0, 0, CDpiScale::ScaleX(110), CDpiScale::ScaleY(16)), this,
                               kSliderId);
    // With this range a slider position is the opacity in percent, with no conversion anywhere on
    // the page.
    m_sliderOpacity.SetRange(0, 100, FALSE);
}

void CWatermarkOptionDlg::LoadValues() {
    const Shown shown = ReadGroup();
    m_chkEnable.SetChecked(shown.enabled != 0);
    m_editPath.SetWindowText(shown.path);
    m_editPath.EnableWindow(shown.enabled != 0);
    m_btnBrowse.EnableWindow(shown.enabled != 0);
    // A stored position outside the range leaves the present selection alone, whereas
    // SelectPosition itself would fall back to 0.
    if (IsPosition(shown.position))
        SelectPosition(shown.position);
    m_sliderOpacity.SetPosition(shown.opacity);
    m_wndOpacityPreview.m_opacity = shown.opacity;
    m_wndOpacityPreview.Invalidate(TRUE);
}

// Brings an already set up page in line with the group. Unlike LoadValues it also reloads both
// preview pictures and rewrites the percent text, because InitControls does not run again to do
// so.
void CWatermarkOptionDlg::ReloadValues() {
    const Shown shown = ReadGroup();
    m_chkEnable.SetChecked(shown.enabled != 0);
    m_editPath.SetWindowText(shown.path);
    m_editPath.EnableWindow(shown.enabled != 0);
    m_btnBrowse.EnableWindow(shown.enabled != 0);
    if (IsPosition(shown.position))
        SelectPosition(shown.position);
    LoadWatermarkPreviewBitmap(m_wndPositionPreview, shown.path);
    m_sliderOpacity.SetPosition(shown.opacity);
    LoadWatermarkPreviewBitmap(m_wndOpacityPreview, shown.path);
    m_wndOpacityPreview.m_opacity = shown.opacity;
    m_wndOpacityPreview.Invalidate(TRUE);
    ShowOpacityText(shown.opacity);
}

void CWatermarkOptionDlg::StoreValues() {
    // Without a window the controls hold no choices, so the group keeps what it has.
    if (!GetSafeHwnd())
        return;
    const int enabled = page::CheckOf(m_chkEnable);
    CString path;
    m_editPath.GetWindowText(path);
    // The preview is the record of the chosen cell: SelectPosition puts the number there, and the
    // buttons are not asked.
    const int position = m_wndPositionPreview.m_position;
    const int opacity = m_sliderOpacity.GetPos();
    WithWatermark([&](CWatermarkOptions& watermark) { watermark.enabled = enabled; });
    // Stored with the switch off as well: a picture, place or opacity chosen while the
    // watermark is off is still the user's choice for when it is turned on.
    WithWatermark([&](CWatermarkOptions& watermark) { watermark.SetWatermarkPath(path); });
    WithWatermark([&](CWatermarkOptions& watermark) { watermark.position = position; });
    WithWatermark([&](CWatermarkOptions& watermark) { watermark.opacity = opacity; });
}

// Makes the buttons act as one radio group: the chosen one is checked, the others are cleared, and
// the number is kept in the preview for StoreValues. A number outside the range, such as -1,
// selects 0.
void CWatermarkOptionDlg::SelectPosition(int position) {
    if (!IsPosition(position))
        position = 0;
    for (int n = 0; n < kPositionCount; ++n) {
        m_btnPosition[n].SetCheck(n == position);
        m_btnPosition[n].Invalidate(TRUE);
        // Repaints the button at once instead of waiting for the next paint message.
        m_btnPosition[n].UpdateWindow();
    }
    m_wndPositionPreview.m_position = position;
    m_wndPositionPreview.Invalidate(TRUE);
}

void CWatermarkOptionDlg::OnPositionClicked(int position) {
    SelectPosition(position);
}

// Just the path field and the Browse button follow the switch. Position and opacity stay usable
// while it is off, in keeping with StoreValues, which saves them then too.
void CWatermarkOptionDlg::OnEnableClicked() {
    const BOOL on = m_chkEnable.IsChecked();
    m_editPath.EnableWindow(on);
    m_btnBrowse.EnableWindow(on);
}

// Called from WindowProc with the slider's new position. The preview and the percent text follow
// at once; the group waits for StoreValues, which asks the slider.
LRESULT CWatermarkOptionDlg::OnOpacityChanged(int position) {
    m_wndOpacityPreview.m_opacity = position;
    m_wndOpacityPreview.Invalidate(TRUE);
    ShowOpacityText(position);
    return 1;
}

void CWatermarkOptionDlg::ShowOpacityText(int opacity) {
    CString text;
    text.Format(L"%d", opacity);
    // The sign is added after Format, where a lone percent sign would begin a field. An opacity of
    // 35 shows as "35%".
    text += L"%";
    m_lblOpacityValue.SetText(text);
    m_lblOpacityValue.Invalidate();
}

void CWatermarkOptionDlg::LoadPreviews(const CString& path) {
    LoadWatermarkPreviewBitmap(m_wndPositionPreview, path);
    LoadWatermarkPreviewBitmap(m_wndOpacityPreview, path);
}

// Builds one pair of description and patterns, each closed by a bar. The patterns appear twice: in
// brackets for the user to read, then alone for the dialog to match, as in "Supported Watermark
// Formats (*.png;...)|*.png;...|".
CString CWatermarkOptionDlg::FileFilter() {
    CString filter =
        Text(L"IDS_WATERMARK_OPTION_SUPPORTED_WATERMARK_FORMATS", L"Supported Watermark Formats");
    filter += L" (";
    filter += kPatterns;
    filter += L")|";
    filter += kPatterns;
    filter += L"|";
    return filter;
}

void CWatermarkOptionDlg::OnBrowseFile() {
    const CString filter = FileFilter();
    CFileDialog dialog(TRUE, nullptr, nullptr, kFileDialogFlags, filter.GetString(), nullptr);
    // The dialog's structure takes bare pointers to the title and the folder, so both strings are
    // named locals that outlive DoModal; a temporary would leave a dangling pointer.
    const CString title = Text(L"IDS_WATERMARK_OPTION_FOLDER_TITLE", L"Choose Watermark File");
    CString current;
    m_editPath.GetWindowText(current);
    const CString folder = FolderOf(current);
    dialog.m_ofn.lpstrTitle = title.GetString();
    dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // A shortcut is no picture; it is ignored without a word.
    if (dialog.GetFileExt().CompareNoCase(L"lnk") == 0)
        return;
    // The choice goes to the field and the previews; cancelling the dialog changes neither.
    m_editPath.SetWindowText(path);
    LoadPreviews(path);
}

// Return acts on the focused check box or Browse button and is swallowed in every case, so it does
// not reach the base class as a default-button key. Escape is left unhandled, before the base
// class can turn it into a cancel of this page, and goes on along the message's route.
BOOL CWatermarkOptionDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        if (focus && focus == m_chkEnable.GetSafeHwnd()) {
            m_chkEnable.SetChecked(!m_chkEnable.IsChecked());
            // Called directly so that the path field and the Browse button follow the switch just
            // toggled by key.
            OnEnableClicked();
        } else if (focus && focus == m_btnBrowse.GetSafeHwnd()) {
            OnBrowseFile();
        }
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE;
    return CDialogEx::PreTranslateMessage(msg);
}

LRESULT CWatermarkOptionDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The slider reports a move by this message, with the position in wParam, so it is caught here
    // and not in OnCommand.
    if (message == WM_RFSLIDER_POSITION)
        return OnOpacityChanged(static_cast<int>(wParam));
    return CDialogEx::WindowProc(message, wParam, lParam);
}

BOOL CWatermarkOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        // Turns the id back into an index: kFirstPositionId + 4 is position 4, the middle cell of
        // the grid in LayoutControls.
        if (id >= kFirstPositionId && id < kFirstPositionId + kPositionCount) {
            OnPositionClicked(static_cast<int>(id - kFirstPositionId));
            return TRUE;
        }
        if (id == kEnableId) {
            OnEnableClicked();
            return TRUE;
        }
        if (id == kBrowseId) {
            OnBrowseFile();
            return TRUE;
        }
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

HBRUSH CWatermarkOptionDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // A null result means no brush for this kind of control, and the base class decides.
    if (HBRUSH brush = page::ButtonColors(dc, ctlColor, m_hBkBrush))
        return brush;
    return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

void CWatermarkOptionDlg::OnPaint() {
    // Constructing the paint context also validates the dirty area; without it Windows would keep
    // sending paint messages.
    CPaintDC dc(this);
    page::PaintBackground(*this, dc);
}

void CWatermarkOptionDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    LayoutControls();
}

// Places everything from top to bottom, each block starting from the one above. At a scale of 1
// the path row is at 20 + 14 + 10 = 44, the position group at 44 + 22 + 20 = 86 and the opacity
// group at 86 + 116 + 22 = 224. The parts are scaled singly and then added, so the offsets match
// the rounded heights given to the controls.
void CWatermarkOptionDlg::LayoutControls() {
    // A size message can arrive while the dialog is still being set up, before the labels are
    // attached or the slider exists.
    if (!m_lblOpacityValue.GetSafeHwnd() || !m_lblWatermark.GetSafeHwnd() ||
        !m_sliderOpacity.GetSafeHwnd())
        return;
    using S = CDpiScale;
    const auto X = [](int n) { return S::ScaleX(n); };
    const auto Y = [](int n) { return S::ScaleY(n); };
    const auto SX = [](int n) { return S::ScaleXByStep(n); };
    const auto SY = [](int n) { return S::ScaleYByStep(n); };
    CRect client;
    GetClientRect(&client);
    const int l = client.left;
    const int x0 = X(1);
    const int R = client.right - X(2);

    m_chkEnable.MoveWindow(X(1), Y(20), X(200), Y(14), TRUE);
    const int y1 = Y(20) + Y(14) + Y(10);
    m_lblWatermark.MoveWindow(X(1), y1, X(94), Y(22), TRUE);
    // The field takes the width left between label and button. At a scale of 1, with a client area
    // 500 wide, R is 498: the field runs from 95 to 473, and after a gap of 5 the button fills 478
    // to 498.
    m_editPath.MoveWindow(l + X(95), y1, R - X(20) - X(5) - (l + X(95)), Y(22), TRUE);
    m_btnBrowse.MoveWindow(R - X(20), y1, X(20), Y(22), TRUE);

    const int g1 = y1 + Y(22) + Y(20);
    m_grpPosition.MoveWindow(x0, g1, R - x0, Y(116), TRUE);
    int rowTop = g1 + Y(26);
    // The cells are numbered row by row, so row 1, column 2 is position 5. This order ties a
    // button's place on the page to the number that is stored.
    for (int row = 0; row < 3; ++row) {
        const int height = row == 0 ? Y(22) : SY(22);
        for (int column = 0; column < 3; ++column)
            m_btnPosition[row * 3 + column].MoveWindow(x0 + X(41) + column * (SX(22) + X(3)),
                                                       rowTop, SX(22), height, TRUE);
        rowTop += height + Y(3);
    }
    // The width is what remains up to 12 units before the group's right edge. With R at 498 the
    // preview runs from 214 to 486, and its bottom stays 5 units above the group's.
    m_wndPositionPreview.MoveWindow(x0 + X(213), g1 + Y(12), R - X(12) - X(213) - x0,
                                    Y(116) - Y(5) - Y(12), TRUE);

    const int g2 = g1 + Y(116) + Y(22);
    m_grpOpacity.MoveWindow(x0, g2, R - x0, Y(111), TRUE);
    m_sliderOpacity.MoveWindow(x0 + X(27), g2 + Y(52), X(119), Y(16), TRUE);
    m_lblOpacityValue.MoveWindow(x0 + X(27) + X(119) + X(10), g2 + Y(52), X(34), Y(16), TRUE);
    // Uses the same left and right edges as the position preview, so the two line up; a change to
    // one needs the same change to the other.
    m_wndOpacityPreview.MoveWindow(x0 + X(213), g2 + Y(14), R - x0 - X(12) - X(213),
                                   Y(111) - Y(4) - Y(14), TRUE);
}
