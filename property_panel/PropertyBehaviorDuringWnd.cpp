/*
 * Edits the During phase of a behaviour: its style, movement, loop time, loop count and endless
 * looping. BindBehavior copies the selected behaviour into m_behavior and RefreshControls shows
 * that copy. Typing and dragging only preview through the document, while Enter, loss of focus,
 * the spin button, a slider release and the check box commit old and new values together. The copy
 * supplies the values that did not change. m_ready is lowered while the code itself fills the
 * controls, so that its own text is not taken for typing.
 */
#include "property_panel/PropertyBehaviorDuringWnd.h"

#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/NotificationKinds.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "properties/BehaviorProperty.h"

#include <algorithm>
#include <cmath>

namespace {

// Infinity counts as 0 as well, so it gives the shortest loop and not the longest.
float ClampLoopTime(double value) {
    // A text that reads as no number counts as 0, then as the shortest loop.
    const double finite = std::isfinite(value) ? value : 0.0;
    return std::clamp(float(finite), CPropertyBehaviorDuringWnd::kMinLoopTime,
                      CPropertyBehaviorDuringWnd::kMaxLoopTime);
}

// Two decimals, the same as the box is set to, so 1.5 is written as "1.50" and compares equal to
// the text the box keeps.
CString FormatLoopTime(float loopTime) {
    CString text;
    text.Format(L"%.2f", double(loopTime));
    return text;
}

} // namespace

CPropertyBehaviorDuringWnd::CPropertyBehaviorDuringWnd()
    : CBehaviorPhasePage(kBehaviorDuring, {33924, 33925, 33926, 33927}) {
    // The page owns the brush because OnCtlColor hands it out on each paint; it has to outlive the
    // check box.
    m_brush.CreateSolidBrush(CUITheme::GetColor040());
}

const CBehaviorData* CPropertyBehaviorDuringWnd::ShownRecord() const {
    // Null when nothing is bound or the behaviour has no During phase. The pointer is borrowed
    // from m_behavior, so it must not be kept across a call to SetBehavior.
    return m_behavior ? m_behavior->GetPhase(kBehaviorDuring).get() : nullptr;
}

int CPropertyBehaviorDuringWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CreateStyleRow();
    CreateMovementRow();
    CreateLoopControls();
    BindBehavior(nullptr);
    return 0;
}

// A control that cannot be created is logged and the others still follow, which is why later code
// tests each window handle.
void CPropertyBehaviorDuringWnd::CreateLoopControls() {
    CreateLabel(m_loopTimeLabel, kLoopTimeLabelId, L"IDS_PROPERTY_BEHAVIOR_LOOP_TIME",
                L"Loop Time:");
    if (m_loopTimeBox.Create(WS_CHILD | WS_VISIBLE | ES_RIGHT | ES_AUTOHSCROLL,
                             CRect(0, 0, X(40), Y(kRowHeight)), this, kLoopTimeBoxId)) {
        m_loopTimeBox.SetMode(CRFNumberEdit::kDecimal);
        m_loopTimeBox.SetDoubleRange(kMinLoopTime, kMaxLoopTime, 1, 1);
        m_loopTimeBox.SetDecimalPlaces(2);
        m_loopTimeBox.SetFont(CUITheme::FontArial14);
    } else {
        LogError("property_panel", "the behaviour During tab's loop-time box was refused");
    }
    // The box is made first because the spin button takes it as its buddy.
    if (m_spin.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, X(20), Y(kRowHeight)), this, kSpinId))
        m_spin.SetBuddy(&m_loopTimeBox);
    else
        LogError("property_panel", "the behaviour During tab's spin button was refused");
    if (m_loopsSlider.Create(AfxRegisterWndClass(0, nullptr, nullptr, nullptr), L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, X(260), Y(26)), this,
                             kLoopsSliderId)) {
        m_loopsSlider.Setup(BehaviorText(L"IDS_PROPERTY_BEHAVIOR_LOOPS", L"Loops"), 0.0f,
                            float(kMaxLoops), 1.0f, 0);
        // The extra integer holds the committed loop count, which OnLoopsReleased uses as the old
        // value. RefreshControls overwrites this starting value once a behaviour is shown.
        m_loopsSlider.SetExtraInt(1);
        m_loopsSlider.Initialize(0);
        // Shown only when a typed value fails its check, never on a drag step.
        m_loopsSlider.SetEditMessageHandler(ProductMessageHandler{});
        const CSize ideal = m_loopsSlider.GetIdealSize();
        m_loopsSlider.MoveWindow(0, 0, X(260), ideal.cy, FALSE);
    } else {
        LogError("property_panel", "the behaviour During tab's Loops slider was refused");
    }
    if (m_loopForever.Create(
            L" " + BehaviorText(L"IDS_PROPERTY_BEHAVIOR_LOOP_FOREVER", L"Loop Forever"),
            WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, X(150), Y(kRowHeight)), this,
            kLoopForeverId)) {
        m_loopForever.SetTheme(CThemedButton::kDarkTheme);
        m_loopForever.SetFont(CUITheme::FontArial14);
    } else {
        LogError("property_panel", "the behaviour During tab's Loop Forever box was refused");
    }
}

void CPropertyBehaviorDuringWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The shared rows are placed first and return the height at which the loop controls begin; y
    // then moves down one row at a time.
    int y = PlaceStyleAndMovementRows(X(80), X(8));
    CRect client;
    GetClientRect(&client);
    const int left = X(kMargin);
    const int right = client.right - X(kMargin);
    const int row = Y(kRowHeight);
    if (m_loopTimeLabel.GetSafeHwnd())
        m_loopTimeLabel.MoveWindow(left, y, X(120), row, TRUE);
    // The spin button and the box are placed from the right edge: without scaling the button takes
    // the last 20 and the box the 40 before it.
    if (m_spin.GetSafeHwnd())
        m_spin.MoveWindow(right - X(20), y, X(20), row, TRUE);
    if (m_loopTimeBox.GetSafeHwnd())
        m_loopTimeBox.MoveWindow(right - X(20) - X(40), y, X(40), row, TRUE);
    y += row + Y(kRowGap);
    // In a pane narrower than its two margins the width would be negative, so it stops at 0.
    if (m_loopsSlider.GetSafeHwnd())
        m_loopsSlider.MoveWindow(left, y, std::max(0, right - left), Y(26), TRUE);
    y += Y(26) + Y(kRowGap);
    if (m_loopForever.GetSafeHwnd())
        m_loopForever.MoveWindow(left, y, X(150), row, TRUE);
}

// --- binding -----------------------------------------------------------------------------------

bool CPropertyBehaviorDuringWnd::BindBehavior(const std::shared_ptr<CBehaviorProperty>& behavior) {
    // The return value tells whether the binding changed. Clearing a page that is already empty
    // changes nothing and gives false.
    if (!behavior) {
        if (!m_behavior)
            return false;
        m_behavior.reset();
        RefreshControls();
        return true;
    }
    const auto shown = behavior->GetPhase(kBehaviorDuring);
    const CBehaviorData* held = ShownRecord();
    // With no During phase on either side there is nothing to compare or copy, and the rows are
    // simply hidden.
    if (!shown && !held) {
        RefreshControls();
        return false;
    }
    // A held record implies that m_behavior is set, so it can be read here. The floats are
    // compared exactly, which suits values that were copied and not calculated.
    if (shown && held && shown->id == held->id && shown->easingId == held->easingId &&
        behavior->m_loop == m_behavior->m_loop && behavior->m_loopTime == m_behavior->m_loopTime &&
        behavior->m_loopForever == m_behavior->m_loopForever) {
        // Equal data still refreshes the controls, since an unfinished edit may have left them
        // showing something else.
        RefreshControls();
        return false;
    }
    // The copy must be made before the refresh, which reads only m_behavior.
    SetBehavior(behavior);
    RefreshControls();
    return true;
}

void CPropertyBehaviorDuringWnd::SetBehavior(const std::shared_ptr<CBehaviorProperty>& behavior) {
    if (!behavior) {
        m_behavior.reset();
        return;
    }
    // The page keeps an object of its own instead of the caller's. Previews and commits on the
    // document's behaviour can then be compared with what was last bound.
    if (!m_behavior)
        m_behavior =
            std::make_shared<CBehaviorProperty>(behavior->GetOwner(), behavior->GetPresetId());
    m_behavior->CopyFrom(behavior.get());
}

void CPropertyBehaviorDuringWnd::RefreshControls() {
    const CBehaviorData* record = ShownRecord();
    const auto showRows = [this](bool shown) {
        ShowMovementRow(shown);
        ShowControls({&m_loopTimeLabel, &m_loopTimeBox, &m_spin, &m_loopsSlider, &m_loopForever},
                     shown);
    };
    // Returns before m_ready is touched, so an empty page leaves that flag as it was.
    if (!record) {
        SelectStyle(kNoneStyleId);
        showRows(false);
        return;
    }
    // Lowered until every control is filled; otherwise writing the loop time would start a preview
    // from half-updated controls.
    m_ready = false;
    SelectStyle(record->id);
    ShowMovement(record->easingId);
    if (m_loopForever.GetSafeHwnd())
        m_loopForever.SetCheck(m_behavior->m_loopForever ? BST_CHECKED : BST_UNCHECKED);
    ShowLoopTime(m_behavior->m_loopTime);
    if (m_loopsSlider.GetSafeHwnd()) {
        // Moving the slider from code must not look like a drag, so its notifications are switched
        // off and the earlier setting is put back afterwards.
        const int notify = m_loopsSlider.notifyChanges;
        m_loopsSlider.notifyChanges = 0;
        m_loopsSlider.SetPos(m_behavior->m_loop, false);
        // The bound count becomes the old value for the next release.
        m_loopsSlider.SetExtraInt(m_behavior->m_loop);
        m_loopsSlider.notifyChanges = notify;
    }
    showRows(true);
    EnableLoopControls();
    m_ready = true;
}

void CPropertyBehaviorDuringWnd::EnableLoopControls() {
    // Endless looping makes time and count irrelevant, so they are disabled while the box is
    // checked. A missing check box counts as unchecked.
    const BOOL enabled =
        m_loopForever.GetSafeHwnd() && m_loopForever.GetCheck() == BST_CHECKED ? FALSE : TRUE;
    CWnd* const loopControls[] = {&m_loopTimeBox, &m_spin, &m_loopsSlider};
    for (CWnd* control : loopControls)
        if (control->GetSafeHwnd())
            control->EnableWindow(enabled);
}

// --- the loop time -----------------------------------------------------------------------------

float CPropertyBehaviorDuringWnd::BoxLoopTime() const {
    // The text is read as it stands, so an empty or half-typed number still gives a loop time
    // within the limits.
    return ClampLoopTime(CRFNumberEdit::ReadNumber(m_loopTimeBox.GetPlainText()));
}

int CPropertyBehaviorDuringWnd::LoopsPosition() const {
    return std::clamp(m_loopsSlider.GetPos(), 0, kMaxLoops);
}

void CPropertyBehaviorDuringWnd::ShowLoopTime(float loopTime) {
    if (!m_loopTimeBox.GetSafeHwnd())
        return;
    // The earlier state is restored rather than set to true, because RefreshControls calls this
    // with the flag already lowered and needs it to stay so.
    const bool ready = m_ready;
    m_ready = false;
    m_loopTimeBox.SetTextFormatted(FormatLoopTime(loopTime));
    // The text just shown becomes the one later edits are compared with. After a commit by Enter,
    // losing the focus then finds no difference and adds no second step.
    if (m_loopTimeBox.IsEdited())
        m_loopTimeBox.StoreText();
    m_ready = ready;
}

void CPropertyBehaviorDuringWnd::OnLoopTimeTyped() {
    // The box reports every change of its text, including those made by ShowLoopTime; only typing
    // gets past this test.
    if (!m_ready)
        return;
    if (CTDocument* document = GetCurrentDocument())
        document->PreviewBehaviorLoop(BoxLoopTime(), LoopsPosition(),
                                      m_loopForever.GetCheck() == BST_CHECKED ? 1 : 0);
}

void CPropertyBehaviorDuringWnd::CommitLoopValues(float oldLoopTime, float newLoopTime) {
    // Only the loop time differs between the two halves of the call below; count and endless
    // looping are passed unchanged on both sides. The flag stays down until the new text is in
    // place.
    m_ready = false;
    if (CTDocument* document = GetCurrentDocument())
        document->CommitBehaviorParameters(m_behavior->m_loopForever, oldLoopTime,
                                           m_behavior->m_loop, m_behavior->m_loopForever,
                                           newLoopTime, m_behavior->m_loop);
    ShowLoopTime(newLoopTime);
    m_ready = true;
}

void CPropertyBehaviorDuringWnd::CommitLoopTime() {
    // An untouched box has no kept text to compare with, so passing the focus through it commits
    // nothing.
    if (!m_behavior || !m_loopTimeBox.GetSafeHwnd() || !m_loopTimeBox.IsEdited())
        return;
    const CString current = m_loopTimeBox.GetPlainText();
    const CString kept = m_loopTimeBox.GetEditedText();
    if (current.CompareNoCase(kept) == 0)
        return;
    // The new value is clamped, while the old one is taken as it was kept, so that undo returns to
    // it exactly.
    const float newTime = ClampLoopTime(CRFNumberEdit::ReadNumber(current));
    const float oldTime = float(CRFNumberEdit::ReadNumber(kept));
    // Texts can differ while the numbers agree, as "1.5" and "1.50" do; as long as clamping leaves
    // the value alone, no step is made.
    if (newTime != oldTime)
        CommitLoopValues(oldTime, newTime);
}

void CPropertyBehaviorDuringWnd::OnSpin(int delta) {
    if (!m_behavior)
        return;
    const float value = float(CRFNumberEdit::ReadNumber(m_loopTimeBox.GetPlainText()));
    // Only the sign of the delta counts, so a fast repeat still moves by one step. A negative
    // delta raises the time, as an up-down control with its default range reports the up arrow
    // that way.
    const float step = delta < 0 ? kSpinStep : delta > 0 ? -kSpinStep : 0.0f;
    const float result = ClampLoopTime(value + step);
    // At either limit the clamped result equals the current value, and no empty undo step is made.
    if (result != value)
        CommitLoopValues(value, result);
}

// --- loops and Loop Forever --------------------------------------------------------------------

void CPropertyBehaviorDuringWnd::OnLoopsMoving() {
    if (!m_behavior)
        return;
    // Each drag step previews all three loop values together. m_behavior is left alone, so the
    // values from before the drag are still there for the release.
    if (CTDocument* document = GetCurrentDocument())
        document->PreviewBehaviorLoop(BoxLoopTime(), LoopsPosition(),
                                      m_loopForever.GetCheck() == BST_CHECKED ? 1 : 0);
}

void CPropertyBehaviorDuringWnd::OnLoopsReleased() {
    if (!m_behavior)
        return;
    const int loops = LoopsPosition();
    // The old count comes from the slider's extra integer, not from its position, which the drag
    // has already moved. Dragging from 2 to 5 therefore commits 2 as the old value and 5 as the
    // new.
    const int stored = m_loopsSlider.GetExtraInt();
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    if (loops == stored) {
        // The previews end where they began: the timeline is laid out again, and no step is left.
        m_behavior->m_loop = loops;
        CObserverNotificationData timing;
        timing.kind = kNotifyBehaviorTimingChanged;
        document->Notify(&timing);
        document->NotifyPropertiesChanged();
        return;
    }
    // The loop time on both sides is the stored one, not the text in the box, so this step changes
    // the count alone.
    document->CommitBehaviorParameters(m_behavior->m_loopForever, m_behavior->m_loopTime, stored,
                                       m_behavior->m_loopForever, m_behavior->m_loopTime, loops);
}

void CPropertyBehaviorDuringWnd::OnLoopForeverClicked() {
    // Runs before the test for a behaviour, so the other controls always agree with the box.
    EnableLoopControls();
    if (!m_behavior)
        return;
    // The box has already switched when the click arrives; the old state is still in m_behavior
    // and goes into the first half of the call.
    const int checked = m_loopForever.GetCheck() == BST_CHECKED ? 1 : 0;
    if (CTDocument* document = GetCurrentDocument())
        document->CommitBehaviorParameters(m_behavior->m_loopForever, m_behavior->m_loopTime,
                                           m_behavior->m_loop, checked, m_behavior->m_loopTime,
                                           m_behavior->m_loop);
}

// --- messages ----------------------------------------------------------------------------------

BOOL CPropertyBehaviorDuringWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // EN_CHANGE comes with each keystroke and only previews; EN_KILLFOCUS ends the edit and
    // commits it.
    if (id == kLoopTimeBoxId && code == EN_CHANGE) {
        OnLoopTimeTyped();
        return TRUE;
    }
    if (id == kLoopTimeBoxId && code == EN_KILLFOCUS) {
        CommitLoopTime();
        return TRUE;
    }
    if (id == kLoopForeverId && code == BN_CLICKED) {
        OnLoopForeverClicked();
        return TRUE;
    }
    return CBehaviorPhasePage::OnCommand(wParam, lParam);
}

BOOL CPropertyBehaviorDuringWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // The sender is checked as well as the code, so another up-down control's notification goes to
    // the base.
    if (header && header->code == UDN_DELTAPOS && header->hwndFrom == m_spin.GetSafeHwnd()) {
        OnSpin(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        // For this notification 0 lets the control go on with its own change; any other value
        // would stop it.
        if (result)
            *result = 0;
        return TRUE;
    }
    return CBehaviorPhasePage::OnNotify(wParam, lParam, result);
}

HBRUSH CPropertyBehaviorDuringWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // The check box paints its text background in the same colour as the brush, so no differently
    // coloured strip shows behind the words.
    if (ctlColor == CTLCOLOR_BTN && dc) {
        dc->SetBkColor(CUITheme::GetColor040());
        dc->SetTextColor(CUITheme::GetColor089());
        return m_brush;
    }
    return CBehaviorPhasePage::OnCtlColor(dc, wnd, ctlColor);
}

LRESULT CPropertyBehaviorDuringWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The handle is tested first, because before the slider exists its null handle would equal a
    // wParam of 0.
    const bool fromSlider = m_loopsSlider.GetSafeHwnd() &&
                            reinterpret_cast<HWND>(wParam) == m_loopsSlider.GetSafeHwnd();
    switch (message) {
    case WM_FANCYSLIDER_CHANGED:
        if (fromSlider) {
            OnLoopsMoving();
            return 0;
        }
        break;
    case WM_FANCYSLIDER_RELEASED:
        if (fromSlider) {
            OnLoopsReleased();
            return 0;
        }
        break;
    // Enter commits without leaving the box, through the same path as losing the focus.
    case WM_RFNUMBEREDIT_ENTER:
        if (reinterpret_cast<HWND>(wParam) == m_loopTimeBox.GetSafeHwnd()) {
            CommitLoopTime();
            return 1;
        }
        break;
    default:
        break;
    }
    return CBehaviorPhasePage::WindowProc(message, wParam, lParam);
}
