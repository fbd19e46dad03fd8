/*
 * Checks behaviour and freeze frame edits made through the document, which picks the selected
 * clips itself and records an undo step only if something changes. The behaviour tests select
 * clips with known phase and loop values, call the document and follow the result through undo and
 * redo. The freeze frame tests depend on the playhead, the duration in the timing options and the
 * room before the next clip, since a freeze frame makes its clip longer. Spans and clip ends are
 * compared as text in the form seconds:frames.
 */
#include "EffectEditTestSupport.h"
#include "properties/AudioProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/FreezeFramePropertyController.h"

namespace {

using Behavior = std::shared_ptr<CBehaviorProperty>;
using FreezeFrame = std::shared_ptr<CFreezeFrameProperty>;

constexpr int kFreezeInPreset = 101;
constexpr int kFreezeDuringPreset = 102;
// A second During preset, so that a change of preset within the same phase can be seen.
constexpr int kFreezeOtherDuringPreset = 104;

class BehaviorEditsTest : public EffectEditTest {
protected:
    void SetUp() override {
        EffectEditTest::SetUp();
        StorePreset(kFreezeInPreset, kBehaviorIn);
        StorePreset(kFreezeDuringPreset, kBehaviorDuring);
        StorePreset(kFreezeOtherDuringPreset, kBehaviorDuring);
    }
    // A selected still whose behaviour has the In and During presets, the During phase at speed
    // 0.8 and looping twice in 1.5 s.
    Behavior WithBehavior(const std::string& name, CTimeStamp from) {
        // The clip lasts 6 s from the given time, so callers must space their clips at least that
        // far apart; the last argument selects it.
        const auto clip = Named(Add(from, from.Plus(Sec(6))), name, 1);
        auto behavior = std::make_shared<CBehaviorProperty>(clip->GetPropertyController(), 0);
        behavior->ApplyPreset(kFreezeInPreset);
        behavior->ApplyPreset(kFreezeDuringPreset);
        // The presets must be applied first, because the During phase is dereferenced here and
        // exists only once its preset has filled it.
        behavior->GetPhase(kBehaviorDuring)->speed = 0.8f;
        behavior->m_loopForever = 0;
        behavior->m_loopTime = 1.5f;
        behavior->m_loop = 2;
        clip->GetPropertyController()->RestoreBehavior(behavior);
        // Returns what the controller holds, so that the tests watch the very behaviour the
        // document edits.
        return clip->GetPropertyController()->GetBehaviorProperty();
    }
    // An empty phase gives 0, which is none of the preset ids used here.
    static int PresetOf(const Behavior& behavior, int phase) {
        const auto data = behavior->GetPhase(phase);
        return data ? data->id : 0;
    }
};

TEST_F(BehaviorEditsTest, APresetGoesToTheSelectedClipsThatCarryABehaviour) {
    const Behavior one = WithBehavior("one", Sec(0));
    const Behavior two = WithBehavior("two", Sec(8));
    // Selected like the other two but without a behaviour, so the edit has to pass it over and not
    // create one.
    const auto plain = Named(Add(Sec(16), Sec(20)), "plain", 1);
    Step([&] {
        document.ApplyBehaviorData(kBehaviorDuring, kFreezeDuringPreset, kFreezeOtherDuringPreset,
                                   3, 3);
    });
    // Two behaviours change, but they belong to one step, so a single undo below brings both back.
    EXPECT_EQ(UndoCount(), 1u);
    for (const Behavior& behavior : {one, two}) {
        EXPECT_EQ(PresetOf(behavior, kBehaviorDuring), kFreezeOtherDuringPreset);
        EXPECT_FLOAT_EQ(behavior->GetPhase(kBehaviorDuring)->speed, 0.8f)
            << "the phase keeps its speed";
        EXPECT_EQ(behavior->m_loopForever, 0);
        EXPECT_FLOAT_EQ(behavior->m_loopTime, 1.5f);
        EXPECT_EQ(behavior->m_loop, 2);
    }
    EXPECT_EQ(plain->GetPropertyController()->GetBehaviorProperty(), nullptr);
    Undo();
    EXPECT_EQ(PresetOf(one, kBehaviorDuring), kFreezeDuringPreset);
    EXPECT_EQ(PresetOf(two, kBehaviorDuring), kFreezeDuringPreset);
    Redo();
    EXPECT_EQ(PresetOf(one, kBehaviorDuring), kFreezeOtherDuringPreset);
}

TEST_F(BehaviorEditsTest, NoSelectedBehaviourRecordsNothing) {
    const Behavior unselected = WithBehavior("unselected", Sec(0));
    // WithBehavior left its clip selected. Clearing the selection leaves only the plain clip,
    // added next, for the three calls to work on.
    document.SetSelected(0);
    Named(Add(Sec(8), Sec(12)), "plain", 1);
    Quiet();
    document.ApplyBehaviorData(kBehaviorIn, kFreezeInPreset, kFreezeInPreset, 3, 4);
    document.CommitBehaviorSpeed(kBehaviorIn, 0.5f, 0.7f);
    document.CommitBehaviorParameters(0, 1.5f, 2, 1, 3.0f, 4);
    ExpectNoEdit(0);
    // Still the 2 set by WithBehavior, and not the 4 passed to CommitBehaviorParameters.
    EXPECT_EQ(unselected->m_loop, 2);
}

TEST_F(BehaviorEditsTest, ARecordedSpeedIsKeptWithinZeroAndOne) {
    const Behavior behavior = WithBehavior("clip", Sec(0));
    const struct {
        float requested;
        float stored;
    } cases[] = {{1.3f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& c : cases) {
        // Read anew for each case, since the closing redo leaves the last stored speed in place:
        // 0.8, then 1.0, then 0.0.
        const float before = behavior->GetPhase(kBehaviorDuring)->speed;
        Step([&] { document.CommitBehaviorSpeed(kBehaviorDuring, before, c.requested); });
        EXPECT_FLOAT_EQ(behavior->GetPhase(kBehaviorDuring)->speed, c.stored) << c.requested;
        Undo();
        EXPECT_FLOAT_EQ(behavior->GetPhase(kBehaviorDuring)->speed, before);
        Redo();
    }
}

TEST_F(BehaviorEditsTest, LoopSettingsAreUndoneAndRedone) {
    const Behavior behavior = WithBehavior("clip", Sec(0));
    // The first three values are the old settings and match those WithBehavior set; the last three
    // are the new ones.
    Step([&] { document.CommitBehaviorParameters(0, 1.5f, 2, 1, 3.0f, 4); });
    EXPECT_EQ(behavior->m_loopForever, 1);
    EXPECT_FLOAT_EQ(behavior->m_loopTime, 3.0f);
    EXPECT_EQ(behavior->m_loop, 4);
    Undo();
    EXPECT_EQ(behavior->m_loopForever, 0);
    EXPECT_FLOAT_EQ(behavior->m_loopTime, 1.5f);
    EXPECT_EQ(behavior->m_loop, 2);
    Redo();
    EXPECT_EQ(behavior->m_loop, 4);
}

class FreezeFrameEditsTest : public EffectEditTest {
protected:
    void SetFreezeFrameDuration(double seconds) {
        // The guard keeps the options locked until the function returns, so the duration is
        // written under the lock.
        LockedHolderGuard<CTimingOptions> guard(timing);
        guard.LockOptionsGroup()->freezeFrameDuration = seconds;
    }
    // Returns a reference to the controller's own list, so it follows later edits; Spans makes
    // strings that can serve as a snapshot.
    static const std::vector<FreezeFrame>& Held(const CTElement& clip) {
        return clip.GetPropertyController()->m_freezeFrameController->GetFreezeFrames();
    }
    static std::vector<std::string> Spans(const CTElement& clip) {
        std::vector<std::string> spans;
        for (const auto& freeze : Held(clip))
            spans.push_back(Show(freeze->m_begin) + "-" + Show(freeze->m_end));
        return spans;
    }
    void PlayheadAt(CTimeStamp t) { document.GetPlayhead()->SetTime(t); }
};

TEST_F(FreezeFrameEditsTest, AFreezeFrameAtThePlayheadFitsBeforeTheNextClip) {
    using SpanList = std::vector<std::string>;
    // An empty "added" list means that the document must refuse the freeze frame. In the case with
    // the next clip at 11 s, the clip ends at 10 s, so the 3 s asked for are cut to the 1 s of
    // room, giving 4:0-5:0 and a new end of 11:0.
    const struct {
        const char* what;
        int nextBegin; // seconds; 0 for no next clip
        bool existing; // a freeze frame over [2 s, 3 s]
        CTimeStamp playhead;
        double duration;
        SpanList added;
        std::string end;
    } cases[] = {
        {"at the clip's first frame", 0, false, Sec(0), 1.0, {"0:0-1:0"}, "11:0"},
        {"at the clip's end", 0, false, Sec(10), 1.0, {}, "10:0"},
        {"directly followed", 10, false, Sec(4), 1.0, {}, "10:0"},
        {"1 s before the next clip", 11, false, Sec(4), 3.0, {"4:0-5:0"}, "11:0"},
        {"inside a freeze frame", 0, true, CTimeStamp(2, 15), 1.0, {}, "10:0"},
        {"a fraction of a second", 0, false, Sec(4), 1.5, {"4:0-5:15"}, "11:15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTrack();
        // Each case needs an empty history, because a refused edit is checked against zero undo
        // steps.
        CCommandHistory::Destroy();
        const auto clip = Named(AddVideo(Sec(0), Sec(10)), "clip", 1);
        // Switched on beforehand so that a successful add can be seen to switch it off.
        clip->GetAudioProperty()->SetEnvelopeEditing(1);
        if (c.nextBegin)
            AddVideo(Sec(c.nextBegin), Sec(c.nextBegin + 4));
        if (c.existing)
            AddFreeze(*clip, Sec(2), Sec(3));
        // Taken after the existing freeze frame is in place, so a refused edit must leave that one
        // as it was.
        const SpanList before = Spans(*clip);
        SetFreezeFrameDuration(c.duration);
        PlayheadAt(c.playhead);
        Quiet();
        std::vector<FreezeFrame> added;
        document.AddFreezeFrame(added);
        EXPECT_EQ(added.size(), c.added.size());
        EXPECT_EQ(Show(clip->GetEnd()), c.end);
        // A refusal records no step, so the undo and redo checks below do not apply to it.
        if (c.added.empty()) {
            ExpectNoEdit(0);
            EXPECT_EQ(Spans(*clip), before);
            continue;
        }
        EXPECT_EQ(Spans(*clip), c.added);
        EXPECT_EQ(clip->GetAudioProperty()->IsEnvelopeEditing(), 0);
        Undo();
        EXPECT_TRUE(Spans(*clip).empty());
        // Undo has to give back the clip's length as well as remove the freeze frame.
        EXPECT_EQ(Show(clip->GetEnd()), "10:0");
        Redo();
        EXPECT_EQ(Spans(*clip), c.added);
        EXPECT_EQ(Show(clip->GetEnd()), c.end);
    }
    ClearTrack();
}

TEST_F(FreezeFrameEditsTest, OnlySelectedClipsGetAFreezeFrameEachInOneStep) {
    const auto one = Named(AddVideo(Sec(0), Sec(10)), "one", 1);
    // Lies on another track over the same 10 s and is not selected. The playhead at 5 s is inside
    // both clips, so only the selection tells them apart.
    auto other = std::make_shared<CTVideo>(At(1).get(), &document, video.get());
    other->SetBegin(Sec(0));
    other->SetEnd(Sec(10));
    other->SetInternalEnd(Sec(10));
    At(1)->AddChild(other);
    PlayheadAt(Sec(5));
    // Starts with one entry, so a size of 2 shows that the call appends and does not clear the
    // list.
    std::vector<FreezeFrame> added = {nullptr};
    Step([&] { document.AddFreezeFrame(added); });
    ASSERT_EQ(added.size(), 2u) << "appended to what the caller held";
    EXPECT_EQ(added[1], Held(*one).front());
    EXPECT_TRUE(Held(*other).empty());
    EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(FreezeFrameEditsTest, RemovingTheFreezeFrameUnderTheMouseIsUndone) {
    const auto clip = Named(AddVideo(Sec(0), Sec(10)), "clip", 1);
    PlayheadAt(Sec(4));
    std::vector<FreezeFrame> added;
    document.AddFreezeFrame(added);
    // The 10 s clip has grown by the 1 s freeze frame; the removal checks below build on this.
    ASSERT_EQ(Show(clip->GetEnd()), "11:0");
    Quiet();
    // 8 s is outside the freeze frame over 4 s to 5 s, so nothing is removed and the one step from
    // the add stays alone in the history.
    EXPECT_FALSE(document.RemoveFreezeFrame(clip, Px(8)));
    ExpectNoEdit(1);
    bool removed = false;
    // 4 s and 15 frames is the middle of the freeze frame.
    Step([&] { removed = document.RemoveFreezeFrame(clip, Px(4, 15)); });
    EXPECT_TRUE(removed);
    EXPECT_TRUE(Spans(*clip).empty());
    EXPECT_EQ(Show(clip->GetEnd()), "10:0");
    Undo();
    EXPECT_EQ(Spans(*clip), (std::vector<std::string>{"4:0-5:0"}));
    EXPECT_EQ(Show(clip->GetEnd()), "11:0");
}

TEST_F(FreezeFrameEditsTest, RemoveAllTakesEveryFreezeFrameOfTheSelectionAndNothingWithoutOne) {
    const auto one = Named(AddVideo(Sec(0), Sec(10)), "one", 1);
    const auto two = Named(AddVideo(Sec(12), Sec(20)), "two", 1);
    Quiet();
    document.RemoveAllFreezeFrames();
    ExpectNoEdit(0);
    // Each freeze frame lasts 1 s, so the first clip grows from 10 s to 12 s and just fills the
    // gap before the second one.
    for (const int seconds : {2, 6}) {
        PlayheadAt(Sec(seconds));
        std::vector<FreezeFrame> added;
        document.AddFreezeFrame(added);
    }
    // 15 s is inside the second clip only, so this one goes there.
    PlayheadAt(Sec(15));
    std::vector<FreezeFrame> added;
    document.AddFreezeFrame(added);
    const auto oneBefore = Spans(*one);
    const auto twoBefore = Spans(*two);
    const CTimeStamp oneEnd = one->GetEnd();
    Step([&] { document.RemoveAllFreezeFrames(); });
    EXPECT_TRUE(Spans(*one).empty());
    EXPECT_TRUE(Spans(*two).empty());
    EXPECT_EQ(Show(one->GetEnd()), "10:0");
    // One undo restores the freeze frames of both clips, because their removal was a single step.
    Undo();
    EXPECT_EQ(Spans(*one), oneBefore);
    EXPECT_EQ(Spans(*two), twoBefore);
    EXPECT_EQ(Show(one->GetEnd()), Show(oneEnd));
    Redo();
    EXPECT_TRUE(Spans(*one).empty());
}

} // namespace
