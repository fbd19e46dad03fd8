/*
 * Runs the options page for the default durations, one table row per kind of item. kRows describes
 * each row and m_rows holds its controls, both under the same index, so the methods loop over rows
 * or take a row number. Values go from the timing options into the text fields and back. While the
 * user types, an entry out of range only brings up a tip; the text is corrected when the field
 * loses focus or its spin button is used.
 */
#include "settings/TimingOptionDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/RangeControls.h"
#include "platform/mfc/WinUser.h"
#include "settings/OptionPageText.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

constexpr wchar_t kSection[] = L"OptionTiming";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

} // namespace

// Each row ties its control ids and caption to a maximum in seconds, 5 or 60, and to the member
// that LoadValues and StoreValues use. The Mosaic row works on annotationDuration. A new row needs
// its own ids, since RowOfControl finds rows by them.
const std::array<CTimingOptionDlg::Row, CTimingOptionDlg::kRowCount> CTimingOptionDlg::kRows{{
    {32799, L"IDS_TIMING_TRANSITION", L"Transitions:", 32802, 32803, 32804, 5,
     &CTimingDefaults::transitionDuration},
    {32800, L"IDS_TIMING_IMAGE", L"Images:", 32807, 32808, 32805, 60,
     &CTimingDefaults::imageDuration},
    {32801, L"IDS_TIMING_CAPTION", L"Captions:", 32809, 32810, 32806, 60,
     &CTimingDefaults::captionDuration},
    {32914, L"IDS_TIMING_ANIMATION", L"Animations:", 32916, 32917, 32915, 5,
     &CTimingDefaults::animationDuration},
    {32918, L"IDS_TIMING_FREEZE_FRAME", L"Freeze Frames:", 32919, 32920, 32921, 5,
     &CTimingDefaults::freezeFrameDuration},
    {438, L"IDS_TIMING_MOSAIC", L"Mosaic:", 439, 440, 441, 60,
     &CTimingDefaults::annotationDuration},
}};

CTimingOptionDlg::CTimingOptionDlg() : CDialogEx(IDD, nullptr) {}

// The spin buttons are not bound here, because InitControls creates them.
void CTimingOptionDlg::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, kGroupBoxId, m_groupBox);
    for (int i = 0; i < kRowCount; ++i) {
        DDX_Control(dx, kRows[i].labelId, m_rows[i].label);
        DDX_Control(dx, kRows[i].editId, m_rows[i].edit);
        DDX_Control(dx, kRows[i].unitId, m_rows[i].unit);
    }
}

BOOL CTimingOptionDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    InitControls();
    LoadValues();
    // SWP_FRAMECHANGED makes Windows work out each field's frame again, without moving or resizing
    // it.
    for (RowControls& row : m_rows)
        row.edit.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    return TRUE;
}

void CTimingOptionDlg::InitControls() {
    m_groupBox.SetCaption(Text(L"IDS_TIMING_DURATION_GROUP", L"Duration"), CUITheme::GetColor084(),
                          CUITheme::GetColor089());
    const CString unit = Text(L"IDS_TIMING_SECOND", L"second(s)");
    for (int i = 0; i < kRowCount; ++i) {
        const Row& layout = kRows[i];
        RowControls& row = m_rows[i];
        for (CRFStatic* label : {&row.label, &row.unit}) {
            label->SetBkColor(CUITheme::GetColor086());
            label->SetTextColors(CUITheme::GetColor089(), CUITheme::GetColor089());
            label->SetFont(CUITheme::FontArial14);
        }
        row.label.SetText(Text(layout.labelKey, layout.labelEnglish));
        row.unit.SetText(unit);

        // The toolkit's spin button has no template class: it is made here, in the row's
        // place in the Tab order.
        if (!row.spin.GetSafeHwnd())
            row.spin.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, layout.spinId);
        // The low word is the upper limit and the high word the lower one, so a maximum of 60
        // gives 0 to 60 and the up arrow a positive step.
        row.spin.SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<int>(layout.maximum), 0));
        // The spin button has no UDS_SETBUDDYINT style, so Windows does not write its position
        // into the field; OnSpinDelta sets the text instead.
        row.spin.SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(row.edit.GetSafeHwnd()), 0);

        row.edit.SetMode(CRFNumberEdit::kDecimal);
        row.edit.SetDecimalPlaces(1);
        row.edit.SetDoubleRange(kMinimum, layout.maximum, 1, 1);
        row.edit.SetFont(CUITheme::FontArial14);
    }
}

void CTimingOptionDlg::LoadValues() {
    COptions* options = GetOptions();
    if (!options)
        return;
    for (int i = 0; i < kRowCount; ++i) {
        double seconds = 0;
        {
            // The inner scope ends the lock before the text is set, because SetWindowText raises
            // EN_CHANGE and so runs ShowRangeTip. A group that can't be locked leaves this row's
            // field as it is.
            LockedHolderGuard<CTimingOptions> guard(options->GetTimingOptions());
            CTimingOptions* timing = guard.LockOptionsGroup();
            if (!timing)
                continue;
            seconds = timing->*kRows[i].duration;
        }
        m_rows[i].edit.SetWindowText(FormatOptionNumber(seconds));
    }
}

void CTimingOptionDlg::StoreValues() {
    COptions* options = GetOptions();
    if (!options)
        return;
    for (int i = 0; i < kRowCount; ++i) {
        // The field is read before the lock is taken, so the lock covers just the assignment.
        const double seconds = ReadNumber(i);
        LockedHolderGuard<CTimingOptions> guard(options->GetTimingOptions());
        if (CTimingOptions* timing = guard.LockOptionsGroup())
            timing->*kRows[i].duration = seconds;
    }
}

BOOL CTimingOptionDlg::PreTranslateMessage(MSG* msg) {
    // Enter is swallowed so that it does not press a default button; Escape is reported as not
    // handled here.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE;
    if (msg->message == WM_CHAR) {
        const HWND focus = ::GetFocus();
        for (const RowControls& row : m_rows) {
            if (!focus || focus != row.edit.GetSafeHwnd())
                continue;
            const wchar_t ch = static_cast<wchar_t>(msg->wParam);
            // With Ctrl held everything passes, since copy and paste arrive as control characters.
            // Otherwise only digits, the dot and Backspace get through, so a minus sign is
            // dropped.
            const bool allowed = (::GetKeyState(VK_CONTROL) & 0x8000) ||
                                 (ch >= L'0' && ch <= L'9') || ch == L'\b' || ch == L'.';
            if (!allowed)
                return TRUE;
        }
    }
    return CDialogEx::PreTranslateMessage(msg);
}

// Knows the field and spin ids only; a label or unit id gives -1, and the callers then fall back
// to the base class.
int CTimingOptionDlg::RowOfControl(UINT id) {
    for (int i = 0; i < kRowCount; ++i)
        if (kRows[i].editId == id || kRows[i].spinId == id)
            return i;
    return -1;
}

BOOL CTimingOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const int row = RowOfControl(id);
    if (row >= 0 && id == kRows[row].editId) {
        if (HIWORD(wParam) == EN_CHANGE) {
            ShowRangeTip(row);
            return TRUE;
        }
        // Correcting the text raises EN_CHANGE once more. ShowRangeTip then finds a value in range
        // and hides the tip.
        if (HIWORD(wParam) == EN_KILLFOCUS) {
            ClampEditText(row);
            return TRUE;
        }
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

BOOL CTimingOptionDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS) {
        const int row = RowOfControl(static_cast<UINT>(header->idFrom));
        if (row >= 0 && static_cast<UINT>(header->idFrom) == kRows[row].spinId) {
            OnSpinDelta(row, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            // Zero tells the spin button that it may go on with its own position change.
            if (result)
                *result = 0;
            return TRUE;
        }
    }
    return CDialogEx::OnNotify(wParam, lParam, result);
}

// Whole limits are shown with %d and others with %.2f, so the template must match both numbers.
// With a minimum of 0.1 and a maximum of 5 the third one is taken, and the hint reads "between
// 0.10 and 5".
CString CTimingOptionDlg::RangeHint(int row) {
    const double maximum = kRows[row].maximum;
    const bool minWhole = IsWholeOptionNumber(kMinimum);
    const bool maxWhole = IsWholeOptionNumber(maximum);
    CString hint;
    if (minWhole && maxWhole)
        hint = Text(L"IDS_TIMING_TOOLTIP_INT", L"Please enter a number between %d and %d");
    else if (minWhole)
        hint = Text(L"IDS_TIMING_TOOLTIP_INT_FLOAT", L"Please enter a number between %d and %.2f");
    else if (maxWhole)
        hint = Text(L"IDS_TIMING_TOOLTIP_FLOAT_INT", L"Please enter a number between %.2f and %d");
    else
        hint = Text(L"IDS_TIMING_TOOLTIP_FLOAT", L"Please enter a number between %.2f and %.2f");
    return FillRangeHint(hint, kMinimum, maximum);
}

// Leaves the text alone, because a value may be out of range halfway through typing: "0." on the
// way to "0.5" shows the tip until the 5 is there. An empty field counts as out of range too.
void CTimingOptionDlg::ShowRangeTip(int row) {
    CString text;
    m_rows[row].edit.GetWindowText(text);
    const double value = ParseOptionNumber(text);
    if (!text.IsEmpty() && value >= kMinimum && value <= kRows[row].maximum) {
        HideFieldRangeTip(m_tipWindow);
        return;
    }
    ShowFieldRangeTip(m_tipWindow, m_rows[row].edit, RangeHint(row));
}

void CTimingOptionDlg::ClampEditText(int row) {
    CString text;
    m_rows[row].edit.GetWindowText(text);
    if (text.IsEmpty()) {
        // Always two decimals here, so an empty field reads "0.10".
        m_rows[row].edit.SetWindowText(FormatOptionDecimal(kMinimum));
        return;
    }
    const double value = ParseOptionNumber(text);
    // In the Images row 75 becomes 60, and 0 becomes the minimum, 0.1.
    WriteNumber(row, std::clamp(value, kMinimum, kRows[row].maximum));
}

// Only the sign of the delta counts, so a held arrow still moves by 1 each time. With a maximum of
// 5, 4.5 goes up to 5.5 and is cut to 5; 0.1 goes down to -0.9 and returns to 0.1. A typed value
// above the maximum is not stepped.
void CTimingOptionDlg::OnSpinDelta(int row, int delta) {
    const double maximum = kRows[row].maximum;
    double value = ReadNumber(row);
    if (value > maximum)
        return;
    if (delta > 0)
        value += 1;
    else if (delta < 0)
        value -= 1;
    WriteNumber(row, std::clamp(value, kMinimum, maximum));
}

void CTimingOptionDlg::WriteNumber(int row, double value) {
    m_rows[row].edit.SetWindowText(FormatOptionNumber(value));
}

double CTimingOptionDlg::ReadNumber(int row) const {
    CString text;
    m_rows[row].edit.GetWindowText(text);
    return ParseOptionNumber(text);
}

void CTimingOptionDlg::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    // Controls are bound in row order, so once the last unit label has a window, the earlier ones
    // have theirs. The spin buttons come later, in InitControls, and are tested one by one.
    if (!m_groupBox.GetSafeHwnd() || !m_rows.back().unit.GetSafeHwnd())
        return;
    using S = CDpiScale;
    m_groupBox.MoveWindow(S::ScaleX(1), S::ScaleY(13), cx - S::ScaleX(2) - S::ScaleX(1),
                          S::ScaleY(256), TRUE);
    for (int i = 0; i < kRowCount; ++i) {
        // Row tops 43, 79, 115, ...: each row 24 high, 12 apart, each part scaled on its own.
        const int top = S::ScaleY(43) + i * (S::ScaleY(24) + S::ScaleY(12));
        const int height = S::ScaleY(24);
        RowControls& row = m_rows[i];
        // At 100% scale the label spans 22 to 122, the field 131 to 181, the spin button 181 to
        // 201 and the unit 212 to 282. Each x builds on the one before, so the spin button touches
        // its field at other scales too.
        const int labelX = S::ScaleX(22);
        const int editX = labelX + S::ScaleX(100) + S::ScaleX(9);
        const int spinX = editX + S::ScaleX(50);
        const int unitX = spinX + S::ScaleX(20) + S::ScaleX(11);
        row.label.MoveWindow(labelX, top, S::ScaleX(100), height, TRUE);
        row.edit.MoveWindow(editX, top, S::ScaleX(50), height, TRUE);
        if (row.spin.GetSafeHwnd())
            row.spin.MoveWindow(spinX, top, S::ScaleX(20), height, TRUE);
        row.unit.MoveWindow(unitX, top, S::ScaleX(70), height, TRUE);
    }
}

void CTimingOptionDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, CUITheme::GetColor086());
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory context before both are destroyed at the end of the
    // method.
    memory.SelectObject(previous);
}
