/*
 * Lets the user set a number by dragging, wheel, arrow keys or typing, and reports it to the
 * parent window. The value lives in the renderer child; this class feeds it input, maps it to the
 * display range and formats it as text. A drag starts with a button press forwarded to the
 * renderer, comes back as a posted message and ends in NotifyIfChanged, which drops values already
 * reported. Setup has to run before Initialize, which copies the limits to the renderer and
 * creates its window once the slider has one.
 */
#include "controls/KestraFancySlider.h"

#include "controls/DpiScale.h"
#include "controls/StartupLayout.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/RangeControls.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"

#include <cmath>
#include <cwchar>

namespace {

constexpr wchar_t kClassName[] = L"CKestraFancySlider";
// Setup compares with this exactly; a caller that passes it keeps the default the slider already
// has.
constexpr float kNoDefault = -999999.f;

// Safe to repeat: a class already registered for this instance is found and left alone. A refused
// registration throws, so constructing a slider can throw too.
void RegisterSliderClass() {
    WNDCLASS wc{};
    const HINSTANCE instance = AfxGetInstanceHandle();
    if (GetClassInfo(instance, kClassName, &wc))
        return;
    // Clears whatever the lookup may have left in the record, so only the fields set below count.
    wc = WNDCLASS{};
    wc.style = CS_DBLCLKS;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = kClassName;
    if (!RegisterClass(&wc)) {
        LogError("controls", "register fancy slider class: the name was refused");
        AfxThrowResourceException();
    }
}

// Whether hwnd is the window or one of its descendants.
bool IsSelfOrChild(HWND self, HWND hwnd) {
    // Climbs from hwnd through its parents; a null or foreign handle runs out of parents and gives
    // false.
    for (CWnd* w = CWnd::FromHandle(hwnd); w; w = w->GetParent())
        if (w->GetSafeHwnd() == self)
            return true;
    return false;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3, where a plain int cast would give 2
// and -2.
int RoundHalfAway(float v) {
    return int(std::lround(v));
}

} // namespace

// The sizes are scaled at the time of the call. The record has kind 0 and showValueEdit 1, which
// decide the branches taken in OpenValueEdit, UpdateValueText and SetPosF.
FancySliderLayout GetFancySliderLayout(int) {
    // One record serves every kind.
    return {0, 0, CDpiScale::ScaleX(210), CDpiScale::ScaleY(26), 1, 1, 1};
}

LRESULT DrawParentBackground(CWnd* window, HDC dc, const RECT* clip) {
    if (!window || !window->GetSafeHwnd() || !dc)
        return 0;
    CWnd* parent = window->GetParent();
    if (!parent)
        return 0;
    CDC* cdc = CDC::FromHandle(dc);
    // The clip is applied before the origin moves, because the rectangle is in the window's own
    // coordinates.
    if (clip)
        cdc->IntersectClipRect(clip);
    // For a window at (30, 40) in its parent, origin becomes (30, 40); with the window origin
    // shifted by that much, what the parent paints at (30, 40) lands at (0, 0) of dc.
    POINT origin{0, 0};
    window->MapWindowPoints(parent, &origin, 1);
    cdc->OffsetWindowOrg(origin.x, origin.y);
    const LRESULT answer = parent->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    cdc->OffsetWindowOrg(-origin.x, -origin.y);
    // Removes the clip region altogether instead of restoring an earlier one, so a caller with a
    // clip of its own has to select it again.
    if (clip)
        cdc->SelectClipRgn(nullptr);
    return answer;
}

// The window class has to exist before the owner creates the window. The layout is filled in here
// so that GetIdealSize answers before Initialize.
CKestraFancySlider::CKestraFancySlider() {
    RegisterSliderClass();
    m_cursor = LoadCursor(nullptr, IDC_ARROW);
    m_layout = GetFancySliderLayout(0);
}

// The brush exists only if OnCtlColor had to make one; the stock brush it may return instead is
// not owned here.
CKestraFancySlider::~CKestraFancySlider() {
    if (m_backgroundBrush)
        DeleteObject(m_backgroundBrush);
}

// Apart from the label, nothing reaches the renderer until Initialize. The display range is reset
// to the real one, so an owner that wants another sets it after this call. A default outside the
// limits is ignored: with 0 to 100, a default of 150 leaves the initial 10.
void CKestraFancySlider::Setup(const CString& label, float minimum, float maximum,
                               float defaultValue, int isDecimal) {
    m_renderer.SetLabel(label);
    m_minimum = displayMinimum = minimum;
    m_maximum = displayMaximum = maximum;
    if (defaultValue != kNoDefault && defaultValue >= minimum && defaultValue <= maximum)
        m_defaultValue = defaultValue;
    m_isDecimal = isDecimal;
}

// Without a window this only hands over the values; the renderer child is created by a call made
// once the slider has its handle. Later calls keep the existing child.
void CKestraFancySlider::Initialize(int kind) {
    m_layout = GetFancySliderLayout(kind);
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd()) {
        CRect window;
        GetWindowRect(&window);
        if (CWnd* parent = GetParent())
            parent->ScreenToClient(&window);
        SetWindowPos(nullptr, window.left, window.top, window.Width(), window.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(&client);
        if (!m_renderer.GetSafeHwnd())
            m_renderer.Create(L"", WS_CHILD | WS_VISIBLE, client, this, kFancySliderRendererId);
    }
    // Setting the type to itself looks redundant, but it makes the renderer sample the background
    // and rebuild its colours now that it may have a window.
    m_renderer.SetGradientType(m_renderer.GetGradientType());
    // The renderer works with whole limits, so fractions are cut off: 0.5 to 9.9 becomes 0 to 9.
    m_renderer.SetRange(int(m_minimum), int(m_maximum), false);
    // A range that crosses zero pages by a tenth of its longer side, others by a tenth of their
    // length: -100 to 50 gives 10, 0 to 255 gives 25.
    if (m_minimum < 0 && 0 < m_maximum)
        m_renderer.SetPageStep(int(std::max(-m_minimum, m_maximum) / 10.0));
    else
        m_renderer.SetPageStep(int((m_maximum - m_minimum) / 10.0));
    // The log scale travels with the snap step, so it is handed over only when tickStep is above
    // 1.
    if (tickStep > 1)
        m_renderer.SetSnap(tickStep, logScale != 0);
    // Must come before LayoutChildren, whose SetValueArea call sets the right inset again to the
    // width of the value area.
    m_renderer.SetInsets(0, 0);
    m_renderer.SetValue(m_defaultValue);
    // Recorded as already sent, so that UpdateValueText below does not report an in-range default
    // as a change when the display range equals the real one.
    m_lastNotifiedValue = m_defaultValue;
    LayoutChildren();
    UpdateValueText(GetPosF());
}

// The mode goes to the renderer first because LayoutChildren reads it back to place the value
// area.
void CKestraFancySlider::SetLayoutMode(int mode) {
    m_renderer.SetLabelLayout(mode);
    LayoutChildren();
}

// OpenValueEdit passes the handler on, so a new one takes effect with the next edit opened, not
// the current one.
void CKestraFancySlider::SetEditMessageHandler(std::function<void(CWnd*, const CString&)> handler) {
    m_editMessageHandler = std::move(handler);
}

// The edit's width counts as long as its window exists, even while it is hidden. With no edit and
// unscaled sizes the answer is 211 by 26.
CSize CKestraFancySlider::GetIdealSize() const {
    int width = m_layout.idealWidth;
    if (m_layout.showValueEdit) {
        if (m_layout.editGap)
            width += 1;
        if (m_valueEdit && m_valueEdit->GetSafeHwnd()) {
            CRect r;
            m_valueEdit->GetWindowRect(&r);
            width += r.Width();
        }
    }
    return CSize(width, m_layout.idealHeight);
}

// Focus on the renderer child does not count, only the slider itself or its edit.
bool CKestraFancySlider::HasFocus() const {
    CWnd* focus = GetFocus();
    if (!focus)
        return false;
    return focus->GetSafeHwnd() == GetSafeHwnd() ||
           (m_valueEdit && focus->GetSafeHwnd() == m_valueEdit->GetSafeHwnd());
}

// --- value

int CKestraFancySlider::GetPos() const {
    return RoundHalfAway(GetPosF());
}

void CKestraFancySlider::SetPos(int value, bool notify) {
    SetPosF(float(value), notify);
}

float CKestraFancySlider::GetPosF() const {
    const float value = m_renderer.GetValue();
    // While both ranges agree the value passes through untouched. Otherwise it is mapped in
    // proportion: 25 in 0 to 100 with a display range of 0 to 1 gives 0.25. An empty real range
    // gives 0, which avoids a division by zero.
    if (m_minimum == displayMinimum && m_maximum == displayMaximum)
        return value;
    if (m_maximum == m_minimum)
        return 0.f;
    return displayMinimum +
           (value - m_minimum) / (m_maximum - m_minimum) * (displayMaximum - displayMinimum);
}

void CKestraFancySlider::SetPosF(float value, bool notify) {
    const float low = float(m_renderer.GetMinimum());
    // The max keeps high from falling below low when the limits are reversed, as std::clamp
    // requires.
    const float high = float(std::max(m_renderer.GetMinimum(), m_renderer.GetMaximum()));
    m_renderer.SetValue(std::clamp(value, low, high));
    UpdateValueText(m_renderer.GetValue());
    // With the value edit in the layout, UpdateValueText has already led to NotifyIfChanged, so
    // only the other layout needs this call.
    if (notify && !m_layout.showValueEdit)
        OnValueNotify(false);
}

void CKestraFancySlider::ResetToDefault() {
    SetPosF(m_defaultValue, true);
    // Sent without comparing, so the parent hears of a reset even if the slider already stood at
    // its default.
    if (notifyChanges) {
        SendToParent(WM_FANCYSLIDER_CHANGED, 0);
        m_lastNotifiedValue = GetPosF();
    }
}

// Whole numbers are either rounded or cut: 7.6 prints as 8 or as 7. The decimal form has two
// digits whatever rounded says.
CString CKestraFancySlider::FormatValue(float value, bool rounded) const {
    CString text;
    if (m_isDecimal)
        text.Format(L"%.2f", double(value));
    else
        text.Format(L"%d", rounded ? RoundHalfAway(value) : int(value));
    return text;
}

// Synchronous: the parent's handler has finished when this returns, and it may call back into the
// slider meanwhile.
void CKestraFancySlider::SendToParent(UINT message, LPARAM lParam) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, reinterpret_cast<WPARAM>(GetSafeHwnd()), lParam);
}

// Compares in display units. The mark is written after the send, so a handler that asks for
// GetLastNotifiedValue still reads the previous value.
void CKestraFancySlider::NotifyIfChanged() {
    const float value = GetPosF();
    if (notifyChanges && value != m_lastNotifiedValue) {
        SendToParent(WM_FANCYSLIDER_CHANGED, 0);
        m_lastNotifiedValue = value;
    }
}

// fromRenderer is true for a drag or the wheel, when the text still has to follow. Calls from
// UpdateValueText must pass false, or the two would call each other without end.
void CKestraFancySlider::OnValueNotify(bool fromRenderer) {
    m_renderer.SetValueText(FormatValue(m_renderer.GetValue(), true));
    if (m_layout.showValueEdit && fromRenderer)
        UpdateValueText(m_renderer.GetValue());
    NotifyIfChanged();
}

void CKestraFancySlider::UpdateValueText(float value) {
    if (!m_layout.showValueEdit)
        return;
    const CString text = FormatValue(value, false);
    m_renderer.SetValueText(text);
    // Writing to a visible edit raises EN_CHANGE, and OnCommand then notifies the parent; with no
    // visible edit that step is made directly.
    if (m_valueEdit && m_valueEdit->GetSafeHwnd() && m_valueEdit->IsWindowVisible())
        m_valueEdit->SetWindowText(text);
    else
        OnValueNotify(false);
    if (m_renderer.GetSafeHwnd()) {
        m_renderer.Invalidate(FALSE);
        // Paints at once instead of waiting for the queue to empty, so the number keeps up with
        // the thumb.
        m_renderer.UpdateWindow();
    }
}

// --- children

void CKestraFancySlider::LayoutChildren() {
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    if (m_renderer.GetSafeHwnd())
        m_renderer.MoveWindow(&client, TRUE);
    const FancySliderConstants& constants = GetStartupLayout().fancySlider;
    const int height = constants.valueAreaHeight;
    // Mode 1 centres the area: a client height of 26 and an area height of 16 give 5.
    const int y =
        m_renderer.GetLabelLayout() == 1 ? (client.Height() - height) / 2 : constants.valueAreaTop;
    const RECT area{client.right - constants.valueAreaWidth + CDpiScale::ScaleY(3), y, client.right,
                    y + height};
    // This also reserves the area's width as the renderer's right inset, so the track ends before
    // the number. The renderer fills the client area, hence one rectangle serves it and the edit
    // alike.
    m_renderer.SetValueArea(area);
    if (m_valueEdit && m_valueEdit->GetSafeHwnd())
        m_valueEdit->MoveWindow(&area, TRUE);
}

// Builds a fresh edit each time, because its type depends on m_isDecimal. An earlier one is only
// hidden when it loses focus, so it may still be here.
void CKestraFancySlider::OpenValueEdit() {
    // The window goes before the object, so messages sent while it closes still find m_valueEdit
    // set.
    if (m_valueEdit && m_valueEdit->GetSafeHwnd())
        m_valueEdit->DestroyWindow();
    m_valueEdit.reset();
    if (m_isDecimal) {
        m_valueEdit.reset(CreateDecimalValueEdit());
        m_valueEdit->SetDecimalDigits(2);
    } else {
        m_valueEdit.reset(CreateIntegerValueEdit());
    }
    CAMSNumericEdit& edit = *m_valueEdit;
    if (!edit.Create(WS_CHILD | WS_VISIBLE | ES_RIGHT, m_renderer.GetValueArea(), this,
                     kFancySliderValueEditId)) {
        LogError("controls", "fancy slider value edit: the window was refused");
        // Other methods test the pointer to learn whether there is an edit, so a failed one must
        // not stay.
        m_valueEdit.reset();
        return;
    }
    edit.SetValueRange(m_minimum, m_maximum);
    edit.ChangeFlags(0x00FF, 0);
    edit.refocusAllowed = 0;
    edit.SetMessageHandler(m_editMessageHandler);
    if (m_layout.kind >= 0) {
        edit.SetFillColor(RGB(0xB4, 0xB4, 0xB4));
        m_editBackgroundSet = 1;
    } else {
        m_editBackgroundSet = 0;
    }
    if (m_minimum >= 0)
        edit.AllowNegative(false);
    edit.SetFont(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))), TRUE);
    UpdateValueText(m_renderer.GetValue());
    m_renderer.Invalidate();
    edit.ShowWindow(SW_SHOW);
    m_renderer.SetEditing(true);
    edit.SetFocus();
    // Selects the whole number, so that typing replaces it.
    edit.SetSel(0, -1);
    edit.SendMessage(EM_SCROLLCARET, 0, 0);
}

// --- messages

void CKestraFancySlider::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    LayoutChildren();
}

void CKestraFancySlider::OnLButtonDown(UINT flags, CPoint point) {
    // The button-up will report the end of this interaction, so a pending wheel change need not be
    // reported on leaving.
    m_wheelChanged = 0;
    if (m_layout.showValueEdit) {
        const RECT& area = m_renderer.GetValueArea();
        if (PtInRect(&area, point)) {
            OpenValueEdit();
            return;
        }
        // A press level with the number but above or below its area neither edits nor moves the
        // thumb.
        if (point.x >= area.left)
            return;
    }
    // The renderer lets the mouse through, so the press arrives here. Once it has this message it
    // captures the mouse and gets the moves itself.
    m_renderer.SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CKestraFancySlider::OnMouseMove(UINT flags, CPoint point) {
    SetCursor(m_cursor);
    // Leave tracking ends with each WM_MOUSELEAVE, so it is requested again on the next entry. If
    // the request fails the flag stays 0 and the next move retries.
    if (!m_trackingMouse) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        m_trackingMouse = ::TrackMouseEvent(&track) ? 1 : 0;
        m_renderer.SetHover(true);
        m_renderer.Invalidate();
    }
    if (notifyHover)
        SendToParent(WM_FANCYSLIDER_HOVER, hoverParam);
    CWnd::OnMouseMove(flags, point);
}

void CKestraFancySlider::OnMouseLeave() {
    m_trackingMouse = 0;
    m_renderer.SetHover(false);
    m_renderer.Invalidate();
    // The wheel has no button-up to mark its end, so leaving the slider counts as the release.
    if (m_wheelChanged) {
        if (notifyRelease)
            SendToParent(WM_FANCYSLIDER_RELEASED, releaseParam);
        m_wheelChanged = 0;
    }
}

BOOL CKestraFancySlider::OnMouseWheel(UINT flags, short delta, CPoint) {
    if (!wheelEnabled)
        return FALSE;
    // Whole notches only: a delta of 240 gives 2 steps, one of 60 gives 0. With Shift and a page
    // step of 25, those 2 steps become 50; the renderer clamps the result.
    int steps = delta / WHEEL_DELTA;
    if ((flags & MK_SHIFT) || (GetKeyState(VK_SHIFT) & 0x8000))
        steps *= m_renderer.GetPageStep();
    m_renderer.SetValue(m_renderer.GetValue() + float(steps));
    OnValueNotify(true);
    m_wheelChanged = 1;
    return TRUE;
}

void CKestraFancySlider::OnEnable(BOOL enable) {
    m_renderer.EnableRenderer(enable != FALSE);
    if (m_valueEdit && m_valueEdit->GetSafeHwnd())
        m_valueEdit->EnableWindow(enable);
    Invalidate();
}

void CKestraFancySlider::OnDestroy() {
    // Lets go of whatever the handler captured while the owner is still being torn down.
    m_editMessageHandler = nullptr;
    if (m_valueEdit && m_valueEdit->GetSafeHwnd())
        m_valueEdit->DestroyWindow();
    m_valueEdit.reset();
    CWnd::OnDestroy();
}

BOOL CKestraFancySlider::OnEraseBkgnd(CDC* dc) {
    return BOOL(DrawParentBackground(this, dc ? dc->GetSafeHdc() : nullptr, nullptr));
}

BOOL CKestraFancySlider::OnCommand(WPARAM wParam, LPARAM lParam) {
    const bool fromEdit = m_valueEdit && m_valueEdit->GetSafeHwnd() &&
                          reinterpret_cast<HWND>(lParam) == m_valueEdit->GetSafeHwnd();
    if (!fromEdit)
        return CWnd::OnCommand(wParam, lParam);
    switch (HIWORD(wParam)) {
    case EN_CHANGE: {
        CString text;
        m_valueEdit->GetWindowText(text);
        std::wstring digits;
        // Without this, wcstod would stop at the separator and read 1,234 as 1.
        for (wchar_t ch : text.str())
            if (ch != m_valueEdit->groupSeparator)
                digits += ch;
        // The edit keeps the standard form ('.') whatever the locale shows.
        wchar_t* end = nullptr;
        const double parsed = std::wcstod(digits.c_str(), &end);
        // Nothing parsed, as with an empty edit or a lone minus sign, keeps the current value
        // while the user types.
        if (end != digits.c_str()) {
            const float value = float(parsed);
            // Skips unfinished input: with a minimum of 10, the first digit of 150 is not taken
            // but 15 is. Values above the maximum are clamped by the renderer.
            if (value >= float(int(m_minimum)) && value != m_renderer.GetValue()) {
                m_renderer.SetValue(value);
                // False, so the text is not written back under the user's caret.
                OnValueNotify(false);
            }
        }
        NotifyIfChanged();
        return TRUE;
    }
    case EN_KILLFOCUS:
        // Hidden, not destroyed, because the edit is still in the middle of its own message.
        m_valueEdit->ShowWindow(SW_HIDE);
        m_renderer.SetEditing(false);
        m_renderer.Invalidate();
        if (notifyReleaseOnEditClose && notifyRelease)
            SendToParent(WM_FANCYSLIDER_RELEASED, releaseParam);
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

BOOL CKestraFancySlider::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kFancySliderSpinId && header->code == UDN_DELTAPOS) {
        const auto* updown = reinterpret_cast<const NMUPDOWN*>(lParam);
        // The spin button sends this before it moves, so the new value is iPos plus iDelta: 10 and
        // 1 give 11.
        m_renderer.SetValue(float(updown->iPos + updown->iDelta));
        if (notifyChanges && GetPos() != int(m_lastNotifiedValue)) {
            SendToParent(WM_FANCYSLIDER_CHANGED, 0);
            m_lastNotifiedValue = float(GetPos());
        }
        if (result)
            *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

HBRUSH CKestraFancySlider::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
    // Edits get no brush here; the value edit's fill is set in OpenValueEdit.
    if (ctlColor == CTLCOLOR_EDIT)
        return nullptr;
    if (dc) {
        dc->SetTextColor(RGB(255, 255, 255));
        dc->SetBkColor(RGB(0, 0, 0));
    }
    // A colour of 0 counts as unset and gives the stock black brush. The brush keeps the colour of
    // its first use; changing backgroundColor later has no effect on it.
    if (backgroundColor && !useBlackBrush) {
        if (!m_backgroundBrush)
            m_backgroundBrush = CreateSolidBrush(backgroundColor);
        return m_backgroundBrush;
    }
    return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

LRESULT CKestraFancySlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return 1;
    case WM_FANCYSLIDER_RENDERER_CHANGED:
        // wParam is the renderer's control id, so a non-zero id marks the change as the
        // renderer's.
        OnValueNotify(wParam != 0);
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CKestraFancySlider::PreTranslateMessage(MSG* msg) {
    const HWND self = GetSafeHwnd();
    // This runs before dispatch and sees messages meant for the renderer and the edit too; those
    // of unrelated windows go straight to the base.
    if (!self || !msg->hwnd || !IsSelfOrChild(self, msg->hwnd))
        return CWnd::PreTranslateMessage(msg);
    switch (msg->message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        // Press, release and menu request are all swallowed, so no context menu opens while this
        // switch is on.
        if (resetOnRightClick) {
            ResetToDefault();
            return TRUE;
        }
        break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (msg->wParam == VK_MENU && notifyAltKey && notifyChanges) {
            // Bit 30 of a key-down says the key was already held, so auto-repeat is left out. On a
            // key-up the bit is set as a matter of course, hence the test of the message.
            const bool repeat = msg->message == WM_SYSKEYDOWN && (msg->lParam & (1 << 30));
            if (!repeat) {
                SendToParent(WM_FANCYSLIDER_ALT, 0);
                return TRUE;
            }
        }
        break;
    case WM_KEYDOWN: {
        UINT key = UINT(msg->wParam);
        // An input method has taken the key; this recovers the one really pressed.
        if (key == VK_PROCESSKEY)
            key = ImmGetVirtualKey(msg->hwnd);
        if (key == VK_ESCAPE) {
            SendToParent(WM_FANCYSLIDER_ESCAPE, 0);
            return TRUE;
        }
        const bool up = key == VK_UP || key == VK_RIGHT;
        const bool down = key == VK_DOWN || key == VK_LEFT;
        if (!up && !down)
            break;
        // Once an edit has been opened, left and right are left for its caret, while up and down
        // still step the value.
        if (m_valueEdit && (key == VK_LEFT || key == VK_RIGHT))
            break;
        if (m_isDecimal)
            SetPosF(GetPosF() + (up ? 1.f : -1.f), true);
        else
            SetPos(GetPos() + (up ? 1 : -1), true);
        return TRUE;
    }
    case WM_KEYUP:
        if (msg->wParam == VK_SPACE)
            return TRUE;
        break;
    case WM_LBUTTONUP: {
        const bool editFocused =
            m_valueEdit && m_valueEdit->GetSafeHwnd() && GetFocus() == m_valueEdit.get();
        // With the edit focused, EN_KILLFOCUS reports the end instead. The message is not
        // swallowed: the renderer gets it next and ends its drag, after the parent has heard of
        // the release.
        if (!editFocused && notifyRelease)
            SendToParent(WM_FANCYSLIDER_RELEASED, releaseParam);
        break;
    }
    default:
        break;
    }
    return CWnd::PreTranslateMessage(msg);
}
