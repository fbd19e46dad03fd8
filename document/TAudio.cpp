/*
 * Implements a sound clip on a timeline: its times, its volume envelope, its copies and pieces,
 * its drawing and its mouse handling. The span on the track (begin, end) and the span inside the
 * source (in-point, internal end) are kept separately, so code that cuts the clip has to change
 * both. The setters pass time changes on to the property controller, which also holds the envelope
 * and the effect rows. Cutting never alters the clip itself: it trims and moves fresh copies and
 * hands them to the caller. Mouse presses try the envelope first, then the effect rows, then the
 * clip body, and the release handlers rely on the selection and drag state left by the press.
 */
#include "document/TAudio.h"

#include "controls/DpiScale.h"
#include "document/ClipMouse.h"
#include "document/ElementHitRecord.h"
#include "document/EngineCell.h"
#include "document/JsonRead.h"
#include "document/MediaInfo.h"
#include "document/SoundClipParts.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TrackElementFactory.h"
#include "document/TrackViewerLink.h"
#include "platform/win/Log.h"
#include "properties/AudioProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "shell/MultiLanguage.h"

using namespace clip_mouse;
using namespace soundclip;

CTAudio::CTAudio(CTContainer* parent, CTDocument* document, CMediaInfo* item)
    : CTAudioStream(parent, document, item) {
    m_type = kElementAudio;
    // Until the controller is set, GetAudioProperty returns null and the envelope counts as
    // inactive.
    SetPropertyController(std::make_unique<CPropertyController>(this));
}

// The base destructor stops the watcher too, but only after this class's part of the clip is gone.
// That second call finds nothing being watched and at most resets the event.
CTAudio::~CTAudio() {
    // The watcher reads the clip until it has stopped.
    StopWaveformWatcher();
}

std::shared_ptr<CTAudio> CTAudio::Narrow(const std::shared_ptr<CTElement>& element) {
    return std::dynamic_pointer_cast<CTAudio>(element);
}

// --- state ------------------------------------------------------------------------------------

void CTAudio::SetSelected(int selected) {
    CTAudioStream::SetSelected(selected);
    // An active envelope implies an audio property, so the pointer needs no test of its own. With
    // the sound off, the editing flag stays as it was.
    if (IsEnvelopeActive())
        GetAudioProperty()->SetEnvelopeEditing(selected);
}

CString CTAudio::GetTypeDisplayName() const {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    return language ? language->GetString(L"Common", L"IDS_ELEMENT_TYPE_AUDIO", L"AUDIO")
                    : CString(L"AUDIO");
}

void CTAudio::LayoutOnTrack(const RECT& trackRow) {
    // The base layout comes first because the name box is built from the clip's position, width
    // and body rectangle.
    CTAudioStream::LayoutOnTrack(trackRow);
    const CRect body = GetBodyRect();
    m_nameRect.left = m_x + CDpiScale::ScaleXByStep(10);
    m_nameRect.right = m_x + m_width;
    m_nameRect.top = body.top + CDpiScale::ScaleYByStep(3);
    m_nameRect.bottom = body.bottom - CDpiScale::ScaleYByStep(3);
    if (m_propertyController)
        m_propertyController->LayoutEnvelopePoints();
}

// --- times ------------------------------------------------------------------------------------

void CTAudio::MoveTo(const CTimeStamp& time) {
    // The length is taken before the begin changes: a clip at 4 to 9 s moved to 20 s ends at 25 s.
    CTimeStamp length = m_end.Minus(m_begin);
    // A newly made clip still has equal begin and end. Without a media item the duration is 0.0
    // and the clip stays empty.
    if (length == CTimeStamp())
        length = MediaDurationToTime(m_mediaInfo ? m_mediaInfo->GetDuration() : 0.0);
    // The fields are set directly, not through SetBegin and SetEnd, so the controller hears of one
    // move and not of two trims.
    m_begin = time;
    m_end = m_begin.Plus(length);
    if (m_propertyController)
        m_propertyController->OnElementMoved(m_begin, m_end);
}

// Moves only the edge on the track; the in-point stays, so a caller cutting off the front must set
// it too, as SplitAtAndMove does.
void CTAudio::SetBegin(const CTimeStamp& time) {
    const bool changed = !(time == m_begin);
    m_begin = time;
    if (changed && m_propertyController)
        m_propertyController->OnElementTrimmed(m_begin, m_end);
}

void CTAudio::SetEnd(const CTimeStamp& time) {
    // Compared before the assignment, so setting the same end again does not reach the controller.
    // The internal end is left to the caller.
    const bool changed = !(time == m_end);
    m_end = time;
    if (changed && m_propertyController)
        m_propertyController->OnElementTrimmed(m_begin, m_end);
}

void CTAudio::FillEngineCell(QorVE::layer::QorVECell& cell) {
    CMediaCellRequest request;
    request.kind = QorVE::layer::kMediaKindAudio;
    request.path = m_name;
    request.gainCallback = true;
    // A failure is only logged; the caller gets no sign of it.
    if (!FillMediaEngineCell(*this, cell, request))
        LogWarning("document", "audio clip %d: no cell media for \"%s\"", m_id,
                   m_name.ToUtf8().c_str());
}

// --- project file -----------------------------------------------------------------------------

void CTAudio::WriteJson(Json::Value& object, int isZip) const {
    CTAudioStream::WriteJson(object, isZip);
    // The spelling of this key is part of the project format, and the track reader looks for it in
    // this form.
    object["seperatedFlag"] = m_separated;
    Json::Value points; // null without an envelope
    if (const CAudioProperty* audio = GetAudioProperty())
        audio->Save(points);
    object["attributesAudioControlPoints"] = std::move(points);
}

void CTAudio::ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                       const CString& projectPath) {
    CTAudioStream::ReadJson(object, reporter, context, projectPath);
    ReadInternalTimes(object);
    if (CAudioProperty* audio = GetAudioProperty())
        audio->Load(JsonMember(object, "attributesAudioControlPoints"));
}

void CTAudio::ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                         const CString& projectPath) {
    // Takes the same steps as ReadJson, but the base and the envelope use their V3 readers; the
    // internal times are read the same way in both.
    CTAudioStream::ReadJsonV3(object, reporter, context, projectPath);
    ReadInternalTimes(object);
    if (CAudioProperty* audio = GetAudioProperty())
        audio->LoadV3(JsonMember(object, "attributesAudioControlPoints"));
}

// --- clone and split --------------------------------------------------------------------------

std::shared_ptr<CTElement> CTAudio::Clone() {
    return CloneAudio();
}

// Every copy and piece starts here. The result is empty without a factory or when the factory
// makes something other than an audio clip, so callers test it. Selection and source video are not
// carried over.
std::shared_ptr<CTAudio> CTAudio::CloneAudio() const {
    ITrackElementFactory* factory = GetTrackElementFactory();
    if (!factory)
        return {};
    std::shared_ptr<CTAudio> copy = Narrow(factory->CreateMediaElement(
        m_document, dynamic_cast<CTTrack*>(m_parent), GetAudioMediaInfo()));
    if (!copy)
        return {};
    // The times are set before the properties are copied: SetBegin and SetEnd report trims to the
    // copy's controller, and those should not act on the properties taken over from this clip.
    copy->SetName(m_name);
    copy->SetBegin(m_begin);
    copy->SetEnd(m_end);
    copy->SetInPoint(m_inPoint);
    copy->SetInternalEnd(m_internalEnd);
    if (copy->m_propertyController && m_propertyController)
        copy->m_propertyController->CopyFrom(*m_propertyController);
    copy->m_separated = m_separated;
    return copy;
}

std::shared_ptr<CTElement> CTAudio::ClonePart(int whole, const CTimeStamp& from,
                                              const CTimeStamp& to) {
    std::shared_ptr<CTAudio> copy = CloneAudio();
    if (!copy || whole)
        return copy;
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    // The front is cut first, because the end cut below measures from the copy's new begin and
    // in-point.
    if (startsInside)
        KeepTailFrom(*this, *copy, from);
    if (endsInside) {
        // The head keeps its own in-point: the cut at `to` is measured from the copy's begin.
        copy->SetEnd(to);
        // For a clip at 10 to 30 s with in-point 2 s, cut to 15 to 25 s at normal speed, the
        // in-point becomes 7 s and the internal end 7 + 10 = 17 s.
        copy->SetInternalEnd(copy->GetInPoint().Plus(ScaleBySpeed(copy->GetDuration(), 1)));
    }
    return copy;
}

// Removes the range and closes the gap: a clip at 10 to 30 s without 15 to 20 s gives a head at 10
// to 15 s and a tail moved to 15 to 25 s. A range covering the whole clip adds no piece.
void CTAudio::PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                            const CTimeStamp& to) {
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    // Only a piece that stands alone keeps the clip's selection.
    const int selected = startsInside && endsInside ? 0 : IsSelected();
    if (startsInside)
        if (std::shared_ptr<CTAudio> head = CloneAudio()) {
            KeepHeadTo(*this, *head, from);
            head->SetSelected(selected);
            pieces.push_back(std::move(head));
        }
    if (endsInside)
        if (std::shared_ptr<CTAudio> tail = CloneAudio()) {
            KeepTailFrom(*this, *tail, to);
            tail->MoveTo(from);
            tail->SetSelected(selected);
            pieces.push_back(std::move(tail));
        }
}

void CTAudio::PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                                  const CTimeStamp& from, const CTimeStamp& to, int ripple) {
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    if (!startsInside && !endsInside)
        return;
    // Unlike in PiecesOutside, the head keeps the selection even when there is a tail; the tail
    // takes it only when it is the sole piece.
    const int selected = IsSelected();
    if (startsInside)
        if (std::shared_ptr<CTAudio> head = CloneAudio()) {
            head->SetSelected(selected);
            KeepHeadTo(*this, *head, from);
            pieces.push_back(std::move(head));
        }
    if (endsInside)
        if (std::shared_ptr<CTAudio> tail = CloneAudio()) {
            tail->SetSelected(startsInside ? 0 : selected);
            KeepTailFrom(*this, *tail, to);
            // With ripple the tail closes up to the start of the range; otherwise it stays where
            // it was and leaves the gap open.
            tail->MoveTo(ripple ? from : to);
            pieces.push_back(std::move(tail));
        }
}

void CTAudio::SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) {
    SplitAtAndMove(pieces, t, t);
}

void CTAudio::SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                             const CTimeStamp& newBegin) {
    std::shared_ptr<CTAudio> left = CloneAudio();
    std::shared_ptr<CTAudio> right = CloneAudio();
    // Both halves or none: the caller never receives only one part of the clip.
    if (!left || !right)
        return;
    left->SetEnd(t);
    // Needs the new end set above. This one value ends the left half and starts the right, so the
    // source plays on without gap or overlap: in-point 5 s, clip at 10 to 20 s, split at 14 s at
    // normal speed gives 9 s.
    const CTimeStamp internal = left->GetInPoint().Plus(ScaleBySpeed(left->GetDuration(), 1));
    left->SetInternalEnd(internal);
    right->SetBegin(t);
    right->SetInPoint(internal);
    // The left half already begins here, so this mainly reports a move to its controller.
    left->MoveTo(m_begin);
    right->MoveTo(newBegin);
    pieces.push_back(std::move(left));
    pieces.push_back(std::move(right));
}

int CTAudio::DragTrimHandle(POINT point) {
    return DragSoundTrimHandle(*this, point, CTimeStamp(), CTimeStamp());
}

// --- drawing ----------------------------------------------------------------------------------

void CTAudio::Draw(CDC& dc, POINT origin) {
    if (GetVisibleClientRect().IsRectEmpty())
        return;
    if (m_missing)
        DrawMissingMedia(dc, origin);
    else
        DrawBody(dc, origin);
    if (IsEnvelopeActive())
        GetAudioProperty()->DrawEnvelope(dc, origin);
    DrawName(dc, origin);
    DrawHighlight(dc, origin);
    DrawPropertyLayers(dc, origin);
    DrawLayerStrip(dc, origin);
    // Drawn after the property layers and the strip, so the envelope being edited lies above them.
    // Envelope editing implies a controller, hence no null test.
    if (IsSelected() && IsEnvelopeEditing())
        m_propertyController->DrawAudioEnvelope(dc, origin);
    DrawRowsToggle(dc, origin);
    DrawSelectionBorder(dc, origin);
}

// --- mouse ------------------------------------------------------------------------------------

int CTAudio::OnLButtonDown(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    // The point is tried before the line, so pressing on an existing point does not also start a
    // line drag.
    if (BeginControlPointDrag(keyFlags, point) || BeginEnvelopeLineDrag(point)) {
        NotifyEnvelopeChanged(*this);
        return 1;
    }
    if (CAudioProperty* audio = GetAudioProperty())
        audio->ClearPointSelection();
    CTrackViewerLink* view = ViewOf(*this);
    if (InRowsOffToggle(*this, point)) {
        CLayerProperty* property = m_propertyController->HitTestLayerProperty(point);
        if (!property)
            return 0;
        if (view)
            view->SetPressedProperty(property);
        // The old selection is cleared before the property is selected, so that the clearing does
        // not catch the new one.
        DeselectDocument(*this);
        property->SetSelected(1);
        if (property->HitTest(point)) {
            if (view)
                view->SetDragMode(CTrackViewerLink::kDragResize);
        } else {
            // Away from the property's edge the press point is kept as the start for a later move.
            property->SetLastMousePoint(point);
        }
        return 1;
    }
    return PressBody(*this, m_selectedAtMouseDown, point, keyFlags);
}

int CTAudio::OnLButtonUp(POINT point, unsigned keyFlags) {
    if (!IsEditable())
        return 0;
    // Comes before the position tests, so an envelope drag released over the strip or the rows
    // ends there without toggling anything.
    if (EndEnvelopeDrag(keyFlags))
        return 1;
    if (InRowsOffToggle(*this, point))
        return 0;
    if (OnStripOrToggle(*this, point))
        return ToggleRowsOnRelease(*this, point) ? 1 : 0;
    const CTrackViewerLink* view = ViewOf(*this);
    if (view && view->HasDragMoved())
        return 0;
    if (HasShiftOrCtrl(keyFlags)) {
        // Shift or Ctrl deselects only a clip that was selected before the press; one that this
        // press selected stays so.
        if (m_selectedAtMouseDown)
            SetSelected(0);
    } else if (IsSelected() && m_document) {
        // Only the others: the clip's own envelope editing stays as it is.
        m_document->SetSelectedUnless(0, this);
    }
    return 1;
}

int CTAudio::OnRButtonDown(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    if (IsSelected() && PickControlPoint(point)) {
        if (m_document)
            m_document->SetSelectedUnless(0, this);
        NotifyEnvelopeChanged(*this);
        return 1;
    }
    if (InRowsOffToggle(*this, point)) {
        CLayerProperty* property = m_propertyController->HitTestLayerProperty(point);
        if (!property)
            return 0;
        DeselectDocument(*this);
        property->SetSelected(1);
        return 1;
    }
    // A clip already selected leaves the selection untouched, so a menu can apply to several
    // selected clips.
    if (IsSelected())
        return 0;
    if (HasShiftOrCtrl(keyFlags)) {
        // With Shift or Ctrl the other clips stay selected and only properties are cleared.
        if (m_document)
            m_document->DeselectAllProperties();
    } else {
        DeselectDocument(*this);
    }
    SetSelected(1);
    return 1;
}

int CTAudio::OnRButtonUp(POINT point, unsigned keyFlags) {
    if (CTAudioStream::OnRButtonUp(point, keyFlags))
        return 1;
    CTrackViewerLink* view = ViewOf(*this);
    // The most specific menu wins: control point, then effect property, then the clip. The release
    // counts as handled even without a view to show a menu.
    if (IsControlPointSelectedAt(point)) {
        if (view)
            view->PopupAudioPointMenu(*this);
        return 1;
    }
    if (IsEditable() && m_propertyController && InRowsOffToggle(*this, point))
        if (CLayerProperty* property = m_propertyController->HitTestLayerProperty(point)) {
            if (view)
                view->PopupEffectMenu(*this, property);
            return 1;
        }
    // Stored before the menu opens, because NewControlPointAtMouse places its point at the x of
    // the last menu position.
    SetLastMenuPoint(point);
    if (view)
        view->PopupElementMenu(*this);
    return 1;
}

void CTAudio::HitTest(POINT point, CElementHitRecord& record) {
    // Set before the test below, so a clip that cannot be edited is still reported as the element
    // under the mouse.
    record.element = this;
    if (!IsEditable() || !m_propertyController)
        return;
    CAudioProperty* audio = GetAudioProperty();
    // The order settles overlaps: the strip beats envelope points, and these beat the trim
    // handles, so a point at the clip's edge can still be grabbed. The audio property is used only
    // once envelope editing has shown that it exists.
    if (OnStripOrToggle(*this, point)) {
        record.overStrip = 1;
    } else if (IsEnvelopeEditing() &&
               (audio->HitTestControlPoint(point) || audio->HitTestEnvelopeLine(point, false))) {
        if (audio->HitTestControlPoint(point))
            record.overPoint = 1;
        else
            record.mode = CElementHitRecord::kAddEnvelopePoint;
    } else if (HitTestTrimHandles(point)) {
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
