/*
 * Lets the user edit the display area's size and background colour through a preset list, two
 * number fields with spins, a ratio lock and a colour button. OnCommand, OnNotify and WindowProc
 * route control events to handlers, which update m_nWidth and m_nHeight, call CommitSize or
 * CommitColour to write the shared settings, then call Announce to post word of it to the main
 * window. Text written by code raises the same change events as typing, so m_bEditNotify mutes
 * them where they would loop. Layout stores the spin rectangles that OnPaint later draws from.
 */
#include "canvas/DimensionSettingsDlg.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "settings/ColorConversion.h"
#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace page = rf::options::page;

namespace {

constexpr wchar_t kSection[] = L"DimensionDlg";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

// Both ends count as in range, so 52 and 4096 raise no tip while 51 and 4097 do.
bool InRange(int value) {
    return value >= kMinDisplayAreaSide && value <= kMaxDisplayAreaSide;
}

} // namespace

// The dialog shares ownership, so the settings stay alive as long as it does. A null result from
// the fallback is provided for: the users of Settings() test it first.
CDimensionSettingsDlg::CDimensionSettingsDlg(CWnd* parent,
                                             std::shared_ptr<CCanvasDimensionSettings> settings)
    : CCustomBaseDlg(IDD, parent),
      m_settings(settings ? std::move(settings) : GetCanvasScaleSetting()) {}

CDimensionSettingsDlg::~CDimensionSettingsDlg() {
    // The tip window is fetched from the main frame, not created here, so a tip still showing
    // would stay on screen after the dialog is gone.
    HideFieldRangeTip(m_tipWindow);
}

CCanvasDimensionSettings* CDimensionSettingsDlg::Settings() const {
    return m_settings.get();
}

CString CDimensionSettingsDlg::RangeText() {
    return FillRangeHint(Text(L"IDS_DIMENSION_TOOLTIP", L"Please enter a number between %d and %d"),
                         kMinDisplayAreaSide, kMaxDisplayAreaSide);
}

// DDX_Control attaches the template's controls to the members during the base OnInitDialog, so
// nothing may use them earlier. The spins and the colour button are absent because InitControls
// sets them up.
void CDimensionSettingsDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kDimensionLabelId, m_lblDimension);
    DDX_Control(dx, kWidthLabelId, m_lblWidth);
    DDX_Control(dx, kHeightLabelId, m_lblHeight);
    DDX_Control(dx, kColorLabelId, m_lblColor);
    DDX_Control(dx, kApplyId, m_btnApply);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kLockId, m_btnLock);
    DDX_Control(dx, kPresetComboId, m_cbPresets);
    DDX_Control(dx, kWidthEditId, m_editWidth);
    DDX_Control(dx, kHeightEditId, m_editHeight);
}

BOOL CDimensionSettingsDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    // Fetched before InitControls, which hands the pointer to the colour button.
    m_tipWindow = GetMainFrameTipWindow();
    SetWindowText(Text(L"IDS_DIMENSION_DLG_TITLE", L"Project Display Area Settings"));
    InitControls();
    FillPresets();
    // Reads the settings, not the controls, so it must run before a user's edit can commit
    // anything; called later, it would make Cancel keep the edits.
    SaveInitialValues();
    // The resize sends WM_SIZE, and OnSize then runs Layout on the finished controls. Centring
    // follows because it depends on the final size.
    SetWindowPos(nullptr, 0, 0, CDpiScale::ScaleX(409), CDpiScale::ScaleY(230),
                 SWP_NOZORDER | SWP_NOMOVE);
    CenterWindow();
    // Position and size stay as they are; SWP_FRAMECHANGED makes each edit recalculate its
    // non-client area.
    for (CRFNumberEdit* edit : {&m_editWidth, &m_editHeight})
        edit->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    return TRUE;
}

void CDimensionSettingsDlg::InitControls() {
    const struct {
        CRFStatic& label;
        LPCWSTR key;
        LPCWSTR english;
    } labels[] = {
        {m_lblDimension, L"IDS_DIMENSION_CANVAS", L"Display Area Dimensions:"},
        {m_lblWidth, L"IDS_DIMENSION_WIDTH", L"Width:"},
        {m_lblHeight, L"IDS_DIMENSION_HEIGHT", L"Height:"},
        {m_lblColor, L"IDS_DIMENSION_COLOR", L"Color:"},
    };
    for (const auto& label : labels)
        page::SetUpLabel(label.label, Text(label.key, label.english));
    page::SetUpComboBox(m_cbPresets);
    page::SetUpSpin(m_spinWidth, *this, kWidthSpinId, kMinDisplayAreaSide, kMaxDisplayAreaSide,
                    m_editWidth);
    page::SetUpSpin(m_spinHeight, *this, kHeightSpinId, kMinDisplayAreaSide, kMaxDisplayAreaSide,
                    m_editHeight);
    for (CRFNumberEdit* edit : {&m_editWidth, &m_editHeight}) {
        edit->SetMode(CRFNumberEdit::kInteger);
        edit->SetFont(CUITheme::FontArial14);
        edit->SetIntRange(kMinDisplayAreaSide, kMaxDisplayAreaSide, 1, 1);
    }
    // Created in code with an empty rectangle that Layout replaces. The handle test keeps a second
    // call from creating the button twice.
    if (!m_btnColor.GetSafeHwnd())
        m_btnColor.Create(L"Text Color", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 0, 0),
                          this, kColorButtonId);
    // The button holds its colour as HSV, so the stored RGB value is converted here and back again
    // in CommitColour.
    const COLORREF colour = Settings() ? Settings()->backgroundColor : 0;
    m_btnColor.m_currentColor = RgbToHsv(colour);
    m_btnColor.m_openingColor = m_btnColor.m_currentColor;
    m_btnColor.SetTipWindow(m_tipWindow);

    const StripImage lock = StripImage::Of(CUITheme::GetCanvasOptionLockImage());
    m_btnLock.SetImage(lock.bitmap, lock.size, lock.stateCount, lock.horizontal,
                       CUITheme::GetColor087(), L"", 0);
    m_btnLock.SetTextGap(0);
    // Hidden until EnableSizeControls(true) shows it, since the lock matters for a custom size
    // alone.
    m_btnLock.ShowWindow(SW_HIDE);
    m_btnApply.SetTheme(CThemedButton::kDarkTheme);
    m_btnCancel.SetTheme(CThemedButton::kDarkTheme);
    m_btnApply.SetWindowText(Text(L"IDS_DIMENSION_APPLY", L"Apply"));
    m_btnCancel.SetWindowText(Text(L"IDS_DIMENSION_CANCEL", L"Cancel"));
}

// Rebuilds the list as preset ids 1 to kGifCanvasPresetId followed by Custom, then loads the
// current size into the fields. A combo index must equal its index in m_presets, because
// IsCustomSelected, CommitSize and OnPresetChanged look entries up that way.
void CDimensionSettingsDlg::FillPresets() {
    m_presets.clear();
    for (int id = 1; id <= kGifCanvasPresetId; ++id)
        m_presets.push_back(GetDisplayAreaPreset(id));
    m_presets.push_back(
        CanvasSizePreset{0, kCustomCanvasPresetId, Text(L"IDS_DIMENSION_CUSTOM", L"Custom"), 0, 0});
    const CCanvasDimensionSettings current = Settings() ? *Settings() : CCanvasDimensionSettings{};
    m_nWidth = current.width;
    m_nHeight = current.height;
    const int presetId = GetDisplayAreaPresetIdBySize(m_nWidth, m_nHeight);
    m_cbPresets.ResetContent();
    // Index 0 stays selected if no entry carries the id that the lookup returned.
    int selected = 0;
    for (std::size_t i = 0; i < m_presets.size(); ++i) {
        m_cbPresets.InsertString(static_cast<int>(i), m_presets[i].label);
        if (m_presets[i].id == presetId)
            selected = static_cast<int>(i);
    }
    m_cbPresets.SetItemHeight(CDpiScale::ScaleY(22));
    m_cbPresets.SetCurSel(selected);
    m_nLastWidth = m_nWidth;
    m_nLastHeight = m_nHeight;
    WriteSizes();
    // For a preset size the stored lock is not loaded, so m_bLocked and m_dRatio keep the values
    // they had.
    if (!IsCustomSelected()) {
        EnableSizeControls(false);
        return;
    }
    EnableSizeControls(true);
    m_bLocked = current.lockRatio ? 1 : 0;
    m_btnLock.SetCheck(m_bLocked);
    // 1920 by 1080 gives a ratio of about 1.78. A zero height leaves m_dRatio as it was instead of
    // dividing by it.
    if (m_bLocked && m_nHeight != 0)
        m_dRatio = double(m_nWidth) / double(m_nHeight);
}

void CDimensionSettingsDlg::SaveInitialValues() {
    const CCanvasDimensionSettings current = Settings() ? *Settings() : CCanvasDimensionSettings{};
    m_initialWidth = current.width;
    m_initialHeight = current.height;
    m_initialPresetId = GetDisplayAreaPresetIdBySize(current.width, current.height);
    m_initialColour = current.backgroundColor;
    // The same test guards the write in RestoreInitialValues, so a lock value that was not
    // recorded here is not written back.
    if (m_initialPresetId == kCustomCanvasPresetId)
        m_initialLock = current.lockRatio;
}

void CDimensionSettingsDlg::RestoreInitialValues() {
    CCanvasDimensionSettings* settings = Settings();
    if (!settings)
        return;
    settings->width = m_initialWidth;
    settings->height = m_initialHeight;
    settings->backgroundColor = m_initialColour;
    if (m_initialPresetId == kCustomCanvasPresetId)
        settings->lockRatio = m_initialLock;
}

// Copies the size chosen by the selected entry into the settings. Custom takes the typed numbers,
// clamped, plus the lock; a preset takes its own width and height whatever the edits hold, and
// leaves lockRatio alone. Without settings or a valid selection nothing is written.
void CDimensionSettingsDlg::CommitSize() {
    CCanvasDimensionSettings* settings = Settings();
    const int selection = m_cbPresets.GetCurSel();
    if (!settings || selection < 0 || static_cast<std::size_t>(selection) >= m_presets.size())
        return;
    const CanvasSizePreset& entry = m_presets[static_cast<std::size_t>(selection)];
    if (entry.id == kCustomCanvasPresetId) {
        settings->width = ClampDisplayAreaSide(m_nWidth);
        settings->height = ClampDisplayAreaSide(m_nHeight);
        settings->lockRatio = m_bLocked;
    } else {
        settings->width = entry.width;
        settings->height = entry.height;
    }
}

void CDimensionSettingsDlg::CommitColour() {
    if (CCanvasDimensionSettings* settings = Settings())
        settings->backgroundColor = HsvToRgb(m_btnColor.m_currentColor);
}

// Posts instead of sending, so the receiver runs after the current handler; callers commit first
// so that it finds the new values. The counter for the kind goes up even if there is no window to
// tell. The test against this covers the dialog being the main window itself.
void CDimensionSettingsDlg::Announce(int sizeChanged) {
    ++(sizeChanged ? m_sizePosts : m_colourPosts);
    if (CWnd* frame = AfxGetMainWnd(); frame && frame != this)
        frame->PostMessage(kMsgDisplayAreaEdited, WPARAM(sizeChanged), 0);
}

bool CDimensionSettingsDlg::IsCustomSelected() const {
    const int selection = m_cbPresets.GetCurSel();
    return selection >= 0 && static_cast<std::size_t>(selection) < m_presets.size() &&
           m_presets[static_cast<std::size_t>(selection)].id == kCustomCanvasPresetId;
}

// Edits and spins are greyed, while the lock is hidden outright; OnLockClicked and OnPaint take
// its visibility as the sign of a custom size.
void CDimensionSettingsDlg::EnableSizeControls(bool custom) {
    for (CWnd* control :
         std::initializer_list<CWnd*>{&m_editWidth, &m_editHeight, &m_spinWidth, &m_spinHeight})
        if (control->GetSafeHwnd())
            control->EnableWindow(custom);
    m_btnLock.ShowWindow(custom ? SW_SHOW : SW_HIDE);
}

// Shows m_nWidth and m_nHeight without starting OnSizeChange, since SetWindowText on an edit
// raises EN_CHANGE before it returns. The earlier flag is put back, not a fixed 1, so a call made
// while already muted leaves the mute in place.
void CDimensionSettingsDlg::WriteSizes() {
    const int notify = m_bEditNotify;
    m_bEditNotify = 0;
    m_editWidth.SetWindowText(FormatOptionInteger(m_nWidth));
    m_editHeight.SetWindowText(FormatOptionInteger(m_nHeight));
    m_bEditNotify = notify;
}

// With a preset, the two text writes pass through OnSizeChange, which calls CommitSize itself; the
// combo already has the new selection by then, so the preset's own size is stored there too.
// Choosing Custom keeps the numbers on display as the starting point.
void CDimensionSettingsDlg::OnPresetChanged() {
    const int selection = m_cbPresets.GetCurSel();
    if (selection < 0 || static_cast<std::size_t>(selection) >= m_presets.size())
        return;
    const CanvasSizePreset& entry = m_presets[static_cast<std::size_t>(selection)];
    if (entry.id == kCustomCanvasPresetId) {
        EnableSizeControls(true);
    } else {
        // Written as typed text: each edit's change handling runs.
        m_editWidth.SetWindowText(FormatOptionInteger(entry.width));
        m_editHeight.SetWindowText(FormatOptionInteger(entry.height));
        EnableSizeControls(false);
    }
    CommitSize();
    Announce(1);
    // OnPaint draws the bracket beside the spins only while the lock is visible, so the dialog is
    // repainted to make it appear or vanish.
    Invalidate(TRUE);
}

// Locking freezes the ratio of the sizes at that moment: 1000 by 500 gives 2.0, and a zero height
// falls back to 1.0. Only members change here; lockRatio in the settings follows at the next
// CommitSize with Custom selected.
void CDimensionSettingsDlg::OnLockClicked() {
    if (!m_btnLock.IsWindowVisible())
        return;
    if (m_bLocked) {
        m_bLocked = 0;
        m_dRatio = 1.0;
    } else {
        m_bLocked = 1;
        m_dRatio = m_nHeight != 0 ? double(m_nWidth) / double(m_nHeight) : 1.0;
    }
    m_btnLock.SetCheck(m_bLocked);
    m_btnLock.Invalidate();
}

// Follows a size field while it is being typed in. The range is judged on the raw number and
// clamping comes after: with the lock off, typing 30 shows the tip and commits 52, yet the field
// keeps its 30 until OnSizeKillFocus rewrites it.
void CDimensionSettingsDlg::OnSizeChange(Side side) {
    if (!m_bEditNotify)
        return;
    const bool width = side == Side::kWidth;
    CRFNumberEdit& edit = width ? m_editWidth : m_editHeight;
    CString text;
    edit.GetWindowText(text);
    // An empty field is treated as an entry in progress: the tip appears, but the last numbers and
    // the settings stay.
    if (text.IsEmpty()) {
        m_bOutOfRange = 1;
        UpdateRangeTip(edit);
        return;
    }
    CString other;
    (width ? m_editHeight : m_editWidth).GetWindowText(other);
    int& changed = width ? m_nWidth : m_nHeight;
    int& otherValue = width ? m_nHeight : m_nWidth;
    int& lastChanged = width ? m_nLastWidth : m_nLastHeight;
    changed = LeadingOptionInteger(text);
    ParseOptionInteger(other, otherValue);
    m_bOutOfRange = InRange(changed) ? 0 : 1;
    UpdateRangeTip(edit);
    changed = ClampDisplayAreaSide(changed);
    if (m_bLocked) {
        const int kept = otherValue;
        // The added half rounds to the nearest whole side: at ratio 2 a width of 801 gives 400.5 +
        // 0.5, so the height becomes 401.
        const double exact = width ? changed / m_dRatio + 0.5 : changed * m_dRatio + 0.5;
        // On refusal the other side returns to its value from before the calculation and the
        // changed one to the last accepted number.
        if (!LockedRatioSide(exact, kMinDisplayAreaSide, kMaxDisplayAreaSide, otherValue)) {
            otherValue = kept;
            changed = lastChanged;
        }
        // Without the mute this write would re-enter OnSizeChange for the other side, which would
        // then recompute this one. A plain 1 is right afterwards, as the early return lets only a
        // nonzero flag get this far.
        m_bEditNotify = 0;
        (width ? m_editHeight : m_editWidth).SetWindowText(FormatOptionInteger(otherValue));
        m_bEditNotify = 1;
    }
    lastChanged = changed;
    m_editWidth.Invalidate();
    m_editHeight.Invalidate();
    CommitSize();
    Announce(1);
}

// Settles a field when focus leaves it or Enter is pressed in it: the number is clamped, written
// back to the edit, and the tip withdrawn. WriteSizes is muted, so the locked ratio is not applied
// again and the other side keeps its number.
void CDimensionSettingsDlg::OnSizeKillFocus(Side side) {
    const bool width = side == Side::kWidth;
    CString text;
    (width ? m_editWidth : m_editHeight).GetWindowText(text);
    const int value = ClampDisplayAreaSide(LeadingOptionInteger(text));
    (width ? m_nWidth : m_nHeight) = value;
    (width ? m_nLastWidth : m_nLastHeight) = value;
    WriteSizes();
    m_bOutOfRange = 0;
    UpdateRangeTip(width ? m_editWidth : m_editHeight);
    CommitSize();
    Announce(1);
}

// Steps one side by the spin's delta. An outward step at a limit is dropped without a commit or a
// post, while one that would overshoot is clamped: from 4090 a delta of 10 ends at 4096.
void CDimensionSettingsDlg::OnSizeSpin(Side side, int delta) {
    const bool width = side == Side::kWidth;
    int& changed = width ? m_nWidth : m_nHeight;
    int& other = width ? m_nHeight : m_nWidth;
    int& lastChanged = width ? m_nLastWidth : m_nLastHeight;
    if ((delta > 0 && changed >= kMaxDisplayAreaSide) ||
        (delta < 0 && changed <= kMinDisplayAreaSide))
        return;
    changed = ClampDisplayAreaSide(changed + delta);
    if (m_bLocked) {
        const int kept = other;
        // Truncated, unlike typing, which rounds.
        const double exact = width ? changed / m_dRatio : changed * m_dRatio;
        // At ratio 2 a width of 801 gives a height of 400 here, against 401 when typed. On refusal
        // the step is undone before the edits, the settings or the main window have seen it.
        if (!LockedRatioSide(exact, kMinDisplayAreaSide, kMaxDisplayAreaSide, other)) {
            changed = lastChanged;
            other = kept;
            return;
        }
    }
    lastChanged = changed;
    WriteSizes();
    m_editWidth.Invalidate();
    m_editHeight.Invalidate();
    CommitSize();
    Announce(1);
}

// Works from m_bOutOfRange, so callers set that flag first.
void CDimensionSettingsDlg::UpdateRangeTip(CRFNumberEdit& edit) {
    if (!edit.GetSafeHwnd())
        return;
    if (!m_bOutOfRange) {
        HideFieldRangeTip(m_tipWindow);
        return;
    }
    ShowFieldRangeTip(m_tipWindow, edit, RangeText());
}

BOOL CDimensionSettingsDlg::PreTranslateMessage(MSG* msg) {
    const HWND focus = ::GetFocus();
    const bool inWidth = focus && focus == m_editWidth.GetSafeHwnd();
    const bool inHeight = focus && focus == m_editHeight.GetSafeHwnd();
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // Admits digits and backspace to the size fields and swallows other characters. With Ctrl held
    // the filter steps aside, because shortcuts such as Ctrl+V also arrive as WM_CHAR;
    // OnSizeChange then parses whatever was pasted.
    if (msg->message == WM_CHAR && (inWidth || inHeight) && !(::GetKeyState(VK_CONTROL) & 0x8000)) {
        const wchar_t ch = static_cast<wchar_t>(msg->wParam);
        if (!(ch >= L'0' && ch <= L'9') && ch != L'\b')
            return TRUE;
    }
    // The colour button is created after the template's controls, so Tab is steered by hand from
    // height field to colour button to Apply, and back again with Shift. Other Tab moves go on to
    // the base class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        const HWND colour = m_btnColor.GetSafeHwnd();
        const HWND apply = m_btnApply.GetSafeHwnd();
        if ((!shift && inHeight) || (shift && focus == apply)) {
            m_btnColor.SetFocus();
            return TRUE;
        }
        if (focus && focus == colour) {
            if (shift)
                m_editHeight.SetFocus();
            else
                m_btnApply.SetFocus();
            return TRUE;
        }
    }
    // Enter acts on the focused control, and in a size field it settles the number without closing
    // the dialog. It is consumed in the remaining cases too, so pressing it on the preset list
    // does not set off a default button.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (focus && focus == m_btnApply.GetSafeHwnd())
            OnOK();
        else if (focus && focus == m_btnCancel.GetSafeHwnd())
            OnCancel();
        else if (inWidth)
            OnSizeKillFocus(Side::kWidth);
        else if (inHeight)
            OnSizeKillFocus(Side::kHeight);
        return TRUE;
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

// Commits once more so that a lock toggled since the last size change is stored as well.
void CDimensionSettingsDlg::OnOK() {
    CommitSize();
    CommitColour();
    EndDialog(IDOK);
}

void CDimensionSettingsDlg::OnCancel() {
    RestoreInitialValues();
    EndDialog(IDCANCEL);
}

BOOL CDimensionSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kPresetComboId && code == CBN_SELCHANGE) {
        OnPresetChanged();
        return TRUE;
    }
    if (id == kLockId && code == BN_CLICKED) {
        OnLockClicked();
        return TRUE;
    }
    if (id == kApplyId && code == BN_CLICKED) {
        OnOK();
        return TRUE;
    }
    // BN_CLICKED is 0, so the IDCANCEL command that Windows makes of the Escape key matches here
    // just as a click does.
    if (id == IDCANCEL && code == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    if (id == kWidthEditId || id == kHeightEditId) {
        const Side side = id == kWidthEditId ? Side::kWidth : Side::kHeight;
        if (code == EN_CHANGE) {
            OnSizeChange(side);
            return TRUE;
        }
        if (code == EN_KILLFOCUS) {
            OnSizeKillFocus(side);
            return TRUE;
        }
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

BOOL CDimensionSettingsDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS &&
        (header->idFrom == kWidthSpinId || header->idFrom == kHeightSpinId)) {
        // UDN_DELTAPOS arrives before the spin moves, with the proposed step in iDelta. NMUPDOWN
        // begins with an NMHDR, so the cast holds once the code has been checked. The result of 0
        // lets the spin's own change go ahead.
        OnSizeSpin(header->idFrom == kWidthSpinId ? Side::kWidth : Side::kHeight,
                   reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        if (result)
            *result = 0;
        return TRUE;
    }
    return CCustomBaseDlg::OnNotify(wParam, lParam, result);
}

LRESULT CDimensionSettingsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The picker reports by its own message, not through WM_COMMAND. The colour is stored before
    // the post so that the receiver finds it in the settings.
    if (message == WM_COLORPICKER_COLOR_CHANGED) {
        CommitColour();
        Announce(0);
        return 1;
    }
    return CCustomBaseDlg::WindowProc(message, wParam, lParam);
}

void CDimensionSettingsDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    Layout();
}

void CDimensionSettingsDlg::Layout() {
    // WM_SIZE can arrive before the controls are attached, and there is nothing to place then.
    if (!m_lblDimension.GetSafeHwnd() || !m_cbPresets.GetSafeHwnd())
        return;
    using S = CDpiScale;
    const auto X = [](int n) { return S::ScaleX(n); };
    const auto Y = [](int n) { return S::ScaleY(n); };
    const auto sX = [](int n) { return S::ScaleXByStep(n); };
    const auto sY = [](int n) { return S::ScaleYByStep(n); };
    CRect client;
    GetClientRect(&client);
    CString caption;
    m_lblDimension.GetWindowText(caption);
    int textWidth = 0;
    // A fresh DC has the system font, so the label font must be selected or the measured width
    // would be wrong. The old font goes back in before the DC is released.
    if (CDC* dc = m_lblDimension.GetDC()) {
        CFont* old = dc->SelectObject(CUITheme::FontArial14);
        textWidth = dc->GetTextExtent(caption).cx;
        dc->SelectObject(old);
        m_lblDimension.ReleaseDC(dc);
    }
    const int column = textWidth + X(5);
    // The label column ends at 182, or further right if the caption needs it: at scale 1 a text
    // 120 wide gives 162, so 182 holds, while one 160 wide gives 202.
    const int k = column + X(37) < X(182) ? X(182) : column + X(37);
    m_lblDimension.MoveWindow(X(37), Y(48), k - X(37), Y(72) - Y(48), TRUE);
    const int comboLeft = k + sX(15);
    // At scale 1, with k at 182 and a client 409 wide, the combo starts at 197 and would end at
    // 377; the margin of 50 cuts it to 359.
    const int comboRight = std::min(comboLeft + sX(180), int(client.Width()) - X(50));
    m_cbPresets.MoveWindow(comboLeft, Y(48), comboRight - comboLeft, Y(72) - Y(48), TRUE);

    // Rows are 24 high with gaps of 10, so at scale 1 their tops are 82, 116 and 150.
    const int widthTop = Y(72) + sY(10);
    const int heightTop = widthTop + sY(24) + sY(10);
    const int colourTop = heightTop + sY(24) + sY(10);
    const int labelWidth = k - X(37);
    m_lblWidth.MoveWindow(X(37), widthTop, labelWidth, sY(24), TRUE);
    m_lblHeight.MoveWindow(X(37), heightTop, labelWidth, sY(24), TRUE);
    m_lblColor.MoveWindow(X(37), colourTop, labelWidth, sY(24), TRUE);
    m_editWidth.MoveWindow(comboLeft, widthTop, sX(40), sY(24), TRUE);
    m_editHeight.MoveWindow(comboLeft, heightTop, sX(40), sY(24), TRUE);
    // Stored as members because OnPaint hangs the bracket on these rectangles; moving a spin
    // elsewhere would leave the bracket behind.
    m_widthSpinRect =
        CRect(comboLeft + sX(40) + 1, widthTop, comboLeft + sX(40) + 1 + sX(20), widthTop + sY(24));
    m_heightSpinRect = CRect(comboLeft + sX(40) + 1, heightTop, comboLeft + sX(40) + 1 + sX(20),
                             heightTop + sY(24));
    if (m_spinWidth.GetSafeHwnd())
        m_spinWidth.MoveWindow(&m_widthSpinRect, TRUE);
    if (m_spinHeight.GetSafeHwnd())
        m_spinHeight.MoveWindow(&m_heightSpinRect, TRUE);
    if (m_btnColor.GetSafeHwnd())
        m_btnColor.MoveWindow(comboLeft, colourTop, X(60), sY(24), TRUE);
    const int lockLeft = m_widthSpinRect.right + sX(4);
    // At scale 1 the lock covers 102 to 120 vertically and starts 4 past the spin. Being 18 wide,
    // it is centred on the bracket's vertical line, which OnPaint puts 13 past the spin.
    const int lockTop = widthTop + sY(24) - sY(4);
    m_btnLock.MoveWindow(lockLeft, lockTop, sX(18), sY(18), TRUE);
    m_btnApply.MoveWindow(X(253), Y(200), X(318) - X(253), Y(221) - Y(200), TRUE);
    m_btnCancel.MoveWindow(X(329), Y(200), X(394) - X(329), Y(221) - Y(200), TRUE);
}

void CDimensionSettingsDlg::OnPaint() {
    // Constructed whatever gets drawn, since its BeginPaint validates the update region; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    PaintFrame(&dc);
    using S = CDpiScale;
    CRect client;
    GetClientRect(&client);
    const COLORREF colour = CUITheme::GetColor087();
    dc.FillSolidRect(S::ScaleX(1), S::ScaleY(190), client.Width() - 2 * S::ScaleX(1), 1, colour);
    if (m_btnLock.GetSafeHwnd() && m_btnLock.IsWindowVisible()) {
        // The bracket that joins the two spins, with the lock on its middle.
        const int tickLeft = m_widthSpinRect.right + S::ScaleXByStep(4);
        const int right = tickLeft + S::ScaleXByStep(9);
        const int top = m_widthSpinRect.top + S::ScaleYByStep(5);
        const int bottom = m_heightSpinRect.bottom - S::ScaleYByStep(6);
        dc.FillSolidRect(tickLeft, top, right - tickLeft, 1, colour);
        // The extra 1 covers the bottom corner pixel, because the lower tick stops just short of
        // this column. At scale 1 the line fills rows 87 to 134.
        dc.FillSolidRect(right, top, 1, bottom - top + 1, colour);
        dc.FillSolidRect(m_heightSpinRect.right + S::ScaleXByStep(4), bottom,
                         right - (m_heightSpinRect.right + S::ScaleXByStep(4)), 1, colour);
    }
}
