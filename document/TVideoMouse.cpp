// The video clip's answers to the track view's mouse.
#include "controls/DpiScale.h"
#include "document/ClipMouse.h"
#include "document/ElementHitRecord.h"
#include "document/SoundClipParts.h"
#include "document/TDocument.h"
#include "document/TVideo.h"
#include "document/TrackViewerLink.h"
#include "properties/AnimationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"

using namespace clip_mouse;
using namespace soundclip;

// --- mouse ------------------------------------------------------------------------------------

int CTVideo::PressRows(POINT point) {
    // Answers a press in the rows the toggle has opened. With no row under the point it returns 0
    // before anything is deselected, so the selection stays as it was.
    CLayerProperty* property = m_propertyController->HitTestLayerProperty(point);
    if (!property)
        return 0;
    CTrackViewerLink* view = ViewOf(*this);
    if (view)
        view->SetPressedProperty(property);
    // The document-wide deselect has to come before SetSelected; the other way round it could
    // clear the row just picked.
    DeselectDocument(*this);
    property->SetSelected(1);
    // The row was hit, but not a part its own HitTest accepts: the press selects the row and
    // remembers the point, and no resize drag starts.
    if (!property->HitTest(point)) {
        property->SetLastMousePoint(point);
        return 1;
    }
    if (!view)
        return 1;
    view->SetDragMode(CTrackViewerLink::kDragResize);
    // The tip hangs below the edge being dragged: the left one in drag mode 1, otherwise the
    // right. For a bar from x 100 to 300 with its bottom at 40, and ScaleX(8) giving 8, it appears
    // at (100, 48) or (300, 48).
    if (property->GetType() == kClipSpeedType) {
        const CRect bar = ContentToClient(property->GetBarRect());
        const auto* speed = static_cast<const CClipSpeedProperty*>(property);
        const POINT at{property->GetDragMode() == 1 ? bar.left : bar.right,
                       bar.bottom + CDpiScale::ScaleX(8)};
        view->ShowToolTip(speed->FormatTooltip(), at, bar, 0);
    }
    return 1;
}

// The tests run in order of precedence and the first match takes the press: animation, envelope,
// opened rows, transition bar, then the clip's body. Moving one changes what a press on
// overlapping parts does.
int CTVideo::OnLButtonDown(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    if (const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
        // PressAnimation gets m_animationSelectedAtMouseDown here and ReleaseAnimation reads it on
        // button up, so the two calls work as a pair.
        PressAnimation(*this, animation, point, keyFlags, m_animationSelectedAtMouseDown);
        return 1;
    }
    // The line is tried only when no control point took the press, so a point lying on the line
    // wins over it.
    if (BeginControlPointDrag(keyFlags, point) || BeginEnvelopeLineDrag(point)) {
        NotifyEnvelopeChanged(*this);
        return 1;
    }
    // Reached only when neither an animation nor the envelope took the press, so a press elsewhere
    // on the clip drops the selected control points.
    if (CAudioProperty* audio = GetAudioProperty())
        audio->ClearPointSelection();
    if (InRowsOffToggle(*this, point))
        return PressRows(point);
    CTransitionProperty* bar = TransitionBarAt(*this, point);
    // Trim handles win where they overlap a transition bar: such a press goes to the body, as does
    // one with no bar under it.
    if (!bar || HitTestTrimHandles(point))
        return PressBody(*this, m_selectedAtMouseDown, point, keyFlags);
    PressTransition(*this, *bar, point, TransitionTip::kAtInnerEnd);
    return 1;
}

// Finishes what the press began. An envelope drag is ended before the position tests, because the
// button may come up anywhere, also over the rows or the strip.
int CTVideo::OnLButtonUp(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    if (EndEnvelopeDrag(keyFlags))
        return 1;
    if (InRowsOffToggle(*this, point))
        return 0;
    // The rows open and close on release, not on press; the result tells whether the toggle took
    // the click.
    if (OnStripOrToggle(*this, point))
        return ToggleRowsOnRelease(*this, point) ? 1 : 0;
    const CTrackViewerLink* view = ViewOf(*this);
    // After a real drag the release must leave the selection alone; the rest of the method treats
    // it as a click.
    if (view && view->HasDragMoved())
        return 0;
    const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point);
    if (!animation) {
        CTransitionProperty* bar = TransitionBarAt(*this, point);
        if (bar && !HitTestTrimHandles(point)) {
            // The pair is selected only if the button came up on the very pixel where it went down
            // and the bar's own HitTest rejects the point. Down at (120, 30) and up at (121, 30)
            // selects nothing, yet the method still returns 1.
            const POINT down = view ? view->GetButtonDownPoint() : POINT{};
            if (!bar->HitTest(point) && view && down.x == point.x && down.y == point.y)
                SelectTransitionPair(*this, *bar);
        } else if (HasShiftOrCtrl(keyFlags)) {
            // With Shift or Ctrl a click toggles: a clip selected before the press is deselected
            // now, while one that was not stays as the press left it.
            if (!m_selectedAtMouseDown)
                return 0;
            SetSelected(0);
        } else {
            // A plain click on a selected clip narrows the selection to this clip alone.
            if (!IsSelected())
                return 0;
            // Deselecting closes envelope editing: the clip's own flag is put back after.
            const int editing = IsEnvelopeEditing();
            DeselectDocument(*this);
            SetSelected(1);
            if (CAudioProperty* audio = GetAudioProperty())
                audio->SetEnvelopeEditing(editing);
        }
        return 1;
    }
    ReleaseAnimation(*this, animation, keyFlags, m_animationSelectedAtMouseDown);
    return 1;
}

int CTVideo::OnRButtonDown(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    if (const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
        RightPressAnimation(*this, animation);
        return 1;
    }
    if (PickControlPoint(point)) {
        NotifyEnvelopeChanged(*this);
        return 1;
    }
    // A right press selects the row but, unlike PressRows, sets no pressed property and no drag
    // mode.
    if (InRowsOffToggle(*this, point)) {
        CLayerProperty* property = m_propertyController->HitTestLayerProperty(point);
        if (!property)
            return 0;
        DeselectDocument(*this);
        property->SetSelected(1);
        return 1;
    }
    if (CTransitionProperty* bar = TransitionBarAt(*this, point)) {
        DeselectDocument(*this);
        bar->SetSelected(1);
        return 1;
    }
    // Returning early keeps the selection, so a right press on one of several selected clips does
    // not drop the others before the menu opens.
    if (IsSelected())
        return 0;
    // Shift or Ctrl clears only the selected properties; a plain press deselects the whole
    // document before this clip is selected.
    if (HasShiftOrCtrl(keyFlags)) {
        if (m_document)
            m_document->DeselectAllProperties();
    } else {
        DeselectDocument(*this);
    }
    SetSelected(1);
    return 1;
}

int CTVideo::OnRButtonUp(POINT point, unsigned keyFlags) {
    // The base class goes first, and a nonzero answer from it means no menu is opened here.
    if (CTAudioStream::OnRButtonUp(point, keyFlags))
        return 1;
    CTrackViewerLink* view = ViewOf(*this);
    if (!view)
        return 1;
    // The most specific menu wins: animation, control point, transition, row effect, and the
    // clip's own menu when none of them applies.
    if (CanAddAnimation())
        if (std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
            view->PopupAnimationMenu(*this, std::move(animation));
            return 1;
        }
    if (IsControlPointSelectedAt(point)) {
        view->PopupAudioPointMenu(*this);
        return 1;
    }
    if (CanAddTransition())
        if (CTransitionProperty* bar = TransitionBarAt(*this, point)) {
            view->PopupTransitionMenu(*this, bar);
            return 1;
        }
    if (IsEditable() && m_propertyController && InRowsOffToggle(*this, point))
        if (CLayerProperty* property = m_propertyController->HitTestLayerProperty(point)) {
            view->PopupEffectMenu(*this, property);
            return 1;
        }
    // Stored before the popup, so the point is already in place while the menu runs.
    SetLastMenuPoint(point);
    view->PopupElementMenu(*this);
    return 1;
}

void CTVideo::HitTest(POINT point, CElementHitRecord& record) {
    // Set before the editable check, so a clip that cannot be edited is still reported, with
    // nothing else filled in. The branches below exclude each other, and the record's mode keeps
    // its earlier value unless one of them sets it.
    record.element = this;
    if (!IsEditable() || !m_propertyController)
        return;
    CAudioProperty* audio = GetAudioProperty();
    if (OnStripOrToggle(*this, point)) {
        record.overStrip = 1;
    } else if (IsEnvelopeEditing() && audio->HitTestControlPoint(point)) {
        record.overPoint = 1;
    } else if (IsEnvelopeEditing() && audio->HitTestEnvelopeLine(point, false)) {
        record.mode = CElementHitRecord::kAddEnvelopePoint;
    } else if (HitTestTrimHandles(point)) {
        record.mode = CElementHitRecord::kTrim;
    } else if (const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
        record.animation = animation;
        // The animation is reported wherever it is hit; the trim mode is added only where the
        // controller's own HitTest accepts the point.
        if (m_propertyController->GetAnimationController()->HitTest(point))
            record.mode = CElementHitRecord::kTrim;
    } else if (const std::shared_ptr<CBehaviorProperty> behavior =
                   m_propertyController->HitTestBehavior(point)) {
        record.behavior = behavior;
        record.behaviorPart = behavior->FormatTooltip(point);
    } else if (CTransitionProperty* bar = TransitionBarAt(*this, point)) {
        record.transition = bar;
        if (m_propertyController->HitTestTransition(point))
            record.mode = CElementHitRecord::kTrim;
    } else if (HitTestPropertyRows(point)) {
        record.overRows = 1;
        if (CLayerProperty* property = m_propertyController->HitTestLayerProperty(point))
            if (property->HitTest(point))
                record.mode = property->GetType() == kClipSpeedType
                                  ? CElementHitRecord::kClipSpeedEdge
                                  : CElementHitRecord::kTrim;
    }
}
