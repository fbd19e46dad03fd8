// The document switch and the previews of an effect drag over the timeline: which clips a drag
// goes to and what each of them shows under the cursor.
#include "controls/DpiScale.h"
#include "document/DragKinds.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TransitionLibraryStore.h"
#include "editing/TimingLengths.h"
#include "properties/PropertyController.h"

namespace {

// The scroll mode of kind 50 when the expanded clip got a new property row.
constexpr int kScrollNewLayerRow = 4;

// Asks the clip whether it accepts this kind of drag. An unknown kind gets 0, so no selected clip
// becomes a target for it.
int CanTake(const CTElement& element, int dragKind) {
    switch (dragKind) {
    case kDragKindTransition:
        return element.CanAddTransition();
    case kDragKindFilter:
        return element.CanAddFilter(0);
    case kDragKindAudioEffect:
        return element.CanAddAudioEffect();
    case kDragKindClipSpeed:
        return element.CanAddClipSpeed();
    case kDragKindAnimation:
        return element.CanAddAnimation();
    case kDragKindBehavior:
        return element.CanAddBehavior(0);
    default:
        return 0;
    }
}

// Where over the hovered clip a transition goes: 0 its start, 1 its end, 2 both ends. A clip
// narrower than two transition lengths has halves; a wider one has thirds.
int TransitionPlacement(int x, int x0, int width, int transitionPixels) {
    // With a transition of 50 pixels, a clip 80 wide is under 100 and is split at its middle: up
    // to 40 pixels in is the start, beyond that the end.
    if (width < 2 * transitionPixels)
        return x - x0 > width / 2 ? 1 : 0;
    // For a clip at 100 that is 300 wide, a third is 100. From 100 to 200 is the start, 201 to 299
    // both ends, and 300 to 400 the end.
    const int third = width / 3;
    if (x0 <= x && x <= x0 + third)
        return 0;
    if (x0 + third < x && x < x0 + width - third)
        return 2;
    if (x0 + width - third <= x && x <= x0 + width)
        return 1;
    // Reached when x lies outside the clip, which then counts as its start.
    return 0;
}

CTimeStamp TimeAtPixel(int x) {
    CTimeStamp t;
    CTimeline::GetInstance().GetCurrentUnit().PixelToTime(t, x, 1);
    return t;
}

int PropertyRowPixels() {
    return CDpiScale::ScaleYByStep(17);
}

using ElementList = CTContainer::ElementList;

// Once set, neither flag is cleared again during a run over the targets.
struct PreviewOutcome {
    bool changed = false;
    // The clip under the cursor came at or after the first target whose preview changed.
    bool hoveredSinceChange = false;
};

// Runs preview (a target's controller -> whether its preview changed) on every target.
template <typename Preview>
PreviewOutcome PreviewEach(const ElementList& targets, const CTElement& hovered, Preview preview) {
    PreviewOutcome outcome;
    for (const auto& target : targets) {
        CPropertyController* controller = target->GetPropertyController();
        // Does not stop at the first change, since the other targets need their previews too.
        // Targets without a controller are passed over.
        if (controller && preview(*target, *controller))
            outcome.changed = true;
        // Depends on the order of the targets. With A, B and C and the cursor on B, a change at A
        // or B sets the flag, but a first change at C does not.
        if (outcome.changed && target->GetID() == hovered.GetID())
            outcome.hoveredSinceChange = true;
    }
    return outcome;
}

// position: the tile's place in the library's visible list, as the drag carries it.
void PreviewTransition(const ElementList& targets, const CTElement& hovered, int x, int position) {
    const CTransitionItemEx* item =
        CTransitionLibraryStore::Instance()->GetVisibleTransition(position);
    // A position with no tile behind it leaves the targets without a new preview.
    if (!item)
        return;
    const int type = item->GetTransitionType();
    const CTimeStamp length = TimingLength(&CTimingDefaults::transitionDuration);
    const int lengthPixels = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(length);
    // Worked out once from the hovered clip and used for every target, so a selection of clips
    // with different widths shows the transition at the same place on each.
    const int placement = TransitionPlacement(x, hovered.GetX(), hovered.GetWidth(), lengthPixels);
    for (const auto& target : targets)
        if (CPropertyController* controller = target->GetPropertyController())
            controller->PreviewTransitionDrop(type, placement, length);
    // A second pass, because the partners are previewed after every target has its own
    // placeholder.
    for (const auto& target : targets) {
        const CPropertyController* controller = target->GetPropertyController();
        if (CTransitionPropertyController* transitions =
                controller ? controller->GetTransitionController() : nullptr)
            transitions->PreviewPartners(type, placement);
    }
}

// Each target's placeholder at the cursor's offset from the hovered clip's begin.
int PreviewFilter(CTDocument& document, const ElementList& targets, const CTElement& hovered,
                  const CTimeStamp& offset, int subId) {
    const CTElement* expanded = document.GetExpandedElement();
    bool hoveredGotPreview = false;
    bool expandedGotLayer = false;
    const PreviewOutcome outcome = PreviewEach(
        targets, hovered, [&](const CTElement& target, CPropertyController& controller) {
            // Fresh for each target, as the controller reports through them. The outer flags
            // gather the answers across the whole run.
            bool propertyCreated = false;
            bool layerCreated = false;
            const bool changed = controller.UpdateFilterDropPreview(
                subId, offset.Plus(target.GetBegin()), propertyCreated, layerCreated);
            hoveredGotPreview |= propertyCreated && target.GetID() == hovered.GetID();
            expandedGotLayer |= layerCreated && &target == expanded;
            return changed;
        });
    // While the cursor moves without changing a preview, no notification goes out and the caller
    // gets 0.
    if (!outcome.changed)
        return 0;
    document.NotifyFilterLayerChanged(hoveredGotPreview, expandedGotLayer ? kScrollNewLayerRow : 0,
                                      PropertyRowPixels());
    return 1;
}

int PreviewClipSpeed(CTDocument& document, const ElementList& targets, const CTElement& hovered) {
    const PreviewOutcome outcome =
        PreviewEach(targets, hovered, [](const CTElement&, CPropertyController& controller) {
            bool propertyCreated = false;
            return controller.UpdateClipSpeedDropPreview(propertyCreated);
        });
    if (!outcome.changed)
        return 0;
    const CPropertyController* hoveredController = hovered.GetPropertyController();
    // Asked after the run, so it tells whether the hovered clip holds a preview now, whichever
    // target it was that changed.
    if (hoveredController && hoveredController->GetPreviewLayerProperty())
        document.NotifyClipSpeedAdded(0, PropertyRowPixels());
    if (outcome.hoveredSinceChange)
        document.RemoveFiltersAndNotify(0);
    return 1;
}

} // namespace

void CTDocument::OnDocumentSwitched() {
    // Everything below is queued with the media bin or its decode service, so without a bin there
    // is nothing to do.
    if (!m_mediaBin)
        return;
    ElementList clips;
    CollectByType(clips, kElementVideo, 0);
    CollectByType(clips, kElementAudio, 0);
    for (const auto& clip : clips) {
        const auto* media = dynamic_cast<const CTMedia*>(clip.get());
        const CMediaInfo* item = media ? media->GetMediaInfo() : nullptr;
        // Thumbnails are queued just for videos whose media has finished loading. Audio clips go
        // straight on to the waveform part.
        if (clip->GetType() == kElementVideo && item &&
            item->GetLoadState() == MediaLoadState::Loaded)
            m_mediaBin->QueueThumbnailFrames(*clip);
        auto* stream = dynamic_cast<CTAudioStream*>(clip.get());
        if (!stream || !stream->IsEnvelopeActive())
            continue;
        // The decode is queued before the watcher starts. The watcher is started even if the
        // stream has no audio media info.
        if (CAudioInfo* sound = stream->GetAudioMediaInfo())
            sound->QueueWaveformDecode(m_mediaBin->GetAudioDecodeService());
        stream->StartWaveformWatcher();
    }
}

void CTDocument::FindDropTargetElements(ElementList& out, const CTElement* element,
                                        int dragKind) const {
    // A drag over a selected clip, or over no clip, goes to the whole selection as far as CanTake
    // allows.
    if (!element || element->IsSelected()) {
        ElementList selected;
        CollectSelected(selected);
        for (const auto& candidate : selected)
            if (CanTake(*candidate, dragKind))
                out.push_back(candidate);
        return;
    }
    // A drag over an unselected clip goes to that clip alone and leaves the selection out. The
    // lookup by id turns the plain pointer into the shared one the list needs.
    if (auto own = FindChildById(element->GetID()))
        out.push_back(std::move(own));
}

// Finds the targets once, then hands them to the preview for this kind of drag. What id means
// depends on the kind: for a transition it is a position in the visible library list. Audio effect
// and clip speed do not use it.
int CTDocument::UpdateEffectDropPreview(int dragKind, CTElement* element, int x, int id) {
    if (!element)
        return 0;
    const CTimeStamp t = TimeAtPixel(x);
    ElementList targets;
    FindDropTargetElements(targets, element, dragKind);
    switch (dragKind) {
    case kDragKindTransition:
        PreviewTransition(targets, *element, x, id);
        // Transition, audio effect and animation drags return 0 even when a preview changed. A
        // result of 1 comes from filter, clip speed and behaviour drags.
        return 0;
    case kDragKindFilter:
        return PreviewFilter(*this, targets, *element, t.Minus(element->GetBegin()), id);
    case kDragKindAudioEffect:
        for (const auto& target : targets)
            target->SetHighlighted(1);
        return 0;
    case kDragKindClipSpeed:
        return PreviewClipSpeed(*this, targets, *element);
    case kDragKindAnimation: {
        // Only clips that begin before the cursor's time have room for a range ending there.
        const PreviewOutcome outcome = PreviewEach(
            targets, *element, [&](const CTElement& target, CPropertyController& controller) {
                return target.GetBegin().IsBefore(t) && controller.PreviewAnimationDrop(id, t);
            });
        // One notification covers all the targets, and none is sent while the previews stay as
        // they are.
        if (outcome.changed)
            NotifyAnimationsChanged();
        return 0;
    }
    case kDragKindBehavior: {
        const PreviewOutcome outcome =
            PreviewEach(targets, *element, [id](const CTElement&, CPropertyController& controller) {
                return controller.PreviewBehaviorDrop(id);
            });
        // The notification also needs the hovered clip to come at or after the first change, while
        // the result below reports a change on any target.
        if (outcome.changed && outcome.hoveredSinceChange)
            NotifyBehaviorsChanged();
        return outcome.changed ? 1 : 0;
    }
    default:
        return 0;
    }
}
