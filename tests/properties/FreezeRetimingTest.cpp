/*
 * Checks how a clip is retimed when freeze frames are added, removed or resized, and how undo and
 * redo take that back. The fixture holds a clip over a test sound. Its helpers first change the
 * freeze frame itself or the clip's freeze-frame list, then call the controller's matching Apply
 * function, which moves the clip's ends and what lies on it. Apply writes the old transition
 * durations to a record and appends swapped properties to the caller's lists. The Revert functions
 * replay a change from that record, so one record must stay with its change through every undo and
 * redo.
 */
#include "AnimationTestSupport.h"
#include "TransitionTestSupport.h"
#include "document/ElementTypes.h"
#include "document/TImage.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "tests/document/PaintTestSupport.h"
#include "tests/document/SoundClipSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using FreezeFrame = std::shared_ptr<CFreezeFrameProperty>;
using Durations = CPropertyController::TransitionDurations;

// What a video clip brings to the retiming: a picture with transitions and animations, freeze
// frames and sound.
class FreezeClip : public CTAudioStream {
public:
    // The controller is created in this body, not by the base constructor, because only here do
    // virtual calls reach the overrides below. Whatever the controller asks of the clip while it
    // is being built then gets this class's answers, and the type is already set.
    FreezeClip(CTDocument* document, CMediaInfo* item) : CTAudioStream(nullptr, document, item) {
        m_type = kElementVideo;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    // Runs ahead of the base destructor, while the object is still a complete FreezeClip.
    ~FreezeClip() override { StopWaveformWatcher(); }
    int HasImageProperty() const override { return 1; }
    int CanAddTransition() const override { return 1; }
    int SupportsFreezeFrame() const override { return 1; }

    // Writes the four times straight into the fields. Nothing is retimed, so layers, transitions
    // and freeze frames already on the clip keep their own times, and the caller must pass values
    // that fit together: with speed 2, 10 s on the timeline need 20 s of media between in point
    // and internal end.
    void Span(CTimeStamp begin, CTimeStamp end, CTimeStamp in, CTimeStamp internalEnd) {
        m_begin = begin;
        m_end = end;
        m_inPoint = in;
        m_internalEnd = internalEnd;
    }
    void Place(int x, int y, int width, int height) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
    }
    // This accessor and the two after it dereference without a check. They suit this clip, which
    // has the audio and freeze-frame parts; the still image tested near the end has neither, so
    // that test works on its controller directly.
    CPropertyController& Controller() const { return *GetPropertyController(); }
    CAudioProperty& Audio() const { return *GetAudioProperty(); }
    CFreezeFramePropertyController& Freezes() const {
        return *GetPropertyController()->m_freezeFrameController;
    }
};

// The lists a freeze-frame command keeps.
struct Replaced {
    CPropertyController::LayerProperties removedLayers, addedLayers;
    CPropertyController::AnimationRanges removedAnimations, addedAnimations;
};

// What the retiming may change on the clip, for before-and-after comparisons.
struct ClipState {
    CTimeStamp begin, end, internalEnd;
    // Stays at 1.0 when the clip has no clip-speed property.
    double factor = 1.0;
    std::vector<std::pair<CTimeStamp, CTimeStamp>> layers;
    std::vector<CTimeStamp> freezeBegins;
    CTimeStamp beginTransition, endTransition;

    // Memberwise and exact, the factor included, so an undo has to give back the very same double
    // and not just a close one.
    bool operator==(const ClipState&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ClipState. It makes a failed comparison readable.
void PrintTo(const ClipState& s, std::ostream* os) {
    const auto time = [os](const CTimeStamp& t) { PrintTo(t, os); };
    *os << "[";
    time(s.begin);
    *os << ", ";
    time(s.end);
    *os << "] internal end ";
    time(s.internalEnd);
    *os << " x" << s.factor << " layers";
    for (const auto& layer : s.layers) {
        *os << " (";
        time(layer.first);
        *os << ", ";
        time(layer.second);
        *os << ")";
    }
    *os << " freezes";
    for (const auto& begin : s.freezeBegins) {
        *os << " ";
        time(begin);
    }
    *os << " transitions ";
    time(s.beginTransition);
    *os << " / ";
    time(s.endTransition);
}

// One envelope point reduced to its values, so two envelopes can be compared without comparing
// point objects.
struct PointState {
    CTimeStamp time;
    int percent;
    bool operator==(const PointState&) const = default;
};

// A clip [0 s, 10 s] playing its media from 1 s (internal end 11 s), laid out 1000 x 60 at the
// top of the track area of a document's view, over a 30 s sound.
class FreezeRetimingTest : public PropertyTest {
public:
    // The view is attached before the clip is built on the document. The in point of 1 s differs
    // from the begin of 0 s on purpose of the checks: an internal end computed without the in
    // point would come out 1 s short.
    void SetUp() override {
        PropertyTest::SetUp();
        document.SetView(&view);
        clip = std::make_unique<FreezeClip>(&document, sound.item.get());
        clip->Span(Sec(0), Sec(10), Sec(1), Sec(11));
        clip->Place(0, 0, 1000, 60);
    }
    // Reverse order of SetUp: the clip goes while the document still has its view, then the view
    // is detached.
    void TearDown() override {
        clip.reset();
        document.SetView(nullptr);
        PropertyTest::TearDown();
    }
    CPropertyController& Controller() const { return clip->Controller(); }

    // Builds a freeze frame for the current clip's controller without putting it in the clip's
    // list. Tests that replace the clip must therefore call this after the replacement, or the
    // freeze frame belongs to the old controller.
    FreezeFrame NewFreeze(CTimeStamp begin, CTimeStamp end) const {
        auto freeze = std::dynamic_pointer_cast<CFreezeFrameProperty>(
            CPropertyController::CreateProperty(&Controller(), kFreezeFrameType, -1));
        freeze->SetRange(begin, end);
        return freeze;
    }
    // A freeze frame already in the clip's list.
    FreezeFrame HeldFreeze(CTimeStamp begin, CTimeStamp end) const {
        FreezeFrame freeze = NewFreeze(begin, end);
        // Only the list changes here; the clip keeps its length. A test that removes a held freeze
        // frame from the 10 s clip thus starts at 10 s, not at 10 s plus the freeze length.
        EXPECT_TRUE(clip->Freezes().AddFreezeFrame(freeze));
        return freeze;
    }
    // A clip-speed property over the whole clip; the clip plays factor x its length.
    CClipSpeedProperty& AddSpeed(double factor) const {
        auto speed = std::make_shared<CClipSpeedProperty>(&Controller());
        // The range is read from the clip now, so Span has to come first. The internal end is not
        // adapted to the factor; a test that compares against the starting state must set a
        // matching one itself.
        speed->SetRange(clip->GetBegin(), clip->GetEnd());
        speed->m_speedFactor = factor;
        Controller().AddLayerProperty(speed, -1);
        // The reference stays valid only as long as the controller keeps the property, so it must
        // not be used after the clip is replaced.
        return *speed;
    }
    std::shared_ptr<CFilterProperty> AddFilter(CTimeStamp begin, CTimeStamp end) const {
        auto filter = CPropertyController::CreateFilterProperty(&Controller(), 1);
        filter->SetRange(begin, end);
        Controller().AddLayerProperty(filter, -1);
        return filter;
    }
    // Direction 0 installs the half as the begin transition, any other value as the end
    // transition. TransitionDurations reads them back with the same 0 and 1.
    Transition AddTransition(int direction, CTimeStamp duration) const {
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&Controller(), kTransitionPropertyType, 10));
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(duration);
        CTransitionPropertyController& transitions = *Controller().GetTransitionController();
        if (direction == 0)
            transitions.SetBegin(half);
        else
            transitions.SetEnd(half);
        return half;
    }
    // A missing transition counts as a default time stamp, so clips without transitions compare
    // equal too.
    std::pair<CTimeStamp, CTimeStamp> TransitionDurations() const {
        const auto begin = Controller().GetTransitionAt(0);
        const auto end = Controller().GetTransitionAt(1);
        return {begin ? begin->GetDuration() : CTimeStamp(),
                end ? end->GetDuration() : CTimeStamp()};
    }
    // The freeze frames to watch are passed in rather than read from the clip's list, because
    // removing them takes them off that list while their begin still has to be checked.
    ClipState State(const std::vector<FreezeFrame>& watched) const {
        ClipState s;
        s.begin = clip->GetBegin();
        s.end = clip->GetEnd();
        s.internalEnd = clip->GetInternalEnd();
        if (const CClipSpeedProperty* speed = Controller().FindClipSpeedProperty())
            s.factor = speed->m_speedFactor;
        for (const auto& layer : Controller().m_layers)
            s.layers.emplace_back(layer->GetBegin(), layer->GetEnd());
        for (const auto& freeze : watched)
            s.freezeBegins.push_back(freeze->m_begin);
        std::tie(s.beginTransition, s.endTransition) = TransitionDurations();
        return s;
    }
    // Copies times and percentages, so a snapshot taken before a change does not follow the points
    // when they move.
    std::vector<PointState> Points() const {
        std::vector<PointState> out;
        for (const auto& point : clip->Audio().GetPoints())
            out.push_back({point->time, point->percent});
        return out;
    }

    // The caller's part of each change, as the freeze-frame commands do it.
    void Add(const FreezeFrame& freeze, Durations& record) {
        // The list is updated before the controller is called, here and in Remove and RemoveAll.
        // The record receives the transition durations from before the change.
        clip->Freezes().AddFreezeFrame(freeze);
        Controller().ApplyAddFreezeFrame(freeze, lists.removedLayers, lists.addedLayers,
                                         lists.removedAnimations, lists.addedAnimations, record);
    }
    void Remove(const FreezeFrame& freeze, Durations& record) {
        clip->Freezes().RemoveFreezeFrame(freeze);
        Controller().ApplyRemoveFreezeFrame(freeze, lists.removedLayers, lists.addedLayers,
                                            lists.removedAnimations, lists.addedAnimations, record);
    }
    std::vector<FreezeFrame> RemoveAll(Durations& record) {
        // This has to be a copy: the list is cleared on the next line, while the controller and a
        // later undo still need the freeze frames.
        std::vector<FreezeFrame> taken = clip->Freezes().GetFreezeFrames();
        clip->Freezes().m_freezeFrames.clear();
        Controller().ApplyRemoveAllFreezeFrames(taken, lists.removedLayers, lists.addedLayers,
                                                lists.removedAnimations, lists.addedAnimations,
                                                record);
        return taken;
    }
    void Resize(const FreezeFrame& freeze, CTimeStamp duration, Durations& record) {
        // The old end must be saved before the duration is set, since the controller works out the
        // change from the difference between the old end and the new one.
        const CTimeStamp previousEnd = freeze->m_end;
        SetFreezeFrameDuration(freeze, duration);
        Controller().ApplyFreezeFrameDuration(freeze, previousEnd, lists.removedLayers,
                                              lists.addedLayers, lists.removedAnimations,
                                              lists.addedAnimations, record);
    }
    // Serves undo and redo alike. There is no direction argument: whether the clip grows or
    // shrinks follows from the new end lying after or before the previous one. The lists of
    // replaced properties are not involved.
    void ReplayResize(const FreezeFrame& freeze, CTimeStamp duration, Durations& record) {
        const CTimeStamp previousEnd = freeze->m_end;
        SetFreezeFrameDuration(freeze, duration);
        Controller().RevertFreezeFrameDuration(freeze, previousEnd, record);
    }

    RecordingTrackView view;
    CTDocument document;
    ProbedSound sound{30.0};
    // Declared after the view, the document and the sound, so that it is destroyed before them; it
    // is built on pointers to the document and the sound's item.
    std::unique_ptr<FreezeClip> clip;
    // Never cleared between the changes of one test, so entries pile up over several calls.
    Replaced lists;
};

// --- lengths --------------------------------------------------------------------------------

TEST_F(FreezeRetimingTest, TheClipChangesByTheFreezeLengthInWholeFrames) {
    enum Kind { kAdd, kRemove, kResize };
    struct Case {
        const char* name;
        Kind kind;
        CTimeStamp freezeEnd; // freeze frames begin at 4 s
        CTimeStamp newEnd;    // the resized freeze frame's end
        CTimeStamp clipEnd;
    };
    // Lengths are rounded to the nearest frame, at 30 frames a second. In the last case the end
    // moves from 6 s back to 5 s 28 f 400 t, which is 1 frame and 600 thousandths; that rounds to
    // 2 frames, and 10 s less 2 frames is 9 s 28 f.
    const Case cases[] = {
        {"two seconds added", kAdd, Sec(6), {}, Sec(12)},
        {"600 thousandths add a frame", kAdd, CTimeStamp(6, 0, 600), {}, Sec(12, 1)},
        {"400 thousandths add none", kAdd, CTimeStamp(6, 0, 400), {}, Sec(12)},
        {"two seconds removed", kRemove, Sec(6), {}, Sec(8)},
        {"600 thousandths removed as a frame", kRemove, CTimeStamp(6, 0, 600), {}, Sec(7, 29)},
        {"lengthened by one second", kResize, Sec(6), Sec(7), Sec(11)},
        {"shortened by one second", kResize, Sec(6), Sec(5), Sec(9)},
        {"shortened by a frame and 600 thousandths", kResize, Sec(6), CTimeStamp(5, 28, 400),
         Sec(9, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip is reused, so its times and its freeze-frame list are put back for each case.
        // Otherwise the length left by one case would be the start of the next.
        clip->Span(Sec(0), Sec(10), Sec(1), Sec(11));
        clip->Freezes().m_freezeFrames.clear();
        Durations record;
        if (c.kind == kAdd) {
            Add(NewFreeze(Sec(4), c.freezeEnd), record);
        } else if (c.kind == kRemove) {
            Remove(HeldFreeze(Sec(4), c.freezeEnd), record);
        } else {
            const FreezeFrame freeze = HeldFreeze(Sec(4), c.freezeEnd);
            // The table gives an end but Resize takes a duration, hence the subtraction of the
            // common begin at 4 s.
            Resize(freeze, c.newEnd.Minus(Sec(4)), record);
        }
        EXPECT_EQ(clip->GetBegin(), Sec(0));
        EXPECT_EQ(clip->GetEnd(), c.clipEnd);
        // Without clip speed the media runs on with the timeline.
        EXPECT_EQ(clip->GetInternalEnd(), Sec(1).Plus(c.clipEnd));
    }
}

// The sum is rounded, not each length. Both freeze frames last 1 s and 300 thousandths; rounded
// one by one they would give 2 s, but together they make 2 s and 600 thousandths, which rounds up
// to 2 s and a frame.
TEST_F(FreezeRetimingTest, RemovingAllShortensByTheirSumAndShiftsNoFreezeFrame) {
    const FreezeFrame first = HeldFreeze(Sec(2), CTimeStamp(3, 0, 300));
    const FreezeFrame second = HeldFreeze(Sec(6), CTimeStamp(7, 0, 300));
    // A freeze frame the command does not take stays where it is.
    const FreezeFrame other = NewFreeze(Sec(8), Sec(9));
    const std::vector<FreezeFrame> all{first, second};
    // Assigned directly to hold a list that is longer than what the command takes. RemoveAll would
    // take the third freeze frame as well, so the controller is called without that helper.
    clip->Freezes().m_freezeFrames = {first, second, other};
    Durations record;
    Controller().ApplyRemoveAllFreezeFrames(all, lists.removedLayers, lists.addedLayers,
                                            lists.removedAnimations, lists.addedAnimations, record);
    // 2 s and 600 thousandths: 2 s and a frame.
    EXPECT_EQ(clip->GetEnd(), Sec(7, 29));
    EXPECT_EQ(other->m_begin, Sec(8));
    EXPECT_EQ(second->m_begin, Sec(6));
    EXPECT_EQ(first->m_begin, Sec(2));
    // An empty list changes nothing.
    Controller().ApplyRemoveAllFreezeFrames({}, lists.removedLayers, lists.addedLayers,
                                            lists.removedAnimations, lists.addedAnimations, record);
    EXPECT_EQ(clip->GetEnd(), Sec(7, 29));
}

// What counts as later is judged by time, and the shift is the rounded change, the same amount by
// which the clip's end moves.
TEST_F(FreezeRetimingTest, LaterFreezeFramesMoveByTheChange) {
    const FreezeFrame earlier = HeldFreeze(Sec(1), Sec(2));
    const FreezeFrame later = HeldFreeze(Sec(7), Sec(8));
    Durations record;
    const FreezeFrame added = NewFreeze(Sec(4), CTimeStamp(5, 0, 600));
    // The length of 1 s and 600 thousandths rounds to 1 s and a frame, so 7 s becomes 8 s 1 f and
    // the clip ends at 11 s 1 f.
    Add(added, record);
    EXPECT_EQ(earlier->m_begin, Sec(1));
    EXPECT_EQ(later->m_begin, Sec(8, 1));
    EXPECT_EQ(later->m_end, Sec(9, 1));
    EXPECT_EQ(later->GetPositionInClip(), Sec(8, 1));
    // The end goes from 5 s 0 f 600 t to 7 s, a change of 1 s 29 f 400 t that rounds down to 1 s
    // 29 f. That brings 8 s 1 f to exactly 10 s, so the earlier rounding up is made good and
    // removing the full 3 s ends at the starting values.
    Resize(added, Sec(3), record);
    EXPECT_EQ(later->m_begin, Sec(10));
    Remove(added, record);
    EXPECT_EQ(later->m_begin, Sec(7));
    EXPECT_EQ(clip->GetEnd(), Sec(10));
}

// --- speed ----------------------------------------------------------------------------------

TEST_F(FreezeRetimingTest, TheSpeedFactorIsRecomputedFromTheNewSpans) {
    struct Case {
        const char* name;
        double factor;
        CTimeStamp freezeEnd; // begins at 4 s
        CTimeStamp clipEnd;
        CTimeStamp internalEnd;
        double expected;
    };
    const Case cases[] = {
        // 12 s at 2: 24 s of media from 1 s.
        {"even", 2.0, Sec(6), Sec(12), Sec(25), 2.0},
        // 301 frames at 1.5 play 451.5 frames, which round to 452.
        {"rounded to frames", 1.5, Sec(4, 1), Sec(10, 1), Sec(16, 2), 452.0 / 301.0},
        // 330 frames at 0.7 play 231 frames.
        {"slow", 0.7, Sec(5), Sec(11), Sec(8, 21), 231.0 / 330.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clip for each case, because AddSpeed would otherwise put a second speed property
        // beside the first, whose factor was already recomputed.
        clip = std::make_unique<FreezeClip>(&document, sound.item.get());
        clip->Span(Sec(0), Sec(10), Sec(1), Sec(11));
        CClipSpeedProperty& speed = AddSpeed(c.factor);
        Durations record;
        Add(NewFreeze(Sec(4), c.freezeEnd), record);
        EXPECT_EQ(clip->GetEnd(), c.clipEnd);
        EXPECT_EQ(clip->GetInternalEnd(), c.internalEnd);
        EXPECT_DOUBLE_EQ(speed.m_speedFactor, c.expected);
        EXPECT_EQ(speed.m_end, c.clipEnd);
        EXPECT_EQ(speed.m_begin, Sec(0));
    }
}

// The freeze frame covers the whole clip, so its removal leaves zero frames. Recomputing the
// factor would divide by that length, so it has to stay at 1.5 while the property's range still
// shrinks with the clip.
TEST_F(FreezeRetimingTest, AClipLeftWithoutLengthKeepsItsSpeed) {
    clip->Span(Sec(0), Sec(2), Sec(0), Sec(3));
    CClipSpeedProperty& speed = AddSpeed(1.5);
    Durations record;
    Remove(HeldFreeze(Sec(0), Sec(2)), record);
    EXPECT_EQ(clip->GetEnd(), Sec(0));
    EXPECT_DOUBLE_EQ(speed.m_speedFactor, 1.5);
    EXPECT_EQ(speed.m_end, Sec(0));
}

// The freeze frame is [4 s, 6 s]. The filter at [6 s, 8 s] and the animation at [6 s, 7 s] start
// at or after its begin, so each is swapped for a copy 2 s later, while the filter at [1 s, 2 s]
// stays the same object. The layer itself spans the whole clip, now 12 s.
TEST_F(FreezeRetimingTest, LayersTakeTheNewRangeAndReportWhatTheyReplaced) {
    const auto before = AddFilter(Sec(1), Sec(2));
    const auto after = AddFilter(Sec(6), Sec(8));
    const auto range = MakeRange(Controller(), Sec(6), Sec(7));
    Controller().AddAnimation(range);
    // The caller's lists are appended to, not replaced.
    lists.removedLayers.push_back(nullptr);
    Durations record;
    Add(NewFreeze(Sec(4), Sec(6)), record);
    const auto layer = Controller().FindLayer(FilterLayerType(1));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetBegin(), Sec(0));
    EXPECT_EQ(layer->GetEnd(), Sec(12));
    // The size of two is the null entry put in beforehand plus the one filter replaced.
    ASSERT_EQ(lists.removedLayers.size(), 2u);
    EXPECT_EQ(lists.removedLayers[1], after);
    ASSERT_EQ(lists.addedLayers.size(), 1u);
    EXPECT_EQ(lists.addedLayers[0]->m_begin, Sec(8));
    EXPECT_EQ(lists.addedLayers[0]->m_end, Sec(10));
    EXPECT_EQ(before->m_begin, Sec(1));
    ASSERT_EQ(lists.removedAnimations.size(), 1u);
    EXPECT_EQ(lists.removedAnimations[0], range);
    ASSERT_EQ(lists.addedAnimations.size(), 1u);
    EXPECT_EQ(Span(*lists.addedAnimations[0]), SpanOf(Sec(8), Sec(9)));
    // A replay only re-times the ranges: the replaced properties are the caller's to swap.
    Controller().RevertAddFreezeFrame(NewFreeze(Sec(4), Sec(6)), record, 1);
    // The layer is back at the clip's 10 s, yet the animation stays at [8 s, 9 s] and the lists
    // have not grown. A caller that undoes a change must swap the listed properties back on its
    // own.
    EXPECT_EQ(layer->GetEnd(), Sec(10));
    EXPECT_EQ(Spans(Controller().GetAnimationController()->GetRanges()), SpanOf(Sec(8), Sec(9)));
    EXPECT_EQ(lists.addedLayers.size(), 1u);
}

// --- undo and redo ----------------------------------------------------------------------------

// One freeze-frame change with the caller's steps of its execute, undo and redo.
struct ReplayCase {
    const char* name;
    // The steps take the base fixture because FreezeReplayTest is declared further down and needs
    // this type complete as its parameter. Each step casts down, which holds since the test body
    // passes itself.
    std::function<void(FreezeRetimingTest&, Durations&)> apply, undo, redo;
    CTimeStamp clipEnd;    // after apply
    CTimeStamp laterBegin; // of the freeze frame at 7 s, after apply
};

// Without this overload GoogleTest would print the raw bytes of the struct, as it holds function
// objects.
void PrintTo(const ReplayCase& c, std::ostream* os) {
    *os << c.name;
}

class FreezeReplayTest : public FreezeRetimingTest,
                         public ::testing::WithParamInterface<ReplayCase> {
public:
    // [4 s, 5 s 0 f 600 t] (held unless added) and [7 s, 8 s], 1 s transitions at both ends,
    // clip speed 2 with the media running to 21 s, a filter over [6 s, 9 s].
    void Prepare(bool holdFreeze) {
        // The media end matches the speed: 10 s at 2 is 20 s from the in point of 1 s. A factor of
        // 2 also keeps every media length in whole frames, so recomputing gives exactly 2 again
        // and the exact comparison with the starting state can hold.
        clip->Span(Sec(0), Sec(10), Sec(1), Sec(21));
        AddSpeed(2.0);
        AddFilter(Sec(6), Sec(9));
        AddTransition(0, Sec(1));
        AddTransition(1, Sec(1));
        freeze = holdFreeze ? HeldFreeze(Sec(4), CTimeStamp(5, 0, 600))
                            : NewFreeze(Sec(4), CTimeStamp(5, 0, 600));
        later = HeldFreeze(Sec(7), Sec(8));
    }
    // Only the later freeze frame is watched, since the one under test is the object being
    // changed.
    ClipState Now() const { return State({later}); }

    FreezeFrame freeze;
    FreezeFrame later;
    // Filled by the apply step of "remove all" and needed by its undo and redo.
    std::vector<FreezeFrame> taken;
};

TEST_P(FreezeReplayTest, UndoRestoresAndRedoRepeatsTheClip) {
    const ReplayCase& c = GetParam();
    // The name decides the setup: for "add" the freeze frame must not be in the list yet. Renaming
    // that case without changing this line would start it from the wrong state.
    Prepare(std::string(c.name) != "add");
    const ClipState before = Now();
    Durations record;
    c.apply(*this, record);
    const ClipState applied = Now();
    EXPECT_EQ(applied.end, c.clipEnd);
    ASSERT_EQ(applied.freezeBegins.size(), 1u);
    EXPECT_EQ(applied.freezeBegins[0], c.laterBegin);
    // Both layers, speed and filter, must cover the whole clip after the change, even though the
    // filter itself covers only part of it.
    for (const auto& layer : applied.layers)
        EXPECT_EQ(layer, std::make_pair(Sec(0), c.clipEnd));
    // The second round starts from what the first redo left, record included. A replay that failed
    // to leave the record ready for the opposite step would pass once and fail here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        c.undo(*this, record);
        EXPECT_EQ(Now(), before);
        c.redo(*this, record);
        EXPECT_EQ(Now(), applied);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FreezeReplayTest,
    ::testing::Values(
        ReplayCase{"add",
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.Add(self.freeze, r);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.clip->Freezes().RemoveFreezeFrame(self.freeze);
                       // The last argument of the Revert calls picks the direction: 1 undoes the
                       // change, 0 repeats it.
                       self.Controller().RevertAddFreezeFrame(self.freeze, r, 1);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.clip->Freezes().AddFreezeFrame(self.freeze);
                       self.Controller().RevertAddFreezeFrame(self.freeze, r, 0);
                   },
                   Sec(11, 1), Sec(8, 1)},
        ReplayCase{"remove",
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.Remove(self.freeze, r);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.clip->Freezes().AddFreezeFrame(self.freeze);
                       self.Controller().RevertRemoveFreezeFrame(self.freeze, r, 1);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.clip->Freezes().RemoveFreezeFrame(self.freeze);
                       self.Controller().RevertRemoveFreezeFrame(self.freeze, r, 0);
                   },
                   Sec(8, 29), Sec(5, 29)},
        ReplayCase{"remove all",
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.taken = self.RemoveAll(r);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       // The freeze frames return with the begins they had when taken, as removing
                       // them all does not shift the taken ones. That is also why this case
                       // expects the later one still at 7 s.
                       for (const auto& f : self.taken)
                           self.clip->Freezes().AddFreezeFrame(f);
                       self.Controller().RevertRemoveAllFreezeFrames(self.taken, r, 1);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.clip->Freezes().m_freezeFrames.clear();
                       self.Controller().RevertRemoveAllFreezeFrames(self.taken, r, 0);
                   },
                   // 1 s 0 f 600 t and 1 s: 2 s and a frame.
                   Sec(7, 29), Sec(7)},
        ReplayCase{"resize",
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       // The end moves by exactly 1 s and 500 thousandths of a frame, so this case
                       // sits on the rounding border. The half goes up to a frame when
                       // lengthening, and the undo must round the same amount when shortening, or
                       // the clip would come back a frame off.
                       self.Resize(self.freeze, CTimeStamp(2, 1, 100), r);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.ReplayResize(self.freeze, CTimeStamp(1, 0, 600), r);
                   },
                   [](FreezeRetimingTest& t, Durations& r) {
                       auto& self = static_cast<FreezeReplayTest&>(t);
                       self.ReplayResize(self.freeze, CTimeStamp(2, 1, 100), r);
                   },
                   // The end moves from 5 s 0 f 600 t to 6 s 1 f 100 t: 1 s and a frame.
                   Sec(11, 1), Sec(8, 1)}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) {
        // GoogleTest allows no spaces in parameterized test names, so "remove all" becomes
        // "removeall". Names must stay distinct after the spaces are gone.
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

// The begin transition covers [0 s, 2 s] and the freeze frame starts at 1 s, so 1 s of it is left.
// The old 2 s cannot be worked out from the retimed clip; they survive only in the record, which
// each replay swaps with the durations on the clip.
TEST_F(FreezeRetimingTest, UndoAndRedoExchangeTheTransitionDurationsWithTheRecord) {
    // A freeze frame inside the begin transition cuts it at the freeze point.
    AddTransition(0, Sec(2));
    AddTransition(1, Sec(1));
    Durations record{CTimeStamp(), CTimeStamp()};
    const FreezeFrame freeze = NewFreeze(Sec(1), Sec(3));
    Add(freeze, record);
    const auto applied = TransitionDurations();
    EXPECT_EQ(applied, std::make_pair(Sec(1), Sec(1)));
    EXPECT_EQ(record, std::make_pair(Sec(2), Sec(1))) << "the durations from before";
    clip->Freezes().RemoveFreezeFrame(freeze);
    Controller().RevertAddFreezeFrame(freeze, record, 1);
    EXPECT_EQ(TransitionDurations(), std::make_pair(Sec(2), Sec(1)));
    // After the undo the record holds the shortened durations, which is what makes the following
    // redo possible.
    EXPECT_EQ(record, applied);
    EXPECT_EQ(Controller().GetTransitionAt(1)->GetEnd(), Sec(10)) << "ends with the clip";
    clip->Freezes().AddFreezeFrame(freeze);
    Controller().RevertAddFreezeFrame(freeze, record, 0);
    EXPECT_EQ(TransitionDurations(), applied);
    EXPECT_EQ(record, std::make_pair(Sec(2), Sec(1)));
    EXPECT_EQ(Controller().GetTransitionAt(1)->GetEnd(), Sec(12));
}

// --- envelope -----------------------------------------------------------------------------

TEST_F(FreezeRetimingTest, TheEnvelopeFollowsWhileTheSoundIsOn) {
    // In point and begin are both 0 s here, unlike in SetUp, so point times read the same against
    // the timeline and the media.
    clip->Span(Sec(0), Sec(10), Sec(0), Sec(10));
    CAudioProperty& audio = clip->Audio();
    audio.AddControlPoint(audio.MakeControlPoint(Sec(3), 50, 0, 0));
    audio.AddControlPoint(audio.MakeControlPoint(Sec(6), 80, 0, 0));
    Durations record;
    const FreezeFrame freeze = NewFreeze(Sec(4), Sec(6));
    Add(freeze, record);
    // The later point moved by the freeze length; the freeze frame put its two points in.
    ASSERT_TRUE(freeze->GetBeginControlPoint());
    ASSERT_TRUE(freeze->GetEndControlPoint());
    EXPECT_EQ(freeze->GetBeginControlPoint()->time, Sec(4));
    EXPECT_EQ(freeze->GetEndControlPoint()->time, Sec(6));
    std::vector<CTimeStamp> times;
    for (const auto& point : Points())
        times.push_back(point.time);
    // The points at 0 s and 3 s lie before the freeze frame and stay, 4 s and 6 s are its own, and
    // 8 s is the old 6 s point moved by 2 s.
    EXPECT_EQ(times, (std::vector<CTimeStamp>{Sec(0), Sec(3), Sec(4), Sec(6), Sec(8)}));
    // A longer freeze frame moves what follows it, the end point included.
    Resize(freeze, Sec(3), record);
    EXPECT_EQ(freeze->GetEndControlPoint()->time, Sec(7));
    EXPECT_EQ(Points().back().time, Sec(9));
    // Taking the change back through the replay moves them back.
    ReplayResize(freeze, Sec(2), record);
    EXPECT_EQ(Points().back().time, Sec(8));
    // Removing takes the two points out and closes the gap.
    Remove(freeze, record);
    EXPECT_EQ(Points(), (std::vector<PointState>{{Sec(0), 100}, {Sec(3), 50}, {Sec(6), 80}}));
    // All at once: the points of each go, and each gap closes by its own length, so points
    // between two freeze frames come back by the first one's only.
    Add(NewFreeze(Sec(2), Sec(3)), record);
    Add(NewFreeze(Sec(8), Sec(9)), record);
    std::vector<CTimeStamp> all;
    for (const auto& point : Points())
        all.push_back(point.time);
    // The first freeze frame adds 2 s and 3 s and moves the old points from 3 s and 6 s to 4 s and
    // 7 s. The second adds 8 s and 9 s and finds nothing behind it to move.
    EXPECT_EQ(all,
              (std::vector<CTimeStamp>{Sec(0), Sec(2), Sec(3), Sec(4), Sec(7), Sec(8), Sec(9)}));
    RemoveAll(record);
    // The points at 4 s and 7 s lie behind the first freeze frame but before the second, so they
    // move back by 1 s and not by the total of 2 s. The clip's end does take the total, from 12 s
    // to 10 s.
    EXPECT_EQ(Points(), (std::vector<PointState>{{Sec(0), 100}, {Sec(3), 50}, {Sec(6), 80}}));
    EXPECT_EQ(clip->GetEnd(), Sec(10));
}

// A replay shifts the other points of the envelope but leaves the freeze frames' own two points to
// the caller. The undo and redo steps below therefore finish with takeOut or putBack, after the
// controller has closed or opened the gap.
TEST_F(FreezeRetimingTest, UndoAndRedoGiveTheEnvelopeBack) {
    // The command's part: the freeze frames' own points in or out.
    const auto takeOut = [this](const std::vector<FreezeFrame>& freezes) {
        for (const auto& f : freezes)
            for (const auto& point : {f->GetBeginControlPoint(), f->GetEndControlPoint()})
                if (point)
                    clip->Audio().RemoveControlPoint(point);
    };
    const auto putBack = [this](const std::vector<FreezeFrame>& freezes) {
        for (const auto& f : freezes)
            for (const auto& point : {f->GetBeginControlPoint(), f->GetEndControlPoint()})
                if (point)
                    clip->Audio().AddControlPoint(point);
    };
    struct Case {
        const char* name;
        std::function<void(Durations&)> prepare, apply, undo, redo;
    };
    // The steps capture these two by reference, so they act on whatever the loop assigned last.
    // Both must be declared before the table and outlive it.
    FreezeFrame single;
    std::vector<FreezeFrame> taken;
    const Case cases[] = {
        {"add", [](Durations&) {}, [&](Durations& r) { Add(single, r); },
         [&](Durations& r) {
             clip->Freezes().RemoveFreezeFrame(single);
             Controller().RevertAddFreezeFrame(single, r, 1);
             takeOut({single});
         },
         [&](Durations& r) {
             clip->Freezes().AddFreezeFrame(single);
             Controller().RevertAddFreezeFrame(single, r, 0);
             putBack({single});
         }},
        {"remove", [&](Durations& r) { Add(single, r); }, [&](Durations& r) { Remove(single, r); },
         [&](Durations& r) {
             clip->Freezes().AddFreezeFrame(single);
             Controller().RevertRemoveFreezeFrame(single, r, 1);
             putBack({single});
         },
         [&](Durations& r) {
             clip->Freezes().RemoveFreezeFrame(single);
             Controller().RevertRemoveFreezeFrame(single, r, 0);
             takeOut({single});
         }},
        {"remove all",
         [&](Durations& r) {
             // This first freeze frame moves the point at 3 s to 4 s, just where the second one
             // begins, so the case also covers an existing point at a freeze frame's begin.
             Add(NewFreeze(Sec(1), Sec(2)), r);
             Add(single, r);
         },
         [&](Durations& r) { taken = RemoveAll(r); },
         [&](Durations& r) {
             for (const auto& f : taken)
                 clip->Freezes().AddFreezeFrame(f);
             Controller().RevertRemoveAllFreezeFrames(taken, r, 1);
             putBack(taken);
         },
         [&](Durations& r) {
             clip->Freezes().m_freezeFrames.clear();
             Controller().RevertRemoveAllFreezeFrames(taken, r, 0);
             takeOut(taken);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clip = std::make_unique<FreezeClip>(&document, sound.item.get());
        clip->Span(Sec(0), Sec(10), Sec(0), Sec(10));
        CAudioProperty& audio = clip->Audio();
        audio.AddControlPoint(audio.MakeControlPoint(Sec(3), 50, 0, 0));
        audio.AddControlPoint(audio.MakeControlPoint(Sec(6), 80, 0, 0));
        // Created after the clip is replaced, so that it belongs to the new clip's controller.
        single = NewFreeze(Sec(4), Sec(6));
        Durations record;
        c.prepare(record);
        const std::vector<PointState> before = Points();
        c.apply(record);
        const std::vector<PointState> applied = Points();
        // Stops a case in which nothing happened: undo and redo would then compare equal without
        // having been tested.
        ASSERT_NE(applied, before);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            c.undo(record);
            EXPECT_EQ(Points(), before);
            c.redo(record);
            EXPECT_EQ(Points(), applied);
        }
    }
}

// Goes through the apply and replay calls with the sound off. The envelope must match the first
// snapshot throughout, and the freeze frame must not get control points, which is why no step here
// takes points out or puts them back.
TEST_F(FreezeRetimingTest, AnEnvelopeWithTheSoundOffIsLeftAlone) {
    clip->Span(Sec(0), Sec(10), Sec(0), Sec(10));
    CAudioProperty& audio = clip->Audio();
    audio.AddControlPoint(audio.MakeControlPoint(Sec(3), 50, 0, 0));
    audio.AddControlPoint(audio.MakeControlPoint(Sec(6), 80, 0, 0));
    audio.SetSoundOn(0);
    const std::vector<PointState> before = Points();
    Durations record;
    const FreezeFrame freeze = NewFreeze(Sec(4), Sec(6));
    Add(freeze, record);
    EXPECT_EQ(Points(), before);
    EXPECT_FALSE(freeze->GetBeginControlPoint());
    EXPECT_FALSE(freeze->GetEndControlPoint());
    Resize(freeze, Sec(3), record);
    EXPECT_EQ(Points(), before);
    ReplayResize(freeze, Sec(2), record);
    EXPECT_EQ(Points(), before);
    clip->Freezes().RemoveFreezeFrame(freeze);
    Controller().RevertAddFreezeFrame(freeze, record, 1);
    clip->Freezes().AddFreezeFrame(freeze);
    Controller().RevertAddFreezeFrame(freeze, record, 0);
    EXPECT_EQ(Points(), before);
    Remove(freeze, record);
    clip->Freezes().AddFreezeFrame(freeze);
    Controller().RevertRemoveFreezeFrame(freeze, record, 1);
    EXPECT_EQ(Points(), before);
    const std::vector<FreezeFrame> taken = RemoveAll(record);
    Controller().RevertRemoveAllFreezeFrames(taken, record, 1);
    EXPECT_EQ(Points(), before);
    // The clip itself was retimed all along.
    EXPECT_EQ(clip->GetEnd(), Sec(12));
}

// A refresh is recognized by the polygon no longer being empty. The replays are expected to leave
// it empty even with the sound on, so redrawing after undo or redo is not part of those calls.
TEST_F(FreezeRetimingTest, EachApplyRefreshesTheWaveformWhileTheSoundIsOn) {
    // Peaks enough for some of the clip's columns at any zoom.
    std::int32_t counter = 0;
    // Added once before the loop; the clip is kept for all cases, so these samples stay available
    // to each of them.
    clip->Audio().AppendWaveformSamples(std::vector<std::int32_t>(6000, 100), 1.0, 100, counter);
    struct Case {
        const char* name;
        int soundOn;
        std::function<void(Durations&)> change;
        bool refreshed;
    };
    const Case cases[] = {
        {"add", 1, [&](Durations& r) { Add(NewFreeze(Sec(4), Sec(5)), r); }, true},
        {"remove", 1, [&](Durations& r) { Remove(HeldFreeze(Sec(4), Sec(5)), r); }, true},
        {"remove all", 1,
         [&](Durations& r) {
             HeldFreeze(Sec(4), Sec(5));
             RemoveAll(r);
         },
         true},
        {"resize", 1, [&](Durations& r) { Resize(HeldFreeze(Sec(4), Sec(5)), Sec(2), r); }, true},
        {"resize replay", 1,
         [&](Durations& r) { ReplayResize(HeldFreeze(Sec(4), Sec(5)), Sec(2), r); }, false},
        {"add replay", 1,
         [&](Durations& r) { Controller().RevertAddFreezeFrame(NewFreeze(Sec(4), Sec(5)), r, 0); },
         false},
        {"add with the sound off", 0, [&](Durations& r) { Add(NewFreeze(Sec(4), Sec(5)), r); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clip->Span(Sec(0), Sec(10), Sec(0), Sec(10));
        clip->Freezes().m_freezeFrames.clear();
        // Empties the polygon before every change. Without this, points drawn for an earlier case
        // would make a later one look refreshed.
        clip->Audio().SetScreenPoints({}, {}, 0, 0);
        clip->Audio().SetSoundOn(c.soundOn);
        Durations record;
        c.change(record);
        EXPECT_EQ(!clip->Audio().GetPolygonPoints().empty(), c.refreshed);
    }
}

// --- other clips ----------------------------------------------------------------------------

TEST_F(FreezeRetimingTest, AStillClipWithoutFreezeFramesOrSoundIsRetimedToo) {
    CTImage still(nullptr, nullptr, nullptr);
    still.SetBegin(Sec(0));
    still.SetEnd(Sec(5));
    CPropertyController& controller = *still.GetPropertyController();
    ASSERT_FALSE(controller.m_freezeFrameController);
    ASSERT_FALSE(controller.m_audioProperty);
    auto half = std::dynamic_pointer_cast<CTransitionProperty>(
        CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
    half->SetDirection(1);
    half->SetPending(0);
    half->ApplyDuration(Sec(1));
    controller.GetTransitionController()->SetEnd(half);
    // Made directly for the image's controller, since the fixture's NewFreeze would tie it to the
    // fixture's clip. No list is updated before the call, as there is none.
    auto freeze = std::make_shared<CFreezeFrameProperty>(&controller);
    freeze->SetRange(Sec(2), Sec(3));
    Durations record;
    controller.ApplyAddFreezeFrame(freeze, lists.removedLayers, lists.addedLayers,
                                   lists.removedAnimations, lists.addedAnimations, record);
    EXPECT_EQ(still.GetEnd(), Sec(6));
    // The end transition keeps its 1 s and moves with the clip's end, from [4 s, 5 s] to [5 s, 6
    // s].
    EXPECT_EQ(half->GetBegin(), Sec(5));
    EXPECT_EQ(half->GetEnd(), Sec(6));
    controller.RevertAddFreezeFrame(freeze, record, 1);
    EXPECT_EQ(still.GetEnd(), Sec(5));
    EXPECT_EQ(half->GetEnd(), Sec(5));
}

TEST_F(FreezeRetimingTest, NothingIsRetimedWithoutAClipOrAFreezeFrame) {
    CPropertyController orphan(nullptr);
    // Durations that no transition here has. The fixture's clip has no transitions, so a call that
    // wrote or swapped the record despite the missing clip or freeze frame would leave zeros in it
    // and be noticed.
    Durations record{Sec(1), Sec(2)};
    orphan.ApplyAddFreezeFrame(NewFreeze(Sec(1), Sec(2)), lists.removedLayers, lists.addedLayers,
                               lists.removedAnimations, lists.addedAnimations, record);
    orphan.RevertRemoveAllFreezeFrames({}, record, 1);
    EXPECT_EQ(record, std::make_pair(Sec(1), Sec(2)));
    // From here the clip exists and the freeze frame is null, for an apply and for a replay; the
    // calls above had no clip.
    Controller().ApplyRemoveFreezeFrame(nullptr, lists.removedLayers, lists.addedLayers,
                                        lists.removedAnimations, lists.addedAnimations, record);
    Controller().RevertFreezeFrameDuration(nullptr, Sec(1), record);
    EXPECT_EQ(clip->GetEnd(), Sec(10));
    EXPECT_EQ(record, std::make_pair(Sec(1), Sec(2)));
}

} // namespace
