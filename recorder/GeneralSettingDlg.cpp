/*
 * Shows the general options on a settings page and writes them back when the page is applied.
 * Opening the page sets the texts first and then loads the values; ApplyToOptions is the way back
 * and can refuse. In between, edits touch only the controls, while OnCommand routes button clicks
 * and text changes to the handlers. Output and temporary folder are kept different after each
 * change of either field. m_encoders mirrors the rows of the encoder box, so a selected row can be
 * turned back into an encoder kind.
 */
#include "recorder/GeneralSettingDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Paths.h"
#include "recorder/GeneralOptions.h"
#include "recorder/LangText.h"
#include "recorder/MyMessageBox.h"

#include <algorithm>

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"GeneralSettingOptionDlg";
constexpr UINT kScreensaverId = 1038;
constexpr UINT kOutputFieldId = 1040;
constexpr UINT kOutputBrowseId = 1041;
constexpr UINT kPromptId = 1138;
constexpr UINT kTempFieldId = 1144;
constexpr UINT kTempBrowseId = 1145;
constexpr UINT kHardwareId = 1180;
// One more than MAX_PATH (260), counted with the terminating zero.
constexpr DWORD kFullPathChars = 261;
constexpr int kFieldTextChars = 520;

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

// Cuts the text to 520 characters, so comparing, browsing and applying all work on the same
// shortened form.
CString TextOf(const CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text.Left(kFieldTextChars);
}

// Passes the callable to the application's general option group. Callers copy values to or from
// variables inside it and leave the controls alone there, which keeps window messages out of the
// group access.
template <typename Use>
void WithGeneral(Use&& use) {
    WithAppGroup<CGeneralOptions>(&COptions::GetGeneralOptions, std::forward<Use>(use));
}

} // namespace

CGeneralSettingDlg::CGeneralSettingDlg(CWnd* parent) : COptionPage(IDD, parent) {}

CGeneralSettingDlg::~CGeneralSettingDlg() = default;

void CGeneralSettingDlg::DoDataExchange(CDataExchange* dx) {
    COptionPage::DoDataExchange(dx);
    DDX_Control(dx, 1045, m_recordGroup);
    DDX_Control(dx, kScreensaverId, m_screensaverBox);
    DDX_Control(dx, 1044, m_savingGroup);
    DDX_Control(dx, 1042, m_outputLabel);
    DDX_Control(dx, kOutputFieldId, m_outputField);
    DDX_Control(dx, kOutputBrowseId, m_outputBrowse);
    DDX_Control(dx, kPromptId, m_promptBox);
    DDX_Control(dx, 1143, m_tempGroup);
    DDX_Control(dx, kTempFieldId, m_tempField);
    DDX_Control(dx, kTempBrowseId, m_tempBrowse);
    DDX_Control(dx, 1179, m_hardwareGroup);
    DDX_Control(dx, kHardwareId, m_hardwareBox);
    DDX_Control(dx, 1101, m_encoderList);
}

BOOL CGeneralSettingDlg::OnInitDialog() {
    // The base call comes first because it leads to DoDataExchange, and the two steps after it
    // need bound controls.
    COptionPage::OnInitDialog();
    InitTexts();
    LoadValues();
    return TRUE;
}

void CGeneralSettingDlg::InitTexts() {
    SetUpGroupBox(
        m_recordGroup,
        LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_RECORD_GROUP", L"Record"));
    SetUpGroupBox(
        m_savingGroup,
        LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_SAVING_GROUP", L"Saving"));
    SetUpGroupBox(m_tempGroup, LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_TEMPORARY",
                                                 L"Temporary Storage Folder"));
    SetUpGroupBox(m_hardwareGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_HARDWARE",
                                    L"Hardware Acceleration"));
    SetUpCheckBox(m_screensaverBox,
                  LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_DISABLE_SCREENSAVER",
                                    L"Disable screensaver during recording"));
    SetUpCheckBox(m_promptBox,
                  LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_PROMPT_SAVING",
                                    L"Prompt when saving file"));
    SetUpCheckBox(m_hardwareBox,
                  LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_ENABLE_HARDWARE",
                                    L"Enable hardware acceleration"));
    for (CThemedButton* browse : {&m_outputBrowse, &m_tempBrowse}) {
        browse->SetWindowText(L"...");
        browse->SetTheme(CThemedButton::kDarkTheme);
    }
    SetUpLabel(m_outputLabel,
               LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_OUTPUT_DIRECTORY",
                                 L"Output Directory:"),
               0x0000FF);
    m_outputLabel.SetLeftAligned(TRUE);
    SetUpComboBox(m_encoderList);
}

void CGeneralSettingDlg::LoadValues() {
    int screensaver = 0;
    int prompt = 0;
    CString output;
    CString temp;
    WithGeneral([&](CGeneralOptions& g) { screensaver = g.GetScreensaver(); });
    m_screensaverBox.SetChecked(screensaver != 0);
    // More than a plain read: GetOutputFolder may create the folder or replace it with the
    // default, so the field shows the folder in effect. The temporary folder below works alike.
    WithGeneral([&](CGeneralOptions& g) { output = g.GetOutputFolder(); });
    m_outputField.SetWindowText(output);
    WithGeneral([&](CGeneralOptions& g) { prompt = g.GetPrompt(); });
    m_promptBox.SetChecked(prompt != 0);
    WithGeneral([&](CGeneralOptions& g) { temp = g.GetTempFolder(); });
    m_tempField.SetWindowText(temp);

    // GetEncoderList appends, so without this a second load would list every encoder twice and the
    // rows would no longer match.
    m_encoders.clear();
    WithGeneral([&](CGeneralOptions& g) { g.GetEncoderList(m_encoders); });
    // With no encoders the box gets one placeholder row that has no entry in m_encoders.
    // ApplyToOptions relies on its range check to ignore that row.
    if (m_encoders.empty()) {
        m_hardwareBox.SetChecked(FALSE);
        m_hardwareBox.EnableWindow(FALSE);
        FillComboBox(m_encoderList,
                     {LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_NO_HARDWARE_DETECTED",
                                        L"No Hardware Device Detected.")});
        m_encoderList.SetCurSel(0);
        m_encoderList.SetDisabledLook(TRUE);
        return;
    }
    int useGpu = 0;
    int gpuType = 0;
    WithGeneral([&](CGeneralOptions& g) { useGpu = g.GetUseGPU(); });
    WithGeneral([&](CGeneralOptions& g) { gpuType = g.GetGPUType(); });
    m_hardwareBox.SetChecked(useGpu != 0);
    std::vector<CString> names;
    // Row 0 is the fallback when the stored kind is not listed. With kinds 2, 3, 1 and a stored
    // kind of 3, the loop selects row 1.
    int selection = 0;
    for (size_t i = 0; i < m_encoders.size(); ++i) {
        // Names go in with the same index as their encoders, which lets ApplyToOptions use the row
        // number directly.
        names.push_back(m_encoders[i].name);
        if (m_encoders[i].kind == gpuType)
            selection = static_cast<int>(i);
    }
    FillComboBox(m_encoderList, names);
    m_encoderList.SetCurSel(selection);
    m_encoderList.SetDisabledLook(m_hardwareBox.IsChecked() ? FALSE : TRUE);
}

void CGeneralSettingDlg::OnHardwareCheck() {
    m_encoderList.SetDisabledLook(m_hardwareBox.IsChecked() ? FALSE : TRUE);
}

// Turns the typed text into an absolute path for the folder browser, or an empty text when there
// is none to start from.
CString CGeneralSettingDlg::BrowserStartFolder(const CString& fieldText) {
    const CString text = fieldText.Left(kFieldTextChars);
    wchar_t buffer[kFullPathChars] = {};
    const DWORD length =
        text.IsEmpty() ? 0 : GetFullPathNameW(text.GetString(), kFullPathChars, buffer, nullptr);
    // On success GetFullPathNameW returns the length without the terminator; when the buffer is
    // too small it returns the size needed. A value of 261 or more therefore means the buffer
    // holds no usable path.
    if (length == 0 || length >= kFullPathChars)
        return CString();
    std::wstring path(buffer, length);
    // A root ("/", or "C:\" written the Windows way) keeps its separator.
    const bool separator = path.back() == L'/' || path.back() == L'\\';
    // "/home/a/" loses its last separator. "/" is kept because its size is 1, and "C:\" because a
    // colon stands before the separator.
    if (separator && path.size() > 1 && path[path.size() - 2] != L':')
        path.pop_back();
    return CString(path);
}

// Called by the folder browser. Once the window is ready it preselects the start folder handed
// over in lParam; on each selection change it enables OK only if the item has a file system path,
// since virtual items have none.
int BrowseFolderCallback(HWND browser, UINT message, LPARAM item, LPARAM parameter) {
    if (message == BFFM_INITIALIZED && parameter)
        ::SendMessage(browser, BFFM_SETSELECTIONW, TRUE, parameter);
    if (message == BFFM_SELCHANGED) {
        wchar_t path[MAX_PATH] = {};
        const BOOL fileSystem =
            SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(item), path);
        ::SendMessage(browser, BFFM_ENABLEOK, 0, fileSystem);
    }
    return 0;
}

void CGeneralSettingDlg::BrowseInto(CRFNumberEdit& field) {
    const CString start = BrowserStartFolder(TextOf(field));
    const CString title =
        LoadLangIniString(kSection, L"IDS_STATIC_GENERAL_OPTION_SELECT_FOLDER", L"Select Folder");
    BROWSEINFOW info;
    info.hwndOwner = GetSafeHwnd();
    info.lpszTitle = title.GetString();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseFolderCallback;
    // The browser gets a bare pointer into start, as it does for the title, so both strings must
    // live until SHBrowseForFolderW returns. Zero tells the callback to preselect nothing.
    info.lParam = start.IsEmpty() ? 0 : reinterpret_cast<LPARAM>(start.GetString());
    const PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // A cancelled browser returns null, and the field keeps its text.
    if (!chosen)
        return;
    wchar_t path[MAX_PATH] = {};
    // Setting the text raises a change notice, so a browsed folder goes through the same
    // comparison as a typed one.
    if (SHGetPathFromIDListW(chosen, path))
        field.SetWindowText(path);
    // The caller owns the returned item list and has to free it, whether or not it had a path.
    ILFree(chosen);
}

void CGeneralSettingDlg::OnBrowseOutput() {
    BrowseInto(m_outputField);
}

void CGeneralSettingDlg::OnBrowseTemp() {
    BrowseInto(m_tempField);
}

// Undoes an edit that makes both folders equal: it shows the warning, then puts the stored folder
// back into the edited field. The member pointer names the getter that belongs to that field, so
// one routine serves both.
void CGeneralSettingDlg::KeepFoldersApart(CRFNumberEdit& field, const CRFNumberEdit& other,
                                          CString (CGeneralOptions::*stored)()) {
    // The comparison ignores case, so "/Video" and "/video" count as the same folder. The flag is
    // tested first, which stops the nested call made by the reset below.
    if (m_resettingField || TextOf(field).CompareNoCase(TextOf(other)) != 0)
        return;
    CMyMessageBox box;
    box.UseApplicationImages();
    box.SetText(LoadLangIniString(
        kSection, L"IDS_STATIC_GENERAL_OPTION_OUTPUT_FOLDER_WARNING",
        L"Output directory cannot be the same as the temporary storage folder. Please select "
        L"another output directory."));
    box.DoModal();
    CString folder;
    WithGeneral([&](CGeneralOptions& g) { folder = (g.*stored)(); });
    // SetWindowText sends EN_CHANGE before it returns and so re-enters this method through
    // OnCommand. Without the flag, a stored folder equal to the other field would bring the
    // message up again and again.
    m_resettingField = true;
    field.SetWindowText(folder);
    m_resettingField = false;
}

void CGeneralSettingDlg::OnOutputChanged() {
    KeepFoldersApart(m_outputField, m_tempField, &CGeneralOptions::GetOutputFolder);
}

void CGeneralSettingDlg::OnTempChanged() {
    KeepFoldersApart(m_tempField, m_outputField, &CGeneralOptions::GetTempFolder);
}

// Stores the page's values, or returns FALSE with nothing stored when the user wants to pick
// another output folder. The drive question comes before the first setter for that reason.
BOOL CGeneralSettingDlg::ApplyToOptions() {
    const CString output = TextOf(m_outputField);
    CKestraCaptureApp* app = GetKestraCaptureApp();
    // Only the output folder is checked for a network or removable drive; the temporary folder is
    // stored without a question.
    if (app && app->IsExternalDrive(output)) {
        const CString text =
            LoadLangIniString(L"KestraCapture", L"IDS_SAVE_WARNING1",
                              L"To prevent poor performance or crashes, it is recommended that "
                              L"you avoid saving your screen recordings to a network or USB "
                              L"drive.") +
            L"\r\n\r\n" +
            LoadLangIniString(L"KestraCapture", L"IDS_SAVE_WARNING2",
                              L"To change your screen recording location to your hard drive, go "
                              L"to Tools | Options | General Settings.") +
            L"\r\n\r\n" +
            LoadLangIniString(L"KestraCapture", L"IDS_SAVE_WARNING3",
                              L"Would you like to change the screen recording location to your "
                              L"hard drive?");
        CMyMessageBox box;
        box.UseApplicationImages();
        box.SetText(text);
        box.SetButtonsAndIcon(CMyMessageBox::kYesNo, CMyMessageBox::kWarningIcon);
        box.SetSize(CDpiScale::ScaleXByStep(450), CDpiScale::ScaleYByStep(270));
        const INT_PTR answer = box.DoModal();
        // Yes means the user wants to change the folder, and closing the box counts the same. Only
        // No goes on to store the external folder.
        if (answer == IDYES || answer == IDCANCEL)
            return FALSE;
    }
    // All controls are read into locals first, so the callables below only hand over finished
    // values.
    const int screensaver = CheckOf(m_screensaverBox);
    const int prompt = CheckOf(m_promptBox);
    const int useGpu = CheckOf(m_hardwareBox);
    const CString temp = TextOf(m_tempField);
    WithGeneral([&](CGeneralOptions& g) { g.SetScreensaver(screensaver); });
    WithGeneral([&](CGeneralOptions& g) { g.SetOutputFolder(output); });
    WithGeneral([&](CGeneralOptions& g) { g.SetPrompt(prompt); });
    WithGeneral([&](CGeneralOptions& g) { g.SetTempFolder(temp); });
    WithGeneral([&](CGeneralOptions& g) { g.SetUseGPU(useGpu); });
    const int selected = m_encoderList.GetCurSel();
    // The range check rejects both no selection (-1) and the placeholder row: with an empty
    // m_encoders, row 0 is not below size 0. With hardware use switched off, the stored kind stays
    // for the next time it is switched on.
    if (useGpu && selected >= 0 && selected < static_cast<int>(m_encoders.size())) {
        const int kind = m_encoders[static_cast<size_t>(selected)].kind;
        WithGeneral([&](CGeneralOptions& g) { g.SetGPUType(kind); });
    }
    return TRUE;
}

// The low word of wParam carries the control and the high word the notice. What is not handled
// here goes on to the base page.
BOOL CGeneralSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case kOutputBrowseId:
            OnBrowseOutput();
            return TRUE;
        case kTempBrowseId:
            OnBrowseTemp();
            return TRUE;
        case kHardwareId:
            OnHardwareCheck();
            return TRUE;
        default:
            break;
        }
    }
    if (code == EN_CHANGE && id == kOutputFieldId) {
        OnOutputChanged();
        return TRUE;
    }
    if (code == EN_CHANGE && id == kTempFieldId) {
        OnTempChanged();
        return TRUE;
    }
    return COptionPage::OnCommand(wParam, lParam);
}

BOOL CGeneralSettingDlg::PreTranslateMessage(MSG* msg) {
    // Enter is used up by the page whatever has the focus, so it does not reach the dialog's
    // default button. On a browse button it opens the browser, and on a check box it flips the
    // mark.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        // The null test matters because a window not yet created also has a null handle and would
        // otherwise match an absent focus.
        if (focus && focus == m_outputBrowse.GetSafeHwnd()) {
            OnBrowseOutput();
        } else if (focus && focus == m_tempBrowse.GetSafeHwnd()) {
            OnBrowseTemp();
        } else {
            for (CThemedButton* box : {&m_screensaverBox, &m_promptBox, &m_hardwareBox})
                if (focus && focus == box->GetSafeHwnd())
                    box->SetChecked(!box->IsChecked());
        }
        return TRUE;
    }
    return COptionPage::PreTranslateMessage(msg);
}

// Stacks four group boxes from top to bottom, each starting 16 scaled units below the one before.
// Every offset is scaled on its own and then added, so neighbouring controls share the same
// rounding.
void CGeneralSettingDlg::LayoutControls() {
    // Sizing can happen before the controls are bound, and then there is nothing to move.
    if (!m_recordGroup.GetSafeHwnd() || !m_savingGroup.GetSafeHwnd() ||
        !m_hardwareGroup.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left + X(5);
    const int T = r.top + Y(5);
    const int RR = r.right - X(5);
    const int W = RR - L;
    // Content is indented 20 from its group: unscaled with the client at 0, L is 5 and L2 is 25.
    const int L2 = L + X(20);
    m_recordGroup.MoveWindow(L, T, W, Y(61), TRUE);
    m_screensaverBox.MoveWindow(L2, T + Y(30), W - X(5) - X(20), Y(15), TRUE);
    // Unscaled from a client top of 0: T is 5, the first group ends at 66, and S becomes 82.
    const int S = T + Y(61) + Y(16);
    m_savingGroup.MoveWindow(L, S, W, Y(106), TRUE);
    m_outputLabel.MoveWindow(L2, S + Y(24), RR - X(5) - L2, Y(18), TRUE);
    // Field top: 82 + 24 + 18 + 8 = 132, which is 8 below the label's lower edge.
    const int F = S + Y(24) + Y(18) + Y(8);
    m_outputField.MoveWindow(L2, F, X(286), Y(22), TRUE);
    m_outputBrowse.MoveWindow(L2 + X(286) + X(5), F, X(20), Y(22), TRUE);
    const int P = F + Y(22) + Y(10);
    // The height is what remains above an 11 unit margin at the group's bottom. With P at 164 that
    // is 82 + 106 - 11 - 164 = 13, so raising any offset above shrinks this box.
    m_promptBox.MoveWindow(L2, P, RR - X(5) - L2, S + Y(106) - Y(11) - P, TRUE);
    const int M = S + Y(106) + Y(16);
    m_tempGroup.MoveWindow(L, M, W, Y(70), TRUE);
    m_tempField.MoveWindow(L2, M + Y(29), X(286), Y(22), TRUE);
    m_tempBrowse.MoveWindow(L2 + X(286) + X(5), M + Y(29), X(20), Y(22), TRUE);
    // Continuing the same numbers, M is 204, the temporary group ends at 274, and H is 290.
    const int H = M + Y(70) + Y(16);
    // The last group takes the remaining height down to 17 above the client's bottom. A client
    // height of 400 gives 400 - 17 - 290 = 93, while the groups above keep fixed heights.
    m_hardwareGroup.MoveWindow(L, H, W, r.bottom - Y(17) - H, TRUE);
    m_hardwareBox.MoveWindow(L2, H + Y(20), X(220), Y(15), TRUE);
    // Unscaled the list starts at 290 + 20 + 15 + 10 = 335 and ends at 357. Its width follows the
    // page, unlike the folder fields with their fixed 286.
    m_encoderList.MoveWindow(L2, H + Y(20) + Y(15) + Y(10), RR - X(20) - L2, Y(22), TRUE);
}

} // namespace recorder
