/*
 * Checks how a clip's speed factor and its length on the track follow each other. A clip on a real
 * document track carries a speed property, and the tests change its speed through SetSpeed or by
 * dragging a bar edge. A drag needs its calls in order: HitTest picks the edge, BeginDrag fixes
 * the limits, and OnEdgeDrag resizes the clip. Lengths are whole frames at 30 a second, so the
 * factor is worked back from the rounded length. Saving, copying, tooltip text and bar layout are
 * covered as well.
 */
#include "PropertyTestSupport.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "shell/MultiLanguage.h"

#include <json/json.h>

namespace {

// The thousandths are shown so that a length that was not rounded to a whole frame fails the
// comparison.
std::string ShowWithoutRate(const CTimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames) + ":" +
           std::to_string(t.thousandths);
}

// A visual clip on a track of a document, counting the speed changes it is asked for.
class SpeedClip : public CTElement {
public:
    SpeedClip(CTContainer* track, CTDocument* document, CTimeStamp begin, CTimeStamp end)
        : CTElement(track, document) {
        m_begin = begin;
        m_end = end;
        // The internal end is a length counted from 0, not a time on the track, so the begin is
        // subtracted.
        m_internalEnd = end.Minus(begin);
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
    // Counts the call and then passes it on, so the clip really is resized and the tests can check
    // both the number of requests and the new range.
    void ApplySpeedChange(double oldFactor, double newFactor, int keepBegin) override {
        ++speedChanges;
        CTElement::ApplySpeedChange(oldFactor, newFactor, keepBegin);
    }
    int speedChanges = 0;
};

class ClipSpeedTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        SetMultiLanguage(nullptr);
        document.NewDocument();
        // The cast yields null if that child is not a track, and the assertion then ends the test
        // before a helper uses the pointer.
        track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        ASSERT_TRUE(track);
    }
    void TearDown() override {
        // The language object is global, so the one installed by the tooltip test must not stay
        // for later tests. Without one the labels use their English fallbacks.
        SetMultiLanguage(nullptr);
        PropertyTest::TearDown();
    }
    std::shared_ptr<SpeedClip> AddClip(CTimeStamp begin, CTimeStamp end) {
        auto clip = std::make_shared<SpeedClip>(track.get(), &document, begin, end);
        track->AddChild(clip);
        return clip;
    }
    // The factor is written straight into the field, so the clip keeps its length. The bar is laid
    // out from the clip's current x and width, so a test that needs pixel positions must call
    // LayoutOnTrack first.
    static std::shared_ptr<CClipSpeedProperty> GiveSpeed(SpeedClip& clip, double factor = 1.0) {
        auto speed = std::make_shared<CClipSpeedProperty>(&clip.Controller());
        speed->SetRange(clip.GetBegin(), clip.GetEnd());
        speed->m_speedFactor = factor;
        clip.Controller().AddLayerProperty(speed, -1);
        clip.Controller().LayoutLayers(RECT{clip.GetX(), 20, clip.GetX() + clip.GetWidth(), 37});
        return speed;
    }

    CTDocument document;
    // Shared with the document, which holds it as a child. Clips are built with its raw pointer,
    // so it must stay alive while they do.
    std::shared_ptr<CTTrack> track;
};

TEST_F(ClipSpeedTest, SetSpeedRoundsToWholeFrames) {
    struct Case {
        CTimeStamp length;
        double factor;
        int keepBegin;
        std::string begin, end;
        double stored;
    };
    // With keepBegin 0 the end stays at 30 s and the begin moves. The stored factor is the old
    // length over the rounded one: 30 frames at 7 become 4, so 30 / 4 = 7.5, and 32 frames become
    // 5, so 32 / 5 = 6.4.
    const Case cases[] = {
        {Sec(10), 2.0, 1, "20:0:0", "25:0:0", 2.0},   {Sec(10), 2.0, 0, "25:0:0", "30:0:0", 2.0},
        {Sec(10), 3.0, 1, "20:0:0", "23:10:0", 3.0},  // 100 frames exactly
        {Sec(1), 7.0, 1, "20:0:0", "20:4:0", 7.5},    // 4.29 frames round down
        {Sec(1, 2), 7.0, 1, "20:0:0", "20:5:0", 6.4}, // 4.57 frames round up
        {Sec(10), 0.5, 1, "20:0:0", "40:0:0", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        auto clip = AddClip(Sec(20), Sec(20).Plus(c.length));
        auto speed = GiveSpeed(*clip);
        speed->SetSpeed(c.factor, c.keepBegin);
        EXPECT_EQ(ShowWithoutRate(clip->GetBegin()), c.begin);
        EXPECT_EQ(ShowWithoutRate(clip->GetEnd()), c.end);
        EXPECT_EQ(ShowWithoutRate(speed->m_begin), c.begin);
        EXPECT_EQ(ShowWithoutRate(speed->m_end), c.end);
        EXPECT_DOUBLE_EQ(speed->m_speedFactor, c.stored);
        EXPECT_EQ(clip->speedChanges, 1);
        // The cases all use the same place on the track, so the clip must go before the next one
        // is added.
        track->RemoveChild(clip);
    }
}

// SetSpeed returns early for an equal factor and does not ask the clip for anything. SetSpeedValue
// stores a new factor without resizing, so the clip's count stays at 0 there too.
TEST_F(ClipSpeedTest, TheCurrentFactorChangesNothing) {
    auto clip = AddClip(Sec(0), Sec(10));
    auto speed = GiveSpeed(*clip, 1.5);
    speed->SetSpeed(1.5, 1);
    EXPECT_EQ(clip->speedChanges, 0);
    EXPECT_EQ(ShowWithoutRate(clip->GetEnd()), "10:0:0");
    speed->SetSpeedValue(2.0);
    EXPECT_DOUBLE_EQ(speed->m_speedFactor, 2.0);
    EXPECT_EQ(clip->speedChanges, 0);
}

TEST_F(ClipSpeedTest, RoomBeforeTheNextClip) {
    auto clip = AddClip(Sec(0), Sec(10));
    auto speed = GiveSpeed(*clip);
    // With no following clip, even 500 s fits. Once a clip starts at 12 s, a length that ends
    // exactly there still fits, and one more frame does not.
    EXPECT_TRUE(speed->HasRoomFor(Sec(500)));
    AddClip(Sec(12), Sec(14));
    EXPECT_TRUE(speed->HasRoomFor(Sec(12)));
    EXPECT_FALSE(speed->HasRoomFor(Sec(12, 1)));
}

TEST_F(ClipSpeedTest, EdgeDrags) {
    struct Case {
        bool right;
        int grabX, moveX;
        bool nextClip;
        std::string begin, end;
        double factor;
    };
    // A 10 s clip at 100 pixels a second, its bar from 0 to 1000.
    const Case cases[] = {
        {true, 995, 1495, false, "0:0:0", "15:0:0", 10.0 / 15.0},
        {true, 995, 495, false, "0:0:0", "5:0:0", 2.0},
        // Far right: the factor stops at 0.01.
        {true, 995, 40000000, false, "0:0:0", "1000:0:0", 0.01},
        // With a next clip at 12 s the end stops there.
        {true, 995, 4000, true, "0:0:0", "12:0:0", 10.0 / 12.0},
        // Past the opposite edge: one frame, the drag's largest factor.
        {true, 995, -500, false, "0:0:0", "0:1:0", 300.0},
        {false, 5, 505, false, "5:0:0", "10:0:0", 2.0},
        {false, 5, 1600, false, "9:29:0", "10:0:0", 300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.grabX) + " to " + std::to_string(c.moveX));
        auto clip = AddClip(Sec(0), Sec(10));
        std::shared_ptr<CTElement> next = c.nextClip ? AddClip(Sec(12), Sec(14)) : nullptr;
        // This must come before GiveSpeed, which copies the clip's pixel range into the bar that
        // HitTest checks.
        clip->LayoutOnTrack(RECT{0, 0, 100000, 60});
        auto speed = GiveSpeed(*clip);
        ASSERT_TRUE(speed->HitTest(POINT{c.grabX, 25}));
        // HitTest also records which edge was hit, and the later drag relies on it: 1 is the left
        // edge and 2 the right.
        EXPECT_EQ(speed->GetDragMode(), c.right ? 2 : 1);
        speed->BeginDrag();
        // The clip may shrink to one frame, so the limit is its 300 frames over 1.
        EXPECT_DOUBLE_EQ(speed->GetLargestFactor(), 300.0);
        speed->OnEdgeDrag(POINT{c.moveX, 25});
        EXPECT_EQ(ShowWithoutRate(clip->GetBegin()), c.begin);
        EXPECT_EQ(ShowWithoutRate(clip->GetEnd()), c.end);
        EXPECT_NEAR(speed->m_speedFactor, c.factor, 1e-9);
        // The factor from before the drag is kept apart from the changing one, so each move is
        // measured from the same start.
        EXPECT_DOUBLE_EQ(speed->m_startFactor, 1.0);
        track->RemoveChild(clip);
        if (next)
            track->RemoveChild(next);
    }
}

// Lengths of 60 and 15 frames differ by 45, and two more frames make the 47 that must remain. The
// largest factor is therefore 300 / 47, about 6.38, where a clip without transitions allows 300.
TEST_F(ClipSpeedTest, TheClipsTransitionsBoundTheDragAndKeepTheirAnchors) {
    auto clip = AddClip(Sec(0), Sec(10));
    clip->LayoutOnTrack(RECT{0, 0, 100000, 60});
    CTransitionPropertyController& transitions = *clip->Controller().GetTransitionController();
    std::shared_ptr<CTransitionProperty> halves[2];
    const CTimeStamp lengths[2] = {Sec(2), Sec(0, 15)};
    // Direction 0 becomes the transition at the clip's begin and direction 1 the one at its end.
    for (int direction = 0; direction < 2; ++direction) {
        halves[direction] = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&clip->Controller(), kTransitionPropertyType, 10));
        halves[direction]->SetDirection(direction);
        halves[direction]->SetPending(0);
        halves[direction]->ApplyDuration(lengths[direction]);
    }
    transitions.SetBegin(halves[0]);
    transitions.SetEnd(halves[1]);
    auto speed = GiveSpeed(*clip);
    ASSERT_TRUE(speed->HitTest(POINT{995, 25}));
    speed->BeginDrag();
    // The clip keeps the longer transition's excess over the shorter one and two frames:
    // 1 s 17 frames of its 10 s.
    EXPECT_DOUBLE_EQ(speed->GetLargestFactor(), 300.0 / 47.0);
    EXPECT_EQ(halves[0]->GetAnchor(), Sec(2));
    EXPECT_EQ(halves[1]->GetAnchor(), Sec(0, 15));
    // The pointer goes far past the opposite edge, so the limit decides the result, not the
    // distance.
    speed->OnEdgeDrag(POINT{-500, 25});
    EXPECT_NEAR(speed->m_speedFactor, 300.0 / 47.0, 0.05);
    EXPECT_FALSE(clip->GetEnd().IsBefore(Sec(1, 17)));
}

TEST_F(ClipSpeedTest, SavesAndLoadsTheFactor) {
    auto clip = AddClip(Sec(0), Sec(10));
    auto speed = GiveSpeed(*clip, 1.25);
    Json::Value object(Json::objectValue);
    speed->Save(object);
    EXPECT_DOUBLE_EQ(object["speedscalar"].asDouble(), 1.25);
    EXPECT_TRUE(object["leftdock"].asBool());
    EXPECT_TRUE(object["rightdock"].asBool());
    CClipSpeedProperty read;
    read.Load(object);
    EXPECT_DOUBLE_EQ(read.m_speedFactor, 1.25);
    EXPECT_EQ(read.GetDockState(), 3);
    // The property still holds 1.25 from the load before, so reading 1.0 afterwards shows that a
    // zero factor is replaced and not merely skipped.
    object["speedscalar"] = 0;
    read.Load(object);
    EXPECT_DOUBLE_EQ(read.m_speedFactor, 1.0) << "a factor of nothing is no speed";

    CClipSpeedProperty copy;
    copy.CopyFrom(speed.get());
    EXPECT_DOUBLE_EQ(copy.m_speedFactor, 1.25);
    EXPECT_EQ(copy.GetDockState(), 3);
}

// A language file whose labels hold format directives.
class HostileLanguage : public CMultiLanguage {
public:
    // Puts directives in front of the fallback for the two sections the tooltip reads. If a label
    // were used as a format string, they would be interpreted and the text would change.
    CString GetString(const CString& section, const CString& /*id*/,
                      const CString& fallback) const override {
        if (section == CString(L"PropertyClipSpeed") || section == CString(L"LibraryAdvance"))
            return CString(L"%s%n%d ") + fallback;
        return fallback;
    }
};

TEST_F(ClipSpeedTest, TooltipAndName) {
    auto clip = AddClip(Sec(2), Sec(12));
    auto speed = GiveSpeed(*clip, 1.5);
    EXPECT_EQ(speed->GetName(), CString(L"Clip Speed"));
    EXPECT_EQ(speed->FormatTooltip(),
              CString(L"Clip speed: 1.50x\nStart time: 0:00:02;00\nDuration: 0:00:10;00\n"));
    SetMultiLanguage(std::make_shared<HostileLanguage>());
    const CString text = speed->FormatTooltip();
    // The prefix has 7 characters and "Clip speed: " has 12, which gives the 19 compared here. The
    // formatted factor must follow directly.
    EXPECT_EQ(text.Left(19), CString(L"%s%n%d Clip speed: ")) << "labels stay literal text";
    EXPECT_EQ(text.Mid(19, 5), CString(L"1.50x"));
    CRect tip;
    speed->GetTooltipRect(tip);
    EXPECT_EQ(tip.top, speed->GetBarRect().top + 46);
}

TEST_F(ClipSpeedTest, BarColoursAndLayout) {
    auto clip = AddClip(Sec(0), Sec(10));
    auto speed = GiveSpeed(*clip);
    EXPECT_EQ(speed->GetBarColor(), CUITheme::GetColor133());
    speed->SetSelected(1);
    EXPECT_EQ(speed->GetBarColor(), CUITheme::GetColor134());
    // The bar ends one pixel above the given bottom. Both handles are 14 pixels wide, and the
    // inner part is inset by 24 pixels at the sides and 1 at top and bottom.
    speed->CalcLayout(RECT{100, 20, 600, 37});
    EXPECT_EQ(speed->GetBarRect(), CRect(100, 20, 600, 36));
    EXPECT_EQ(speed->GetInnerRect(), CRect(124, 21, 576, 35));
    EXPECT_EQ(speed->GetLeftHandleRect(), CRect(100, 20, 114, 36));
    EXPECT_EQ(speed->GetRightHandleRect(), CRect(586, 20, 600, 36));
}

} // namespace
