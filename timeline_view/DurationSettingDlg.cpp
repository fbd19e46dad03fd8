/*
 * Runs a small modal dialog that edits one duration as decimal seconds within a minimum and a
 * maximum. Text from the edit is read as a number, rounded to whole frames and compared with the
 * bounds as a CTimeStamp. While typing, a bad value brings up a range hint and disables OK;
 * leaving the edit either rewrites the value in standard form or restores the initial one. OnOK
 * clamps once more, stores the result and answers IDOK only for a changed length or mixed input,
 * so callers can get IDCANCEL from an accepted dialog.
 */
#include "timeline_view/DurationSettingDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr wchar_t kSection[] = L"DurationSettingDlg";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

// Frames and thousandths of a frame become a fraction of a second: 3 seconds 15 frames at rate 30
// give 3 + 15000 / 30000 = 3.5. A rate of zero or less is replaced by kRate, which avoids a
// division by zero.
double SecondsOf(const CTimeStamp& time) {
    const int rate = time.rate > 0 ? time.rate : CDurationSettingDlg::kRate;
    return time.seconds + (time.frames * 1000.0 + time.thousandths) / (rate * 1000.0);
}

} // namespace

CDurationSettingDlg::CDurationSettingDlg(int mixed, const CTimeStamp& duration,
                                         const CTimeStamp& minimum, const CTimeStamp& maximum,
                                         CWnd* parent)
    : CCustomBaseDlg(IDD, parent), m_strDuration(FormatDuration(duration)),
      m_initialDuration(duration), m_resultDuration(duration), m_minDuration(minimum),
      m_maxDuration(maximum), m_bMixed(mixed) {}

// The tip window is not the dialog's own, so a hint still showing would outlast it. OnOK and
// OnCancel clear the flag, which leaves this for other ways of closing.
CDurationSettingDlg::~CDurationSettingDlg() {
    if (m_bTipShown)
        HideFieldRangeTip(m_tipWindow);
}

// --- conversions -------------------------------------------------------------------------------

CString CDurationSettingDlg::FormatDuration(const CTimeStamp& time) {
    return FormatOptionDecimal(SecondsOf(time));
}

// Judges only emptiness and points: "3." passes, while "", ".5" and "1.2.3" fail.
bool CDurationSettingDlg::IsWellFormed(const CString& text) {
    if (text.IsEmpty() || text[0] == L'.')
        return false;
    int points = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        points += text[i] == L'.' ? 1 : 0;
    return points <= 1;
}

double CDurationSettingDlg::ReadNumber(const CString& text) {
    const double value = ParseOptionNumber(text);
    return std::isfinite(value) ? value : 0.0;
}

CTimeStamp CDurationSettingDlg::ToDuration(double seconds) {
    if (!std::isfinite(seconds))
        seconds = 0;
    // Whole seconds and the fraction rounded to frames, as (int) truncates; a long digit string
    // saturates instead of overflowing the conversion.
    const double whole = std::trunc(seconds);
    // At a rate of 30, 2.5 gives 15 frames and a count of 75. 3.99 gives 29.7 + 0.5, cut to 30
    // frames, so the count is 120, exactly 4 seconds: a full second of frames carries over by
    // itself. FromKey takes thousandths of a frame, hence the factor 1000.
    const std::int64_t frames = static_cast<std::int64_t>((seconds - whole) * kRate + 0.5);
    const std::int64_t count = static_cast<std::int64_t>(SaturatedInt32(whole)) * kRate + frames;
    return CTimeStamp::FromKey(count * 1000, kRate);
}

// Compares across rates without dividing, by multiplying each key with the other's rate. One
// second is 30000 at rate 30 and 25000 at rate 25, and 30000 * 25 equals 25000 * 30. Missing rates
// are filled in first, for the keys as well as the factors.
bool CDurationSettingDlg::IsSameLength(const CTimeStamp& a, const CTimeStamp& b) {
    const std::int64_t rateA = a.rate > 0 ? a.rate : kRate;
    const std::int64_t rateB = b.rate > 0 ? b.rate : kRate;
    const CTimeStamp ka(a.seconds, a.frames, a.thousandths, static_cast<std::int32_t>(rateA));
    const CTimeStamp kb(b.seconds, b.frames, b.thousandths, static_cast<std::int32_t>(rateB));
    return ka.Key() * rateB == kb.Key() * rateA;
}

// Each bound shows decimals only when it needs them, so there is one text for each combination: 1
// to 4.5 takes the second, 0.5 to 10 the third.
CString CDurationSettingDlg::RangeTipText(const CTimeStamp& minimum, const CTimeStamp& maximum) {
    const double low = SecondsOf(minimum);
    const double high = SecondsOf(maximum);
    const bool lowWhole = IsWholeOptionNumber(low);
    const bool highWhole = IsWholeOptionNumber(high);
    CString hint;
    if (lowWhole && highWhole)
        hint = Text(L"IDS_DURATION_SETTING_TOOLTIP1", L"Please enter a number between %d and %d");
    else if (lowWhole)
        hint = Text(L"IDS_DURATION_SETTING_TOOLTIP2", L"Please enter a number between %d and %.2f");
    else if (highWhole)
        hint = Text(L"IDS_DURATION_SETTING_TOOLTIP3", L"Please enter a number between %.2f and %d");
    else
        hint =
            Text(L"IDS_DURATION_SETTING_TOOLTIP4", L"Please enter a number between %.2f and %.2f");
    // The language text is never a format: its placeholders are replaced.
    return FillRangeHint(hint, low, high);
}

// Both bounds are allowed values, and the test applies to the time after rounding to frames. The
// output is also written when the value is out of range, but stays untouched for malformed text,
// so callers must look at the result first.
bool CDurationSettingDlg::ParseInRange(const CString& text, CTimeStamp* time) const {
    if (!IsWellFormed(text))
        return false;
    const CTimeStamp parsed = ToDuration(ReadNumber(text));
    if (time)
        *time = parsed;
    return !parsed.IsAfter(m_maxDuration) && !parsed.IsBefore(m_minDuration);
}

// --- the dialog --------------------------------------------------------------------------------

void CDurationSettingDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kLabelId, m_lblDuration);
    DDX_Control(dx, kEditId, m_editDuration);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Text(dx, kEditId, m_strDuration);
}

BOOL CDurationSettingDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    // Needed before the edit's text is set below, because that raises EN_CHANGE and leads through
    // OnEditChange to the tip.
    m_tipWindow = GetMainFrameTipWindow();
    SetWindowText(Text(L"IDS_DURATION_SETTING_TITLE", L"Duration Setting"));

    m_lblDuration.SetText(Text(L"IDS_DURATION_SETTING_DURATION_SECOND", L"Duration (seconds):"));
    m_lblDuration.SetBkColor(CUITheme::GetColor086());
    m_lblDuration.SetTextColors(CUITheme::GetColor089(), CUITheme::GetColor089());
    m_lblDuration.SetFont(CUITheme::FontTahoma15);
    m_lblDuration.SetLeftAligned(TRUE);
    m_lblDuration.SetEndEllipsis(TRUE);

    // The arrows step the edit's number themselves; the range only makes the up arrow count up.
    const int top = m_maxDuration.seconds +
                    (m_maxDuration.frames != 0 || m_maxDuration.thousandths != 0 ? 1 : 0);
    rf::options::page::SetUpSpin(m_spin, *this, kSpinId, 0, top, m_editDuration);

    m_editDuration.SetMode(CRFNumberEdit::kDecimal);
    m_editDuration.SetDecimalPlaces(2);
    m_editDuration.SetFont(CUITheme::FontArial14);
    m_editDuration.SetDoubleRange(SecondsOf(m_minDuration), SecondsOf(m_maxDuration), 1, 1);

    SetUpOkCancel(m_btnOK, m_btnCancel);
    if (m_bFreezeFrameMode)
        m_btnCancel.ShowWindow(SW_HIDE);

    SetWindowPos(nullptr, 0, 0, CDpiScale::ScaleX(266), CDpiScale::ScaleY(121),
                 SWP_NOZORDER | SWP_NOMOVE);
    // Centring uses the window's size, so it follows the scaling above.
    CenterWindow();
    m_editDuration.SetWindowText(FormatDuration(m_initialDuration));
    m_editDuration.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    Layout();
    m_btnOK.SetFocus();
    // FALSE keeps the focus on OK; TRUE would let the dialog manager give it to the first control.
    return FALSE;
}

BOOL CDurationSettingDlg::PreTranslateMessage(MSG* msg) {
    const HWND focus = ::GetFocus();
    if (msg->message == WM_CHAR && focus && focus == m_editDuration.GetSafeHwnd()) {
        const wchar_t ch = static_cast<wchar_t>(msg->wParam);
        // Besides digits, the point and backspace, nothing gets through, including the control
        // characters that Ctrl shortcuts produce.
        if (!(ch >= L'0' && ch <= L'9') && ch != L'.' && ch != L'\b')
            return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (focus && focus == m_btnCancel.GetSafeHwnd()) {
            OnCancel();
            return TRUE;
        }
        // Leaving the edit settles its text first (back to the initial value when it is out
        // of range).
        if (focus != m_btnOK.GetSafeHwnd())
            m_btnOK.SetFocus();
        // Read after the focus has moved, since OnEditKillFocus may have rewritten the text.
        CString text;
        m_editDuration.GetWindowText(text);
        if (IsWellFormed(text))
            OnOK();
        else
            OnCancel();
        return TRUE;
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

// Clamps instead of refusing, so the stored result lies within the bounds whatever the edit holds.
// With m_bMixed set, even an unchanged length ends in IDOK.
void CDurationSettingDlg::OnOK() {
    m_editDuration.GetWindowText(m_strDuration);
    CTimeStamp result = ToDuration(ReadNumber(m_strDuration));
    if (result.IsBefore(m_minDuration))
        result = m_minDuration;
    else if (result.IsAfter(m_maxDuration))
        result = m_maxDuration;
    m_resultDuration = result;
    HideRangeTip();
    // Equal lengths written differently (3.99 against 4) are no change.
    EndDialog(!IsSameLength(m_resultDuration, m_initialDuration) || m_bMixed ? IDOK : IDCANCEL);
}

void CDurationSettingDlg::OnCancel() {
    HideRangeTip();
    EndDialog(IDCANCEL);
}

BOOL CDurationSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kEditId && code == EN_CHANGE) {
        OnEditChange();
        return TRUE;
    }
    if (id == kEditId && code == EN_KILLFOCUS) {
        OnEditKillFocus();
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

BOOL CDurationSettingDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS && header->idFrom == kSpinId) {
        OnSpinDelta(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        // Zero lets the spin control go on with its own position change; any other value would
        // stop it.
        if (result)
            *result = 0;
        return TRUE;
    }
    return CCustomBaseDlg::OnNotify(wParam, lParam, result);
}

void CDurationSettingDlg::OnEditChange() {
    CString text;
    m_editDuration.GetWindowText(text);
    if (ParseInRange(text)) {
        HideRangeTip();
        m_btnOK.EnableWindow(TRUE);
    } else {
        ShowRangeTip();
        m_btnOK.EnableWindow(FALSE);
    }
}

void CDurationSettingDlg::OnEditKillFocus() {
    CString text;
    m_editDuration.GetWindowText(text);
    CTimeStamp parsed;
    if (ParseInRange(text, &parsed))
        m_editDuration.SetWindowText(FormatDuration(parsed));
    else
        m_editDuration.SetWindowText(FormatDuration(m_initialDuration));
    // Setting the text above runs OnEditChange again, which may show the hint and disable OK if
    // the initial value itself is out of range. These two lines come last so that the dialog stays
    // usable.
    HideRangeTip();
    m_btnOK.EnableWindow(TRUE);
}

// Taking the focus makes the edit settle its text before it is read. Only the sign of delta
// counts, so each notification moves one second. With a maximum of 4.5, stepping up from 4 gives 5
// and is cut to 4.5.
void CDurationSettingDlg::OnSpinDelta(int delta) {
    m_spin.SetFocus();
    CString text;
    m_editDuration.GetWindowText(text);
    const double x = ReadNumber(text);
    CTimeStamp next = m_resultDuration;
    if (delta > 0) {
        next = ToDuration(x + 1);
        if (next.IsAfter(m_maxDuration))
            next = m_maxDuration;
    } else if (delta < 0) {
        next = ToDuration(x - 1);
        if (next.IsBefore(m_minDuration))
            next = m_minDuration;
    } else {
        return;
    }
    m_editDuration.SetWindowText(FormatDuration(next));
}

void CDurationSettingDlg::ShowRangeTip() {
    if (!m_editDuration.GetSafeHwnd())
        return;
    // A missing tip window is only logged; OK is still disabled by OnEditChange.
    if (!m_tipWindow)
        LogWarning("timeline", "duration dialog: no tip window for the range hint");
    ShowFieldRangeTip(m_tipWindow, m_editDuration, RangeTipText(m_minDuration, m_maxDuration));
    m_bTipShown = 1;
}

void CDurationSettingDlg::HideRangeTip() {
    HideFieldRangeTip(m_tipWindow);
    m_bTipShown = 0;
}

void CDurationSettingDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    Layout();
}

void CDurationSettingDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
}

// Measures with the given font, or with the window's own when it is null. The old font goes back
// before the DC is released, and without a DC the width is 0.
int CDurationSettingDlg::TextWidth(CWnd& window, CFont* font) {
    CString text;
    window.GetWindowText(text);
    int width = 0;
    if (CDC* dc = window.GetDC()) {
        CFont* use = font ? font : window.GetFont();
        CFont* old = use ? dc->SelectObject(use) : nullptr;
        width = dc->GetTextExtent(text).cx;
        if (old)
            dc->SelectObject(old);
        window.ReleaseDC(dc);
    }
    return width;
}

void CDurationSettingDlg::Layout() {
    // OnSize can arrive before the controls have windows.
    if (!m_lblDuration.GetSafeHwnd() || !m_editDuration.GetSafeHwnd() || !m_btnOK.GetSafeHwnd())
        return;
    const auto X = [](int n) { return CDpiScale::ScaleX(n); };
    const auto Y = [](int n) { return CDpiScale::ScaleY(n); };
    CRect client;
    GetClientRect(&client);
    const int centre = client.left + client.Width() / 2;

    const int rowTop = Y(46);
    const int rowHeight = Y(24);
    const int labelWidth = TextWidth(m_lblDuration, CUITheme::FontTahoma15);
    // The label ends left of the centre; when its text is wider than the room there (fonts
    // measure wider here than the layout was drawn for), the row moves right rather than cut it.
    const int labelLeft = std::max(centre - X(8) - labelWidth, client.left + X(8));
    // Example at scale 1 with a client 266 wide, centre 133: a label of 100 spans 25 to 125, and
    // the edit 141 to 215. A label of 130 starts at the margin of 8 and ends at 138, which moves
    // the edit to 154.
    const int labelRight = std::max(centre - X(8), labelLeft + labelWidth);
    m_lblDuration.MoveWindow(labelLeft, rowTop, labelRight - labelLeft, rowHeight, TRUE);
    const int editLeft = labelRight + X(16);
    int editRight = editLeft + X(74);
    // Keeps room for the spin's 20 and a margin of 27. In the same example the limit is 219, so
    // the moved edit ends there instead of at 228.
    const int editLimit = client.right - (X(27) + X(20));
    if (editRight > editLimit)
        editRight = editLimit;
    m_editDuration.MoveWindow(editLeft, rowTop, editRight - editLeft, rowHeight, TRUE);
    if (m_spin.GetSafeHwnd())
        m_spin.MoveWindow(editRight, rowTop, X(20), rowHeight, TRUE);

    const int buttonTop = Y(46 + 24 + 16);
    const int buttonHeight = Y(20);
    const int okWidth = std::max(TextWidth(m_btnOK, nullptr), X(75));
    if (m_bFreezeFrameMode) {
        // An even width puts OK exactly about the centre: 75 becomes 76, 38 on each side.
        const int even = okWidth + (okWidth % 2);
        m_btnOK.MoveWindow(centre - even / 2, buttonTop, even, buttonHeight, TRUE);
        m_btnCancel.ShowWindow(SW_HIDE);
        return;
    }
    m_btnOK.MoveWindow(centre - X(8) - okWidth, buttonTop, okWidth, buttonHeight, TRUE);
    if (m_btnCancel.GetSafeHwnd()) {
        const int cancelWidth = std::max(TextWidth(m_btnCancel, nullptr), X(75));
        m_btnCancel.MoveWindow(centre + X(8), buttonTop, cancelWidth, buttonHeight, TRUE);
    }
}
