/*
 * Runs an options page where the user picks a preset canvas size or types a custom one, with an
 * optional lock on the width to height ratio. Opening the page copies the stored options into
 * members; input changes only the members and controls until StoreValues writes them back. Beside
 * the current size the page keeps the last accepted one, which a refused change returns to.
 * Writing a field raises the same change message as typing, so m_bReactToChange is cleared
 * wherever that message must be ignored.
 */
#include "settings/CanvasSettingOptionDlg.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "settings/CanvasOptions.h"
#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace page = rf::options::page;

namespace {

constexpr wchar_t kSection[] = L"DimensionDlg";
constexpr COLORREF kLockFrameColor = 0x3D362C;
constexpr COLORREF kLockPressedColor = 0x1C1912;
// BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so removing this mask clears whichever
// horizontal alignment a button had.
constexpr DWORD kButtonAlignment = BS_LEFT | BS_RIGHT | BS_CENTER;

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

// The callback may not run when the settings are not loaded, so a variable it fills needs a
// sensible starting value.
template <typename Use>
void WithCanvas(Use&& use) {
    WithOptionsGroup<CCanvasOptions>(&COptions::GetCanvasOptions, use);
}

bool InRange(int value) {
    return value >= CCanvasSettingOptionDlg::kMinSize && value <= CCanvasSettingOptionDlg::kMaxSize;
}

int ClampSize(int value) {
    return std::clamp(value, CCanvasSettingOptionDlg::kMinSize, CCanvasSettingOptionDlg::kMaxSize);
}

} // namespace

CCanvasSettingOptionDlg::CCanvasSettingOptionDlg() : CDialogEx(IDD, nullptr) {
    // Kept in a member because a brush returned from OnCtlColor is used after that handler has
    // finished.
    m_hBkBrush.CreateSolidBrush(CUITheme::GetColor086());
}

void CCanvasSettingOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    // Binds the controls of the dialog template. The two spins are missing here because
    // InitControls sets them up by id.
    DDX_Control(dx, kGroupId, m_grpDisplayArea);
    DDX_Control(dx, kDimensionsLabelId, m_lblDimensions);
    DDX_Control(dx, kWidthLabelId, m_lblWidth);
    DDX_Control(dx, kHeightLabelId, m_lblHeight);
    DDX_Control(dx, kPresetComboId, m_cbPresets);
    DDX_Control(dx, kWidthEditId, m_editWidth);
    DDX_Control(dx, kHeightEditId, m_editHeight);
    DDX_Control(dx, kLockId, m_btnLock);
    DDX_Control(dx, kPromptMatchId, m_chkPromptMatch);
    DDX_Control(dx, kAlwaysMatchId, m_chkAlwaysMatch);
}

BOOL CCanvasSettingOptionDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the members to their windows; InitControls
    // and LoadValues need those windows.
    CDialogEx::OnInitDialog();
    InitControls();
    LoadValues();
    // SWP_FRAMECHANGED makes Windows ask each edit for its frame again, although neither size nor
    // position changes.
    for (CRFNumberEdit* edit : {&m_editWidth, &m_editHeight})
        edit->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    return TRUE;
}

void CCanvasSettingOptionDlg::InitControls() {
    page::SetUpGroupBox(m_grpDisplayArea,
                        Text(L"IDS_DIMENSION_DEFAULT_AREA", L"Default Display Area Settings"));
    page::SetUpLabel(m_lblDimensions, Text(L"IDS_DIMENSION_CANVAS", L"Display Area Dimensions:"));
    page::SetUpLabel(m_lblWidth, Text(L"IDS_DIMENSION_WIDTH", L"Width:"));
    page::SetUpLabel(m_lblHeight, Text(L"IDS_DIMENSION_HEIGHT", L"Height:"));
    page::SetUpComboBox(m_cbPresets);

    page::SetUpSpin(m_spinWidth, *this, kWidthSpinId, kMinSize, kMaxSize, m_editWidth);
    page::SetUpSpin(m_spinHeight, *this, kHeightSpinId, kMinSize, kMaxSize, m_editHeight);
    for (CRFNumberEdit* edit : {&m_editWidth, &m_editHeight}) {
        edit->SetMode(CRFNumberEdit::kInteger);
        edit->SetFont(CUITheme::FontArial14);
        edit->SetIntRange(kMinSize, kMaxSize, 1, 1);
    }

    const StripImage lock = StripImage::Of(CUITheme::GetCanvasOptionLockImage());
    m_btnLock.SetImage(lock.bitmap, lock.size, lock.stateCount, lock.horizontal, kLockFrameColor,
                       L"", 0);
    m_btnLock.SetTextGap(0);
    m_btnLock.SetColors(CUITheme::GetColor054(), CUITheme::GetColor116(), CUITheme::GetColor116(),
                        kLockPressedColor, 0);
    // Hidden until ShowStoredValues finds that the custom entry is selected.
    m_btnLock.ShowWindow(SW_HIDE);

    const struct {
        CThemedButton& box;
        LPCWSTR key;
        LPCWSTR english;
    } checks[] = {
        {m_chkPromptMatch, L"IDS_DIMENSION_SHOW_MATCH_MSGBOX",
         L"Prompt for matching media dimension"},
        {m_chkAlwaysMatch, L"IDS_DIMENSION_MATCH_MEDIA_DIM", L"Always match media dimension"},
    };
    for (const auto& check : checks) {
        page::SetUpCheckBox(check.box, Text(check.key, check.english), CUITheme::FontArial13);
        // Lets a long translated text wrap. A style change alone does not repaint the button,
        // hence the Invalidate after it.
        check.box.ModifyStyle(kButtonAlignment, BS_MULTILINE);
        check.box.Invalidate();
    }
}

void CCanvasSettingOptionDlg::LoadValues() {
    // The position of an entry in m_presets is also its position in the combo box. The selection
    // code relies on this, so both must be filled in the same order.
    m_presets.clear();
    for (int id = 1; id <= kGifCanvasPresetId; ++id)
        m_presets.push_back(GetDisplayAreaPreset(id));
    // Built here instead of through GetDisplayAreaPreset, because the table holds only an
    // untranslated label for this entry.
    m_presets.push_back(
        CanvasSizePreset{0, kCustomCanvasPresetId, Text(L"IDS_DIMENSION_CUSTOM", L"Custom"), 0, 0});
    ShowStoredValues(true);
}

void CCanvasSettingOptionDlg::ResetValues() {
    // Resets the shared options at once, without waiting for StoreValues; the page then shows them
    // again and keeps its existing list.
    WithCanvas([](CCanvasOptions& canvas) { canvas.ResetToDefaults(); });
    ShowStoredValues(false);
}

void CCanvasSettingOptionDlg::ShowStoredValues(bool fillList) {
    const CCanvasDefaults defaults;
    CCanvasDefaults stored;
    // Copies only the CCanvasDefaults part while the lock is held; the controls are filled
    // afterwards from the copy. If the callback does not run, the copy keeps the defaults.
    WithCanvas([&](CCanvasOptions& canvas) { stored = canvas; });
    m_nWidth = stored.width;
    m_nHeight = stored.height;
    // A size no field could hold (one edited by hand, a height of 0) is the default size,
    // before any ratio is taken from it.
    if (!InRange(m_nWidth) || !InRange(m_nHeight)) {
        m_nWidth = defaults.width;
        m_nHeight = defaults.height;
    }
    // No preset id is stored, so the selection follows from the size alone: a custom size saved as
    // 1280 x 720 comes back as the 720p preset, and 1000 x 700 as the custom entry.
    const int presetId = GetDisplayAreaPresetIdBySize(m_nWidth, m_nHeight);

    if (fillList) {
        m_cbPresets.ResetContent();
        for (size_t i = 0; i < m_presets.size(); ++i)
            m_cbPresets.InsertString(static_cast<int>(i), m_presets[i].label);
        m_cbPresets.SetItemHeight(CDpiScale::ScaleY(22));
    }
    int selected = 0;
    for (size_t i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].id == presetId)
            selected = static_cast<int>(i);
    m_cbPresets.SetCurSel(selected);

    if (fillList) {
        m_nLastWidth = m_nWidth;
        m_nLastHeight = m_nHeight;
    }
    m_chkPromptMatch.SetChecked(stored.showMatchDimMsgBox != 0);
    m_chkAlwaysMatch.SetChecked(stored.matchMediaDim != 0);
    // Comes before the early return below, so the size of a preset is shown in the disabled fields
    // too.
    WriteSizes();

    if (!IsCustomSelected()) {
        EnableSizeControls(false);
        return;
    }
    EnableSizeControls(true);
    m_bLocked = stored.lockRatio ? 1 : 0;
    if (m_bLocked) {
        // Taken from the size after the range check above: 1920 x 1080 gives about 1.778, 1000 x
        // 500 gives 2.0.
        m_dRatio = RatioOfSize();
        m_btnLock.SetCheck(TRUE);
    } else {
        m_btnLock.SetCheck(FALSE);
    }
    m_btnLock.Invalidate();
}

void CCanvasSettingOptionDlg::StoreValues() {
    // Without a window there are no controls to read, so the stored options stay as they are.
    if (!GetSafeHwnd())
        return;
    const int selection = m_cbPresets.GetCurSel();
    if (selection >= 0 && static_cast<size_t>(selection) < m_presets.size()) {
        const CanvasSizePreset& entry = m_presets[selection];
        if (entry.id == kCustomCanvasPresetId) {
            // Clamped once more, so the stored size is in range whichever path last set the
            // members.
            const int width = ClampSize(m_nWidth);
            const int height = ClampSize(m_nHeight);
            const int locked = m_bLocked;
            WithCanvas([&](CCanvasOptions& canvas) { canvas.width = width; });
            WithCanvas([&](CCanvasOptions& canvas) { canvas.height = height; });
            WithCanvas([&](CCanvasOptions& canvas) { canvas.lockRatio = locked; });
        } else {
            // A preset stores only its size; lockRatio keeps its stored value.
            WithCanvas([&](CCanvasOptions& canvas) { canvas.width = entry.width; });
            WithCanvas([&](CCanvasOptions& canvas) { canvas.height = entry.height; });
        }
    }
    const int prompt = page::CheckOf(m_chkPromptMatch);
    const int match = page::CheckOf(m_chkAlwaysMatch);
    WithCanvas([&](CCanvasOptions& canvas) { canvas.showMatchDimMsgBox = prompt; });
    WithCanvas([&](CCanvasOptions& canvas) { canvas.matchMediaDim = match; });
}

CString CCanvasSettingOptionDlg::RangeHint() {
    return FillRangeHint(Text(L"IDS_DIMENSION_TOOLTIP", L"Please enter a number between %d and %d"),
                         kMinSize, kMaxSize);
}

bool CCanvasSettingOptionDlg::IsCustomSelected() const {
    // GetCurSel gives -1 when nothing is selected. The sign is tested first, since the cast to
    // size_t would turn -1 into a huge number.
    const int selection = m_cbPresets.GetCurSel();
    return selection >= 0 && static_cast<size_t>(selection) < m_presets.size() &&
           m_presets[selection].id == kCustomCanvasPresetId;
}

void CCanvasSettingOptionDlg::EnableSizeControls(bool custom) {
    for (CWnd* control :
         std::initializer_list<CWnd*>{&m_editWidth, &m_editHeight, &m_spinWidth, &m_spinHeight})
        if (control->GetSafeHwnd())
            control->EnableWindow(custom);
    // The visibility of the lock doubles as a state: OnLockClicked ignores a hidden lock, and
    // OnPaint draws the bracket only beside a visible one.
    m_btnLock.ShowWindow(custom ? SW_SHOW : SW_HIDE);
}

double CCanvasSettingOptionDlg::RatioOfSize() const {
    // Both sides are taken within their range, so the ratio is never zero or unbounded.
    return static_cast<double>(ClampSize(m_nWidth)) / static_cast<double>(ClampSize(m_nHeight));
}

void CCanvasSettingOptionDlg::ReadSizes() {
    CString text;
    m_editWidth.GetWindowText(text);
    ParseOptionInteger(text, m_nWidth);
    m_editHeight.GetWindowText(text);
    ParseOptionInteger(text, m_nHeight);
}

void CCanvasSettingOptionDlg::WriteSizes() {
    // SetWindowText sends EN_CHANGE before it returns, so clearing the flag around both writes is
    // enough. The former value is put back, not a plain 1, so a caller that had already cleared it
    // keeps it cleared.
    const int react = m_bReactToChange;
    m_bReactToChange = 0;
    m_editWidth.SetWindowText(FormatOptionInteger(m_nWidth));
    m_editHeight.SetWindowText(FormatOptionInteger(m_nHeight));
    m_bReactToChange = react;
}

void CCanvasSettingOptionDlg::OnPresetChanged() {
    const int selection = m_cbPresets.GetCurSel();
    if (selection < 0 || static_cast<size_t>(selection) >= m_presets.size())
        return;
    const CanvasSizePreset& entry = m_presets[selection];
    if (entry.id == kCustomCanvasPresetId) {
        // The size members are left alone, so editing starts from the size shown last. A lock that
        // is still on takes its ratio from that size, about 1.778 after 1280 x 720.
        EnableSizeControls(true);
        if (m_bLocked) {
            m_btnLock.SetCheck(TRUE);
            m_dRatio = RatioOfSize();
        }
    } else {
        // Written as typed text: each field's change handling, with the lock rule, runs.
        m_editWidth.SetWindowText(FormatOptionInteger(entry.width));
        m_editHeight.SetWindowText(FormatOptionInteger(entry.height));
        EnableSizeControls(false);
    }
    // The bracket beside the fields is painted by the page itself, so it has to be redrawn when
    // the lock appears or disappears.
    Invalidate(TRUE);
    UpdateWindow();
}

void CCanvasSettingOptionDlg::OnLockClicked() {
    if (!m_btnLock.IsWindowVisible())
        return;
    if (m_bLocked) {
        m_bLocked = 0;
        // A neutral value: the ratio is read only while the lock is on, and turning the lock on
        // computes it anew.
        m_dRatio = 1.0;
    } else {
        m_bLocked = 1;
        m_dRatio = RatioOfSize();
    }
}

// Handles a change of one field's text. The number is clamped in the member, but the text being
// typed is left alone, so the user can pass through values that are too small on the way to a
// valid one; OnSizeKillFocus later writes the clamped number into the field.
void CCanvasSettingOptionDlg::OnSizeChange(Side side) {
    if (!m_bReactToChange)
        return;
    const bool width = side == Side::kWidth;
    CRFNumberEdit& edit = width ? m_editWidth : m_editHeight;
    CString text;
    edit.GetWindowText(text);
    // An empty field shows the range tip and leaves the members at their last size, so a user can
    // clear the field before typing a new number.
    if (text.IsEmpty()) {
        m_bOutOfRange = 1;
        ShowSizeRangeTip(edit);
        return;
    }
    ReadSizes();
    int& changed = width ? m_nWidth : m_nHeight;
    int& other = width ? m_nHeight : m_nWidth;
    int& lastChanged = width ? m_nLastWidth : m_nLastHeight;
    int& lastOther = width ? m_nLastHeight : m_nLastWidth;
    // Tested before the clamp below, after which the value would be in range in any case and the
    // tip would not appear.
    m_bOutOfRange = InRange(changed) ? 0 : 1;
    ShowSizeRangeTip(edit);
    changed = ClampSize(changed);
    if (m_bLocked) {
        const int kept = other;
        lastOther = kept;
        // With a lock taken at 1920 x 1080, a typed width of 1280 gives 1280 / 1.778 + 0.5, about
        // 720.5, as the exact height.
        const double exact = width ? changed / m_dRatio + 0.5 : changed * m_dRatio + 0.5;
        // When no partner for the new value is accepted, the other side keeps its size and the
        // changed side returns to its last accepted value.
        if (!LockedRatioSide(exact, kMinSize, kMaxSize, other)) {
            other = kept;
            changed = lastChanged;
        }
        // SetDlgItemInt raises EN_CHANGE for the other field. Without the guard its handler would
        // derive this side again and overwrite what the user is typing.
        m_bReactToChange = 0;
        SetDlgItemInt(width ? kHeightEditId : kWidthEditId, static_cast<UINT>(other), TRUE);
        m_bReactToChange = 1;
    }
    lastChanged = changed;
    m_editWidth.UpdateWindow();
    m_editHeight.UpdateWindow();
}

// Ends the editing of a field, on loss of focus or on the Return key. The clamped number becomes
// both the current and the last accepted value, and WriteSizes replaces the typed text, so a
// number above the maximum turns into the maximum.
void CCanvasSettingOptionDlg::OnSizeKillFocus(Side side) {
    const bool width = side == Side::kWidth;
    CRFNumberEdit& edit = width ? m_editWidth : m_editHeight;
    CString text;
    edit.GetWindowText(text);
    const int value = ClampSize(LeadingOptionInteger(text));
    (width ? m_nWidth : m_nHeight) = value;
    (width ? m_nLastWidth : m_nLastHeight) = value;
    WriteSizes();
    // Cleared first, because ShowSizeRangeTip hides the tip only when this flag is 0.
    m_bOutOfRange = 0;
    ShowSizeRangeTip(edit);
}

void CCanvasSettingOptionDlg::OnSizeSpin(Side side, int delta) {
    const bool width = side == Side::kWidth;
    int& changed = width ? m_nWidth : m_nHeight;
    int& other = width ? m_nHeight : m_nWidth;
    int& lastChanged = width ? m_nLastWidth : m_nLastHeight;
    int& lastOther = width ? m_nLastHeight : m_nLastWidth;
    // A step past a limit ends here, so with the lock on the other side does not move either.
    if ((delta > 0 && changed >= kMaxSize) || (delta < 0 && changed <= kMinSize))
        return;
    changed = ClampSize(changed + delta);
    if (m_bLocked) {
        const int kept = other;
        lastOther = kept;
        // At a ratio of 2.0, a height stepped from 500 to 501 gives a width of 1002.
        const double exact = width ? changed / m_dRatio : changed * m_dRatio;
        // A refused partner cancels the whole step: both sides return to their earlier values.
        if (!LockedRatioSide(exact, kMinSize, kMaxSize, other)) {
            changed = lastChanged;
            other = kept;
        }
    }
    lastChanged = changed;
    // Writes both fields with change handling off, so OnSizeChange does not apply the ratio a
    // second time.
    WriteSizes();
}

// Both fields share one tip window, and m_bOutOfRange decides whether it is shown or hidden, so
// callers set that flag first.
void CCanvasSettingOptionDlg::ShowSizeRangeTip(CRFNumberEdit& edit) {
    if (!edit.GetSafeHwnd())
        return;
    if (!m_bOutOfRange) {
        HideFieldRangeTip(m_tipWindow);
        return;
    }
    ShowFieldRangeTip(m_tipWindow, edit, RangeHint());
}

BOOL CCanvasSettingOptionDlg::PreTranslateMessage(MSG* msg) {
    const HWND focus = ::GetFocus();
    const bool inWidth = focus && focus == m_editWidth.GetSafeHwnd();
    const bool inHeight = focus && focus == m_editHeight.GetSafeHwnd();
    // Only digits and backspace reach the fields as typed characters. With Ctrl held, characters
    // pass, because shortcuts such as Ctrl+C and Ctrl+V also arrive as WM_CHAR.
    if (msg->message == WM_CHAR && (inWidth || inHeight) && !(::GetKeyState(VK_CONTROL) & 0x8000)) {
        const wchar_t ch = static_cast<wchar_t>(msg->wParam);
        if (!(ch >= L'0' && ch <= L'9') && ch != L'\b')
            return TRUE;
    }
    // Return commits the field that has the focus and is then swallowed; otherwise the dialog's
    // default handling would treat it as a press of the default button.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (inWidth)
            OnWidthKillFocus();
        else if (inHeight)
            OnHeightKillFocus();
        return TRUE;
    }
    // Returning FALSE here bypasses the base class, whose dialog handling would turn Escape into a
    // cancel of this page.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE;
    return CDialogEx::PreTranslateMessage(msg);
}

BOOL CCanvasSettingOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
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
    if (id == kWidthEditId || id == kHeightEditId) {
        const bool width = id == kWidthEditId;
        if (code == EN_CHANGE) {
            width ? OnWidthChange() : OnHeightChange();
            return TRUE;
        }
        if (code == EN_KILLFOCUS) {
            width ? OnWidthKillFocus() : OnHeightKillFocus();
            return TRUE;
        }
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

BOOL CCanvasSettingOptionDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The code is checked before the cast to NMUPDOWN, because lParam has that layout only for
    // this notification.
    if (header && header->code == UDN_DELTAPOS &&
        (header->idFrom == kWidthSpinId || header->idFrom == kHeightSpinId)) {
        const int delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
        header->idFrom == kWidthSpinId ? OnWidthSpin(delta) : OnHeightSpin(delta);
        // A result of 0 tells the spin control to accept the step; any other value would block it.
        if (result)
            *result = 0;
        return TRUE;
    }
    return CDialogEx::OnNotify(wParam, lParam, result);
}

HBRUSH CCanvasSettingOptionDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (HBRUSH brush = page::ButtonColors(dc, ctlColor, m_hBkBrush))
        return brush;
    return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

void CCanvasSettingOptionDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The page is drawn into a memory bitmap and copied in one go, so the background fill does not
    // flicker under the bracket.
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, CUITheme::GetColor054());
    if (m_btnLock.GetSafeHwnd() && m_btnLock.IsWindowVisible()) {
        // The bracket that joins the two size rows, with the lock on its middle.
        using S = CDpiScale;
        const int s = m_layout.widthSpinRight;
        const int y1 = m_layout.widthTop;
        const int e = m_layout.heightBottom;
        const COLORREF colour = CUITheme::GetColor087();
        // At a scale of 1, y1 is 79 and e is 139: the upper bar lies at 85, the upright starts at
        // 86 and is 46 high, and the lower bar lies at 132, where the upright ends.
        memory.FillSolidRect(s + S::ScaleX(5), y1 + S::ScaleY(6), S::ScaleX(8), S::ScaleY(1),
                             colour);
        memory.FillSolidRect(s + S::ScaleX(12), y1 + S::ScaleY(7), S::ScaleX(1),
                             e - y1 - S::ScaleY(14), colour);
        memory.FillSolidRect(s + S::ScaleX(5), e - S::ScaleY(7), S::ScaleX(8), S::ScaleY(1),
                             colour);
    }
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the device context before it is destroyed, since GDI does not
    // delete a bitmap that is still selected.
    memory.SelectObject(previous);
}

void CCanvasSettingOptionDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    LayoutControls();
}

void CCanvasSettingOptionDlg::LayoutControls() {
    // A size message can arrive while the dialog is being created, before its controls are
    // attached; there is nothing to place then.
    if (!m_grpDisplayArea.GetSafeHwnd() || !m_lblDimensions.GetSafeHwnd() ||
        !m_lblWidth.GetSafeHwnd() || !m_lblHeight.GetSafeHwnd())
        return;
    using S = CDpiScale;
    const auto X = [](int n) { return S::ScaleX(n); };
    const auto Y = [](int n) { return S::ScaleY(n); };
    CRect client;
    GetClientRect(&client);
    const int l = client.left;
    const int r = client.right;
    // Left edge of the field column, 203 at a scale of 1. Each part is scaled by itself and then
    // added, so that edges built from the same parts meet without a rounding gap.
    const int m = X(18) + X(175) + X(10);

    m_layout.group = CRect(l + X(1), Y(13), r - X(2), Y(13) + Y(143));
    m_grpDisplayArea.MoveWindow(&m_layout.group, TRUE);
    m_lblDimensions.MoveWindow(X(18), Y(43), X(175), Y(24), TRUE);
    m_cbPresets.MoveWindow(m, Y(43), X(90), Y(24), TRUE);

    const int y1 = Y(43) + Y(24) + Y(12);
    m_lblWidth.MoveWindow(X(18), y1, X(175), Y(24), TRUE);
    m_editWidth.MoveWindow(m, y1, X(70), Y(24), TRUE);
    if (m_spinWidth.GetSafeHwnd())
        m_spinWidth.MoveWindow(m + X(70), y1, X(20), Y(24), TRUE);

    const int y2 = y1 + Y(24) + Y(12);
    m_lblHeight.MoveWindow(X(18), y2, X(175), Y(24), TRUE);
    m_editHeight.MoveWindow(m, y2, X(70), Y(24), TRUE);
    if (m_spinHeight.GetSafeHwnd())
        m_spinHeight.MoveWindow(m + X(70), y2, X(20), Y(24), TRUE);

    const int lockLeft = m + X(70) + X(20) + X(4);
    // Centres the lock between the two rows: at a scale of 1 it spans 100 to 118, and its middle,
    // 109, is also the middle of 79 and 139.
    const int lockTop = y1 + Y(24) - Y(3);
    m_layout.lock = CRect(lockLeft, lockTop, lockLeft + X(18), lockTop + Y(18));
    m_btnLock.MoveWindow(&m_layout.lock, TRUE);

    const int promptTop = Y(13) + Y(143) + Y(20);
    m_chkPromptMatch.MoveWindow(l + X(1), promptTop, r - (l + X(1)), Y(22), TRUE);
    m_chkAlwaysMatch.MoveWindow(l + X(1), promptTop + Y(22) + Y(5), r - (l + X(1)), Y(22), TRUE);

    // OnPaint takes the bracket's position from widthSpinRight, widthTop and heightBottom, so
    // these must follow each change to the row positions above.
    m_layout.editLeft = m;
    m_layout.widthTop = y1;
    m_layout.widthSpinRight = m + X(70) + X(20);
    m_layout.widthBottom = y1 + Y(24);
    m_layout.heightLeft = m;
    m_layout.heightTop = y2;
    m_layout.heightSpinRight = m + X(70) + X(20);
    m_layout.heightBottom = y2 + Y(24);
}
