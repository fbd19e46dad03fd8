/*
 * Shows the advanced options group in a dialog page and writes the edited values back on request.
 * OnInitDialog binds and sets up the controls and then calls LoadValues; user actions arrive
 * through OnCommand, OnNotify and PreTranslateMessage and change only the controls and the page's
 * own members until StoreValues runs. The interval lives in both m_nInterval and its edit field:
 * the handlers keep the two in step, and m_writingInterval marks the page's own writes. While the
 * user types, m_nInterval may be out of range; the spin button, loss of focus and StoreValues
 * bring it back.
 */
#include "settings/AdvancedOptionDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "settings/OptionFolderBrowser.h"
#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace page = rf::options::page;

namespace {

constexpr wchar_t kSection[] = L"OptionAdvance";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

// The one way this page reaches the options group; the callable receives the group by reference,
// so results have to leave through captured variables.
template <typename Use>
void WithAdvanced(Use&& use) {
    WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions, use);
}

} // namespace

// The brush is made before any window exists, because OnCtlColor may hand it out as soon as the
// controls start to paint.
CAdvancedOptionDlg::CAdvancedOptionDlg() : CDialogEx(IDD, nullptr) {
    m_hBkBrush.CreateSolidBrush(CUITheme::GetColor086());
}

void CAdvancedOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, kTempGroupId, m_grpTempFolder);
    DDX_Control(dx, kFolderEditId, m_editTempFolder);
    DDX_Control(dx, kBrowseId, m_btnBrowse);
    DDX_Control(dx, kHardwareGroupId, m_grpHardware);
    DDX_Control(dx, kHardwareCheckId, m_chkHardware);
    DDX_Control(dx, kEncoderComboId, m_cbEncoders);
    DDX_Control(dx, kAutoSaveGroupId, m_grpAutoSave);
    DDX_Control(dx, kAutoSaveCheckId, m_chkAutoSave);
    DDX_Control(dx, kIntervalLabelId, m_lblInterval);
    DDX_Control(dx, kIntervalEditId, m_editInterval);
    DDX_Control(dx, kMinutesLabelId, m_lblMinutes);
}

// The order matters: the base call runs DoDataExchange, which binds the controls, InitControls
// gives them their modes and range, and LoadValues then fills them.
BOOL CAdvancedOptionDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    InitControls();
    LoadValues();
    // The position and size stay as they are; SWP_FRAMECHANGED makes each edit work out its
    // non-client frame again.
    for (CRFNumberEdit* edit : {&m_editInterval, &m_editTempFolder})
        edit->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    return TRUE;
}

void CAdvancedOptionDlg::InitControls() {
    page::SetUpGroupBox(m_grpTempFolder,
                        Text(L"IDS_ADVANCE_OPTION_TEMPORARY", L"Temporary Storage Folder"));
    page::SetUpGroupBox(
        m_grpHardware, Text(L"IDS_ADVANCE_OPTION_HARDWARE_ACCELERATION", L"Hardware Acceleration"));
    page::SetUpGroupBox(m_grpAutoSave, Text(L"IDS_ADVANCE_OPTION_AUTOSAVE", L"AutoSave"));

    m_editTempFolder.SetMode(CRFNumberEdit::kFreeText);
    m_editTempFolder.SetFont(CUITheme::FontArial14);
    page::SetUpBrowseButton(m_btnBrowse);

    page::SetUpCheckBox(
        m_chkHardware, Text(L"IDS_ADVANCE_OPTION_ENABLE_HARDWARE", L"Enable Hardware Acceleration"),
        CUITheme::FontArial14);
    page::SetUpCheckBox(m_chkAutoSave,
                        Text(L"IDS_ADVANCE_OPTION_ENABLE_AUTOSAVE", L"Enable AutoSave"),
                        CUITheme::FontArial14);
    page::SetUpComboBox(m_cbEncoders);

    page::SetUpLabel(m_lblInterval, Text(L"IDS_ADVANCE_OPTION_AUTOSAVE_INTERVAL", L"Interval:"));
    page::SetUpLabel(m_lblMinutes, Text(L"IDS_ADVANCE_OPTION_AUTOSAVE_MINUTE", L"minute(s)"));

    m_editInterval.SetMode(CRFNumberEdit::kInteger);
    m_editInterval.SetFont(CUITheme::FontArial14);
    m_editInterval.SetIntRange(kMinInterval, kMaxInterval, 1, 1);
    // The spin button is set up here and not bound in DoDataExchange, so for a while the page has
    // its other controls but no spin window. LayoutControls allows for that.
    page::SetUpSpin(m_spinInterval, *this, kIntervalSpinId, kMinInterval, kMaxInterval,
                    m_editInterval);
}

// Copies the group into locals first and touches the controls only afterwards. The encoder list is
// asked for only when hardware is available.
void CAdvancedOptionDlg::LoadValues() {
    CString folder;
    int autoSave = 0;
    int interval = m_nInterval;
    int available = 0;
    int useGpu = 0;
    int gpuType = 0;
    std::vector<CHardwareEncoder> encoders;
    WithAdvanced([&](CAdvancedOptions& advanced) {
        folder = advanced.tempFolder;
        autoSave = advanced.autoSaveEnable;
        interval = advanced.autoSaveInterval;
        available = advanced.HardwareAvailable;
        useGpu = advanced.useGPU;
        gpuType = advanced.gpuType;
        if (available)
            advanced.GetHardwareEncoders(encoders);
    });

    m_editTempFolder.SetWindowText(folder);
    m_chkAutoSave.SetChecked(autoSave != 0);
    m_editInterval.EnableWindow(m_chkAutoSave.IsChecked());
    m_spinInterval.EnableWindow(m_chkAutoSave.IsChecked());
    // Taken as stored, without a clamp: a stored 90 would show as 90 until the spin button, loss
    // of focus or StoreValues makes it 60.
    m_nInterval = interval;
    WriteInterval();

    m_cbEncoders.ResetContent();
    m_encoders.clear();
    if (available) {
        m_chkHardware.EnableWindow(TRUE);
        m_chkHardware.SetChecked(useGpu != 0);
        m_encoders = std::move(encoders);
        // The first encoder is the fallback when no listed kind equals the stored gpuType.
        int selected = 0;
        for (size_t i = 0; i < m_encoders.size(); ++i) {
            // Items go in at the index of their encoder, so a combo box selection can be used
            // directly as an index into m_encoders. StoreValues relies on this.
            m_cbEncoders.InsertString(static_cast<int>(i), m_encoders[i].name);
            if (m_encoders[i].kind == gpuType)
                selected = static_cast<int>(i);
        }
        m_cbEncoders.SetItemHeight(CDpiScale::ScaleY(22));
        if (!m_encoders.empty())
            m_cbEncoders.SetCurSel(selected);
        m_cbEncoders.SetDisabledLook(!m_chkHardware.IsChecked());
    } else {
        // The disabled check box is also what tells StoreValues to leave the hardware values
        // alone. The notice below is a combo box item without an entry in m_encoders.
        m_chkHardware.EnableWindow(FALSE);
        m_cbEncoders.InsertString(
            0, Text(L"IDS_ADVANCE_OPTION_NO_HARDWARE", L"No Hardware Device Detected."));
        m_cbEncoders.SetCurSel(0);
        m_cbEncoders.SetDisabledLook(TRUE);
    }
}

// Does nothing for a page whose window was never made, since its controls hold no values to save.
void CAdvancedOptionDlg::StoreValues() {
    if (!GetSafeHwnd())
        return;
    CString folder;
    m_editTempFolder.GetWindowText(folder);
    const int autoSave = page::CheckOf(m_chkAutoSave);
    // OK can come while the field still holds a number out of range: a typed 75 is stored as 60,
    // and 0 as 1.
    const int interval = std::clamp(m_nInterval, kMinInterval, kMaxInterval);
    WithAdvanced([&](CAdvancedOptions& advanced) { advanced.tempFolder = folder; });
    WithAdvanced([&](CAdvancedOptions& advanced) { advanced.autoSaveEnable = autoSave; });
    WithAdvanced([&](CAdvancedOptions& advanced) { advanced.autoSaveInterval = interval; });
    if (!m_chkHardware.IsWindowEnabled())
        return;
    const int useGpu = page::CheckOf(m_chkHardware);
    WithAdvanced([&](CAdvancedOptions& advanced) { advanced.useGPU = useGpu; });
    // Hardware may be available with no encoder listed; useGPU is then saved and the stored kind
    // is left as it is.
    if (m_encoders.empty())
        return;
    const int selection = m_cbEncoders.GetCurSel();
    // With no selection, GetCurSel gives a negative index, and the first encoder is taken. The
    // kind is stored even when the hardware box is unchecked, so the choice is there when it is
    // checked again.
    const size_t entry = selection >= 0 && static_cast<size_t>(selection) < m_encoders.size()
                             ? static_cast<size_t>(selection)
                             : 0;
    // Through the group, which asks the engine again, so that only a kind it still offers is
    // taken; "GPUType" never keeps a kind that no listed encoder has.
    const int kind = m_encoders[entry].kind;
    WithAdvanced([&](CAdvancedOptions& advanced) { advanced.SetGPUType(kind); });
}

// The reset goes straight into the group, without waiting for StoreValues, and LoadValues then
// replaces any unsaved edits on the page.
void CAdvancedOptionDlg::ResetValues() {
    WithAdvanced([](CAdvancedOptions& advanced) { advanced.ResetToDefaults(); });
    LoadValues();
}

CString CAdvancedOptionDlg::RangeHint() {
    return FillRangeHint(
        Text(L"IDS_ADVANCE_OPTION_AUTOSAVE_TOOLTIP", L"Please enter a number between %d and %d"),
        kMinInterval, kMaxInterval);
}

void CAdvancedOptionDlg::WriteInterval() {
    // SetWindowText makes the edit send EN_CHANGE before it returns. The flag has OnIntervalChange
    // ignore that message, so the page's own text is not parsed as typing.
    m_writingInterval = true;
    CString text;
    text.Format(L"%d", m_nInterval);
    m_editInterval.SetWindowText(text);
    m_writingInterval = false;
}

// Changes only the look of the combo box; its selection stays and is still read by StoreValues.
void CAdvancedOptionDlg::OnHardwareClicked() {
    m_cbEncoders.SetDisabledLook(!m_chkHardware.IsChecked());
}

void CAdvancedOptionDlg::OnAutoSaveClicked() {
    const BOOL on = m_chkAutoSave.IsChecked();
    m_editInterval.EnableWindow(on);
    m_spinInterval.EnableWindow(on);
}

// A positive delta raises the value and a negative one lowers it. The field is parsed first so
// that a step starts from what was typed: 12 becomes 13 or 11, and 60 stays 60 on a step up. A
// typed 75 steps down to 74 and is then clamped to 60.
void CAdvancedOptionDlg::OnIntervalSpin(int delta) {
    // An empty or unreadable field keeps the value it had.
    CString text;
    m_editInterval.GetWindowText(text);
    ParseOptionInteger(text, m_nInterval);
    if (delta > 0 && m_nInterval < kMaxInterval)
        ++m_nInterval;
    else if (delta < 0 && m_nInterval > kMinInterval)
        --m_nInterval;
    // A typed value beyond either end steps back into the range.
    m_nInterval = std::clamp(m_nInterval, kMinInterval, kMaxInterval);
    WriteInterval();
    m_bIntervalInvalid = 0;
    ShowIntervalRangeTip();
}

// Keeps the typed number even when it is out of range, so that the user can finish typing: "7" is
// valid, "75" sets the invalid flag and shows the hint, and deleting the 5 clears both. An empty
// field changes neither the number nor the flag.
void CAdvancedOptionDlg::OnIntervalChange() {
    if (m_writingInterval)
        return;
    CString text;
    m_editInterval.GetWindowText(text);
    if (!text.IsEmpty() && ParseOptionInteger(text, m_nInterval))
        m_bIntervalInvalid = m_nInterval < kMinInterval || m_nInterval > kMaxInterval ? 1 : 0;
    ShowIntervalRangeTip();
}

// Unlike typing, leaving the field settles the value: it is clamped, written back and the hint
// goes away. A field with 75 then reads 60.
void CAdvancedOptionDlg::OnIntervalKillFocus() {
    CString text;
    m_editInterval.GetWindowText(text);
    m_nInterval = std::clamp(LeadingOptionInteger(text), kMinInterval, kMaxInterval);
    WriteInterval();
    m_bIntervalInvalid = 0;
    ShowIntervalRangeTip();
}

void CAdvancedOptionDlg::ShowIntervalRangeTip() {
    if (!m_editInterval.GetSafeHwnd())
        return;
    if (!m_bIntervalInvalid) {
        HideFieldRangeTip(m_tipWindow);
        return;
    }
    ShowFieldRangeTip(m_tipWindow, m_editInterval, RangeHint());
}

void CAdvancedOptionDlg::OnBrowseFolder() {
    CString text;
    m_editTempFolder.GetWindowText(text);
    // The typed path need not exist, so the dialog starts from a folder derived from it.
    // Cancelling leaves the field as it was.
    const CString start = NearestExistingFolder(text);
    CString chosen;
    if (BrowseForOptionFolder(this, Text(L"IDS_ADVANCE_OPTION_SELECT_FOLDER", L"Select Folder"),
                              start, chosen))
        m_editTempFolder.SetWindowText(chosen);
}

// Filters keys before the controls see them. The interval field takes digits and backspace; with
// Ctrl down characters pass, so that copy and paste keep working. Pasted text is not filtered here
// and is judged by OnIntervalChange.
BOOL CAdvancedOptionDlg::PreTranslateMessage(MSG* msg) {
    const HWND focus = ::GetFocus();
    if (msg->message == WM_CHAR && focus && focus == m_editInterval.GetSafeHwnd() &&
        !(::GetKeyState(VK_CONTROL) & 0x8000)) {
        const wchar_t ch = static_cast<wchar_t>(msg->wParam);
        if (!(ch >= L'0' && ch <= L'9') && ch != L'\b')
            return TRUE;
    }
    // Enter acts on the focused control and is consumed in every case, so it does not go on to the
    // base class. The check boxes are toggled here and their handlers called directly, since no
    // click message is involved.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (focus && focus == m_btnBrowse.GetSafeHwnd()) {
            OnBrowseFolder();
        } else if (focus && focus == m_chkAutoSave.GetSafeHwnd()) {
            m_chkAutoSave.SetChecked(!m_chkAutoSave.IsChecked());
            OnAutoSaveClicked();
        } else if (focus && focus == m_chkHardware.GetSafeHwnd()) {
            m_chkHardware.SetChecked(!m_chkHardware.IsChecked());
            OnHardwareClicked();
        } else if (focus && focus == m_editInterval.GetSafeHwnd()) {
            OnIntervalKillFocus();
        }
        return TRUE;
    }
    // Escape skips the base class's dialog handling and is reported as not consumed.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE;
    return CDialogEx::PreTranslateMessage(msg);
}

// Button clicks and edit notifications share this entry, told apart by the code in the high word
// and the control id in the low word. Whatever is not handled here goes to the base class.
BOOL CAdvancedOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case kBrowseId:
            OnBrowseFolder();
            return TRUE;
        case kHardwareCheckId:
            OnHardwareClicked();
            return TRUE;
        case kAutoSaveCheckId:
            OnAutoSaveClicked();
            return TRUE;
        default:
            break;
        }
    }
    if (id == kIntervalEditId && code == EN_CHANGE) {
        OnIntervalChange();
        return TRUE;
    }
    if (id == kIntervalEditId && code == EN_KILLFOCUS) {
        OnIntervalKillFocus();
        return TRUE;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

BOOL CAdvancedOptionDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // NMUPDOWN begins with an NMHDR, so the code and id are checked through the header before the
    // pointer is read as the larger structure.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS && header->idFrom == kIntervalSpinId) {
        OnIntervalSpin(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        if (result)
            *result = 0;
        return TRUE;
    }
    return CDialogEx::OnNotify(wParam, lParam, result);
}

HBRUSH CAdvancedOptionDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (HBRUSH brush = page::ButtonColors(dc, ctlColor, m_hBkBrush))
        return brush;
    return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

// OnEraseBkgnd claims the erasing without drawing, which leaves this as the place where the
// background gets painted.
void CAdvancedOptionDlg::OnPaint() {
    CPaintDC dc(this);
    page::PaintBackground(*this, dc);
}

void CAdvancedOptionDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    LayoutControls();
}

void CAdvancedOptionDlg::LayoutControls() {
    // A size message can arrive before DoDataExchange has bound the controls; nothing is laid out
    // then.
    if (!m_grpTempFolder.GetSafeHwnd() || !m_grpHardware.GetSafeHwnd() ||
        !m_grpAutoSave.GetSafeHwnd())
        return;
    using S = CDpiScale;
    // Each distance is scaled and rounded on its own, so sums use the same scaled pieces as the
    // controls' sizes and the edges meet exactly.
    const auto X = [](int n) { return S::ScaleX(n); };
    const auto Y = [](int n) { return S::ScaleY(n); };
    CRect client;
    GetClientRect(&client);
    const int l = client.left;
    const int r = client.right;
    const int x0 = l + X(1);
    // With a scale of 1 and a client width of 400, x0 is 1 and w is 398. The folder edit then
    // spans 16 to 360 and the browse button 364 to 384, leaving the gap of 4 between them.
    const int w = r - X(1) - x0;

    const int g1 = Y(12);
    m_grpTempFolder.MoveWindow(x0, g1, w, Y(60), TRUE);
    m_editTempFolder.MoveWindow(x0 + X(15), g1 + Y(25), w - X(15) - X(20) - X(4) - X(15), Y(22),
                                TRUE);
    m_btnBrowse.MoveWindow(r - X(1) - X(15) - X(20), g1 + Y(25), X(20), Y(22), TRUE);

    // Each group starts 15 below the one before it: with a scale of 1 the tops are 12, 12 + 60 +
    // 15 = 87 and 87 + 90 + 15 = 192. A change to one group's height has to be made in this sum
    // too.
    const int g2 = g1 + Y(60) + Y(15);
    m_grpHardware.MoveWindow(x0, g2, w, Y(90), TRUE);
    m_chkHardware.MoveWindow(x0 + X(15), g2 + Y(20), w - X(15) - X(15), Y(22), TRUE);
    m_cbEncoders.MoveWindow(x0 + X(15), g2 + Y(20) + Y(22) + Y(3), w - X(15) - X(15), Y(22), TRUE);

    const int g3 = g2 + Y(90) + Y(15);
    m_grpAutoSave.MoveWindow(x0, g3, w, Y(80), TRUE);
    m_chkAutoSave.MoveWindow(x0 + X(15), g3 + Y(20), X(230), Y(22), TRUE);
    const int i = g3 + Y(20) + Y(22) + Y(3);
    m_lblInterval.MoveWindow(x0 + X(15), i, X(60), Y(24), TRUE);
    const int editLeft = x0 + X(15) + X(60);
    m_editInterval.MoveWindow(editLeft, i, X(25), Y(24), TRUE);
    // The single pixel between edit and spin button is not scaled. With a scale of 1 the edit
    // starts at 76, the spin button at 102 and the minutes label at 129.
    const int spinLeft = editLeft + X(25) + 1;
    if (m_spinInterval.GetSafeHwnd())
        m_spinInterval.MoveWindow(spinLeft, i, X(16), Y(24), TRUE);
    m_lblMinutes.MoveWindow(spinLeft + X(16) + X(11), i, X(55), Y(24), TRUE);
}
