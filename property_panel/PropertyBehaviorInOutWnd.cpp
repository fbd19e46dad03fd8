/*
 * Shows one phase record's style, movement and speed, and turns slider messages into document
 * calls. Binding copies the record and RefreshControls carries the copy into the controls; the
 * same refresh ends window creation, so a record bound before the window exists still appears. The
 * slider speaks through WindowProc: a change message leads to a preview, a release message to a
 * commit or to undoing the previews. Two pieces of state work together: the speed in the copied
 * record, which follows the drag, and the slider's extra integer, the position the next release is
 * compared with.
 */
#include "property_panel/PropertyBehaviorInOutWnd.h"

#include "document/AppServices.h"
#include "document/BehaviorData.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// Position 29 gives 0.29. The clamp keeps the record's speed within 0 to 1, so a position of 120
// would still give 1.0.
float SpeedOfPosition(int position) {
    return std::clamp(float(position) / 100.0f, 0.0f, 1.0f);
}

} // namespace

CBehaviorSpeedPhasePage::CBehaviorSpeedPhasePage(int phase, const RowIds& rows,
                                                 const SpeedIds& speed, StyleRow styleRow)
    : CBehaviorPhasePage(phase, rows), m_speedIds(speed), m_styleRow(styleRow) {}

CPropertyBehaviorInWnd::CPropertyBehaviorInWnd()
    : CBehaviorSpeedPhasePage(kBehaviorIn, {33916, 33917, 33918, 33919}, {33920, 33921, 33922},
                              StyleRow::kWide) {}

CPropertyBehaviorOutWnd::CPropertyBehaviorOutWnd()
    : CBehaviorSpeedPhasePage(kBehaviorOut, {33934, 33935, 33936, 33937}, {33938, 33939, 33940},
                              StyleRow::kNarrow) {}

// 0.29f lies slightly below 0.29 and gives about 28.9999992 when multiplied by 100; the added
// 0.001 lifts it over 29 before truncation. A speed of 0.295 gives about 29.501 and so position
// 29.
int CBehaviorSpeedPhasePage::SpeedToPosition(float speed) {
    // A speed made from a position (29 / 100) reads back as that position despite its float
    // rounding; anything between two positions is truncated.
    return int(std::trunc(double(speed) * 100.0 + 1e-3));
}

int CBehaviorSpeedPhasePage::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CreateStyleRow();
    CreateMovementRow();
    CreateLabel(m_speedLabel, m_speedIds.speedLabel, L"IDS_PROPERTY_BEHAVIOR_SPEED", L"Speed:");
    if (m_speedSlider.Create(AfxRegisterWndClass(0, nullptr, nullptr, nullptr), L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, X(160), Y(26)), this,
                             m_speedIds.speedSlider)) {
        m_speedSlider.Setup(L"", 0.0f, 100.0f, 80.0f, 0);
        m_speedSlider.Initialize(0);
        m_speedSlider.SetLayoutMode(1);
        // Shown only when a typed value fails its check, never on a drag step.
        m_speedSlider.SetChangeHandler(ProductMessageHandler{});
    } else {
        LogError("property_panel", "behaviour phase %d: the speed slider was refused", GetPhase());
    }
    CreateLabel(m_unitLabel, m_speedIds.unitLabel, L"IDS_PROPERTY_BEHAVIOR_SPEED_UNIT", L"%");
    RefreshControls();
    return 0;
}

void CBehaviorSpeedPhasePage::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    const bool narrow = m_styleRow == StyleRow::kNarrow;
    const int y = PlaceStyleAndMovementRows(narrow ? X(40) : X(80), narrow ? Y(1) : X(8));
    const int left = X(kMargin);
    if (m_speedLabel.GetSafeHwnd())
        m_speedLabel.MoveWindow(left, y, X(95), Y(26), TRUE);
    const int sliderLeft = left + X(95) + X(8);
    if (m_speedSlider.GetSafeHwnd())
        m_speedSlider.MoveWindow(sliderLeft, y, X(160), Y(26), TRUE);
    if (m_unitLabel.GetSafeHwnd())
        m_unitLabel.MoveWindow(sliderLeft + X(160), y, X(10), Y(26), TRUE);
    ShowPhaseControls();
}

void CBehaviorSpeedPhasePage::SetPhaseData(const std::shared_ptr<const CBehaviorData>& data) {
    // An existing copy is overwritten in place, so a pointer already taken through GetPhaseData
    // sees the new values; a new object is made only when the page held none.
    if (!data)
        m_phaseData.reset();
    else if (m_phaseData)
        *m_phaseData = *data;
    else
        m_phaseData = CopyBehaviorData(data);
}

bool CBehaviorSpeedPhasePage::BindPhaseData(const std::shared_ptr<CBehaviorData>& data) {
    if (!data && !m_phaseData) {
        RefreshControls();
        return false;
    }
    // Only these three fields decide whether the page changed. After a drag the copy already has
    // the new speed, so binding a record with that same speed returns false and leaves the slider
    // alone.
    if (data && m_phaseData && data->id == m_phaseData->id &&
        data->easingId == m_phaseData->easingId && data->speed == m_phaseData->speed)
        return false;
    SetPhaseData(data);
    RefreshControls();
    if (GetSafeHwnd()) {
        Invalidate();
        UpdateWindow();
    }
    return true;
}

void CBehaviorSpeedPhasePage::RefreshControls() {
    const int presetId = m_phaseData ? m_phaseData->id : kNoneStyleId;
    const int easing = m_phaseData ? m_phaseData->easingId : kLinearEasing;
    const float speed = m_phaseData ? m_phaseData->speed : 1.0f;
    SelectStyle(presetId);
    ShowMovement(easing);
    if (m_speedSlider.GetSafeHwnd()) {
        const int position = SpeedToPosition(speed);
        const int notify = m_speedSlider.notifyChanges;
        // The flag is down while the position is set from the record, then returns to its previous
        // value, whatever that was.
        m_speedSlider.notifyChanges = 0;
        m_speedSlider.SetPos(position, false);
        m_speedSlider.notifyChanges = notify;
        m_speedSlider.SetExtraInt(position);
    }
    ShowPhaseControls();
}

void CBehaviorSpeedPhasePage::ShowPhaseControls() {
    const bool shown = m_phaseData != nullptr;
    ShowMovementRow(shown);
    ShowControls({&m_speedLabel, &m_speedSlider, &m_unitLabel}, shown);
}

// The page's copy takes the speed before the document is told, so a bind that brings this speed
// back during the preview finds no difference.
void CBehaviorSpeedPhasePage::OnSpeedMoving() {
    if (!m_phaseData)
        return;
    const int position = m_speedSlider.GetPos();
    m_phaseData->speed = SpeedOfPosition(position);
    if (CTDocument* document = GetCurrentDocument())
        document->PreviewBehaviorSpeed(GetPhase(), float(position) / 100.0f);
}

// With 80 stored, a release at 50 commits the step from 0.8 to 0.5 and stores 50 for the next
// drag. A release at 80 again previews 0.8 instead.
void CBehaviorSpeedPhasePage::OnSpeedReleased() {
    if (!m_phaseData)
        return;
    const int position = m_speedSlider.GetPos();
    const int stored = m_speedSlider.GetExtraInt();
    CTDocument* document = GetCurrentDocument();
    if (position == stored) {
        // Back where the drag began: the previews are undone and no step is left.
        m_phaseData->speed = SpeedOfPosition(position);
        if (document)
            document->PreviewBehaviorSpeed(GetPhase(), float(position) / 100.0f);
    } else if (document) {
        document->CommitBehaviorSpeed(GetPhase(), float(stored) / 100.0f, float(position) / 100.0f);
    }
    m_speedSlider.SetExtraInt(position);
}

LRESULT CBehaviorSpeedPhasePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without the handle test, a message with a zero wParam would match a slider that has no
    // window yet.
    const bool fromSlider = m_speedSlider.GetSafeHwnd() &&
                            reinterpret_cast<HWND>(wParam) == m_speedSlider.GetSafeHwnd();
    if (message == WM_FANCYSLIDER_CHANGED && fromSlider) {
        OnSpeedMoving();
        return 0;
    }
    if (message == WM_FANCYSLIDER_RELEASED && fromSlider) {
        OnSpeedReleased();
        return 0;
    }
    return CBehaviorPhasePage::WindowProc(message, wParam, lParam);
}
