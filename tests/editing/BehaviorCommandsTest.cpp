/*
 * Checks the commands that add, remove and change the behaviours of clips, through execute, undo
 * and redo. Each test builds a behaviour from presets in a shared store, issues a command inside
 * Step, then compares the phases, the loop fields and the notifications the observer recorded. The
 * commands are handed the old state by the caller, so a test copies or reads that state before it
 * issues anything. Presets have to be in the store before a behaviour is made, because phases are
 * filled by preset id.
 */
#include "editing/BehaviorCommands.h"

#include "TimedCommandTestSupport.h"
#include "document/BehaviorPresetManager.h"
#include "properties/BehaviorProperty.h"
#include "properties/BehaviorPropertyController.h"

namespace {

using Behavior = std::shared_ptr<CBehaviorProperty>;

constexpr int kInPreset = 101;
constexpr int kDuringPreset = 102;
constexpr int kOutPreset = 103;
// Shares its phase type with kDuringPreset, so the During phase can change from one preset to the
// other.
constexpr int kOtherDuringPreset = 104;

// Stills over [0 s, 10 s] and [12 s, 20 s], and a store of four presets.
class BehaviorCommandsTest : public TimedCommandTest {
protected:
    void SetUp() override {
        TimedCommandTest::SetUp();
        first = Add(Sec(0), Sec(10));
        second = Add(Sec(12), Sec(20));
        observer.Name(first.get(), "first");
        observer.Name(second.get(), "second");
        Store(kInPreset, kBehaviorIn, 3, 0.25f);
        Store(kDuringPreset, kBehaviorDuring, 4, 0.5f);
        Store(kOutPreset, kBehaviorOut, 5, 0.0f);
        Store(kOtherDuringPreset, kBehaviorDuring, 6, 0.75f);
    }
    // The preset store is a singleton and would carry these presets into the next test, so it is
    // emptied here.
    void TearDown() override {
        CBehaviorPresetManager::Instance().RemoveAll();
        TimedCommandTest::TearDown();
    }
    // Easing and speed differ from preset to preset, so a phase filled from the wrong one shows up
    // in the checks; the duration is the same throughout.
    static void Store(int id, int type, int easing, float speed) {
        auto preset = MakeSharedBehaviorData();
        preset->id = id;
        preset->type = type;
        preset->easingId = easing;
        preset->speed = speed;
        preset->duration = 2.0f;
        CBehaviorPresetManager::Instance().AddPreset(preset);
    }
    // A behaviour of the clip with the presets' phases.
    static Behavior Make(CTElement& clip, std::initializer_list<int> presets) {
        // The new behaviour knows the clip's controller but is not yet the clip's behaviour; a
        // test that needs that calls RestoreBehavior with it.
        auto behavior = std::make_shared<CBehaviorProperty>(clip.GetPropertyController(), 0);
        for (int preset : presets)
            behavior->ApplyPreset(preset);
        return behavior;
    }
    // Gives a command a record that is a separate object from the live behaviour. Null stays null,
    // which is how a clip without a behaviour is recorded.
    static Behavior Copy(CTElement& clip, const Behavior& behavior) {
        if (!behavior)
            return {};
        auto copy = std::make_shared<CBehaviorProperty>(clip.GetPropertyController(), 0);
        copy->CopyFrom(behavior.get());
        return copy;
    }
    static Behavior Of(const CTElement& clip) {
        return clip.GetPropertyController()->GetBehaviorProperty();
    }
    // The preset ids of the clip's phases, In, During, Out (0 for an empty phase).
    static std::vector<int> Phases(const Behavior& behavior) {
        // Empty phases keep their place as 0, so a behaviour with only the In preset reads {101,
        // 0, 0}. The behaviour itself is dereferenced and must not be null.
        std::vector<int> ids;
        for (const auto& phase : behavior->GetPhases())
            ids.push_back(phase ? phase->id : 0);
        return ids;
    }

    std::shared_ptr<CTImage> first;
    std::shared_ptr<CTImage> second;
};

TEST_F(BehaviorCommandsTest, ADropOfFewerPhasesIsUndoneRedoneAndUndoneAgain) {
    first->GetPropertyController()->RestoreBehavior(Make(*first, {kInPreset, kDuringPreset}));
    const Behavior record = Copy(*first, Of(*first));
    // The dropped behaviour has only an Out phase. The drop merges it into the clip's In and
    // During phases instead of replacing them, giving {101, 102, 103}.
    const Behavior dropped = Make(*first, {kOutPreset});
    auto lines = Step([&] { IssueAddBehaviorPropertyCommand({first}, {record}, dropped); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{72, 17, 7}));
    EXPECT_EQ(Phases(Of(*first)), (std::vector<int>{kInPreset, kDuringPreset, kOutPreset}));
    // The second round undoes a step that has already been redone, which would show whether the
    // first round altered the command's record.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lines = Undo();
        EXPECT_EQ(Kinds(lines), (std::vector<int>{72, 17, 7}));
        EXPECT_EQ(Phases(Of(*first)), (std::vector<int>{kInPreset, kDuringPreset, 0}));
        EXPECT_NE(Of(*first), record) << "the clip gets a clone, the record stays the command's";
        Redo();
        EXPECT_EQ(Phases(Of(*first)), (std::vector<int>{kInPreset, kDuringPreset, kOutPreset}));
    }
    EXPECT_EQ(Phases(record), (std::vector<int>{kInPreset, kDuringPreset, 0}));
}

TEST_F(BehaviorCommandsTest, RemovingTwoBehaviorsWhereOneClipHasNone) {
    first->GetPropertyController()->RestoreBehavior(Make(*first, {kInPreset}));
    const Behavior record = Copy(*first, Of(*first));
    auto lines = Step([&] {
        // Records pair with clips by position: the null in second place says that the second clip
        // had no behaviour, so undo must not give it one.
        IssueRemoveBehaviorPropertyCommand({first, second}, {record, nullptr});
    });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{72, 17, 7}));
    EXPECT_EQ(Of(*first), nullptr);
    EXPECT_EQ(Of(*second), nullptr);
    lines = Undo();
    EXPECT_EQ(Kinds(lines), (std::vector<int>{72, 17, 7}));
    // Phases dereferences the behaviour, so a null has to stop the test here.
    ASSERT_NE(Of(*first), nullptr);
    EXPECT_EQ(Phases(Of(*first)), (std::vector<int>{kInPreset, 0, 0}));
    EXPECT_EQ(Of(*second), nullptr);
    Redo();
    EXPECT_EQ(Of(*first), nullptr);
}

TEST_F(BehaviorCommandsTest, ADataUpdateUsesACopyOfThePresetAndKeepsTheLoops) {
    const Behavior behavior = Make(*first, {kDuringPreset});
    first->GetPropertyController()->RestoreBehavior(behavior);
    // 0.9 is neither preset's speed (0.5 and 0.75), so finding it after the update proves that the
    // phase kept its own.
    behavior->GetPhase(kBehaviorDuring)->speed = 0.9f;
    behavior->m_loopTime = 3.5f;
    behavior->m_loop = 4;
    behavior->m_loopForever = 0;
    observer.Name(behavior.get(), "behavior");
    const auto loops = [&] {
        return std::make_tuple(behavior->m_loopTime, behavior->m_loop, behavior->m_loopForever);
    };
    // The tuple holds values, not references, so it still has the old loop settings after the
    // commands run.
    const auto before = loops();

    auto lines = Step([&] {
        // The arguments are the phase, the old and new preset ids, then the old and new easing.
        // Easing 9 differs from the 6 stored with the new preset, so it can only come from the
        // command.
        IssueUpdateBehaviorDataCommand({behavior}, kBehaviorDuring, kDuringPreset,
                                       kOtherDuringPreset, 4, 9);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"73", "17", "11 objects=[behavior]"}));
    CBehaviorProperty::Phase during = behavior->GetPhase(kBehaviorDuring);
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(during->id, kOtherDuringPreset);
    EXPECT_EQ(during->easingId, 9);
    EXPECT_FLOAT_EQ(during->speed, 0.9f) << "the phase keeps its speed";
    EXPECT_EQ(loops(), before);

    // An identifier the store does not know empties the phase; undo fills it from the store.
    Step([&] {
        IssueUpdateBehaviorDataCommand({behavior}, kBehaviorDuring, kOtherDuringPreset, 999, 9, 2);
    });
    EXPECT_EQ(behavior->GetPhase(kBehaviorDuring), nullptr);
    EXPECT_EQ(loops(), before);
    Undo();
    // The phase was emptied and filled again, so it has to be fetched anew. Its easing is 9, the
    // command's old value, and not the 6 the store holds for this preset.
    during = behavior->GetPhase(kBehaviorDuring);
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(during->id, kOtherDuringPreset);
    EXPECT_EQ(during->easingId, 9);
    Undo();
    EXPECT_EQ(behavior->GetPhase(kBehaviorDuring)->id, kDuringPreset);
    EXPECT_EQ(behavior->GetPhase(kBehaviorDuring)->easingId, 4);
    EXPECT_EQ(loops(), before);

    // The library's presets are as they were stored.
    const auto& store = CBehaviorPresetManager::Instance();
    // Had a phase shared its object with the store, the edits above would appear here as easing 9
    // or speed 0.9.
    for (const auto& [id, easing, speed] :
         {std::make_tuple(kDuringPreset, 4, 0.5f), std::make_tuple(kOtherDuringPreset, 6, 0.75f)}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(store.FindPreset(id)->easingId, easing);
        EXPECT_FLOAT_EQ(store.FindPreset(id)->speed, speed);
    }
}

TEST_F(BehaviorCommandsTest, SpeedsAreClampedAndAMissingPhaseIsLeftAlone) {
    const Behavior withIn = Make(*first, {kInPreset});
    // Has no In phase, so the speed command finds nothing to change in it, yet the notification
    // still lists it.
    const Behavior withoutIn = Make(*second, {kOutPreset});
    observer.Name(withIn.get(), "withIn");
    observer.Name(withoutIn.get(), "withoutIn");
    struct Case {
        float requested;
        float stored;
    };
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.4f, 0.4f}}) {
        SCOPED_TRACE(c.requested);
        // Each case ends with a redo, so the next one starts from the stored value: the old speeds
        // are 0.25, then 1.0, then 0.0.
        const float old = withIn->GetPhase(kBehaviorIn)->speed;
        auto lines = Step([&] {
            IssueUpdateBehaviorSpeedCommand({withIn, withoutIn}, kBehaviorIn, old, c.requested);
        });
        EXPECT_EQ(lines, (std::vector<std::string>{"73", "17", "11 objects=[withIn,withoutIn]"}));
        EXPECT_FLOAT_EQ(withIn->GetPhase(kBehaviorIn)->speed, c.stored);
        EXPECT_EQ(withoutIn->GetPhase(kBehaviorIn), nullptr);
        Undo();
        EXPECT_FLOAT_EQ(withIn->GetPhase(kBehaviorIn)->speed, old);
        Redo();
        EXPECT_FLOAT_EQ(withIn->GetPhase(kBehaviorIn)->speed, c.stored);
    }
}

TEST_F(BehaviorCommandsTest, LoopSettingsAreLaidOutAgainOnlyByUndoAndRedo) {
    const Behavior behavior = Make(*first, {kDuringPreset});
    first->GetPropertyController()->RestoreBehavior(behavior);
    // Lays the phases out once, before the end time is overwritten with a marker.
    behavior->UpdatePhaseTimes();
    const CBehaviorProperty::Phase during = behavior->GetPhase(kBehaviorDuring);
    // A stale layout shows whether a step laid the phases out.
    during->phaseEnd = Sec(1);
    // The old values come first (forever 1, time 0, one loop), then the new ones (forever 0, time
    // 2.5, three loops).
    Step([&] { IssueUpdateBehaviorPropertyParametersCommand({behavior}, 1, 0.0f, 1, 0, 2.5f, 3); });
    EXPECT_EQ(std::make_tuple(behavior->m_loopForever, behavior->m_loopTime, behavior->m_loop),
              std::make_tuple(0, 2.5f, 3));
    EXPECT_EQ(during->phaseEnd, Sec(1)) << "Execute leaves the layout alone";
    Undo();
    EXPECT_EQ(std::make_tuple(behavior->m_loopForever, behavior->m_loopTime, behavior->m_loop),
              std::make_tuple(1, 0.0f, 1));
    EXPECT_EQ(during->phaseEnd, Sec(10)) << "looping for ever fills the clip";
    // Undo has replaced the marker with a real end time, so it is set again to show that redo does
    // its own layout.
    during->phaseEnd = Sec(1);
    Redo();
    EXPECT_EQ(behavior->m_loop, 3);
    // 3 x 2.5 s is 7.5 s, and the half second is 15 frames.
    EXPECT_EQ(during->phaseEnd, Sec(7, 15)) << "three loops of 2.5 s";
}

} // namespace
