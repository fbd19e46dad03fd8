// The document switch and the previews of an effect drag over the timeline: which clips a drag
// goes to and what each of them shows under the cursor.
#include "controls/DpiScale.h"
#include "document/DragKinds.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "editing/TimingLengths.h"
#include "library/TransitionLibraryStore.h"
#include "properties/PropertyController.h"
#include "timeline_view/Timeline.h"

namespace {

// The scroll mode of kind 50 when the expanded clip got a new property row.
constexpr int kScrollNewLayerRow = 4;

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
    if (width < 2 * transitionPixels)
        return x - x0 > width / 2 ? 1 : 0;
    const int third = width / 3;
    if (x0 <= x && x <= x0 + third)
        return 0;
    if (x0 + third < x && x < x0 + width - third)
        return 2;
    if (x0 + width - third <= x && x <= x0 + width)
        return 1;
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

} // namespace

void CTDocument::OnDocumentSwitched() {
    if (!m_mediaBin)
        return;
    ElementList clips;
    CollectByType(clips, kElementVideo, 0);
    CollectByType(clips, kElementAudio, 0);
    for (const auto& clip : clips) {
        const auto* media = dynamic_cast<const CTMedia*>(clip.get());
        const CMediaInfo* item = media ? media->GetMediaInfo() : nullptr;
        if (clip->GetType() == kElementVideo && item && item->GetLoadState() == kMediaStateLoaded)
            m_mediaBin->QueueThumbnailFrames(*clip);
        auto* stream = dynamic_cast<CTAudioStream*>(clip.get());
        if (!stream || !stream->IsEnvelopeActive())
            continue;
        if (CAudioInfo* sound = stream->GetAudioMediaInfo())
            sound->QueueWaveformDecode(m_mediaBin->GetAudioDecodeService());
        stream->StartWaveformWatcher();
    }
}

void CTDocument::FindDropTargetElements(ElementList& out, const CTElement* element,
                                        int dragKind) const {
    if (!element || element->IsSelected()) {
        ElementList selected;
        CollectSelected(selected);
        for (const auto& candidate : selected)
            if (CanTake(*candidate, dragKind))
                out.push_back(candidate);
        return;
    }
    if (auto own = FindChildById(element->GetID()))
        out.push_back(std::move(own));
}

int CTDocument::UpdateEffectDropPreview(int dragKind, CTElement* element, int x, int id) {
    if (!element)
        return 0;
    const CTimeStamp t = TimeAtPixel(x);
    const CTimeStamp offset = t.Minus(element->GetBegin());
    ElementList targets;
    FindDropTargetElements(targets, element, dragKind);
    const auto isHovered = [element](const std::shared_ptr<CTElement>& target) {
        return target->GetID() == element->GetID();
    };

    switch (dragKind) {
    case kDragKindTransition: {
        const CTransitionLibraryItem* item = CTransitionLibraryStore::Instance()->GetItem(id);
        if (!item)
            return 0;
        const CTimeStamp length = TimingLength(&CTimingDefaults::transitionDuration);
        const int lengthPixels = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(length);
        const int placement =
            TransitionPlacement(x, element->GetX(), element->GetWidth(), lengthPixels);
        for (const auto& target : targets)
            if (CPropertyController* controller = target->GetPropertyController())
                controller->PreviewTransitionDrop(item->type, placement, length);
        for (const auto& target : targets) {
            const CPropertyController* controller = target->GetPropertyController();
            if (CTransitionPropertyController* transitions =
                    controller ? controller->GetTransitionController() : nullptr)
                transitions->PreviewPartners(item->type, placement);
        }
        return 0;
    }
    case kDragKindFilter: {
        const CTElement* expanded = GetExpandedElement();
        bool changed = false;
        bool hoveredGotPreview = false;
        bool expandedGotLayer = false;
        for (const auto& target : targets) {
            CPropertyController* controller = target->GetPropertyController();
            if (!controller)
                continue;
            bool propertyCreated = false;
            bool layerCreated = false;
            if (controller->PreviewFilterDrop(id, offset.Plus(target->GetBegin()), propertyCreated,
                                              layerCreated))
                changed = true;
            hoveredGotPreview = hoveredGotPreview || (propertyCreated && isHovered(target));
            expandedGotLayer = expandedGotLayer || (layerCreated && target.get() == expanded);
        }
        if (changed)
            NotifyFilterLayerChanged(hoveredGotPreview, expandedGotLayer ? kScrollNewLayerRow : 0,
                                     PropertyRowPixels());
        return changed ? 1 : 0;
    }
    case kDragKindAudioEffect:
        for (const auto& target : targets)
            target->SetHighlighted(1);
        return 0;
    case kDragKindClipSpeed: {
        bool made = false;
        bool hoveredSinceFirst = false;
        for (const auto& target : targets) {
            CPropertyController* controller = target->GetPropertyController();
            bool propertyCreated = false;
            if (controller && controller->PreviewClipSpeedDrop(propertyCreated))
                made = true;
            hoveredSinceFirst = hoveredSinceFirst || (made && isHovered(target));
        }
        if (!made)
            return 0;
        const CPropertyController* hovered = element->GetPropertyController();
        if (hovered && hovered->GetPreviewLayerProperty())
            NotifyClipSpeedAdded(0, PropertyRowPixels());
        if (hoveredSinceFirst)
            NotifySelectionProperties(0);
        return 1;
    }
    case kDragKindAnimation: {
        bool changed = false;
        for (const auto& target : targets) {
            CPropertyController* controller = target->GetPropertyController();
            if (controller && target->GetBegin().IsBefore(t) &&
                controller->PreviewAnimationDrop(id, t))
                changed = true;
        }
        if (changed)
            NotifyAnimationsChanged();
        return 0;
    }
    case kDragKindBehavior: {
        bool changed = false;
        bool hoveredSinceFirst = false;
        for (const auto& target : targets) {
            CPropertyController* controller = target->GetPropertyController();
            if (controller && controller->PreviewBehaviorDrop(id))
                changed = true;
            hoveredSinceFirst = hoveredSinceFirst || (changed && isHovered(target));
        }
        if (changed && hoveredSinceFirst)
            NotifyBehaviorsChanged();
        return changed ? 1 : 0;
    }
    default:
        return 0;
    }
}
