// The document's change primitives: what the editing operations tell the windows after a change.
#include "document/NotificationKinds.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "editing/CommandTargets.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/ImageProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PropertyController.h"
#include "properties/TransitionProperty.h"

#include <algorithm>

namespace {

using ObjectList = std::vector<std::shared_ptr<CTObject>>;

// Turns a typed list into the object list a notification carries. The copied pointers share
// ownership, so the objects live at least as long as that list, even if an observer takes one out
// of the document.
template <typename T>
ObjectList CopyObjects(const std::vector<std::shared_ptr<T>>& items) {
    return ObjectList(items.begin(), items.end());
}

// A null element, a missing controller and a missing behaviour all give null, so callers need to
// test only the result.
std::shared_ptr<CBehaviorProperty> BehaviorOf(const CTElement* element) {
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    return controller ? controller->GetBehaviorProperty() : nullptr;
}

// The properties the properties pane shows for one selected element, in the pane's order.
ObjectList SelectedElementProperties(const CTElement& element) {
    ObjectList objects;
    const CPropertyController* controller = element.GetPropertyController();
    if (!controller)
        return objects;
    const std::shared_ptr<CAnnotationProperty> annotation = controller->GetAnnotationProperty();
    // An annotation takes the place of the image property: an element that has one lists no image
    // property, and the annotation itself is added further down, after the behaviour.
    if (!annotation)
        if (auto image = controller->GetImagePropertyAtPlayhead())
            objects.push_back(std::move(image));
    if (const CAnimationPropertyController* animations = controller->GetAnimationController())
        objects.insert(objects.end(), animations->GetSelected().begin(),
                       animations->GetSelected().end());
    // While a behaviour is being previewed, the preview stands in for the stored one, so the two
    // are not listed together.
    if (auto preview = controller->GetBehaviorPreview())
        objects.push_back(std::move(preview));
    else if (auto behavior = controller->GetBehaviorProperty())
        objects.push_back(std::move(behavior));
    if (annotation)
        objects.push_back(annotation);
    std::vector<std::shared_ptr<CLayerProperty>> layers;
    controller->CollectLayerProperties(layers);
    objects.insert(objects.end(), layers.begin(), layers.end());
    return objects;
}

} // namespace

// Serves the kinds that need no further data; the other fields keep the defaults of the
// notification record.
void CTDocument::NotifyKind(int kind) {
    CObserverNotificationData data;
    data.kind = kind;
    Notify(&data);
}

// --- tracks -----------------------------------------------------------------------------------

void CTDocument::NotifyTrackAdded() {
    // The specific kind goes out before the general layout change, so observers learn what
    // happened before they are told that the layout differs. The other track and element changes
    // that send both keep this order.
    NotifyKind(kNotifyTrackAdded);
    NotifyTimelineLayoutChanged();
}

// Observers get only the height of the removed track, in value, and no pointer to the track
// itself.
void CTDocument::NotifyTrackRemoved(int height) {
    CObserverNotificationData data;
    data.kind = kNotifyTrackRemoved;
    data.value = height;
    Notify(&data);
    NotifyTimelineLayoutChanged();
}

// A nonzero above selects the kind for a track inserted above, zero the one for below. The height
// travels in value either way.
void CTDocument::NotifyTrackInserted(int above, int height) {
    CObserverNotificationData data;
    data.kind = above ? kNotifyTrackInsertedAbove : kNotifyTrackInsertedBelow;
    data.value = height;
    Notify(&data);
    NotifyTimelineLayoutChanged();
}

// Here value holds the change in height, and no layout change follows from this method, unlike
// adding or removing a track.
void CTDocument::NotifyTrackHeightChanged(CTElement* track, int change) {
    CObserverNotificationData data;
    data.kind = kNotifyTrackHeightChanged;
    data.subject = track;
    data.value = change;
    Notify(&data);
}

void CTDocument::NotifyAllTrackHeightsChanged() {
    NotifyKind(kNotifyAllTrackHeightsChanged);
}

// Like the lock and title notifications below, this passes the rectangle concerned and not the
// track.
void CTDocument::NotifyTrackEnableChanged(const RECT& rect) {
    CObserverNotificationData data;
    data.kind = kNotifyTrackEnableChanged;
    data.rect = rect;
    Notify(&data);
}

void CTDocument::NotifyTrackLockChanged(const RECT& rect) {
    CObserverNotificationData data;
    data.kind = kNotifyTrackLockChanged;
    data.rect = rect;
    Notify(&data);
}

void CTDocument::NotifyTrackTitleChanged(const RECT& rect) {
    CObserverNotificationData data;
    data.kind = kNotifyTrackTitleChanged;
    data.rect = rect;
    Notify(&data);
}

// The mode travels in scrollMode, not in value or flag.
void CTDocument::NotifyExpandedElementChanged(int mode) {
    CObserverNotificationData data;
    data.kind = kNotifyExpandedElementChanged;
    data.scrollMode = mode;
    Notify(&data);
}

// --- playhead ---------------------------------------------------------------------------------

void CTDocument::NotifyPlayheadKinds(int playerKind, int timelineKind) {
    // One move of the playhead gives three notifications in this order: the player's kind, the
    // timeline's kind and the refresh. The step, snap point, start and end methods below all go
    // through here and differ only in the pair of kinds.
    NotifyKind(playerKind);
    NotifyKind(timelineKind);
    NotifyRefreshAtPlayhead();
}

void CTDocument::NotifyPlayheadSteppedForward() {
    NotifyPlayheadKinds(kNotifyPlayheadSteppedForward, kNotifyTimelinePlayheadSteppedForward);
}

void CTDocument::NotifyPlayheadSteppedBack() {
    NotifyPlayheadKinds(kNotifyPlayheadSteppedBack, kNotifyTimelinePlayheadSteppedBack);
}

void CTDocument::NotifyPlayheadAtNextSnapPoint() {
    NotifyPlayheadKinds(kNotifyPlayheadAtNextSnapPoint, kNotifyTimelinePlayheadAtNextSnapPoint);
}

void CTDocument::NotifyPlayheadAtPreviousSnapPoint() {
    NotifyPlayheadKinds(kNotifyPlayheadAtPreviousSnapPoint,
                        kNotifyTimelinePlayheadAtPreviousSnapPoint);
}

void CTDocument::NotifyPlayheadAtStart() {
    NotifyPlayheadKinds(kNotifyPlayheadAtStart, kNotifyTimelinePlayheadAtStart);
}

void CTDocument::NotifyPlayheadAtEnd() {
    NotifyPlayheadKinds(kNotifyPlayheadAtEnd, kNotifyTimelinePlayheadAtEnd);
}

// Playback uses a single kind instead of a player and timeline pair, and carries the position
// itself. The synchronous argument is passed on in flag.
void CTDocument::NotifyPlaybackPosition(const CTimeStamp& position, int synchronous) {
    CObserverNotificationData data;
    data.kind = kNotifyPlaybackPosition;
    data.time = position;
    data.flag = synchronous;
    Notify(&data);
    NotifyRefreshAtPlayhead();
}

void CTDocument::NotifyAnimationStateChanged() {
    // Read once before the loop, so both kinds carry the same time even if an observer moves the
    // playhead while handling the first. Without a playhead it is a default time.
    const CTimeStamp playhead = m_playhead ? m_playhead->GetTime() : CTimeStamp();
    for (const int kind : {kNotifyAnimationStateChanged, kNotifyTimelineAnimationStateChanged}) {
        CObserverNotificationData data;
        data.kind = kind;
        data.time = playhead;
        Notify(&data);
    }
    NotifyRefreshAtPlayhead();
}

void CTDocument::NotifyRefreshAtPlayhead() {
    NotifyKind(kNotifyRefreshAtPlayhead);
}

// --- filter layers and clip speed -------------------------------------------------------------

void CTDocument::NotifyFilterLayerChanged(int rebuild, int scrollMode, int pixels) {
    CObserverNotificationData data;
    data.kind = kNotifyFilterLayerChanged;
    data.scrollMode = scrollMode;
    data.value = pixels;
    Notify(&data);
    NotifyPropertiesChanged();
    // The selection's properties are sent again only when the caller asks for a rebuild, and only
    // after the layer change and the general property change have gone out.
    if (rebuild)
        NotifySelectionProperties(0);
}

void CTDocument::NotifyFilterLayerRetimed() {
    NotifyKind(kNotifyFilterLayerRetimed);
    NotifyPropertiesChanged();
}

// origin is passed on untouched, so an observer can tell whose edit it is being told about.
void CTDocument::NotifyFilterSettingChanged(int filterKind, void* origin) {
    CObserverNotificationData data;
    data.kind = kNotifyFilterSettingChanged;
    data.value = filterKind;
    data.origin = origin;
    Notify(&data);
    NotifyPropertiesChanged();
}

void CTDocument::NotifyClipSpeedAdded(int rebuild, int pixels) {
    CObserverNotificationData data;
    data.kind = kNotifyClipSpeedAdded;
    data.scrollMode = 4;
    data.value = pixels;
    Notify(&data);
    // The clip speed kind is sent in any case; rebuild decides only whether the selection's
    // property list follows it.
    if (rebuild)
        RemoveFiltersAndNotify(0);
}

// The list holds shared pointers to the elements, and the calls go from the specific to the
// general: the removal, the property change, the selection's property list and last the layout.
void CTDocument::NotifyClipSpeedRemoved(const ElementList& elements, int pixels) {
    CObserverNotificationData data;
    data.kind = kNotifyClipSpeedRemoved;
    data.objects = CopyObjects(elements);
    data.scrollMode = 4;
    data.value = pixels;
    Notify(&data);
    NotifyPropertiesChanged();
    RemoveFiltersAndNotify(0);
    NotifyTimelineLayoutChanged();
}

void CTDocument::NotifyClipSpeedUpdated(CTElement* element) {
    {
        // Each notification gets a record of its own, so a subject or list set for one kind cannot
        // leak into the next.
        CObserverNotificationData data;
        data.kind = kNotifyClipSpeedUpdated;
        data.subject = element;
        Notify(&data);
    }
    if (auto behavior = BehaviorOf(element)) {
        CObserverNotificationData data;
        data.kind = kNotifyBehaviorDataChanged;
        data.objects.push_back(std::move(behavior));
        Notify(&data);
    }
    NotifyPropertiesChanged();
    NotifyTimelineLayoutChanged();
    const CPropertyController* controller = element ? element->GetPropertyController() : nullptr;
    CObserverNotificationData data;
    data.kind = kNotifyClipSpeedChanged;
    // This last notification is sent even when the element is null or has no clip speed, with a
    // null subject in that case.
    data.subject = controller ? controller->FindClipSpeedProperty() : nullptr;
    Notify(&data);
}

void CTDocument::NotifyClipSpeedResized(CClipSpeedProperty* property, int final) {
    CTElement* element = ClipOf(property);
    // Steps of a running drag pass zero and skip the clip update and the layout change. The final
    // step sends both, before the notifications that every step sends.
    if (final) {
        CObserverNotificationData data;
        data.kind = kNotifyClipSpeedUpdated;
        data.subject = element;
        Notify(&data);
        NotifyTimelineLayoutChanged();
    }
    NotifyPropertiesChanged();
    // BehaviorOf accepts a null element, so a property without a clip simply skips this
    // notification.
    if (auto behavior = BehaviorOf(element)) {
        CObserverNotificationData data;
        data.kind = kNotifyBehaviorDataChanged;
        data.objects.push_back(std::move(behavior));
        Notify(&data);
    }
    CObserverNotificationData data;
    data.kind = kNotifyClipSpeedChanged;
    data.subject = property;
    Notify(&data);
}

// flag tells observers whether a clip speed was among the removed layers; scrollMode and pixels
// are passed on as given.
void CTDocument::NotifyLayerPropertiesRemoved(const ElementList& elements, int clipSpeedRemoved,
                                              int scrollMode, int pixels) {
    CObserverNotificationData data;
    data.kind = kNotifyLayerPropertiesRemoved;
    data.objects = CopyObjects(elements);
    data.flag = clipSpeedRemoved;
    data.scrollMode = scrollMode;
    data.value = pixels;
    Notify(&data);
    NotifyPropertiesChanged();
    RemoveFiltersAndNotify(0);
    NotifyTimelineLayoutChanged();
}

// --- freeze frames and transitions ------------------------------------------------------------

void CTDocument::NotifyFreezeFrameAdded() {
    // Adding sends this kind alone, while removing a freeze frame or changing durations also
    // announces a property change.
    NotifyKind(kNotifyFreezeFrameAdded);
}

void CTDocument::NotifyFreezeFrameRemoved() {
    NotifyKind(kNotifyFreezeFrameRemoved);
    NotifyPropertiesChanged();
}

void CTDocument::NotifyFreezeFrameDurations() {
    NotifyKind(kNotifyFreezeFrameDurations);
    NotifyPropertiesChanged();
}

void CTDocument::NotifyTransitionAdded(const ElementList& clips) {
    CObserverNotificationData data;
    data.kind = kNotifyTransitionAdded;
    data.objects = CopyObjects(clips);
    Notify(&data);
    NotifyPropertiesChanged();
}

void CTDocument::NotifyTransitionRemoved() {
    NotifyKind(kNotifyTransitionRemoved);
    NotifyPropertiesChanged();
    // Sent last, so the list of the selection's properties is built after observers have heard of
    // the removal.
    RemoveFiltersAndNotify(0);
}

void CTDocument::NotifyTransitionRetimed(const ElementList& clips) {
    CObserverNotificationData data;
    data.kind = kNotifyTransitionRetimed;
    data.objects = CopyObjects(clips);
    Notify(&data);
    NotifyPropertiesChanged();
}

// Sends two kinds about the same change: the first has no data, the second names the property as
// its subject. The property must stay alive until Notify returns.
void CTDocument::NotifyTransitionTypeChanged(CTransitionProperty* property) {
    NotifyKind(kNotifyTransitionTypeChanged);
    CObserverNotificationData data;
    data.kind = kNotifyTransitionPropertyChanged;
    data.subject = property;
    Notify(&data);
    NotifyPropertiesChanged();
}

// --- animations, behaviours, image ------------------------------------------------------------

void CTDocument::NotifyAnimationsChanged() {
    NotifyKind(kNotifyAnimationsChanged);
    // This call sends three notifications of its own, for the selection, the elements and the
    // selection's properties, so one call here gives five in all.
    NotifyElementsChanged(0);
    NotifyPropertiesChanged();
}

void CTDocument::NotifyAnimationRetimed() {
    NotifyKind(kNotifyAnimationRetimed);
    NotifyPropertiesChanged();
}

void CTDocument::NotifyAnimationSplit() {
    NotifyKind(kNotifyAnimationSplit);
    NotifyPropertiesChanged();
    // A split changes which animations exist, so the selection's property list is gathered and
    // sent again.
    RemoveFiltersAndNotify(0);
}

void CTDocument::NotifyEasingChanged(
    const std::vector<std::shared_ptr<CAnimationProperty>>& animations) {
    // The image kind goes first and with a null origin, so no sender is named as the source of the
    // change.
    NotifyImagePropertyChanged(nullptr);
    CObserverNotificationData data;
    data.kind = kNotifyEasingChanged;
    data.objects = CopyObjects(animations);
    Notify(&data);
    NotifyPropertiesChanged();
}

// Carries the behaviours themselves and sends nothing else. NotifyBehaviorsChanged is the wider
// one: it names no behaviour but also announces the property change and sends the selection's
// properties.
void CTDocument::NotifyBehaviorDataChanged(
    const std::vector<std::shared_ptr<CBehaviorProperty>>& behaviors) {
    CObserverNotificationData data;
    data.kind = kNotifyBehaviorDataChanged;
    data.objects = CopyObjects(behaviors);
    Notify(&data);
}

void CTDocument::NotifyBehaviorsChanged() {
    NotifyKind(kNotifyBehaviorsChanged);
    NotifyPropertiesChanged();
    RemoveFiltersAndNotify(0);
}

void CTDocument::NotifyImagePropertyChanged(void* origin) {
    CObserverNotificationData data;
    data.kind = kNotifyImagePropertyChanged;
    data.origin = origin;
    Notify(&data);
}

// PreviewImagePropertyEdit chooses this kind for annotation elements and
// NotifyImagePropertyChanged for all others.
void CTDocument::NotifyImageBlendChanged(void* origin) {
    CObserverNotificationData data;
    data.kind = kNotifyImageBlendChanged;
    data.origin = origin;
    Notify(&data);
}

void CTDocument::NotifyCanvasToolChanged() {
    NotifyKind(kNotifyCanvasToolChanged);
}

void CTDocument::NotifyPropertiesChanged() {
    NotifyKind(kNotifyPropertiesChanged);
}

void CTDocument::NotifyDocumentReplaced() {
    NotifyKind(kNotifyDocumentReplaced);
}

void CTDocument::NotifyAudioEnvelopeChanged(const std::shared_ptr<CTElement>& clip) {
    CObserverNotificationData data;
    data.kind = kNotifyAudioEnvelopeChanged;
    // Without a clip the notification is still sent, with the rectangle left at its default.
    if (clip)
        data.rect = clip->GetHitRect();
    Notify(&data);
}

void CTDocument::NotifyDropPreviewCleared() {
    NotifyKind(kNotifyDropPreviewCleared);
}

// --- elements ---------------------------------------------------------------------------------

void CTDocument::NotifyElementAdded() {
    NotifyKind(kNotifyElementAdded);
    NotifyTimelineLayoutChanged();
}

void CTDocument::NotifyElementResized() {
    CObserverNotificationData data;
    data.kind = kNotifyElementResized;
    data.flag = 0;
    Notify(&data);
    NotifyTimelineLayoutChanged();
}

// live is passed on in flag, so observers can tell a move in progress from a finished one. The
// layout change follows in both cases.
void CTDocument::NotifyElementMoved(int live) {
    CObserverNotificationData data;
    data.kind = kNotifyElementMoved;
    data.flag = live;
    Notify(&data);
    NotifyTimelineLayoutChanged();
}

void CTDocument::NotifyElementSplit() {
    NotifyKind(kNotifyElementSplit);
}

void CTDocument::NotifyTimeInserted() {
    NotifyKind(kNotifyTimeInserted);
    NotifyTimelineLayoutChanged();
}

void CTDocument::NotifyElementsCut() {
    NotifyKind(kNotifyElementsCut);
    NotifyTimelineLayoutChanged();
    // The 1 ends up in the flag of the selection's property notification, where the removal of a
    // clip speed or a transition passes 0.
    RemoveFiltersAndNotify(1);
}

void CTDocument::NotifyTimelineLayoutChanged() {
    NotifyKind(kNotifyTimelineLayoutChanged);
}

// --- captions ---------------------------------------------------------------------------------

void CTDocument::BeginCaptionTextEdit(void* origin) {
    // Three notifications open an edit: this one without data, the timeline's with the origin, and
    // then the selection with the same origin.
    NotifyKind(kNotifyCaptionEditBegins);
    {
        CObserverNotificationData data;
        data.kind = kNotifyTimelineCaptionEditBegins;
        data.origin = origin;
        Notify(&data);
    }
    ElementList selected;
    CollectSelected(selected);
    CObserverNotificationData data;
    data.kind = kNotifySelectionChanged;
    data.origin = origin;
    // The whole selection is sent here, however many elements it holds, whereas
    // NotifyElementsChanged fills the list only for a single one.
    data.objects = CopyObjects(selected);
    Notify(&data);
}

// The raw pointer is looked up again by its id, because the object list needs a shared pointer.
void CTDocument::NotifyCaptionTextChanged(const CTElement* caption) {
    CObserverNotificationData data;
    data.kind = kNotifyCaptionTextChanged;
    // The entry stays even when the caption is gone: the observers expect exactly one.
    data.objects.push_back(caption ? FindChildById(caption->GetID()) : nullptr);
    if (caption)
        data.rect = caption->GetHitRect();
    Notify(&data);
}

// Sends one notification with all the collected captions in its list, not one for each caption.
void CTDocument::RefreshCaptionElements() {
    ElementList captions;
    CollectByType(captions, kElementCaption, 0);
    CObserverNotificationData data;
    data.kind = kNotifyCaptionStyleChanged;
    data.objects = CopyObjects(captions);
    Notify(&data);
}

// --- selection --------------------------------------------------------------------------------

void CTDocument::NotifyElementsChanged(int force) {
    ElementList selected;
    CollectSelected(selected);
    CObserverNotificationData data;
    data.kind = kNotifySelectionChanged;
    // Only a single selected element is put in the list. None and several both give an empty list,
    // so this kind alone does not tell them apart.
    if (selected.size() == 1)
        data.objects.push_back(selected.front());
    Notify(&data);
    NotifyKind(kNotifyElementsChanged);
    RemoveFiltersAndNotify(force);
}

// Removes no filter or anything else: it gathers the properties that belong to the current
// selection and sends them. What is sent depends on whether one, none or several elements are
// selected, and force only passes through as the flag.
void CTDocument::RemoveFiltersAndNotify(int force) {
    ElementList selected;
    CollectSelected(selected);
    CObserverNotificationData data;
    data.kind = kNotifySelectionProperties;
    data.flag = force;
    if (selected.size() == 1) {
        // The subject is a plain pointer into the selected list, which stays alive until Notify
        // has returned.
        data.subject = selected.front().get();
        data.objects = SelectedElementProperties(*selected.front());
    } else if (selected.empty()) {
        // With no element selected, a property may still be selected by itself, so every element's
        // properties are searched for one.
        ElementList all;
        CollectAllElements(all);
        for (const auto& element : all) {
            const CPropertyController* controller = element->GetPropertyController();
            if (!controller)
                continue;
            std::vector<std::shared_ptr<CPropertyBase>> properties;
            controller->CollectAllProperties(properties);
            const auto found =
                std::find_if(properties.begin(), properties.end(), [](const auto& property) {
                    // The list may hold empty pointers, so each is tested before use.
                    return property && property->IsSelected();
                });
            if (found != properties.end()) {
                data.objects.push_back(*found);
                // The search ends at the first selected property found, so at most one is sent in
                // this case.
                break;
            }
        }
    }
    // Sent in every case. With several elements selected, or nothing found, the object list is
    // empty, which lets observers drop what they showed before.
    Notify(&data);
}

// --- live behaviour edits ---------------------------------------------------------------------

void CTDocument::PreviewBehaviorParameter(int phase, float value) {
    // The edit is written straight into the behaviour of each selected element, and no command is
    // issued here. Elements without a behaviour are left alone.
    ElementList selected;
    CollectSelected(selected);
    for (const auto& element : selected) {
        const std::shared_ptr<CBehaviorProperty> behavior = BehaviorOf(element.get());
        if (!behavior)
            continue;
        // The speed is held between 0 and 1: a value of 1.7 is stored as 1 and -0.2 as 0. Where
        // the behaviour has no such phase, nothing is stored.
        if (const CBehaviorProperty::Phase record = behavior->GetPhase(phase))
            record->speed = std::clamp(value, 0.0f, 1.0f);
        behavior->UpdatePhaseTimes();
    }
    // Sent once after the loop, not for each element, and also when no element was changed.
    NotifyPropertiesChanged();
}

void CTDocument::PreviewBehaviorLoop(float loopTime, int loop, int loopForever) {
    ElementList selected;
    CollectSelected(selected);
    for (const auto& element : selected) {
        const std::shared_ptr<CBehaviorProperty> behavior = BehaviorOf(element.get());
        if (!behavior)
            continue;
        // All three loop settings are stored before UpdatePhaseTimes runs, so the times are never
        // worked out from a mix of old and new values.
        behavior->m_loopTime = loopTime;
        behavior->m_loop = loop;
        behavior->m_loopForever = loopForever;
        behavior->UpdatePhaseTimes();
    }
    NotifyPropertiesChanged();
}
