/*
 * Checks how a behaviour lays its In, During and Out phases over a five-second clip and how those
 * phases move an image. The fixture fills the preset store, and a behaviour made from a preset
 * gets its own copy of the phase data. Tests then set loop fields or phase data and call
 * UpdatePhaseTimes, which turns durations, speeds and loops into begin and end times. Those times
 * drive FindPhaseAt, evaluation through the clip's controller, and the tooltip. Saving, loading,
 * merging and copying are checked with the same presets, so a phase time can be worked out by hand
 * from the preset's numbers.
 */
#include "PropertyTestSupport.h"
#include "document/BehaviorPresetManager.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "properties/BehaviorProperty.h"
#include "properties/BehaviorPropertyController.h"
#include "properties/ImageProperty.h"
#include "shell/MultiLanguage.h"

#include <json/json.h>

namespace {

// Times are compared as "seconds:frames" text so that a failure prints readably. At the 30 frames
// a second used here, half a second shows as "0:15".
std::string SecondsFrames(const CTimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames);
}
// A missing phase becomes "none", so one string comparison covers both an absent phase and its
// exact range, with no null check in the tests.
std::string Span(const std::shared_ptr<CBehaviorData>& phase) {
    return phase ? SecondsFrames(phase->phaseBegin) + "-" + SecondsFrames(phase->phaseEnd) : "none";
}

// The phase length comes from both numbers as duration * (1 - speed): 2 s at speed 0.5 lasts 1 s,
// and at speed 1 nothing is left.
std::shared_ptr<CBehaviorData> Preset(int id, int type, float duration, float speed,
                                      int easing = 0) {
    auto preset = MakeSharedBehaviorData();
    preset->id = id;
    preset->type = type;
    preset->duration = duration;
    preset->speed = speed;
    preset->easingId = easing;
    preset->defaultCaption = CString(L"Preset ") + CString(std::to_wstring(id).c_str());
    return preset;
}

// Presets 1 In (2 s at speed 0.5), 2 During (1 s), 3 Out (1 s), 4 a sliding In, 5 an In that
// fades to half.
class BehaviorTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        CBehaviorPresetManager& store = CBehaviorPresetManager::Instance();
        // The store is a singleton that outlives a test, so it is emptied here and again in
        // TearDown. Otherwise presets edited through Stored would leak into the next test.
        store.RemoveAll();
        store.AddPreset(Preset(1, kBehaviorIn, 2.0f, 0.5f));
        store.AddPreset(Preset(2, kBehaviorDuring, 1.0f, 0.0f));
        store.AddPreset(Preset(3, kBehaviorOut, 1.0f, 0.0f));
        auto slide = Preset(4, kBehaviorIn, 1.0f, 0.0f, 1);
        // Positions are fractions of the canvas, with 0.5 as the centre. Going from x 0 to x 1 on
        // the 1000-wide canvas gives offsets from -500 to 500, while y stays centred at offset 0.
        slide->positions = {{0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.5f}};
        store.AddPreset(slide);
        auto fade = Preset(5, kBehaviorIn, 1.0f, 0.0f);
        MotionEffect half;
        half.keyframe = 1.0f;
        half.opacity = 50;
        half.xscale = 2.0f;
        half.zrotate = 30.0f;
        fade->effects = {half};
        store.AddPreset(fade);
        document.GetCanvasSettings().width = 1000;
        document.GetCanvasSettings().height = 500;
        SetCurrentDocument(&document);
    }
    void TearDown() override {
        // The document is a member of the fixture and dies with it, so the global pointer to it
        // must be dropped first.
        SetCurrentDocument(nullptr);
        CBehaviorPresetManager::Instance().RemoveAll();
        PropertyTest::TearDown();
    }
    // Goes through the general property factory, as typed properties do, and casts the result. An
    // unknown preset id still gives a behaviour, but with no phase in it.
    std::shared_ptr<CBehaviorProperty> Make(int presetId) {
        return DynamicCastToBehaviorProperty(CPropertyController::CreateProperty(
            &clip.Controller(), kBehaviorPropertyType, presetId));
    }
    // Hands out the store's own object, not a copy. Changing it affects behaviours made afterwards
    // and leaves those already made alone.
    static std::shared_ptr<CBehaviorData> Stored(int id) {
        return CBehaviorPresetManager::Instance().FindPreset(id);
    }

    CTDocument document;
    TestElement clip{1, Sec(0), Sec(5)};
};

// In starts at the clip's begin and Out ends at the clip's end. During starts one frame after In,
// or at 0 without one, and lasts m_loop times the loop time, here 2 * 1 s.
TEST_F(BehaviorTest, PhaseLayout) {
    struct Case {
        std::vector<int> presets;
        float outDuration;
        std::string in, during, out;
    };
    // In the third case a 10 s Out does not fit beside the 1 s In. In keeps its length and Out is
    // cut to start one frame after it, at 1:1.
    const Case cases[] = {
        {{1, 2, 3}, 1.0f, "0:0-1:0", "1:1-3:1", "4:0-5:0"},
        {{1, 3}, 1.0f, "0:0-1:0", "none", "4:0-5:0"},
        {{1, 3}, 10.0f, "0:0-1:0", "none", "1:1-5:0"},
        {{2}, 1.0f, "none", "0:0-2:0", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " " + c.out);
        // The stored preset must be changed before the phases are set from it, because the
        // behaviour copies the data.
        Stored(3)->duration = c.outDuration;
        auto behavior = Make(c.presets[0]);
        for (size_t i = 1; i < c.presets.size(); ++i)
            behavior->SetPhaseData(Stored(c.presets[i])->type, Stored(c.presets[i]));
        behavior->m_loop = 2;
        behavior->m_loopForever = 0;
        // The loop fields are plain members, so writing them moves nothing until the phases are
        // laid out again.
        behavior->UpdatePhaseTimes();
        EXPECT_EQ(Span(behavior->GetPhase(0)), c.in);
        EXPECT_EQ(Span(behavior->GetPhase(1)), c.during);
        EXPECT_EQ(Span(behavior->GetPhase(2)), c.out);
    }
}

// The 10 s In is cut to the clip's 5 s. During is then placed a frame past the end with equal
// begin and end, and a lookup at that very time finds nothing.
TEST_F(BehaviorTest, AnInLongerThanTheClipLeavesNoRoomForDuring) {
    Stored(1)->speed = 0.0f;
    Stored(1)->duration = 10.0f;
    auto behavior = Make(1);
    behavior->SetPhaseData(kBehaviorDuring, Stored(2));
    behavior->UpdatePhaseTimes();
    EXPECT_EQ(Span(behavior->GetPhase(0)), "0:0-5:0");
    EXPECT_EQ(Span(behavior->GetPhase(1)), "5:1-5:1");
    EXPECT_EQ(behavior->FindPhaseAt(Sec(5, 1)), nullptr);
}

// Speed 1 leaves 2 s * (1 - 1) = 0 s. The phase object still exists with a range of 0:0-0:0, but
// even a lookup at its begin returns null, so evaluation cannot divide by its length.
TEST_F(BehaviorTest, APhaseOfNoLengthIsNeverFound) {
    Stored(1)->speed = 1.0f;
    auto behavior = Make(1);
    behavior->UpdatePhaseTimes();
    EXPECT_EQ(Span(behavior->GetPhase(0)), "0:0-0:0");
    EXPECT_EQ(behavior->FindPhaseAt(Sec(0)), nullptr);
}

TEST_F(BehaviorTest, APhaseIsTheBehavioursOwnCopy) {
    auto behavior = Make(1);
    ASSERT_NE(behavior->GetPhase(0), nullptr);
    EXPECT_NE(behavior->GetPhase(0), Stored(1));
    behavior->GetPhase(0)->speed = 0.9f;
    EXPECT_FLOAT_EQ(Stored(1)->speed, 0.5f);
    EXPECT_EQ(Make(99)->GetPhase(0), nullptr) << "an unknown preset leaves the phase empty";
}

// A controller without a behaviour still writes the member, as null. A behaviour writes an entry
// just for the phases it has, and a During entry carries the loop values and no speed.
TEST_F(BehaviorTest, ProjectFileForm) {
    Json::Value object(Json::objectValue);
    CBehaviorPropertyController none(&clip.Controller());
    none.Save(object);
    ASSERT_TRUE(object.isMember("attributesBehavior"));
    EXPECT_TRUE(object["attributesBehavior"].isNull());

    auto during = Make(2);
    during->m_loop = 3;
    during->m_loopForever = 0;
    Json::Value value(Json::objectValue);
    during->Save(value);
    EXPECT_EQ(value.getMemberNames(), std::vector<std::string>{"attributesDuringBehavior"});
    const Json::Value& entry = value["attributesDuringBehavior"];
    EXPECT_EQ(entry["ID"].asInt(), 2);
    EXPECT_DOUBLE_EQ(entry["loopTime"].asDouble(), 1.0);
    EXPECT_EQ(entry["loop"].asInt(), 3);
    // The flag is stored as a number, not a JSON boolean, so the type is checked along with the
    // value.
    EXPECT_TRUE(entry["bLoopForever"].isInt());
    EXPECT_EQ(entry["bLoopForever"].asInt(), 0);
    EXPECT_FALSE(entry.isMember("speed"));
    EXPECT_TRUE(entry.isMember("easingFunc"));
}

// Loading looks up the preset by ID, copies it and lays the saved speed and easing over the copy.
// A write into the store's object instead would alter later uses of the preset.
TEST_F(BehaviorTest, ReadingLeavesTheStoresPresetUnchanged) {
    Json::Value value(Json::objectValue);
    value["attributesInBehavior"]["ID"] = 1;
    value["attributesInBehavior"]["speed"] = 0.25;
    value["attributesInBehavior"]["easingFunc"] = 7;
    value["attributesOutBehavior"]["ID"] = 42; // not in the store: skipped
    value["attributesOutBehavior"]["speed"] = 0.0;
    CBehaviorPropertyController controller(&clip.Controller());
    EXPECT_TRUE(controller.Load(value));
    const auto behavior = controller.GetBehaviorProperty();
    ASSERT_NE(behavior, nullptr);
    ASSERT_NE(behavior->GetPhase(0), nullptr);
    EXPECT_FLOAT_EQ(behavior->GetPhase(0)->speed, 0.25f);
    EXPECT_EQ(behavior->GetPhase(0)->easingId, 7);
    EXPECT_EQ(behavior->GetPhase(2), nullptr);
    EXPECT_FLOAT_EQ(Stored(1)->speed, 0.5f);
    EXPECT_EQ(Stored(1)->easingId, 0);
    // Load lays out the phases itself, with no call to UpdatePhaseTimes here: 2 s * (1 - 0.25) =
    // 1.5 s, which is 1:15.
    EXPECT_EQ(Span(behavior->GetPhase(0)), "0:0-1:15");
}

TEST_F(BehaviorTest, SaveAndLoadRoundTripThroughTheElement) {
    auto behavior = Make(1);
    behavior->SetPhaseData(kBehaviorDuring, Stored(2));
    behavior->SetPhaseData(kBehaviorOut, Stored(3));
    behavior->m_loop = 4;
    behavior->m_loopForever = 0;
    behavior->m_loopTime = 0.5f;
    behavior->GetPhase(2)->speed = 0.5f;
    behavior->UpdatePhaseTimes();
    // Out takes 1 s * (1 - 0.5) = 15 frames, counted back from the clip's end at 5:0.
    EXPECT_EQ(Span(behavior->GetPhase(2)), "4:15-5:0");
    clip.Controller().RestoreBehavior(behavior);
    Json::Value object(Json::objectValue);
    clip.Controller().Save(object);

    // The second clip has the same range as the first, so equal spans show that the saved values
    // are enough to rebuild the layout.
    TestElement other{2, Sec(0), Sec(5)};
    other.Controller().Load(object);
    const auto read = other.Controller().GetBehaviorProperty();
    ASSERT_NE(read, nullptr);
    for (int phase = 0; phase < 3; ++phase) {
        SCOPED_TRACE(phase);
        ASSERT_NE(read->GetPhase(phase), nullptr);
        EXPECT_EQ(read->GetPhase(phase)->id, behavior->GetPhase(phase)->id);
        EXPECT_FLOAT_EQ(read->GetPhase(phase)->speed, behavior->GetPhase(phase)->speed);
        EXPECT_EQ(Span(read->GetPhase(phase)), Span(behavior->GetPhase(phase)));
    }
    EXPECT_EQ(read->m_loop, 4);
    EXPECT_EQ(read->m_loopForever, 0);
    EXPECT_FLOAT_EQ(read->m_loopTime, 0.5f);

    // A version-3 element reads no behaviour.
    TestElement old{3, Sec(0), Sec(5)};
    old.Controller().LoadV3(object);
    EXPECT_EQ(old.Controller().GetBehaviorProperty(), nullptr);
}

TEST_F(BehaviorTest, EvaluationMovesTheImage) {
    const auto Laid = [this](int presetId) {
        auto behavior = Make(presetId);
        behavior->UpdatePhaseTimes();
        return behavior;
    };
    // Only the In phase is present, covering 0:0-1:0, so the 2 s sample below falls outside it
    // although it is inside the clip.
    clip.Controller().RestoreBehavior(Laid(4));
    const auto image = MakeSharedImageProperty(&clip.Controller());
    image->m_opacity = 80;
    // Inside a phase the result is a changed image, and the source keeps its own offset. Outside,
    // the same pointer comes back, which lets the tests compare identity.
    const auto at = [&](CTimeStamp t) { return clip.Controller().ApplyBehaviorAt(image, t); };
    EXPECT_FLOAT_EQ(at(Sec(0))->m_transform.xoffset, -500.0f);
    EXPECT_NEAR(at(Sec(0, 15))->m_transform.xoffset, 0.0f, 1e-3);
    // One frame before the end the slide is near +500 but not there yet. The bounds are loose
    // because the preset uses an easing, so the exact value depends on its curve.
    const float late = at(Sec(0, 29))->m_transform.xoffset;
    EXPECT_GT(late, 400.0f);
    EXPECT_LT(late, 500.0f);
    EXPECT_EQ(at(Sec(2)), image) << "outside every phase the image itself";
    EXPECT_EQ(at(Sec(6)), image) << "outside the clip";
    EXPECT_EQ(image->m_transform.xoffset, 0.0f);

    clip.Controller().RestoreBehavior(Laid(5));
    // Frame 10 is a third of the way to the preset's lone keyframe at 1.0, yet the keyframe's
    // values already apply in full. Opacity multiplies the image's own: 80 * 50 / 100 = 40.
    const auto faded = at(Sec(0, 10));
    EXPECT_EQ(faded->m_opacity, 40);
    EXPECT_FLOAT_EQ(faded->m_transform.xscale, 2.0f);
    EXPECT_FLOAT_EQ(faded->m_transform.zrotatevalue, 30.0f);
    EXPECT_FLOAT_EQ(faded->m_transform.yoffset, 0.0f);
}

TEST_F(BehaviorTest, DuringLoops) {
    auto behavior = Make(2);
    auto slide = Preset(6, kBehaviorDuring, 1.0f, 0.0f);
    slide->positions = {{0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.5f}};
    // SetPhaseData takes the data directly, so preset 6 need not be in the store. It replaces the
    // During phase that came from preset 2.
    behavior->SetPhaseData(kBehaviorDuring, slide);
    behavior->m_loop = 2;
    behavior->m_loopForever = 0;
    behavior->UpdatePhaseTimes();
    clip.Controller().RestoreBehavior(behavior);
    const auto image = MakeSharedImageProperty(&clip.Controller());
    const auto x = [&](CTimeStamp t) {
        return clip.Controller().ApplyBehaviorAt(image, t)->m_transform.xoffset;
    };
    // Two loops of 1 s fill 0:0-2:0. Frame 15 is the middle of the first loop and 1:15 the middle
    // of the second, so both give the centre, while 1:0 already belongs to the second loop's
    // start.
    EXPECT_FLOAT_EQ(x(Sec(0, 15)), 0.0f);
    EXPECT_FLOAT_EQ(x(Sec(1, 15)), 0.0f) << "the second loop starts over";
    EXPECT_FLOAT_EQ(x(Sec(1)), -500.0f);

    // A loop under one frame counts as one frame rather than dividing by nothing.
    behavior->m_loopTime = 0.01f;
    behavior->m_loop = 100;
    behavior->UpdatePhaseTimes();
    EXPECT_FLOAT_EQ(x(Sec(0, 0)), -500.0f);
    EXPECT_FLOAT_EQ(x(Sec(0, 1)), -500.0f);

    // Looping forever runs the motion once across the whole room.
    behavior->m_loopForever = 1;
    behavior->UpdatePhaseTimes();
    EXPECT_EQ(Span(behavior->GetPhase(1)), "0:0-5:0");
    // 2:15 is half of the 5 s span, so the single run of the motion is at the centre.
    EXPECT_NEAR(x(Sec(2, 15)), 0.0f, 1e-3);
}

// Halving the clip from 5 s to 2:15 at factor 2 halves In and Out to 15 frames and the loop time
// to 0.5 s. During again starts a frame after In, at 0:16, and runs 15 frames to 1:1.
TEST_F(BehaviorTest, ASpeedChangeScalesThePhases) {
    auto behavior = Make(1);
    behavior->SetPhaseData(kBehaviorOut, Stored(3));
    behavior->SetPhaseData(kBehaviorDuring, Stored(2));
    behavior->m_loopForever = 0;
    behavior->m_loop = 1;
    behavior->UpdatePhaseTimes();
    clip.SetEnd(Sec(2, 15));
    behavior->OnRangeChanged(Sec(0), Sec(5), Sec(0), Sec(2, 15), 1.0, 2.0);
    EXPECT_EQ(Span(behavior->GetPhase(0)), "0:0-0:15");
    EXPECT_EQ(Span(behavior->GetPhase(2)), "2:0-2:15");
    EXPECT_FLOAT_EQ(behavior->m_loopTime, 0.5f);
    EXPECT_EQ(Span(behavior->GetPhase(1)), "0:16-1:1");
}

TEST_F(BehaviorTest, TooltipPicksThePhaseUnderTheMouse) {
    auto behavior = Make(1);
    behavior->SetPhaseData(kBehaviorDuring, Stored(2));
    behavior->SetPhaseData(kBehaviorOut, Stored(3));
    behavior->UpdatePhaseTimes();
    clip.Place(100, 0, 500, 60);
    behavior->CalcLayout(RECT{});
    // The phases are hit by their place in the bar, so the points are offsets from its left edge:
    // 14 lands on In, 20 on During and 30 on Out.
    const int left = behavior->GetBarRect().left;
    EXPECT_EQ(behavior->FormatTooltip(POINT{left + 14, 5}), behavior->GetPhase(0));
    EXPECT_EQ(behavior->GetTooltip(),
              CString(L"Name:       Preset 1\nStart time: 0:00:00;00\nDuration:   0:00:01;00\n"
                      L"Media type: Behavior"));
    EXPECT_EQ(behavior->FormatTooltip(POINT{left + 20, 5}), behavior->GetPhase(1));
    EXPECT_EQ(behavior->FormatTooltip(POINT{left + 30, 5}), behavior->GetPhase(2));
    // Passing null removes the phase. Pointing at its old place then returns null and leaves the
    // last tooltip text as it was.
    behavior->SetPhaseData(kBehaviorOut, nullptr);
    const CString before = behavior->GetTooltip();
    EXPECT_EQ(behavior->FormatTooltip(POINT{left + 30, 5}), nullptr);
    EXPECT_EQ(behavior->GetTooltip(), before);
}

TEST_F(BehaviorTest, ControllerPreviewAndMerge) {
    CPropertyController& controller = clip.Controller();
    EXPECT_TRUE(controller.PreviewBehaviorDrop(1));
    ASSERT_NE(controller.GetBehaviorDropPreview(), nullptr);
    EXPECT_EQ(controller.GetBehaviorDropPreview()->IsPreview(), 1);
    controller.ClearDropPreview(9);
    EXPECT_EQ(controller.GetBehaviorDropPreview(), nullptr);

    controller.ApplyBehavior(Make(3));
    EXPECT_FALSE(controller.PreviewBehaviorDrop(3)) << "the same phases show nothing new";
    // Applying a behaviour merges it into the committed one: the new In is added and the Out from
    // preset 3 stays.
    controller.ApplyBehavior(Make(1));
    const auto committed = controller.GetBehaviorProperty();
    ASSERT_NE(committed, nullptr);
    EXPECT_NE(committed->GetPhase(0), nullptr);
    EXPECT_NE(committed->GetPhase(2), nullptr);
    EXPECT_TRUE(controller.PreviewBehaviorDrop(2));
    EXPECT_EQ(controller.GetBehaviorDropPreview()->GetPhase(0), committed->GetPhase(0))
        << "the preview shares the committed phases it lacks";

    TestElement copy{2, Sec(0), Sec(5)};
    copy.Controller().CopyFrom(controller);
    ASSERT_NE(copy.Controller().GetBehaviorProperty(), nullptr);
    // Sharing phases is limited to the preview. A copied clip gets phase objects of its own, so
    // editing one clip cannot change the other.
    EXPECT_NE(copy.Controller().GetBehaviorProperty()->GetPhase(0), committed->GetPhase(0));
    EXPECT_EQ(copy.Controller().GetBehaviorProperty()->GetPhase(2)->id, 3);
}

} // namespace
