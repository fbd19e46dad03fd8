#include "document/TAudioStream.h"

#include "controls/DpiScale.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TrackViewerLink.h"
#include "document/WaveformWatchers.h"
#include "platform/win/Clock.h"
#include "platform/win/Event.h"
#include "platform/win/Log.h"
#include "platform/win/Wait.h"
#include "properties/AnimationPropertyController.h"
#include "properties/AudioProperty.h"
#include "properties/BehaviorPropertyController.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PropertyController.h"
#include "properties/TransitionPropertyController.h"

#include <utility>
#include <vector>

namespace {

constexpr DWORD kUpdatePauseMs = 100;

} // namespace

CTAudioStream::CTAudioStream(CTContainer* parent, CTDocument* document, CMediaInfo* item)
    : CTMedia(parent, document, item) {
    m_watcherDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_watcherDone)
        LogError("document", "clip %d: no event for its waveform watcher (error %lu)", GetID(),
                 static_cast<unsigned long>(GetLastError()));
    else
        ResetEvent(m_watcherDone);
}

CTAudioStream::~CTAudioStream() {
    StopWaveformWatcher();
    if (m_watcherDone)
        CloseHandle(m_watcherDone);
}

// --- element operations ---------------------------------------------------------------------

int CTAudioStream::CanAddAudioEffect() const {
    if (!IsEditable() || !IsEnvelopeActive())
        return 0;
    const CTimeStamp length = GetDuration();
    return length.Key() >= 3LL * length.rate * 1000 ? 1 : 0;
}

int CTAudioStream::CanAddClipSpeed() const {
    const CPropertyController* controller = GetPropertyController();
    return IsEditable() && controller && !controller->FindClipSpeedProperty() ? 1 : 0;
}

int CTAudioStream::HasAudioControlPoints() const {
    return IsSelected() && IsEnvelopeEditing() && GetAudioProperty()->GetPoints().size() > 1 ? 1
                                                                                             : 0;
}

int CTAudioStream::IsInCurrentDocument() const {
    if (!CTElement::IsInCurrentDocument())
        return 0;
    // The question doubles as the track's "you were added" call, which tracks make on their
    // own (non-const) children.
    if (IsEnvelopeActive())
        const_cast<CTAudioStream*>(this)->StartWaveformWatcher();
    return 1;
}

void CTAudioStream::LayoutAudioEnvelope(int full) {
    CAudioProperty* property = GetAudioProperty();
    if (!GetAudioMediaInfo() || !IsEnvelopeActive())
        return;
    if (!full) {
        property->UpdateLinePoints(property->GetPixelsPerPercent());
        return;
    }
    // The screen points cover the visible part only: a clip well outside the view has none to
    // build (the points' own visibility test, in times, decides the clips near its edges).
    if (!IsNearTheView())
        return;
    if (const double ratio = GetSamplesPerPixel(); ratio > 0.0)
        property->BuildScreenPoints(ratio, property->GetPixelsPerPercent());
}

bool CTAudioStream::CanDrawFromBar() const {
    const CPropertyController* c = GetPropertyController();
    if (HasPropertyLayers() || (IsSelected() && IsEnvelopeEditing()))
        return false;
    if (!c)
        return true;
    if (c->GetPreviewLayerProperty())
        return false;
    if (const CAnimationPropertyController* a = c->GetAnimationController();
        a && (!a->GetRanges().empty() || a->GetPreview()))
        return false;
    if (const CBehaviorPropertyController* b = c->GetBehaviorController();
        b && (b->GetBehaviorProperty() || b->GetPreview()))
        return false;
    if (const CTransitionPropertyController* t = c->GetTransitionController();
        t && (t->GetBegin() || t->GetEnd() || t->GetPendingBegin() || t->GetPendingEnd()))
        return false;
    return !c->m_freezeFrameController || c->m_freezeFrameController->GetFreezeFrames().empty();
}

void CTAudioStream::AddLook(CClipLook& look) const {
    CTMedia::AddLook(look);
    const CAudioProperty* audio = GetAudioProperty();
    const bool envelope = audio && IsEnvelopeActive();
    look.Add(envelope);
    look.Add(envelope ? static_cast<std::int64_t>(audio->GetScreenPointsRevision()) : 0);
}

bool CTAudioStream::IsNearTheView() const {
    const CTDocument* document = OwningDocument();
    const CRect window = document ? document->GetDrawWindow() : CRect();
    if (window.IsRectEmpty())
        return true;
    return m_x + m_width >= window.left - kNearViewMargin && m_x <= window.right + kNearViewMargin;
}

void CTAudioStream::StopWatchers() {
    StopWaveformWatcher();
}

// --- operations of its own --------------------------------------------------------------------

CAudioInfo* CTAudioStream::GetAudioMediaInfo() const {
    return dynamic_cast<CAudioInfo*>(m_mediaInfo);
}

bool CTAudioStream::BeginEnvelopeDrag(UINT flags, POINT point) {
    return IsSelected() && IsEnvelopeEditing() && GetAudioProperty()->BeginPointDrag(flags, point);
}

bool CTAudioStream::ClickEnvelopeLine(POINT point) {
    return IsSelected() && IsEnvelopeEditing() && GetAudioProperty()->BeginLineInsert(point);
}

bool CTAudioStream::EndEnvelopeDrag(UINT flags) {
    return IsEnvelopeEditing() && GetAudioProperty()->EndDrag(flags);
}

bool CTAudioStream::HitTestEnvelopePoint(POINT point) {
    CAudioProperty* property = GetAudioProperty();
    if (!property)
        return false;
    property->ResetPointDrag();
    if (property->HitTestControlPoint(point))
        return true;
    property->ClearPointSelection();
    return false;
}

bool CTAudioStream::IsOverSelectedPoint(POINT point) const {
    const CAudioProperty* property = GetAudioProperty();
    const auto hit = property ? property->HitTestControlPoint(point) : nullptr;
    return hit && hit->selected;
}

int CTAudioStream::CanEditAudioEnvelope() const {
    const CPropertyController* controller = GetPropertyController();
    return IsEditable() && !(controller && controller->FindClipSpeedProperty()) ? 1 : 0;
}

std::shared_ptr<CAudioControlPoint> CTAudioStream::NewControlPointAtMouse() {
    CAudioProperty* property = GetAudioProperty();
    if (!property)
        return {};
    CTimeStamp time;
    CTimeline::GetInstance().GetCurrentUnit().PixelToTime(time, m_lastMenuPoint.x, 1);
    return property->MakeControlPoint(time, 100, 0, 1);
}

void CTAudioStream::CopyEnvelopeFrom(const CTAudioStream& other) {
    if (IsEnvelopeActive() && other.IsEnvelopeActive())
        GetAudioProperty()->CopyFrom(other.GetAudioProperty());
}

bool CTAudioStream::StartWaveformWatcher() {
    CAudioInfo* media = GetAudioMediaInfo();
    if (!media || !IsEnvelopeActive())
        return false;
    if (m_watching || m_waveformComplete.load())
        return true;
    if (!m_watcherDone)
        return false;
    const CTDocument* document = GetDocument();
    const CMediaInfoManager* list = document ? document->GetMediaInfoManager() : nullptr;
    const CTrackViewerLink* view = document ? document->GetView() : nullptr;
    m_target.property = GetPropertyController()->m_audioProperty;
    m_target.media = media;
    m_target.poster = list ? list->GetWindowPoster() : nullptr;
    m_target.view = view ? view->GetWindowHandle() : nullptr;
    m_target.clipId = GetID();
    m_target.documentStamp = document ? document->GetInstanceStamp() : 0;
    // A watcher stopped before (a project switch) may run again from where it was.
    m_stopRequested.store(0);
    m_afterUpdatePause = false;
    if (!CWaveformWatchers::Instance().Add(this)) {
        LogError("document", "clip %d: its waveform is not watched", GetID());
        m_target = WatcherTarget();
        return false;
    }
    m_watching = true;
    return true;
}

void CTAudioStream::StopWaveformWatcher() {
    if (!m_watching) {
        if (m_waveformComplete.load() && m_watcherDone)
            ResetEvent(m_watcherDone);
        return;
    }
    if (!m_waveformComplete.load())
        m_stopRequested.store(1);
    // Waits while the clip's step runs; afterwards nothing of the watch touches the clip. Taken
    // off in its update pause, the watch ends as its loop would: with the last update when the
    // decode has finished.
    if (CWaveformWatchers::Instance().Remove(this) && m_afterUpdatePause)
        RunWatchStep();
    ResetEvent(m_watcherDone);
    m_watching = false;
    m_target = WatcherTarget();
}

// --- fields
// ---------------------------------------------------------------------------------------

CAudioProperty* CTAudioStream::GetAudioProperty() const {
    const CPropertyController* controller = GetPropertyController();
    return controller ? controller->m_audioProperty.get() : nullptr;
}

int CTAudioStream::IsEnvelopeActive() const {
    const CAudioProperty* property = GetAudioProperty();
    return property && property->IsSoundOn() ? 1 : 0;
}

int CTAudioStream::IsEnvelopeEditing() const {
    return IsEnvelopeActive() && GetAudioProperty()->IsEnvelopeEditing() ? 1 : 0;
}

// --- the watcher
// ----------------------------------------------------------------------------------

// One turn of the watcher's loop: while nothing is decoded it waits for the decode; otherwise
// it moves the new peaks, rebuilds the outline, has the view repaint the clip and waits the
// update pause, after which a finished decode gets the last update and ends the watch.
std::chrono::milliseconds CTAudioStream::RunWatchStep() {
    constexpr std::chrono::milliseconds kEnd{-1};
    CAudioProperty& property = *m_target.property;
    const CAudioInfo& media = *m_target.media;
    // A stop asked for during the pause still lets a finished decode have its last update.
    if (std::exchange(m_afterUpdatePause, false) && media.GetDecodeState() == kAudioDecoded) {
        AppendNewSamples();
        if (const double ratio = GetSamplesPerPixel(); ratio > 0.0)
            property.BuildScreenPoints(ratio, property.GetPixelsPerPercent());
        PostWaveformUpdated();
        m_waveformComplete.store(1);
        return kEnd;
    }
    if (m_stopRequested.load())
        return kEnd;
    // The item wakes the watch when its decode state changes, so nothing polls meanwhile.
    if (media.GetDecodeState() == kAudioDecodeNotStarted)
        return CWaveformWatchers::kUntilWoken;
    AppendNewSamples();
    if (const double ratio = GetSamplesPerPixel(); ratio > 0.0)
        property.BuildScreenPoints(ratio, static_cast<double>(GetBodyRect().Height()) /
                                              CDpiScale::ScaleY(100));
    PostWaveformUpdated();
    m_afterUpdatePause = true;
    return std::chrono::milliseconds(kUpdatePauseMs);
}

void CTAudioStream::OnWatchEnded() {
    // The clip may be gone as soon as this is set.
    SetEvent(m_watcherDone);
}

void CTAudioStream::AppendNewSamples() {
    std::vector<std::int32_t> fresh;
    m_target.media->CopyPeaks(m_samplesConsumed, fresh);
    if (fresh.empty())
        return;
    const int cap = CDpiScale::ScaleY(100);
    const double scale = static_cast<double>(cap) / m_target.media->GetSampleMaximum();
    // The clips of one sound item keep its peaks once between them.
    if (m_samplesConsumed == 0)
        m_target.property->ShareWaveformSamples(m_target.media->GetWaveformSampleStore(scale, cap));
    m_target.property->AppendWaveform(fresh, scale, cap, m_samplesConsumed);
}

void CTAudioStream::PostWaveformUpdated() const {
    // The id and the stamp, not the clip: a message still queued when the clip or its
    // document goes must not reach either.
    if (m_target.poster && m_target.view)
        m_target.poster->Post(m_target.view, kMsgWaveformUpdated,
                              static_cast<WPARAM>(m_target.clipId),
                              static_cast<LPARAM>(m_target.documentStamp));
}

double CTAudioStream::GetSamplesPerPixel() const {
    const CAudioInfo* media = m_target.media ? m_target.media : GetAudioMediaInfo();
    if (!media)
        return 0.0;
    const int x = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(
        MediaDurationToTime(media->GetDuration()));
    return x > 0 ? static_cast<double>(media->GetPeakCount()) / x : 0.0;
}
