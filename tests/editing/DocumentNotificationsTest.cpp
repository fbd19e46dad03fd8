/*
 * Pins down what the document tells its observers: which records each notify method sends, in what
 * order and with which fields filled. The recording observer turns each record into a line that
 * starts with the number of its kind, such as "33 value=40", and Take hands over the lines
 * gathered since the last call. SetUp builds the clips and names their objects, so the lines can
 * be compared as text. The later tests cover what the selection record carries, live behaviour
 * edits, and two threads notifying at once.
 */
#include "NotificationTestSupport.h"
#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/NotificationKinds.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/Command.h"
#include "platform/mfc/WinApp.h"
#include "properties/AnimationProperty.h"
#include "properties/AnnotationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/TransitionProperty.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ElementList = CTContainer::ElementList;
using Lines = std::vector<std::string>;

// The document of a new project with, on its first track, a picture clip (clip speed, behaviour,
// end transition, one animation range, one filter), a caption and a plain picture clip; the
// playhead at 3 s. A recording main window stands by for messages.
class DocumentNotificationsTest : public WindowTest {
protected:
    // The order matters at the end: the document is built, its modified flag cleared, and only
    // then is the observer registered, so no test sees records or changes from the setup. A fatal
    // assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(main.CreatePopup({0, 0, 200, 100}));
        app.m_pMainWnd = &main;
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(40);
        SetCurrentDocument(&document);
        document.NewDocument();
        // Index 0 is the drop row, so the first real track is at 1.
        track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        ASSERT_NE(track, nullptr);

        // Spans 0 s to 4 s and so lies under the playhead at 3 s, while the other two elements
        // start after it.
        clip = Place(CTimeStamp(0, 0), CTimeStamp(4, 0));
        CPropertyController& controller = clip->Controller();
        filter = CPropertyController::CreateFilterProperty(&controller, 1);
        ASSERT_NE(filter, nullptr);
        ASSERT_TRUE(controller.AddLayerProperty(filter, -1));
        speed = std::make_shared<CClipSpeedProperty>(&controller);
        ASSERT_TRUE(controller.AddLayerProperty(speed, -1));
        behavior = MakeBehavior(*clip);
        controller.GetBehaviorController()->SetBehaviorProperty(behavior);
        transition = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
        ASSERT_NE(transition, nullptr);
        // Direction and pending state are settled before the controller takes the transition as
        // the one at the clip's end.
        transition->SetDirection(CTransitionProperty::kEnd);
        transition->SetPending(0);
        controller.GetTransitionController()->SetEnd(transition);
        // Ends at 2 s, before the playhead, so no animation range covers the playhead in the
        // starting state.
        range = AddRange(*clip, CTimeStamp(1, 0), CTimeStamp(2, 0));

        caption = Place(CTimeStamp(5, 0), CTimeStamp(6, 0), kElementCaption);
        plain = Place(CTimeStamp(6, 0), CTimeStamp(8, 0));
        // Records that carry the current time rely on this position: NotifyAnimationStateChanged
        // is expected to report 3:0.
        document.SetPlayheadTime(CTimeStamp(3, 0));
        // Building the clips may mark the document. Starting from 0 lets the table test blame a
        // set flag on the call it has just run.
        document.SetModified(0);

        observer.Name(track.get(), "track");
        observer.Name(clip.get(), "clip");
        observer.Name(caption.get(), "caption");
        observer.Name(plain.get(), "plain");
        observer.Name(filter.get(), "filter");
        observer.Name(speed.get(), "speed");
        observer.Name(behavior.get(), "behavior");
        observer.Name(transition.get(), "transition");
        observer.Name(range.get(), "range");
        // An origin is compared by address alone, so a plain int can stand in for a pane.
        observer.NameOrigin(&canvasPane, "canvas");
        observer.NameOrigin(&propertiesPane, "pane");
        document.Register(&observer);
    }
    // Takes down in reverse order: the application lets go of the window before it is destroyed,
    // and the base class comes last because it was set up first.
    void TearDown() override {
        SetCurrentDocument(nullptr);
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
        WindowTest::TearDown();
    }

    // The layout pass gives the element a hit rectangle, which the caption and audio records
    // report. The type is an image unless the caller asks for another.
    std::shared_ptr<NotifyTestClip> Place(CTimeStamp begin, CTimeStamp end,
                                          int type = kElementImage, bool annotation = false) {
        auto element = std::make_shared<NotifyTestClip>(&document, begin, end, type, annotation);
        track->AddChild(element);
        element->LayoutOnTrack(CRect(0, 0, 1000, 60));
        return element;
    }
    // Builds a behaviour with In, During and Out phases of 1 s each, but leaves it to the caller
    // to attach it. On the fixture's 4 s clip, In ends at 1 s and Out begins at 3 s.
    static std::shared_ptr<CBehaviorProperty> MakeBehavior(NotifyTestClip& owner) {
        auto made = DynamicCastToBehaviorProperty(
            CPropertyController::CreateProperty(&owner.Controller(), kBehaviorPropertyType, 0));
        for (const int phase : {kBehaviorIn, kBehaviorDuring, kBehaviorOut}) {
            auto data = MakeSharedBehaviorData();
            data->type = phase;
            data->duration = 1.0f;
            made->SetPhaseData(phase, data);
        }
        // The range must be in place before UpdatePhaseTimes, which lays the phases out within it.
        made->SetRange(owner.GetBegin(), owner.GetEnd());
        made->UpdatePhaseTimes();
        return made;
    }
    static std::shared_ptr<CAnimationProperty> AddRange(NotifyTestClip& owner, CTimeStamp from,
                                                        CTimeStamp to) {
        auto made = std::make_shared<CAnimationProperty>(&owner.Controller(), 0);
        made->SetRange(from, to);
        // Derived from the range just set, so this has to follow SetRange; the controller then
        // receives a finished animation.
        made->UpdateRelativeTimes();
        owner.Controller().AddAnimation(made);
        return made;
    }

    CWinApp app{L"test_editing"};
    RecordingWnd main;
    CTDocument document;
    RecordingObserver observer;
    std::shared_ptr<CTTrack> track;
    std::shared_ptr<NotifyTestClip> clip, caption, plain;
    std::shared_ptr<CFilterProperty> filter;
    std::shared_ptr<CClipSpeedProperty> speed;
    std::shared_ptr<CBehaviorProperty> behavior;
    std::shared_ptr<CTransitionProperty> transition;
    std::shared_ptr<CAnimationProperty> range;
    // Only the addresses of these two are used, as origins; their values are never read.
    int canvasPane = 0;
    int propertiesPane = 0;
};

// Each row compares the full list of lines, so a missing, extra or reordered record fails it.
// Fields left at zero are not printed: NotifyPlaybackPosition gives "24 flag=1 time=2:15" with a
// flag of 1, but just "24 time=2:16" with 0.
TEST_F(DocumentNotificationsTest, EachPrimitiveSendsItsKindsInOrderWithTheirFields) {
    // Nothing is selected, so each selection-properties record (7) carries neither subject nor
    // objects; its flag is the force the primitive passes.
    const std::string clipHit = RecordingObserver::Rect(clip->GetHitRect());
    const std::string captionHit = RecordingObserver::Rect(caption->GetHitRect());
    // The expected text is taken from the elements themselves, so a null rectangle would let the
    // comparison pass without showing anything.
    ASSERT_FALSE(clip->GetHitRect().IsRectNull());
    // Never added to a track, so the document cannot find it. It is still laid out, because the
    // record for a missing caption carries that caption's own rectangle.
    auto gone = std::make_shared<NotifyTestClip>(&document, CTimeStamp(9, 0), CTimeStamp(10, 0),
                                                 kElementCaption);
    gone->LayoutOnTrack(CRect(0, 100, 1000, 160));
    const std::string goneHit = RecordingObserver::Rect(gone->GetHitRect());
    // Four different numbers, so that swapped edges would show.
    const CRect trackRect(1, 2, 300, 40);
    CTDocument& d = document;

    // One call to make, the name to show when it fails, and the lines it must produce.
    struct Row {
        const char* call;
        std::function<void()> run;
        Lines records;
    };
    // Several methods appear twice because an argument changes more than a field.
    // NotifyTrackInserted sends kind 34 for 1 and 35 for 0, and NotifyFilterLayerChanged adds the
    // selection record only when its first argument is 1. Kind 25 or 17 often follows the specific
    // record, so the position of each number is part of what is checked.
    const std::vector<Row> table = {
        {"NotifyTrackAdded", [&] { d.NotifyTrackAdded(); }, {"32", "25"}},
        {"NotifyTrackRemoved(40)", [&] { d.NotifyTrackRemoved(40); }, {"33 value=40", "25"}},
        {"NotifyTrackInserted(1, 55)",
         [&] { d.NotifyTrackInserted(1, 55); },
         {"34 value=55", "25"}},
        {"NotifyTrackInserted(0, 55)",
         [&] { d.NotifyTrackInserted(0, 55); },
         {"35 value=55", "25"}},
        {"NotifyTrackHeightChanged(track, -5)",
         [&] { d.NotifyTrackHeightChanged(track.get(), -5); },
         {"36 value=-5 subject=track"}},
        {"NotifyAllTrackHeightsChanged", [&] { d.NotifyAllTrackHeightsChanged(); }, {"37"}},
        {"NotifyTrackEnableChanged",
         [&] { d.NotifyTrackEnableChanged(trackRect); },
         {"38 rect=1,2,300,40"}},
        {"NotifyTrackLockChanged",
         [&] { d.NotifyTrackLockChanged(trackRect); },
         {"39 rect=1,2,300,40"}},
        {"NotifyTrackTitleChanged",
         [&] { d.NotifyTrackTitleChanged(trackRect); },
         {"40 rect=1,2,300,40"}},
        {"NotifyExpandedElementChanged(2)",
         [&] { d.NotifyExpandedElementChanged(2); },
         {"31 scrollMode=2"}},
        {"NotifyPlayheadSteppedForward",
         [&] { d.NotifyPlayheadSteppedForward(); },
         {"18", "41", "8"}},
        {"NotifyPlayheadSteppedBack", [&] { d.NotifyPlayheadSteppedBack(); }, {"19", "42", "8"}},
        {"NotifyPlayheadAtNextSnapPoint",
         [&] { d.NotifyPlayheadAtNextSnapPoint(); },
         {"20", "43", "8"}},
        {"NotifyPlayheadAtPreviousSnapPoint",
         [&] { d.NotifyPlayheadAtPreviousSnapPoint(); },
         {"21", "44", "8"}},
        {"NotifyPlayheadAtStart", [&] { d.NotifyPlayheadAtStart(); }, {"26", "45", "8"}},
        {"NotifyPlayheadAtEnd", [&] { d.NotifyPlayheadAtEnd(); }, {"27", "46", "8"}},
        {"NotifyPlaybackPosition(2:15, 1)",
         [&] { d.NotifyPlaybackPosition(CTimeStamp(2, 15), 1); },
         {"24 flag=1 time=2:15", "8"}},
        {"NotifyPlaybackPosition(2:16, 0)",
         [&] { d.NotifyPlaybackPosition(CTimeStamp(2, 16), 0); },
         {"24 time=2:16", "8"}},
        {"NotifyAnimationStateChanged",
         [&] { d.NotifyAnimationStateChanged(); },
         {"23 time=3:0", "48 time=3:0", "8"}},
        {"NotifyFilterLayerChanged(1, 4, 17)",
         [&] { d.NotifyFilterLayerChanged(1, 4, 17); },
         {"50 scrollMode=4 value=17", "17", "7"}},
        {"NotifyFilterLayerChanged(0, 0, 0)",
         [&] { d.NotifyFilterLayerChanged(0, 0, 0); },
         {"50", "17"}},
        {"NotifyFilterLayerRetimed", [&] { d.NotifyFilterLayerRetimed(); }, {"51", "17"}},
        {"NotifyFilterSettingChanged(12, pane)",
         [&] { d.NotifyFilterSettingChanged(12, &propertiesPane); },
         {"13 value=12 origin=pane", "17"}},
        {"NotifyClipSpeedAdded(1, 17)",
         [&] { d.NotifyClipSpeedAdded(1, 17); },
         {"56 scrollMode=4 value=17", "7"}},
        {"NotifyClipSpeedAdded(0, 17)",
         [&] { d.NotifyClipSpeedAdded(0, 17); },
         {"56 scrollMode=4 value=17"}},
        {"NotifyClipSpeedRemoved({clip}, -17)",
         [&] { d.NotifyClipSpeedRemoved({clip}, -17); },
         {"57 scrollMode=4 value=-17 objects=[clip]", "17", "7", "25"}},
        {"NotifyFreezeFrameAdded", [&] { d.NotifyFreezeFrameAdded(); }, {"59"}},
        {"NotifyFreezeFrameRemoved", [&] { d.NotifyFreezeFrameRemoved(); }, {"60", "17"}},
        {"NotifyFreezeFrameDurations", [&] { d.NotifyFreezeFrameDurations(); }, {"61", "17"}},
        {"NotifyTransitionAdded({clip, plain})",
         [&] {
             // The object list keeps the order of the argument.
             d.NotifyTransitionAdded({clip, plain});
         },
         {"52 objects=[clip,plain]", "17"}},
        {"NotifyTransitionRemoved", [&] { d.NotifyTransitionRemoved(); }, {"53", "17", "7"}},
        {"NotifyTransitionRetimed({clip})",
         [&] { d.NotifyTransitionRetimed({clip}); },
         {"54 objects=[clip]", "17"}},
        {"NotifyTransitionTypeChanged(transition)",
         [&] { d.NotifyTransitionTypeChanged(transition.get()); },
         {"55", "12 subject=transition", "17"}},
        {"NotifyAnimationsChanged",
         [&] { d.NotifyAnimationsChanged(); },
         {"69", "15", "30", "7", "17"}},
        {"NotifyAnimationRetimed", [&] { d.NotifyAnimationRetimed(); }, {"70", "17"}},
        {"NotifyAnimationSplit", [&] { d.NotifyAnimationSplit(); }, {"71", "17", "7"}},
        {"NotifyEasingChanged({range})",
         [&] { d.NotifyEasingChanged({range}); },
         {"4", "10 objects=[range]", "17"}},
        {"NotifyBehaviorDataChanged({behavior})",
         [&] { d.NotifyBehaviorDataChanged({behavior}); },
         {"11 objects=[behavior]"}},
        {"NotifyBehaviorsChanged", [&] { d.NotifyBehaviorsChanged(); }, {"72", "17", "7"}},
        {"NotifyImagePropertyChanged(canvas)",
         [&] { d.NotifyImagePropertyChanged(&canvasPane); },
         {"4 origin=canvas"}},
        {"NotifyImageBlendChanged(canvas)",
         [&] { d.NotifyImageBlendChanged(&canvasPane); },
         {"5 origin=canvas"}},
        {"NotifyCanvasToolChanged", [&] { d.NotifyCanvasToolChanged(); }, {"14"}},
        {"NotifyRefreshAtPlayhead", [&] { d.NotifyRefreshAtPlayhead(); }, {"8"}},
        {"NotifyPropertiesChanged", [&] { d.NotifyPropertiesChanged(); }, {"17"}},
        {"NotifyDocumentReplaced", [&] { d.NotifyDocumentReplaced(); }, {"6"}},
        {"NotifyAudioEnvelopeChanged(clip)",
         [&] { d.NotifyAudioEnvelopeChanged(clip); },
         {"3 rect=" + clipHit}},
        {"NotifyAudioEnvelopeChanged(null)", [&] { d.NotifyAudioEnvelopeChanged(nullptr); }, {"3"}},
        {"NotifyDropPreviewCleared", [&] { d.NotifyDropPreviewCleared(); }, {"49"}},
        {"NotifyElementAdded", [&] { d.NotifyElementAdded(); }, {"62", "25"}},
        {"NotifyElementResized", [&] { d.NotifyElementResized(); }, {"63", "25"}},
        {"NotifyElementMoved(1)", [&] { d.NotifyElementMoved(1); }, {"64 flag=1", "25"}},
        {"NotifyElementMoved(0)", [&] { d.NotifyElementMoved(0); }, {"64", "25"}},
        {"NotifyElementSplit", [&] { d.NotifyElementSplit(); }, {"65"}},
        {"NotifyTimeInserted", [&] { d.NotifyTimeInserted(); }, {"66", "25"}},
        {"NotifyElementsCut", [&] { d.NotifyElementsCut(); }, {"67", "25", "7 flag=1"}},
        {"NotifyTimelineLayoutChanged", [&] { d.NotifyTimelineLayoutChanged(); }, {"25"}},
        {"NotifyLayerPropertiesRemoved({clip}, 1, 4, -34)",
         [&] { d.NotifyLayerPropertiesRemoved({clip}, 1, 4, -34); },
         {"68 scrollMode=4 value=-34 flag=1 objects=[clip]", "17", "7", "25"}},
        {"NotifyLayerPropertiesRemoved({clip}, 0, 0, 0)",
         [&] { d.NotifyLayerPropertiesRemoved({clip}, 0, 0, 0); },
         {"68 objects=[clip]", "17", "7", "25"}},
        {"BeginCaptionTextEdit(canvas)",
         [&] { d.BeginCaptionTextEdit(&canvasPane); },
         {"22", "47 origin=canvas", "15 origin=canvas"}},
        {"NotifyClipSpeedUpdated(clip)",
         [&] { d.NotifyClipSpeedUpdated(clip.get()); },
         {"58 subject=clip", "11 objects=[behavior]", "17", "25", "9 subject=speed"}},
        {"NotifyClipSpeedUpdated(plain)",
         [&] { d.NotifyClipSpeedUpdated(plain.get()); },
         {"58 subject=plain", "17", "25", "9"}},
        {"NotifyClipSpeedResized(speed, 1)",
         [&] { d.NotifyClipSpeedResized(speed.get(), 1); },
         {"58 subject=clip", "25", "17", "11 objects=[behavior]", "9 subject=speed"}},
        {"NotifyClipSpeedResized(speed, 0)",
         [&] { d.NotifyClipSpeedResized(speed.get(), 0); },
         {"17", "11 objects=[behavior]", "9 subject=speed"}},
        {"NotifyCaptionTextChanged(caption)",
         [&] { d.NotifyCaptionTextChanged(caption.get()); },
         {"1 rect=" + captionHit + " objects=[caption]"}},
        // The caption left the document: the one entry stays, empty.
        {"NotifyCaptionTextChanged(gone)",
         [&] { d.NotifyCaptionTextChanged(gone.get()); },
         {"1 rect=" + goneHit + " objects=[-]"}},
        {"RefreshCaptionElements", [&] { d.RefreshCaptionElements(); }, {"2 objects=[caption]"}},
        {"NotifyElementsChanged(0)", [&] { d.NotifyElementsChanged(0); }, {"15", "30", "7"}},
        {"NotifyElementsChanged(1)", [&] { d.NotifyElementsChanged(1); }, {"15", "30", "7 flag=1"}},
        {"RemoveFiltersAndNotify(1)", [&] { d.RemoveFiltersAndNotify(1); }, {"7 flag=1"}},
        {"PreviewBehaviorParameter(0, 0.5)", [&] { d.PreviewBehaviorParameter(0, 0.5f); }, {"17"}},
        {"PreviewBehaviorLoop(1, 2, 0)", [&] { d.PreviewBehaviorLoop(1.0f, 2, 0); }, {"17"}},
    };

    // The rows run one after another on the same document, so none may leave an element or
    // property selected: that would change every later record of kind 7.
    for (const Row& row : table) {
        SCOPED_TRACE(row.call);
        row.run();
        // Taking the lines also empties the recorder, so the next row starts from nothing.
        EXPECT_EQ(observer.Take(), row.records);
        EXPECT_EQ(document.IsModified(), 0) << "the commands mark the document, not the primitives";
    }
    // A posted message reaches the window only when the queue is pumped. Without this step the
    // count would be 0 even if a primitive had posted one.
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(main.Count(kMsgDocumentChanged), 0) << "the commands post, not the primitives";
}

TEST_F(DocumentNotificationsTest, KindsOfTheEmptyCaptionEntryCarryOneEmptyPointer) {
    auto gone = std::make_shared<NotifyTestClip>(&document, CTimeStamp(9, 0), CTimeStamp(10, 0),
                                                 kElementCaption);
    document.NotifyCaptionTextChanged(gone.get());
    // Read from the record itself and not from its text, to tell a list holding one null pointer
    // from an empty list.
    ASSERT_EQ(observer.received.size(), 1u);
    EXPECT_EQ(observer.received[0].kind, kNotifyCaptionTextChanged);
    ASSERT_EQ(observer.received[0].objects.size(), 1u) << "one entry, as for a caption found";
    EXPECT_EQ(observer.received[0].objects[0], nullptr);

    // Found by identifier: the document's own element is the entry.
    document.NotifyCaptionTextChanged(caption.get());
    // Nothing has emptied the recorder since the first call, so the second record is at index 1.
    ASSERT_EQ(observer.received.size(), 2u);
    ASSERT_EQ(observer.received[1].objects.size(), 1u);
    EXPECT_EQ(observer.received[1].objects[0], caption);
}

// --- selection properties -------------------------------------------------------------------

TEST_F(DocumentNotificationsTest, WithNothingSelectedTheSelectionCarriesNothing) {
    document.NotifyElementsChanged(0);
    ASSERT_EQ(observer.received.size(), 3u);
    EXPECT_TRUE(observer.received[0].objects.empty());
    // NotifyElementsChanged sends kinds 15, 30 and 7 in that order, which puts the selection
    // record at index 2.
    const CObserverNotificationData& selection = observer.received[2];
    EXPECT_EQ(selection.kind, kNotifySelectionProperties);
    EXPECT_EQ(selection.subject, nullptr);
    EXPECT_TRUE(selection.objects.empty());
}

TEST_F(DocumentNotificationsTest, OneSelectedElementCarriesItsPropertiesInThePanesOrder) {
    // A second range, selected after the first: the controller's selection order is kept.
    auto later = AddRange(*clip, CTimeStamp(2, 0), CTimeStamp(3, 0));
    observer.Name(later.get(), "later");
    // The selected flag and the controller's selection order are set separately, so both calls are
    // made for each range. This range goes first although it starts later in time, which tells
    // order of selection from order of time.
    later->SetSelected(1);
    clip->Controller().SelectAnimation(later);
    range->SetSelected(1);
    clip->Controller().SelectAnimation(range);
    // Exactly one selected element makes it the subject and brings its properties into the record.
    clip->SetSelected(1);

    document.NotifyElementsChanged(1);
    // The order is image, selected ranges, behaviour, then the layer properties. The clip's end
    // transition is not listed.
    EXPECT_EQ(observer.Take(),
              (Lines{"15 objects=[clip]", "30",
                     "7 flag=1 subject=clip objects=[image,later,range,behavior,filter,speed]"}));

    // While a preset is dragged over it, its preview stands in for the committed behaviour.
    ASSERT_TRUE(clip->Controller().PreviewBehaviorDrop(7));
    // Named so that the line below shows it in the place where "behavior" stood before.
    const auto preview = clip->Controller().GetBehaviorDropPreview();
    ASSERT_NE(preview, nullptr);
    observer.Name(preview.get(), "preview");
    // Used here for the single selection record it sends. The filter is still listed afterwards,
    // so the call has not removed it.
    document.RemoveFiltersAndNotify(0);
    EXPECT_EQ(observer.Take(),
              (Lines{"7 subject=clip objects=[image,later,range,preview,filter,speed]"}));
}

TEST_F(DocumentNotificationsTest, TheImageEntryIsTheValueAtThePlayhead) {
    // The plain clip has no animation ranges, so its base image is in effect at the playhead.
    plain->SetSelected(1);
    // Written to the stored image. The record must carry 40 as well, though it holds a different
    // object.
    plain->Controller().GetImageProperty()->m_opacity = 40;
    document.RemoveFiltersAndNotify(0);
    ASSERT_EQ(observer.received.size(), 1u);
    ASSERT_FALSE(observer.received[0].objects.empty());
    // Entries are held through a base pointer, so a null cast would mean that something other than
    // an image comes first.
    const auto* image = dynamic_cast<const CImageProperty*>(observer.received[0].objects[0].get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_opacity, 40);
    EXPECT_NE(image, plain->Controller().GetImageProperty().get()) << "a copy, as the lookup gives";
}

TEST_F(DocumentNotificationsTest, AnAnnotationShowsItsAnnotationInsteadOfAnImage) {
    // The last argument makes the clip carry an annotation property, which is asserted before use.
    auto annotation = Place(CTimeStamp(10, 0), CTimeStamp(12, 0), kElementAnnotation, true);
    observer.Name(annotation.get(), "annotation");
    const auto property = annotation->Controller().GetAnnotationProperty();
    ASSERT_NE(property, nullptr);
    observer.Name(property.get(), "mosaic");
    auto own = MakeBehavior(*annotation);
    observer.Name(own.get(), "own");
    annotation->Controller().GetBehaviorController()->SetBehaviorProperty(own);
    annotation->SetSelected(1);
    document.RemoveFiltersAndNotify(0);
    // There is no image entry, and the behaviour comes before the annotation.
    EXPECT_EQ(observer.Take(), (Lines{"7 subject=annotation objects=[own,mosaic]"}));
}

TEST_F(DocumentNotificationsTest, TwoSelectedElementsCarryNeitherSubjectNorObjects) {
    clip->SetSelected(1);
    plain->SetSelected(1);
    // Selected to show that two elements do not fall back to a selected property: the record stays
    // empty although this transition could have filled it.
    transition->SetSelected(1);
    document.NotifyElementsChanged(1);
    EXPECT_EQ(observer.Take(), (Lines{"15", "30", "7 flag=1"}));
}

TEST_F(DocumentNotificationsTest, WithoutSelectedElementsTheFirstSelectedPropertyIsShown) {
    struct Case {
        const char* what;
        std::vector<CTObject*> selected;
        Lines records;
    };
    // The search walks the elements in track order and stops at the first selected property,
    // whatever was selected first. In the third case the transition is marked before the filter,
    // yet the filter is shown. In the fourth, the transition wins because its clip comes before
    // the plain one.
    const std::vector<Case> cases = {
        {"a transition alone", {transition.get()}, {"7 objects=[transition]"}},
        {"a layer property alone", {speed.get()}, {"7 objects=[speed]"}},
        // Per element: the image, its layers, then its transitions.
        {"a layer before a transition", {transition.get(), filter.get()}, {"7 objects=[filter]"}},
        {"the first element in track order",
         {plain->Controller().GetImageProperty().get(), transition.get()},
         {"7 objects=[transition]"}},
        {"the image of a later element",
         {plain->Controller().GetImageProperty().get()},
         {"7 objects=[plainImage]"}},
    };
    // The image gets its name before any record is turned into text.
    observer.Name(plain->Controller().GetImageProperty().get(), "plainImage");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (CTObject* object : c.selected)
            object->SetSelected(1);
        document.NotifyElementsChanged(0);
        Lines lines = observer.Take();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "15") << "no element is selected";
        // Only the objects are filled: a property has no selected element to serve as subject.
        EXPECT_EQ(Lines{lines[2]}, c.records);
        // Cleared so that the next case starts with nothing selected; a leftover could be found
        // before the property that case is about.
        for (CTObject* object : c.selected)
            object->SetSelected(0);
    }
}

TEST_F(DocumentNotificationsTest, CaptionEditingCarriesEverySelectedElement) {
    clip->SetSelected(1);
    caption->SetSelected(1);
    document.BeginCaptionTextEdit(&canvasPane);
    // Unlike the record from NotifyElementsChanged, which stays empty for two elements, this one
    // lists both, in track order.
    EXPECT_EQ(observer.Take(),
              (Lines{"22", "47 origin=canvas", "15 objects=[clip,caption] origin=canvas"}));
}

// --- live behaviour edits --------------------------------------------------------------------

TEST_F(DocumentNotificationsTest, BehaviorParameterIsClampedAndLaysThePhasesOut) {
    // Has a behaviour of its own but is not selected, so its speed must still be 0 after the
    // edits.
    auto other = Place(CTimeStamp(10, 0), CTimeStamp(14, 0));
    auto otherBehavior = MakeBehavior(*other);
    other->Controller().GetBehaviorController()->SetBehaviorProperty(otherBehavior);
    clip->SetSelected(1);
    plain->SetSelected(1); // no behaviour: skipped

    // The In phase's end is kept as "seconds:frames" text, so a failure is easy to read.
    struct Case {
        int phase;
        float value;
        float stored;
        const char* inEnd;
    };
    // The In phase lasts (1 - speed) x 1 s: 0.5 s is 15 frames at 30 per second.
    const Case cases[] = {
        {0, 1.7f, 1.0f, "0:0"},
        {0, -0.2f, 0.0f, "1:0"},
        {0, 0.5f, 0.5f, "0:15"},
    };
    // Out-of-range input is clamped before the layout: 1.7 is stored as 1 and leaves In no time at
    // all, ending at 0:0, while -0.2 is stored as 0 and gives it the full second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        document.PreviewBehaviorParameter(c.phase, c.value);
        EXPECT_FLOAT_EQ(behavior->GetPhase(kBehaviorIn)->speed, c.stored);
        const CTimeStamp& end = behavior->GetPhase(kBehaviorIn)->phaseEnd;
        EXPECT_EQ(std::to_string(end.seconds) + ":" + std::to_string(end.frames), c.inEnd);
        EXPECT_EQ(observer.Take(), (Lines{"17"}));
    }
    EXPECT_FLOAT_EQ(otherBehavior->GetPhase(kBehaviorIn)->speed, 0.0f) << "not selected";

    // 1 During, any other value Out.
    document.PreviewBehaviorParameter(1, 0.25f);
    // 7 is not a phase number of its own. It lands on Out because only 0 and 1 are told apart from
    // the rest.
    document.PreviewBehaviorParameter(7, 0.75f);
    EXPECT_FLOAT_EQ(behavior->GetPhase(kBehaviorDuring)->speed, 0.25f);
    EXPECT_FLOAT_EQ(behavior->GetPhase(kBehaviorOut)->speed, 0.75f);

    // A phase the behaviour lacks is left alone; the others still lay out.
    behavior->SetPhaseData(kBehaviorOut, nullptr);
    // 2 also means Out, which has just been taken away, so there is nothing to store the value in
    // and none may be created.
    document.PreviewBehaviorParameter(2, 0.5f);
    EXPECT_EQ(behavior->GetPhase(kBehaviorOut), nullptr);
    // Three calls have been made since the last Take. The one for the missing phase notifies like
    // the others.
    EXPECT_EQ(observer.Take(), (Lines{"17", "17", "17"}));
}

TEST_F(DocumentNotificationsTest, BehaviorLoopSetsTheDuringLoopOfEverySelectedBehavior) {
    clip->SetSelected(1);
    // Half a second per loop, two loops, not forever.
    document.PreviewBehaviorLoop(0.5f, 2, 0);
    EXPECT_FLOAT_EQ(behavior->m_loopTime, 0.5f);
    EXPECT_EQ(behavior->m_loop, 2);
    EXPECT_EQ(behavior->m_loopForever, 0);
    // In ends at 1 s, During starts a frame later and loops twice for 0.5 s: 1 s 1 frame + 1 s.
    const CTimeStamp& end = behavior->GetPhase(kBehaviorDuring)->phaseEnd;
    EXPECT_EQ(end, CTimeStamp(2, 1));
    EXPECT_EQ(observer.Take(), (Lines{"17"}));

    // The loop count is still 2, which alone would end During at 2:01; the last argument overrides
    // it.
    document.PreviewBehaviorLoop(0.5f, 2, 1);
    // Forever: During runs up to the frame before Out (3 s): 2 s 29 frames.
    EXPECT_EQ(behavior->GetPhase(kBehaviorDuring)->phaseEnd, CTimeStamp(2, 29));
}

// --- threads ---------------------------------------------------------------------------------

// Records which kinds arrive; runs under the observable's lock, whatever the thread.
class KindObserver : public CObserver {
public:
    // Only plain numbers are copied out, so nothing points into a record once the call has
    // returned. Frames are kept for playback positions alone, which makes that list a trace of one
    // thread.
    int Notify(CObservable*, CObserverNotificationData* data) override {
        kinds.push_back(data->kind);
        if (data->kind == kNotifyPlaybackPosition)
            positions.push_back(data->time.frames);
        return 0;
    }
    std::vector<int> kinds;
    std::vector<int> positions;
};

TEST_F(DocumentNotificationsTest, PlaybackPositionsFromAnotherThreadInterleaveCleanly) {
    // A separate document with this one observer, so the fixture's clips and recorder take no part
    // and each selection record is sent with nothing selected.
    CTDocument shared;
    shared.NewDocument();
    KindObserver kinds;
    shared.Register(&kinds);
    constexpr int kReports = 300;
    // The frame number cycles through 0 to 29 ten times over the 300 reports, so a lost or swapped
    // report breaks the sequence. The flag is 1 for the last report only.
    std::thread playback([&shared] {
        for (int i = 0; i < kReports; ++i)
            shared.NotifyPlaybackPosition(CTimeStamp(0, i % 30), i == kReports - 1);
    });
    // Runs while the other thread is reporting, so the two really compete for the document.
    for (int i = 0; i < kReports; ++i)
        shared.NotifyElementsChanged(0);
    // The observer's lists are read without a lock below, which is sound only once the other
    // thread has ended.
    playback.join();

    // Each thread's records keep their order; the two streams only interleave between records.
    std::vector<int> fromPlayback, fromUi;
    // The kind alone tells which thread sent a record: playback reports send 24 and 8, the calls
    // on this thread 15, 30 and 7, and the two sets do not overlap.
    for (const int kind : kinds.kinds)
        (kind == kNotifyPlaybackPosition || kind == kNotifyRefreshAtPlayhead ? fromPlayback
                                                                             : fromUi)
            .push_back(kind);
    // Two records per playback report make 600, three per element change make 900. The exact
    // counts are asserted first because the loops below index by position.
    ASSERT_EQ(fromPlayback.size(), 2u * kReports);
    ASSERT_EQ(fromUi.size(), 3u * kReports);
    // Within one thread a position is always followed by its refresh, whatever arrived in between
    // from the other.
    for (size_t i = 0; i < fromPlayback.size(); ++i)
        EXPECT_EQ(fromPlayback[i], i % 2 == 0 ? kNotifyPlaybackPosition : kNotifyRefreshAtPlayhead);
    for (size_t i = 0; i < fromUi.size(); ++i)
        EXPECT_EQ(fromUi[i], (std::vector<int>{15, 30, 7})[i % 3]);
    // Positions must come in the order they were sent, without gaps: report 31, for example,
    // carries frame 1.
    ASSERT_EQ(kinds.positions.size(), static_cast<size_t>(kReports));
    for (int i = 0; i < kReports; ++i)
        EXPECT_EQ(kinds.positions[static_cast<size_t>(i)], i % 30);
}

} // namespace
