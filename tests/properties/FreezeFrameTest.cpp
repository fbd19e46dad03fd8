/*
 * Checks freeze frames, which are stretches of a clip that hold a still picture, and the
 * controller that keeps them sorted by begin. The tests build a freeze frame through the factory,
 * hand it to the clip's controller, and then query, shift, save or load the list, or pass it to an
 * engine cell that records what it gets. A freeze frame has a range on the timeline and a position
 * measured from the clip's begin, and both must stay in step when the clip moves, is trimmed or
 * changes speed. Times are compared as text of the form seconds:frames:thousandths@rate.
 */
#include "PropertyTestSupport.h"
#include "engine_api/Cell.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"

#include <json/json.h>

namespace {

using QorVE::layer::QorVECell;
using QorVE::layer::QorVECellMedia;
using QorVE::layer::QorVEFreezeFrame;
using QorVE::layer::QorVEGainCallback;

// A clip that takes freeze frames, as video clips do.
class FreezingClip : public CTElement {
public:
    FreezingClip(CTimeStamp begin, CTimeStamp end) : CTElement(nullptr, nullptr) {
        m_id = 7;
        m_begin = begin;
        m_end = end;
        // Comes last, so that the controller is given an element whose times are set. In this
        // constructor's body virtual calls already reach the overrides below, which lets the
        // controller see that freeze frames are supported.
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    // An element without this support gets no freeze frame controller, as the fixture's plain
    // element shows.
    int SupportsFreezeFrame() const override { return 1; }
    int HasImageProperty() const override { return 1; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
    CFreezeFramePropertyController& Freezes() const {
        return *GetPropertyController()->m_freezeFrameController;
    }
    // Changes the times without telling the controller; a test has to call OnElementMoved itself.
    void Move(CTimeStamp begin, CTimeStamp end) {
        m_begin = begin;
        m_end = end;
    }
};

// Records what the controller hands over.
class SegmentCell : public QorVECell {
public:
    // There is no reference counting: the cell is a local variable of the test, so Release must
    // not delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    UINT GetId() const override { return 0; }
    void SetId(UINT) override {}
    QorVE::VETimeStamp GetBegin() const override { return {}; }
    void SetBegin(QorVE::VETimeStamp) override {}
    QorVE::VETimeStamp GetDuration() const override { return {}; }
    void SetDuration(QorVE::VETimeStamp) override {}
    QorVECellMedia* GetCellMedia() const override { return nullptr; }
    void SetCellMedia(QorVECellMedia*) override {}
    void SetRotation(UINT) override {}
    void SetGainCallback(QorVEGainCallback) override {}
    void SetCallbackContext(void*) override {}
    void SetSpeed(double) override {}
    // Replaces the earlier list as a whole and counts the call, so an empty list that was handed
    // over can be told from no call.
    void SetFreezeFrames(const std::vector<QorVEFreezeFrame>& f) override {
        segments = f;
        ++calls;
    }
    void AttachCell(QorVECell*) override {}
    void SetAttached(bool) override {}
    UINT GetRotation() const override { return 0; }
    QorVEGainCallback GetGainCallback() const override { return nullptr; }
    void* GetCallbackContext() const override { return nullptr; }
    double GetSpeed() const override { return 1.0; }
    std::vector<QorVEFreezeFrame> GetFreezeFrames() const override { return segments; }
    QorVECell* GetAttachedCell() const override { return nullptr; }
    bool IsAttached() const override { return false; }
    float GainAt(QorVE::VETimeStamp) const override { return 1.0f; }

    std::vector<QorVEFreezeFrame> segments;
    int calls = 0;
};

// Converts to the editor's time type, so engine times print in the same form as the others.
std::string ShowEngineTime(const QorVE::VETimeStamp& t) {
    return Show(CTimeStamp(t.seconds, t.frames, t.thousandths, t.rate));
}

class FreezeFrameTest : public PropertyTest {
protected:
    // Makes a freeze frame that refers to the clip's controller but is not yet in its list. Tests
    // add it themselves when they need to.
    std::shared_ptr<CFreezeFrameProperty> Freeze(CTimeStamp begin, CTimeStamp end) const {
        auto freeze = std::dynamic_pointer_cast<CFreezeFrameProperty>(
            CPropertyController::CreateProperty(&clip.Controller(), kFreezeFrameType, -1));
        freeze->SetRange(begin, end);
        return freeze;
    }

    // A plain element for comparison; it has no freeze frame controller.
    TestElement unused{1, Sec(0), Sec(1)};
    // Begins at 1 s and not at 0, so a timeline time and a position in the clip differ by one
    // second and cannot be mixed up unnoticed.
    FreezingClip clip{Sec(1), Sec(20)};
};

TEST_F(FreezeFrameTest, TheFactoryMakesFreezeFramesAndTheClipOwnsAController) {
    ASSERT_NE(clip.GetPropertyController()->m_freezeFrameController, nullptr);
    // The freeze frame controller belongs to the clip's property controller, not directly to the
    // clip.
    EXPECT_EQ(clip.Freezes().GetOwner(), &clip.Controller());
    auto made = Freeze(Sec(2), Sec(4));
    EXPECT_EQ(made->GetType(), 36);
    EXPECT_EQ(made->GetName(), CString(L"Freeze Frame"));
    EXPECT_EQ(unused.GetPropertyController()->m_freezeFrameController, nullptr);
}

TEST_F(FreezeFrameTest, SavesThousandthsAndReadsThemBackAtThirty) {
    struct Case {
        CTimeStamp begin, end;
        // The stored number is frames at 30 per second times 1000, plus thousandths. For 3 s, 5
        // frames and 500 thousandths that is (3 * 30 + 5) * 1000 + 500 = 95500.
        Json::Int64 savedBegin, savedEnd;
        std::string readBegin, position;
    };
    const Case cases[] = {
        {Sec(2), Sec(4), 60000, 120000, "2:0:0@30", "1:0:0@30"},
        // Another rate is brought to 30 per second first, so the time reloads unchanged.
        {CTimeStamp(2, 0, 0, 25), CTimeStamp(3, 0, 0, 25), 60000, 90000, "2:0:0@30", "1:0:0@30"},
        {CTimeStamp(3, 5, 500), CTimeStamp(4, 0), 95500, 120000, "3:5:500@30", "2:5:500@30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.begin));
        Json::Value object(Json::objectValue);
        Freeze(c.begin, c.end)->Save(object);
        EXPECT_EQ(object["begintimestamp"].asInt64(), c.savedBegin);
        EXPECT_EQ(object["endtimestamp"].asInt64(), c.savedEnd);
        // Freeze frames spell this key in full, unlike filter properties, so the two formats
        // cannot share a reader for it.
        EXPECT_FALSE(object.isMember("entimestamp"));
        auto read = Freeze(Sec(0), Sec(0));
        read->Load(object);
        EXPECT_EQ(Show(read->m_begin), c.readBegin);
        // Loading also sets the position: the begin minus the clip's begin of 1 s.
        EXPECT_EQ(Show(read->GetPositionInClip()), c.position);
    }
}

TEST_F(FreezeFrameTest, ContainsWorksOnWholeFrames) {
    // Both edges are rounded to the nearest frame first; then the begin is inside and the end is
    // outside. A range whose edges fall on one frame would be empty by that rule, so it has a rule
    // of its own.
    struct Case {
        CTimeStamp begin, end, t;
        bool inside;
    };
    const Case cases[] = {
        {Sec(2), Sec(4), Sec(2), true},
        {Sec(2), Sec(4), Sec(3, 29), true},
        {Sec(2), Sec(4), Sec(4), false}, // the rounded end is outside
        {Sec(2), Sec(4), Sec(1, 29), false},
        {CTimeStamp(2, 3, 499), Sec(4), Sec(2, 3), true},  // 499 stays on frame 3
        {CTimeStamp(2, 3, 500), Sec(4), Sec(2, 3), false}, // 500 counts as frame 4
        {CTimeStamp(2, 29, 600), Sec(4), Sec(3, 0), true}, // carries into the seconds
        // Begin and end round to the same frame: only that frame with 0 thousandths.
        {CTimeStamp(2, 3, 600), CTimeStamp(2, 4, 200), Sec(2, 4), true},
        {CTimeStamp(2, 3, 600), CTimeStamp(2, 4, 200), CTimeStamp(2, 4, 100), false},
        {CTimeStamp(2, 3, 600), CTimeStamp(2, 4, 200), Sec(2, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.begin) + " " + Show(c.t));
        EXPECT_EQ(Freeze(c.begin, c.end)->ContainsTime(c.t), c.inside);
    }
}

TEST_F(FreezeFrameTest, FollowsMovesAndSpeedChangesOfItsClip) {
    auto freeze = Freeze(Sec(2), Sec(4));
    // Moved from 1 s to 3 s without a speed change.
    freeze->OnRangeChanged(Sec(1), Sec(20), Sec(3), Sec(22), 1.0, 1.0);
    EXPECT_EQ(Show(freeze->m_begin), "4:0:0@30");
    EXPECT_EQ(Show(freeze->m_end), "6:0:0@30");
    // The clip itself still begins at 1 s here, which would give a position of 3 s. The result of
    // 1 s fits the new begin of 3 s that was passed in.
    EXPECT_EQ(Show(freeze->GetPositionInClip()), "1:0:0@30");
    // A clip at 0 s sped up from 1 to 2.
    auto faster = Freeze(Sec(2), Sec(4));
    // The arguments are the old range, the new range, the old speed and the new speed. Times are
    // scaled from the clip's begin by 1.0 / 2.0, so 2 s and 4 s become 1 s and 2 s.
    faster->OnRangeChanged(Sec(0), Sec(10), Sec(0), Sec(5), 1.0, 2.0);
    EXPECT_EQ(Show(faster->m_begin), "1:0:0@30");
    EXPECT_EQ(Show(faster->m_end), "2:0:0@30");
}

TEST_F(FreezeFrameTest, CopyLeavesTheTargetsControlPoints) {
    auto source = Freeze(Sec(2), Sec(4));
    source->SetPositionInClip(Sec(1));
    source->SetControlPoints(std::make_shared<CAudioControlPoint>(),
                             std::make_shared<CAudioControlPoint>());
    auto target = Freeze(Sec(0), Sec(1));
    const auto mine = std::make_shared<CAudioControlPoint>();
    // One control point is set and the other is null, so the test notices both an overwritten
    // point and a filled gap.
    target->SetControlPoints(mine, nullptr);
    target->CopyFrom(source.get());
    // The range and the position are copied; the control points are not.
    EXPECT_EQ(Show(target->m_begin), "2:0:0@30");
    EXPECT_EQ(Show(target->GetPositionInClip()), "1:0:0@30");
    EXPECT_EQ(target->GetBeginControlPoint(), mine);
    EXPECT_EQ(target->GetEndControlPoint(), nullptr);
}

TEST_F(FreezeFrameTest, AnEmptyControllerAnswersZeroAndWritesNull) {
    CFreezeFramePropertyController& freezes = clip.Freezes();
    EXPECT_EQ(freezes.FindAt(Sec(3)), nullptr);
    EXPECT_EQ(Show(freezes.GetTotalDuration()), "0:0:0@30");
    EXPECT_EQ(Show(freezes.GetDurationBefore(Sec(5))), "0:0:0@30");
    SegmentCell cell;
    freezes.FillEngineSegments(cell);
    // The call is made even with nothing to send, so a cell that held segments before ends up with
    // none.
    EXPECT_EQ(cell.calls, 1);
    EXPECT_TRUE(cell.segments.empty());
    Json::Value object(Json::objectValue);
    freezes.Save(object);
    // The key is present with a null value, so reading code must accept null as well as an array.
    ASSERT_TRUE(object.isMember("attributesFreezeFrames"));
    EXPECT_TRUE(object["attributesFreezeFrames"].isNull());
}

TEST_F(FreezeFrameTest, InsertionKeepsTheOrderAndRefusesAnEqualBegin) {
    CFreezeFramePropertyController& freezes = clip.Freezes();
    auto late = Freeze(Sec(8), Sec(9));
    auto early = Freeze(Sec(3), Sec(4));
    // Added out of order on purpose: the controller inserts by begin, not at the end.
    EXPECT_TRUE(freezes.AddFreezeFrame(late));
    EXPECT_TRUE(freezes.AddFreezeFrame(early));
    EXPECT_FALSE(freezes.AddFreezeFrame(Freeze(Sec(3), Sec(5))));
    // The same instant at another rate is another begin for this test.
    EXPECT_TRUE(freezes.AddFreezeFrame(Freeze(CTimeStamp(3, 0, 0, 25), CTimeStamp(3, 5, 0, 25))));
    ASSERT_EQ(freezes.GetFreezeFrames().size(), 3u);
    EXPECT_EQ(freezes.GetFreezeFrames()[0], early);
    EXPECT_EQ(freezes.GetFreezeFrames()[2], late);
    // Adding sets the position in the clip: 3 s minus the clip's begin of 1 s.
    EXPECT_EQ(Show(early->GetPositionInClip()), "2:0:0@30");
    EXPECT_EQ(freezes.FindAt(Sec(8, 15)), late);
    // The x values are timeline pixels at 100 per second, so 850 is 8.5 s, inside late, while 600
    // is 6 s and falls between the freeze frames.
    EXPECT_TRUE(clip.FindFreezeFrameAtX(850) == late);
    EXPECT_EQ(clip.FindFreezeFrameAtX(600), nullptr);

    EXPECT_TRUE(freezes.RemoveFreezeFrame(late));
    EXPECT_FALSE(freezes.RemoveFreezeFrame(late));
    // Removal goes by object. Another freeze frame with the same range as early does not match it.
    EXPECT_FALSE(freezes.RemoveFreezeFrame(Freeze(Sec(3), Sec(4))));
    EXPECT_EQ(freezes.GetFreezeFrames().size(), 2u);
}

TEST_F(FreezeFrameTest, ShiftSumsAndSegments) {
    CFreezeFramePropertyController& freezes = clip.Freezes();
    // The lengths are 1 s, 15 frames and 2 s, which gives the total of 3:15 checked below.
    auto a = Freeze(Sec(3), Sec(4));
    auto b = Freeze(Sec(6), Sec(6, 15));
    auto c = Freeze(Sec(9), Sec(11));
    for (const auto& f : {a, b, c})
        freezes.AddFreezeFrame(f);

    struct Sum {
        CTimeStamp position;
        std::string before;
    };
    // Positions in the clip: a 2 s, b 5 s, c 8 s.
    const Sum sums[] = {{Sec(1), "0:0:0@30"},
                        {Sec(2), "1:0:0@30"},
                        {Sec(4, 29), "1:0:0@30"},
                        {Sec(5), "1:15:0@30"},
                        {Sec(8), "3:15:0@30"}};
    for (const Sum& s : sums) {
        SCOPED_TRACE(Show(s.position));
        EXPECT_EQ(Show(freezes.GetDurationBefore(s.position)), s.before);
    }
    EXPECT_EQ(Show(freezes.GetTotalDuration()), "3:15:0@30");

    // A freeze frame at b's begin stays with b.
    auto twin = Freeze(Sec(6), Sec(7));
    // Goes straight into the list because AddFreezeFrame refuses a begin that is already taken.
    freezes.m_freezeFrames.push_back(twin);
    // Moves the freeze frames that begin later than twin, so c goes back by one second with its
    // range and its position, while a and b stay.
    freezes.ShiftFollowing(*twin, Sec(-1));
    EXPECT_EQ(Show(a->m_begin), "3:0:0@30");
    EXPECT_EQ(Show(b->m_begin), "6:0:0@30");
    EXPECT_EQ(Show(c->m_begin), "8:0:0@30");
    EXPECT_EQ(Show(c->m_end), "10:0:0@30");
    EXPECT_EQ(Show(c->GetPositionInClip()), "7:0:0@30");
    // Taken out again, so the engine gets the three original segments.
    freezes.RemoveFreezeFrame(twin);

    SegmentCell cell;
    freezes.FillEngineSegments(cell);
    ASSERT_EQ(cell.segments.size(), 3u);
    // The engine interface takes a vector of this struct, so its size is pinned and a changed
    // layout shows up here.
    EXPECT_EQ(sizeof(QorVEFreezeFrame), 32u);
    // The engine gets the begin on the timeline, 6 s, and not the position in the clip, which is 5
    // s for b. The length is end minus begin.
    EXPECT_EQ(ShowEngineTime(cell.segments[1].position), "6:0:0@30");
    EXPECT_EQ(ShowEngineTime(cell.segments[1].length), "0:15:0@30");
    EXPECT_EQ(ShowEngineTime(cell.segments[2].position), "8:0:0@30");
    EXPECT_EQ(ShowEngineTime(cell.segments[2].length), "2:0:0@30");
}

TEST_F(FreezeFrameTest, FollowsTheClipWhateverHappenedBefore) {
    CFreezeFramePropertyController& freezes = clip.Freezes();
    auto a = Freeze(Sec(3), Sec(4));
    auto b = Freeze(Sec(6), Sec(7));
    freezes.AddFreezeFrame(a);
    freezes.AddFreezeFrame(b);
    // Lengthens a and nothing else. The freeze frames after it need the separate shift by the
    // added second, which takes b to 7 s.
    SetFreezeFrameDuration(a, Sec(2));
    freezes.ShiftFollowing(*a, Sec(1));
    EXPECT_EQ(Show(a->m_end), "5:0:0@30");
    clip.Move(Sec(3), Sec(23));
    // The clip already has its new times when the controller is told. a keeps its position of 2 s,
    // so it begins at 3 + 2 = 5 s; b keeps 6 s and begins at 9 s.
    clip.Controller().OnElementMoved(Sec(3), Sec(23));
    EXPECT_EQ(Show(a->m_begin), "5:0:0@30");
    EXPECT_EQ(Show(b->m_begin), "9:0:0@30");
    EXPECT_EQ(Show(b->m_end), "10:0:0@30");
    // A trim keeps the intervals and recomputes their positions.
    clip.Controller().OnElementTrimmed(Sec(4), Sec(23));
    EXPECT_EQ(Show(a->m_begin), "5:0:0@30");
    // Measured from the begin of 4 s passed to the trim call; the clip object itself still says 3
    // s.
    EXPECT_EQ(Show(a->GetPositionInClip()), "1:0:0@30");
}

TEST_F(FreezeFrameTest, LoadAppendsInStoredOrderAndSortsStably) {
    Json::Value list(Json::arrayValue);
    for (Json::Int64 begin : {240000, 90000, 90000}) {
        Json::Value entry(Json::objectValue);
        entry["begintimestamp"] = begin;
        // The third entry is made 2 s long and the others 1 s, so the two entries with an equal
        // begin can be told apart by their ends.
        entry["endtimestamp"] = begin + (list.size() == 2 ? 60000 : 30000);
        list.append(entry);
    }
    CFreezeFramePropertyController& freezes = clip.Freezes();
    // Unlike AddFreezeFrame, loading accepts an equal begin. The stable sort keeps the stored
    // order of such entries, so the one ending at 4 s stays ahead of the one ending at 5 s.
    freezes.Load(list);
    ASSERT_EQ(freezes.GetFreezeFrames().size(), 3u);
    EXPECT_EQ(Show(freezes.GetFreezeFrames()[0]->m_end), "4:0:0@30");
    EXPECT_EQ(Show(freezes.GetFreezeFrames()[1]->m_end), "5:0:0@30");
    EXPECT_EQ(Show(freezes.GetFreezeFrames()[2]->m_begin), "8:0:0@30");

    // Save and load through the element's controller round-trips them.
    Json::Value object(Json::objectValue);
    // Goes through the clip's main controller, which has to pass saving and loading on to the
    // freeze frame list.
    clip.Controller().Save(object);
    FreezingClip copy{Sec(1), Sec(20)};
    copy.Controller().Load(object);
    ASSERT_EQ(copy.Freezes().GetFreezeFrames().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.Freezes().GetFreezeFrames()[i]->m_begin,
                  freezes.GetFreezeFrames()[i]->m_begin);
        EXPECT_EQ(copy.Freezes().GetFreezeFrames()[i]->m_end, freezes.GetFreezeFrames()[i]->m_end);
    }
    // A duplicate gets new objects with the same ranges.
    FreezingClip twin{Sec(1), Sec(20)};
    twin.Controller().CopyFrom(clip.Controller());
    ASSERT_EQ(twin.Freezes().GetFreezeFrames().size(), 3u);
    // Different objects are required: with shared ones, moving a freeze frame in one clip would
    // move it in the duplicate too.
    EXPECT_NE(twin.Freezes().GetFreezeFrames()[0], freezes.GetFreezeFrames()[0]);
    EXPECT_EQ(twin.Freezes().GetFreezeFrames()[0]->m_begin, freezes.GetFreezeFrames()[0]->m_begin);
}

TEST_F(FreezeFrameTest, LayoutPlacesTheHandlesAroundTheEdges) {
    auto freeze = Freeze(Sec(2), Sec(4));
    freeze->CalcLayout(RECT{0, 10, 1000, 40});
    // At 100 pixels per second, 2 s to 4 s covers 200 to 400. Top and bottom come from the given
    // rectangle.
    EXPECT_EQ(freeze->GetBarRect(), CRect(200, 10, 400, 40));
    // Read from the layout and not fixed in the test, so the checks hold for other handle widths.
    const int width = freeze->GetBeginHandleRect().Width();
    EXPECT_EQ(freeze->GetEndHandleRect().Width(), width);
    // The handle straddles the edge, and the begin handle sits one pixel further right than the
    // end handle does at its own edge. With a width of 7, the halves round down to 3 and the left
    // sides are 197 and 396.
    EXPECT_EQ(freeze->GetBeginHandleRect().left, 200 + 1 - width / 2 - 1);
    EXPECT_EQ(freeze->GetEndHandleRect().left, 400 - width / 2 - 1);
    EXPECT_EQ(freeze->GetBeginHandleRect().top, 10);
    EXPECT_EQ(freeze->GetBeginHandleRect().bottom, 40);
}

} // namespace
