/*
 * Drops transitions, animations, behaviours, filters, clip speeds and audio effects on timeline
 * clips and checks the state after the drop, after undo and after redo. A typical test places
 * clips directly, lets a hover or preview call leave a pending effect on them, and then calls the
 * document's drop method, which turns the pending effect into a real property. That order matters:
 * a transition, animation or behaviour dropped without its preview is expected to leave no edit.
 * The second fixture adds captions at a given time and follows which track they land on. Document,
 * history and observer are shared by all steps of a test, so undo counts add up.
 */
#include "EffectEditTestSupport.h"
#include "document/DragKinds.h"
#include "document/ElementFactories.h"
#include "document/NotificationKinds.h"
#include "document/TCaption.h"
#include "properties/AudioProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyLayer.h"
#include "properties/TransitionPropertyController.h"

namespace {

using Half = std::shared_ptr<CTransitionProperty>;

// Filters, Phases, Speed and Envelope turn a clip's live state into text or ids, so that one
// comparison covers a whole layer and a failure prints what was found. They keep nothing between
// calls and can be asked again after each Undo or Redo.
class EffectDropsTest : public EffectEditTest {
protected:
    // Direction 0 is the slot at the clip's begin, 1 the one at its end. Returning the shared
    // pointer lets a test compare identity: it can demand the very same object after Undo, not
    // just an equal one.
    static Half Slot(const CTElement& clip, int direction) {
        return clip.GetPropertyController()->GetTransitionAt(direction);
    }
    // The transition drag over the clip at x pixels from its left edge.
    void HoverTransition(CTElement& clip, int x) {
        // The preview call takes a position on the timeline, hence the clip's own x is added. At
        // 300 pixels a second, Px(4) is 1200, which is the right edge of a clip of four seconds.
        document.UpdateEffectDropPreview(kDragKindTransition, &clip, clip.GetX() + x, 0);
    }
    // The spans of the clip's filters of sub-id 1 that are no placeholders.
    static std::vector<std::string> Filters(const CTElement& clip) {
        std::vector<std::string> spans;
        // A missing layer and a layer without filters both give an empty list; a test that must
        // tell them apart asks HasPropertyLayers. A preview is listed with a suffix, so an
        // expected plain "8:0-14:0" also proves that the placeholder has become a real filter.
        if (const auto layer = clip.GetPropertyController()->FindLayer(FilterLayerType(1)))
            for (const auto& property : layer->GetProperties())
                spans.push_back(Show(property->m_begin) + "-" + Show(property->m_end) +
                                (property->IsDropPreview() ? " preview" : ""));
        return spans;
    }
    static std::vector<int> Phases(const CTElement& clip) {
        // No behaviour gives an empty list, while a behaviour with an unused phase gives 0 in that
        // place. So {0, 102, 0} means a behaviour with just its During phase, and {} means none at
        // all.
        const auto behavior = clip.GetPropertyController()->GetBehaviorProperty();
        std::vector<int> ids;
        if (behavior)
            for (const auto& phase : behavior->GetPhases())
                ids.push_back(phase ? phase->id : 0);
        return ids;
    }
    static std::string Speed(const CTElement& clip) {
        // The factor is cut to four characters: 2.0 prints as "2.000000" and becomes "2.00". That
        // is enough for factors below ten.
        const CClipSpeedProperty* speed = clip.GetPropertyController()->FindClipSpeedProperty();
        return speed ? Show(speed->m_begin) + "-" + Show(speed->m_end) + " x" +
                           std::to_string(speed->m_speedFactor).substr(0, 4)
                     : "none";
    }
    static std::vector<std::string> Envelope(const CTAudioStream& clip) {
        // Both time and level go into the text, as "time=percent", so a point that moved and a
        // point that changed its level each make two envelopes differ.
        std::vector<std::string> points;
        for (const auto& point : clip.GetAudioProperty()->GetPoints())
            points.push_back(Show(point->time) + "=" + std::to_string(point->percent));
        return points;
    }
};

// --- transitions ------------------------------------------------------------------------------

TEST_F(EffectDropsTest, ATransitionOnACutPairsTheTwoHalvesAndOneUndoRemovesBoth) {
    // The clips meet at 4 s without a gap. That shared cut is what lets one drop fill the end of
    // the first clip and the begin of the second.
    const auto first = Add(Sec(0), Sec(4));
    const auto second = Add(Sec(4), Sec(8));
    HoverTransition(*first, Px(4)); // the end third of the first clip
    Step([&] { document.DropTransition(); });
    ASSERT_EQ(UndoCount(), 1u);
    const Half end = Slot(*first, 1);
    const Half begin = Slot(*second, 0);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(begin, nullptr);
    // The halves live in different clips, so the link between them is checked by address: the end
    // half has to find exactly the object in the second clip's begin slot.
    EXPECT_EQ(end->FindPartnerTransition(), begin.get());
    EXPECT_EQ(Slot(*first, 0), nullptr);
    EXPECT_EQ(first->GetPropertyController()->GetTransitionController()->GetPendingEnd(), nullptr)
        << "no preview stays after the drop";
    Undo();
    EXPECT_EQ(Slot(*first, 1), nullptr);
    EXPECT_EQ(Slot(*second, 0), nullptr);
    Redo();
    // Redo has to put back the same two objects. Entries later in the history may point to them,
    // and fresh copies would leave those pointing at halves that no clip shows.
    EXPECT_EQ(Slot(*first, 1), end);
    EXPECT_EQ(Slot(*second, 0), begin);
}

TEST_F(EffectDropsTest, ATransitionOnAnEndThatHasOneReplacesItAndUndoBringsItBack) {
    const auto clip = Add(Sec(0), Sec(6));
    const auto old = AddTransition(*clip, 1, Sec(1));
    // Px(6) is the right edge of the six-second clip, so the hover aims at the end that
    // AddTransition has already filled.
    HoverTransition(*clip, Px(6));
    Step([&] { document.DropTransition(); });
    ASSERT_NE(Slot(*clip, 1), nullptr);
    // Both the old and the new transition sit in the same slot, so only their addresses tell a
    // replacement from a drop that did nothing.
    EXPECT_NE(Slot(*clip, 1), old);
    Undo();
    EXPECT_EQ(Slot(*clip, 1), old);
}

TEST_F(EffectDropsTest, ATransitionDropWithoutAPendingHalfRecordsNothing) {
    Add(Sec(0), Sec(6));
    Quiet();
    // No hover came first, so there is no pending half to turn into a transition. The undo count
    // stays at 0, which also shows that placing the clip went past the history.
    document.DropTransition();
    ExpectNoEdit(0);
}

// --- animations and behaviours ----------------------------------------------------------------

TEST_F(EffectDropsTest, AnAnimationOnThreeSelectedClipsGivesEachItsOwnCopy) {
    // The braces make an initializer_list, whose elements must all be of one type and whose array
    // lives as long as the variable. It has no index operator, hence the begin() call where the
    // first clip is needed.
    const auto clips = {Named(Add(Sec(0), Sec(6)), "a", 1),
                        Named(AddOn(*At(1), Sec(0), Sec(6)), "b", 1),
                        Named(AddOn(*At(2), Sec(0), Sec(6)), "c", 1)};
    const int ends[] = {2, 4, 3};
    int i = 0;
    // Each clip gets a preview of a different length, 2, 4 and 3 seconds, so that the ranges found
    // after the drop can be matched to their own clip. A drop that copied the first clip's range
    // to the others would fail on the second.
    for (const auto& clip : clips)
        ASSERT_TRUE(clip->GetPropertyController()->PreviewAnimationDrop(6, Sec(ends[i++])));
    Step([&] { document.DropAnimation(clips.begin()->get()); });
    EXPECT_EQ(UndoCount(), 1u);
    i = 0;
    std::vector<CAnimationProperty*> ranges;
    for (const auto& clip : clips) {
        const auto& held = clip->GetPropertyController()->GetAnimationController()->GetRanges();
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(Show(held.front()->m_end), Show(Sec(ends[i++])));
        // A copied range must name the controller it now belongs to. If it kept the owner of the
        // clip under the mouse, the two other clips would hold properties that answer to a foreign
        // controller.
        EXPECT_EQ(held.front()->GetOwner(), clip->GetPropertyController());
        EXPECT_EQ(clip->GetPropertyController()->GetAnimationDropPreview(), nullptr);
        ranges.push_back(held.front().get());
    }
    EXPECT_NE(ranges[0], ranges[1]);
    // The ends are 2, 4 and 3 s, with the largest in the middle. Taking the first clip's end would
    // give 2:0 and the last one's 3:0, so 4:0 shows that the maximum is used.
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), "4:0") << "the latest end";
    Undo();
    for (const auto& clip : clips)
        EXPECT_TRUE(clip->GetPropertyController()->GetAnimationController()->GetRanges().empty());
    // The playhead's move belongs to the same undo entry as the ranges, so one Undo takes back
    // both.
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), "0:0");
    Redo();
    for (const auto& clip : clips)
        EXPECT_EQ(clip->GetPropertyController()->GetAnimationController()->GetRanges().size(), 1u);
}

TEST_F(EffectDropsTest, AnAnimationDropWithoutAPreviewRecordsNothing) {
    const auto clip = Named(Add(Sec(0), Sec(6)), "a", 1);
    Quiet();
    document.DropAnimation(clip.get());
    ExpectNoEdit(0);
}

// The preview on the clip that had a behaviour also shows its own During phase: only the
// dropped In phase goes to the other target.
TEST_F(EffectDropsTest, ABehaviourDropIsUndoneToEachClipsFormerBehaviour) {
    StorePreset(101, kBehaviorIn);
    StorePreset(102, kBehaviorDuring);
    const auto had = Named(Add(Sec(0), Sec(6)), "had", 1);
    const auto bare = Named(Add(Sec(8), Sec(14)), "bare", 1);
    // The behaviour is put in place directly, without a command. It is therefore the state from
    // before the first undo entry, the one that Undo has to return to.
    had->GetPropertyController()->RestoreBehavior(
        std::make_shared<CBehaviorProperty>(had->GetPropertyController(), 102));
    // The drag is over one clip, but both are selected, so the other gets a preview as well. The
    // result must not be 0, or the drop below would have nothing to work on.
    ASSERT_NE(document.UpdateEffectDropPreview(kDragKindBehavior, had.get(), Px(1), 101), 0);
    Step([&] { document.DropBehavior(had.get()); });
    // Phase 101 fills the empty first place and 102 stays in the second: the drop merges into the
    // behaviour that is there. The other clip had none and receives 101 alone.
    EXPECT_EQ(Phases(*had), (std::vector<int>{101, 102, 0}));
    EXPECT_EQ(Phases(*bare), (std::vector<int>{101, 0, 0}));
    EXPECT_EQ(had->GetPropertyController()->GetBehaviorDropPreview(), nullptr);
    EXPECT_EQ(bare->GetPropertyController()->GetBehaviorDropPreview(), nullptr);
    Undo();
    EXPECT_EQ(Phases(*had), (std::vector<int>{0, 102, 0}));
    EXPECT_TRUE(Phases(*bare).empty()) << "no behaviour again";
    Redo();
    EXPECT_EQ(Phases(*bare), (std::vector<int>{101, 0, 0}));
}

TEST_F(EffectDropsTest, ABehaviourDropOnAClipWithoutAPreviewChangesNothing) {
    const auto clip = Named(Add(Sec(0), Sec(6)), "clip", 1);
    Quiet();
    // The clip is selected and is also the target, so the missing preview is the one reason for
    // the drop to do nothing.
    document.DropBehavior(clip.get());
    ExpectNoEdit(0);
    EXPECT_TRUE(Phases(*clip).empty());
}

// --- filters, clip speeds and audio effects ---------------------------------------------------

TEST_F(EffectDropsTest, AFilterOnAnUnselectedClipGoesToThatClipOnly) {
    const auto chosen = Named(Add(Sec(0), Sec(6)), "chosen", 1);
    const auto target = Named(Add(Sec(8), Sec(14)), "target");
    // Px(9) lies one second behind the target's begin at 8 s. The target is not selected, so the
    // selected clip must take no part in the drag, although it would be able to hold a filter.
    document.UpdateEffectDropPreview(kDragKindFilter, target.get(), Px(9), 1);
    Step([&] { document.DropFilter(target.get()); });
    EXPECT_EQ(Filters(*target), (std::vector<std::string>{"8:0-14:0"}));
    EXPECT_TRUE(Filters(*chosen).empty());
    Undo();
    EXPECT_TRUE(Filters(*target).empty());
    // Undo has to take away the layer too, not just the filter in it. An empty layer would still
    // count as a property layer of the clip.
    EXPECT_FALSE(target->HasPropertyLayers());
    Redo();
    EXPECT_EQ(Filters(*target), (std::vector<std::string>{"8:0-14:0"}));
}

TEST_F(EffectDropsTest, ADroppedFilterIsWhatThePropertiesPaneIsToldIsSelected) {
    const auto first = Add(Sec(0), Sec(4));
    const auto second = Add(Sec(4), Sec(8));
    // The earlier selection: a transition, as a click on its bar leaves it.
    const auto transition = AddTransition(*first, 1, Sec(1));
    // The order counts: the document's selection is cleared first, then the transition is
    // selected, which leaves it as the single selected object when the filter arrives.
    document.SetSelected(0);
    transition->SetSelected(1);
    document.UpdateEffectDropPreview(kDragKindFilter, second.get(), Px(5), 1);
    // What the set-up and the drag have sent is thrown away here, so the search below cannot find
    // a notification from before the drop.
    observer.Take();
    document.DropFilter(second.get());
    const auto layer = second->GetPropertyController()->FindLayer(FilterLayerType(1));
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->GetProperties().size(), 1u);
    const auto filter = layer->GetProperties().front();
    EXPECT_TRUE(filter->IsSelected());
    EXPECT_FALSE(transition->IsSelected()) << "the earlier selection is left";
    const std::vector<CObserverNotificationData> received = observer.received;
    // The search runs from the back because the last notification of this kind decides what is
    // shown. The received list was copied first, which keeps the iterators valid until the checks
    // are done.
    const auto last = std::find_if(received.rbegin(), received.rend(), [](const auto& data) {
        return data.kind == kNotifySelectionProperties;
    });
    ASSERT_NE(last, received.rend()) << "the pane is told";
    ASSERT_EQ(last->objects.size(), 1u);
    EXPECT_EQ(last->objects.front(), filter) << "the dropped filter's page, not the transition's";
}

TEST_F(EffectDropsTest, AFilterOnASelectedClipGoesToEverySelectedClipThatShowsAPreview) {
    const auto still = Named(Add(Sec(0), Sec(6)), "still", 1);
    const auto movie = Named(AddVideo(Sec(8), Sec(14)), "movie", 1);
    const auto voice = Named(AddAudio(Sec(16), Sec(20)), "voice", 1);
    const auto late = Named(Add(Sec(22), Sec(26)), "late");
    // The preview spreads to the clips that are selected at this moment. The movie gets one too,
    // while the sound clip gets none and so must end without a property layer.
    document.UpdateEffectDropPreview(kDragKindFilter, still.get(), Px(1), 1);
    late->SetSelected(1); // selected after the drag passed: it shows no preview
    Step([&] { document.DropFilter(still.get()); });
    EXPECT_EQ(Filters(*still), (std::vector<std::string>{"0:0-6:0"}));
    EXPECT_EQ(Filters(*movie), (std::vector<std::string>{"8:0-14:0"}));
    EXPECT_FALSE(voice->HasPropertyLayers());
    EXPECT_TRUE(Filters(*late).empty());
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_TRUE(Filters(*still).empty());
    EXPECT_TRUE(Filters(*movie).empty());
}

TEST_F(EffectDropsTest, AddClipSpeedFromTheMenuSpansEachClipThatHasNoneAtNormalSpeed) {
    const auto movie = Named(AddVideo(Sec(0), Sec(10)), "movie", 1);
    const auto voice = Named(AddAudio(Sec(12), Sec(20)), "voice", 1);
    const auto still = Named(Add(Sec(22), Sec(26)), "still", 1);
    // The movie's speed is added without a command, at a factor of 2. If the menu command replaced
    // it, the factor would read 1.00 afterwards.
    auto speed = std::make_shared<CClipSpeedProperty>(movie->GetPropertyController());
    speed->SetRange(movie->GetBegin(), movie->GetEnd());
    speed->m_speedFactor = 2.0;
    movie->GetPropertyController()->AddLayerProperty(speed, -1);
    // With no clip given, the command works on the selected ones. It skips the movie, which has a
    // speed already, and the still, which stays at "none"; just the sound clip changes.
    Step([&] { document.AddClipSpeed(nullptr, 1); });
    EXPECT_EQ(Speed(*voice), "12:0-20:0 x1.00");
    EXPECT_EQ(Speed(*movie), "0:0-10:0 x2.00") << "a clip that has one keeps it";
    EXPECT_EQ(Speed(*still), "none");
    Undo();
    EXPECT_EQ(Speed(*voice), "none");
    Redo();
    EXPECT_EQ(Speed(*voice), "12:0-20:0 x1.00");
}

TEST_F(EffectDropsTest, AClipSpeedDropTurnsThePreviewIntoTheClipsSpeed) {
    const auto voice = Named(AddAudio(Sec(2), Sec(10)), "voice");
    document.UpdateEffectDropPreview(kDragKindClipSpeed, voice.get(), Px(3), 0);
    Step([&] { document.AddClipSpeed(voice.get(), 0); });
    EXPECT_EQ(Speed(*voice), "2:0-10:0 x1.00");
    EXPECT_EQ(voice->GetPropertyController()->GetPreviewLayerProperty(), nullptr);
    Quiet();
    // The first call used up the preview, so a second one finds nothing to turn into a speed. The
    // count stays at 1, the entry of the first call.
    document.AddClipSpeed(voice.get(), 0);
    ExpectNoEdit(1);
}

TEST_F(EffectDropsTest, RemoveClipSpeedsTakesTheSelectedClipsBackToNormalSpeed) {
    const auto voice = Named(AddAudio(Sec(2), Sec(10)), "voice", 1);
    Quiet();
    // The clip is selected but has no speed yet, and a removal that changes nothing must not leave
    // an empty step in the undo list.
    document.RemoveClipSpeeds();
    ExpectNoEdit(0);
    document.AddClipSpeed(nullptr, 1);
    Step([&] { document.RemoveClipSpeeds(); });
    EXPECT_EQ(Speed(*voice), "none");
    Undo();
    EXPECT_EQ(Speed(*voice), "2:0-10:0 x1.00");
}

TEST_F(EffectDropsTest, AnAudioEffectIsIgnoredOnAClipWhoseSoundIsOff) {
    const auto muted = Named(AddAudio(Sec(0), Sec(10)), "muted");
    const auto voice = Named(AddAudio(Sec(12), Sec(22)), "voice");
    // With the sound off the drop is refused before anything is recorded; the same call on the
    // other clip then changes its envelope, so the refusal depends on the clip and not on the
    // effect.
    muted->GetAudioProperty()->SetSoundOn(0);
    Quiet();
    document.DropAudioEffect(muted.get(), 0);
    ExpectNoEdit(0);
    const auto before = Envelope(*voice);
    Step([&] { document.DropAudioEffect(voice.get(), 0); });
    EXPECT_NE(Envelope(*voice), before);
    Undo();
    EXPECT_EQ(Envelope(*voice), before);
}

// --- the envelope and the thin removals -------------------------------------------------------

TEST_F(EffectDropsTest, EnvelopePointsComeAndGoOnlyWhileTheEnvelopeIsOpen) {
    const auto voice = Named(AddAudio(Sec(0), Sec(10)), "voice");
    // The point from the menu gives the place of the new control point: x is 1200 pixels, which is
    // 4 s at this zoom. It is set once and serves both the refused and the accepted call.
    voice->SetLastMenuPoint(POINT{Px(4), 10});
    Quiet();
    document.AddAudioControlPoint(voice);
    document.RemoveAllAudioControlPoints(voice);
    ExpectNoEdit(0);
    const auto before = Envelope(*voice);
    voice->GetAudioProperty()->SetEnvelopeEditing(1);
    Step([&] { document.AddAudioControlPoint(voice); });
    const auto added = Envelope(*voice);
    EXPECT_EQ(added.size(), before.size() + 1);
    // With no point selected, removing the selected ones must record nothing. The expected count
    // of 1 is the entry of the point added just before.
    voice->GetAudioProperty()->ClearPointSelection();
    Quiet();
    document.RemoveSelectedAudioControlPoints(voice);
    ExpectNoEdit(1);
    Step([&] { document.RemoveAllAudioControlPoints(voice); });
    EXPECT_EQ(Envelope(*voice), before) << "the default point stays";
    Undo();
    EXPECT_EQ(Envelope(*voice), added);
}

TEST_F(EffectDropsTest, RemovingBehavioursKeepsCopiesThatUndoGivesBack) {
    StorePreset(102, kBehaviorDuring);
    const auto had = Named(Add(Sec(0), Sec(6)), "had");
    const auto bare = Named(Add(Sec(8), Sec(14)), "bare");
    const auto behavior = std::make_shared<CBehaviorProperty>(had->GetPropertyController(), 102);
    had->GetPropertyController()->RestoreBehavior(behavior);
    // The second clip has no behaviour. It may be in the list all the same, and Undo must not give
    // it one.
    Step([&] { document.RemoveBehaviorsOf({had, bare}); });
    EXPECT_TRUE(Phases(*had).empty());
    Undo();
    EXPECT_EQ(Phases(*had), (std::vector<int>{0, 102, 0}));
    EXPECT_TRUE(Phases(*bare).empty());
    // Changing the original object after Undo shows who owns what: were the clip holding this same
    // object again, its During phase would now be gone and the list would read {0, 0, 0}.
    behavior->SetPhaseData(1, nullptr);
    EXPECT_EQ(Phases(*had), (std::vector<int>{0, 102, 0})) << "the command kept a copy";
}

} // namespace

namespace {

// Add Caption of the caption library, on the three tracks of the fixture.
class CaptionAtPlayheadTest : public EffectEditTest {
protected:
    // Gives the first caption among the track's children, or null if there is none, so one call
    // serves both as lookup and as a check for absence.
    std::shared_ptr<CTCaption> CaptionOn(const CTTrack& on) const {
        for (const auto& child : on.GetChildren())
            if (auto caption = std::dynamic_pointer_cast<CTCaption>(child))
                return caption;
        return nullptr;
    }
    // The track that holds the caption: its position in the document.
    int PositionOf(const CTCaption& caption) const {
        return document.IndexOfChild(caption.GetParent());
    }
};

TEST_F(CaptionAtPlayheadTest, ACaptionGoesOnTheFreeTrackFromTheTimeWithTheDefaultLength) {
    // This older caption sits on another track at 20 s, well away from the new one. It is selected
    // and marked as new so that the test can see both flags pass on.
    const auto old = CreateCaptionElement(&document, At(2).get());
    old->MoveTo(Sec(20));
    old->SetSelected(1);
    old->SetNewMark(1);
    At(2)->AddChild(old);
    Step([&] { document.AddCaptionAtPlayhead(At(1), Sec(5), 0); });
    const auto caption = CaptionOn(*At(1));
    ASSERT_NE(caption, nullptr);
    // No length is passed in, so the end at 9 s comes from the default length of four seconds.
    EXPECT_EQ(Show(caption->GetBegin()) + "-" + Show(caption->GetEnd()), "5:0-9:0");
    EXPECT_EQ(caption->IsSelected(), 1);
    EXPECT_EQ(caption->GetNewMark(), 1);
    EXPECT_EQ(old->IsSelected(), 0);
    EXPECT_EQ(old->GetNewMark(), 0);
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), "0:0") << "no follow: the playhead stays";
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_EQ(CaptionOn(*At(1)), nullptr);
    Redo();
    EXPECT_EQ(CaptionOn(*At(1)), caption);
}

TEST_F(CaptionAtPlayheadTest, ACaptionThatFindsNoFreeEditableTrackGetsANewOne) {
    // The caption would span 5 s to 9 s. A clip from 8 s to 10 s overlaps it by one second, while
    // one from 9 s to 11 s only touches its end; the other cases fail on the state of the track
    // itself or on its absence.
    const struct {
        const char* what;
        bool locked;
        bool disabled;
        bool given;
        int clipFrom; // seconds; -1 for no clip
    } cases[] = {
        {"locked", true, false, true, -1},     {"disabled", false, true, true, -1},
        {"no track", false, false, false, -1}, {"taken", false, false, true, 8},
        {"touching", false, false, true, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCommandHistory::Destroy();
        // The track is held by pointer, since its position is not stable: a new track goes in at
        // position 1 and moves this one down until Undo.
        const std::shared_ptr<CTTrack> target = At(1);
        const int tracks = document.GetChildCount();
        target->SetLocked(c.locked);
        target->SetEnabled(!c.disabled);
        std::shared_ptr<CTImage> clip;
        if (c.clipFrom >= 0)
            clip = AddOn(*target, Sec(c.clipFrom), Sec(c.clipFrom + 2));
        document.AddCaptionAtPlayhead(c.given ? target : nullptr, Sec(5), 0);
        const bool onTarget = CaptionOn(*target) != nullptr;
        EXPECT_EQ(onTarget, c.clipFrom == 9) << "a clip that only touches the span leaves room";
        EXPECT_EQ(document.GetChildCount(), tracks + (onTarget ? 0 : 1));
        if (!onTarget) {
            const auto made = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
            ASSERT_NE(CaptionOn(*made), nullptr);
        }
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(document.GetChildCount(), tracks);
        EXPECT_EQ(CaptionOn(*target), nullptr);
        // The rounds share one document, so lock, enabled state and clip are put back here. A
        // leftover lock would turn the later cases into copies of the first.
        target->SetLocked(0);
        target->SetEnabled(1);
        if (clip)
            target->RemoveChild(clip);
    }
}

TEST_F(CaptionAtPlayheadTest, ACaptionBehindTheEditedOneMovesThePlayheadToIt) {
    const auto edited = CreateCaptionElement(&document, At(2).get());
    edited->MoveTo(Sec(2));
    At(2)->AddChild(edited);
    // The edited caption begins at 2 s and ends at 6 s. The new one starts at that very time on
    // the same track, where touching is allowed, and the last argument asks the playhead to
    // follow.
    document.AddCaptionAtPlayhead(At(2), edited->GetEnd(), 1);
    ASSERT_EQ(At(2)->GetChildCount(), 2);
    const auto behind = std::dynamic_pointer_cast<CTCaption>(At(2)->GetChildAt(1));
    ASSERT_NE(behind, nullptr);
    EXPECT_EQ(Show(behind->GetBegin()) + "-" + Show(behind->GetEnd()), "6:0-10:0");
    EXPECT_EQ(Show(document.GetPlayhead()->GetTime()), "6:0");
}

} // namespace
