/*
 * Checks how timeline clips take ids, trim, split, move, scale with speed, go to and from JSON and
 * lay themselves out in pixels. The first fixture puts clips on a track of a new document, because
 * drag limits and neighbours come from the other clips there. The second builds clips without a
 * document and compares their rectangles at two screen scales. A trim drag runs in a fixed order:
 * layout gives the handle rectangles, a hit test grabs a handle, and then the drag moves that
 * edge. Expected values rest on 30 frames and 100 pixels a second, so a frame is 10/3 pixels wide.
 */
#include "TestElements.h"
#include "document/AlignmentManager.h"
#include "document/ElementHitRecord.h"
#include "document/Timeline.h"
#include "properties/PropertyController.h"
#include "tests/settings/LanguageFile.h"

#include <climits>
#include <limits>

namespace {

// Fixture with a set-up document and its second child as the track under test. Clips made here
// take ids from the document's counter, so the number of elements created beforehand matters to
// the id tests.
class ElementTest : public ModelTest {
protected:
    // NewDocument has to come before the lookup, since it creates the children. If the second
    // child is not a track the cast gives null, and the fatal assertion keeps the test body from
    // running.
    void SetUp() override {
        ModelTest::SetUp();
        document.NewDocument();
        track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        ASSERT_TRUE(track);
    }

    // Putting the clip on the track is what makes it an obstacle for other clips' drags and a
    // candidate for their neighbour lookup; a clip from MakeClip alone is neither.
    std::shared_ptr<TestClip> AddClip(CTimeStamp begin, CTimeStamp end) {
        auto clip = MakeClip(&document, begin, end);
        track->AddChild(clip);
        return clip;
    }

    // Lays the clip out on a row from y 100 to 160 and grabs the handle one pixel inside.
    static void Grab(TestClip& clip, bool left) {
        // Layout must come first, as the handle rectangles are read from its result. The hit test
        // is more than a check: its success is what arms DragTrimHandle.
        clip.LayoutOnTrack(CRect(0, 100, 100000, 160));
        const CRect handle = left ? clip.GetLeftHandleRect() : clip.GetRightHandleRect();
        // The right side of a rectangle is exclusive, so its last pixel is right - 1 and one pixel
        // inside is right - 2.
        const int x = left ? handle.left + 1 : handle.right - 2;
        // A fatal assertion leaves this helper but not the calling test, which would go on with no
        // handle grabbed.
        ASSERT_TRUE(clip.HitTestTrimHandles(CPoint(x, handle.top + 1)));
    }

    // Declared before the track pointer and so destroyed after it.
    CTDocument document;
    std::shared_ptr<CTTrack> track;
};

// The document takes 0 and its two children 1 and 2, so the first clip gets 3. The counter holds
// the last id handed out, not the next free one: after GenerateID returns 4 it reads 4. An element
// with no document gets -1.
TEST_F(ElementTest, IdentifiersComeFromTheDocumentCounter) {
    EXPECT_EQ(document.GetID(), 0);
    EXPECT_EQ(document.GetChildAt(0)->GetID(), 1);
    EXPECT_EQ(document.GetChildAt(1)->GetID(), 2);
    auto clip = MakeClip(&document, {0, 0}, {1, 0});
    EXPECT_EQ(clip->GetID(), 3);
    EXPECT_EQ(clip->GenerateID(), 4);
    EXPECT_EQ(document.GetElementCounter(), 4);
    TestClip orphan(nullptr, nullptr);
    EXPECT_EQ(orphan.GetID(), -1);
}

// The ids 0 to 2 are used up by NewDocument, not by constructing the document. A clip made before
// that call therefore gets 0, and one made after it gets 3.
TEST_F(ElementTest, ElementsOfADocumentNotYetSetUpStartAtZero) {
    CTDocument fresh;
    auto first = MakeClip(&fresh, {0, 0}, {1, 0});
    EXPECT_EQ(first->GetID(), 0);
    CTDocument started;
    started.NewDocument();
    EXPECT_EQ(MakeClip(&started, {0, 0}, {1, 0})->GetID(), 3);
}

// Ids outside 1 to 8 give an empty name; 0 and 9 test both ends of the range.
TEST_F(ElementTest, TypeNamesFollowTheTypeIds) {
    const std::pair<int, const wchar_t*> cases[] = {
        {1, L"DOCUMENT"}, {2, L"TRACK"},   {3, L"IMAGE"}, {4, L"VIDEO"}, {5, L"AUDIO"},
        {6, L"CAPTION"},  {7, L"OVERLAY"}, {8, L"BLUR"},  {9, L""},      {0, L""},
    };
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CTElement::TypeNameOf(type), CString(name));
    }
}

// The begin is at x 100, so a pointer at -500 asks for about 6 seconds to the left, or -5 s. The
// begin is held at 0 and the drag still returns 1, because the edge moved.
TEST_F(ElementTest, LeftHandleDraggedLeftStopsAtTimeZeroOnTheFirstClip) {
    auto clip = AddClip({1, 0}, {3, 0});
    Grab(*clip, true);
    EXPECT_EQ(clip->DragTrimHandle(CPoint(-500, 120)), 1);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(0, 0));
}

TEST_F(ElementTest, LeftHandleDraggedLeftStopsAtThePreviousClipsEnd) {
    // This clip ends at 20 frames, which becomes the lower limit in place of time zero.
    AddClip({0, 0}, {0, 20});
    auto clip = AddClip({1, 0}, {3, 0});
    Grab(*clip, true);
    EXPECT_EQ(clip->DragTrimHandle(CPoint(-500, 120)), 1);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(0, 20));
}

// 100 hours are 360000 seconds, or 36 million pixels at this zoom; the pointer at 1000 million
// lies far beyond that, so the limit decides the result.
TEST_F(ElementTest, RightHandleDraggedRightStopsAtOneHundredHours) {
    auto clip = AddClip({1, 0}, {3, 0});
    Grab(*clip, false);
    EXPECT_EQ(clip->DragTrimHandle(CPoint(1000000000, 120)), 1);
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(360000, 0));
}

TEST_F(ElementTest, RightHandleDraggedRightStopsAtTheNextClipsBegin) {
    auto clip = AddClip({1, 0}, {3, 0});
    // The next clip begins at 5 s 10 f, about x 533, well short of the pointer at 100000. Its
    // begin becomes the end of the dragged clip, so the two touch without overlapping.
    AddClip({5, 10}, {6, 0});
    Grab(*clip, false);
    EXPECT_EQ(clip->DragTrimHandle(CPoint(100000, 120)), 1);
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(5, 10));
}

// The edge that is not dragged stays put and the dragged one stops a frame before it: 3 s less one
// frame is 2 s 29 f, and 10 s plus one frame is 10 s 1 f.
TEST_F(ElementTest, ShorteningPastTheOtherEdgeLeavesOneFrame) {
    auto clip = AddClip({1, 0}, {3, 0});
    Grab(*clip, true);
    EXPECT_EQ(clip->DragTrimHandle(CPoint(100000, 120)), 1);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(2, 29));

    auto other = AddClip({10, 0}, {12, 0});
    Grab(*other, false);
    EXPECT_EQ(other->DragTrimHandle(CPoint(-100000, 120)), 1);
    EXPECT_EQ(other->GetEnd(), CTimeStamp(10, 1));
}

TEST_F(ElementTest, DragsOfLessThanAFrameChangeNothing) {
    auto clip = AddClip({1, 0}, {3, 0});
    Grab(*clip, true);
    // A frame is 10/3 pixels wide: 1 pixel makes 0.3 frames, which rounds to none.
    const int anchor = clip->GetX() + clip->GetGrabOffset();
    // The return value tells whether the edge moved, so a drag that rounds to no frames gives 0 in
    // both directions. As nothing has moved, the anchor still holds for the 10-pixel drag below.
    EXPECT_EQ(clip->DragTrimHandle(CPoint(anchor + 1, 120)), 0);
    EXPECT_EQ(clip->DragTrimHandle(CPoint(anchor - 1, 120)), 0);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(1, 0));
    // 10 pixels make 3 frames.
    EXPECT_EQ(clip->DragTrimHandle(CPoint(anchor + 10, 120)), 1);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(1, 3));
}

TEST_F(ElementTest, NoGrabbedHandleMeansNoDrag) {
    auto clip = AddClip({1, 0}, {3, 0});
    clip->LayoutOnTrack(CRect(0, 100, 100000, 160));
    // The clip covers x 100 to 300, so x 200 hits its body, away from both 4-pixel handles. With
    // nothing grabbed the drag returns 0 wherever the pointer goes.
    EXPECT_FALSE(clip->HitTestTrimHandles(CPoint(200, 120)));
    EXPECT_EQ(clip->DragTrimHandle(CPoint(50, 120)), 0);
}

// The first argument picks the edge: 0 trims the end, 1 the begin. An end asked for at 5 s lies
// before the begin at 10 s and becomes 10 s 1 f. The media point belonging to the trimmed edge is
// reset to zero.
TEST_F(ElementTest, TrimToKeepsAtLeastOneFrameAndClearsTheMediaPoint) {
    auto clip = AddClip({10, 0}, {20, 0});
    clip->SetInternalEnd({7, 0});
    clip->TrimTo(0, {5, 0});
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(10, 1));
    EXPECT_EQ(clip->GetInternalEnd(), CTimeStamp());

    clip->SetInPoint({3, 0});
    // The clip is now one frame long, so a begin at 30 s is held at 10 s, where it already was.
    // The in-point is cleared even though the edge did not move.
    clip->TrimTo(1, {30, 0});
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(10, 0));
    EXPECT_EQ(clip->GetInPoint(), CTimeStamp());
    clip->TrimTo(1, {8, 0});
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(8, 0));
}

// The anchor pairs a timeline edge with its media point: begin and in-point for the left handle,
// end and internal end for the right. After a right grab GetTrimAnchorInPoint therefore returns
// the internal end.
TEST_F(ElementTest, SaveTrimAnchorTakesTheGrabbedEdge) {
    auto clip = AddClip({1, 0}, {3, 0});
    clip->SetInPoint({0, 5});
    clip->SetInternalEnd({2, 5});
    Grab(*clip, true);
    clip->SaveTrimAnchor();
    EXPECT_EQ(clip->GetTrimAnchor(), CTimeStamp(1, 0));
    EXPECT_EQ(clip->GetTrimAnchorInPoint(), CTimeStamp(0, 5));
    Grab(*clip, false);
    clip->SaveTrimAnchor();
    EXPECT_EQ(clip->GetTrimAnchor(), CTimeStamp(3, 0));
    EXPECT_EQ(clip->GetTrimAnchorInPoint(), CTimeStamp(2, 5));
}

// Ranges count as half-open: one that starts where the clip ends, or ends where it starts, does
// not overlap, while a single shared frame does.
TEST_F(ElementTest, OverlapsRangeExcludesTouchingRanges) {
    auto clip = AddClip({10, 0}, {20, 0});
    struct Case {
        const char* what;
        CTimeStamp a, b;
        int expected;
    } const cases[] = {
        {"touching after", {20, 0}, {30, 0}, 0}, {"overlapping the end", {19, 0}, {30, 0}, 1},
        {"touching before", {0, 0}, {10, 0}, 0}, {"overlapping the begin", {0, 0}, {10, 1}, 1},
        {"inside", {12, 0}, {13, 0}, 1},         {"around", {0, 0}, {40, 0}, 1},
        {"later", {25, 0}, {30, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clip->OverlapsRange(c.a, c.b, 0), c.expected);
    }
    // With the last argument at 1 a selected clip reports no overlap, even for a range that lies
    // inside it; with 0 the selection makes no difference.
    clip->SetSelected(1);
    EXPECT_EQ(clip->OverlapsRange({12, 0}, {13, 0}, 1), 0);
    EXPECT_EQ(clip->OverlapsRange({12, 0}, {13, 0}, 0), 1);
}

// The time must be strictly later than begin plus margin and strictly earlier than end less
// margin. With a margin of one frame on 10 s to 20 s, 10 s 1 f fails and 10 s 2 f passes. A zero
// margin still leaves out the edge itself.
TEST_F(ElementTest, ContainsTimeNeedsMoreThanTheMarginOnBothSides) {
    auto clip = AddClip({10, 0}, {20, 0});
    const CTimeStamp frame = CTimeStamp::OneFrame();
    EXPECT_EQ(clip->ContainsTime({10, 1}, frame), 0);
    EXPECT_EQ(clip->ContainsTime({10, 2}, frame), 1);
    EXPECT_EQ(clip->ContainsTime({19, 29}, frame), 0);
    EXPECT_EQ(clip->ContainsTime({19, 28}, frame), 1);
    EXPECT_EQ(clip->ContainsTime({10, 0}, CTimeStamp()), 0);
}

// An argument of 1 asks for the clip before, 0 for the one after. Time stamps are compared as
// stored, without carrying 30 frames into a second, so an end written that way does not meet the
// next begin.
TEST_F(ElementTest, NeighboursMustTouchExactly) {
    auto first = AddClip({0, 0}, {0, 30});
    auto second = AddClip({1, 0}, {2, 0});
    auto third = AddClip({2, 0}, {3, 0});
    EXPECT_EQ(second->GetNeighbourElement(1), nullptr) << "0 s 30 f is not 1 s 0 f";
    EXPECT_EQ(second->GetNeighbourElement(0), third.get());
    EXPECT_EQ(third->GetNeighbourElement(1), second.get());
    EXPECT_EQ(third->GetNeighbourElement(0), nullptr);
    (void)first;
}

TEST_F(ElementTest, ScaleBySpeedTruncatesToThousandthsThenRoundsToFrames) {
    struct Case {
        CTimeStamp t;
        double factor;
        int multiply;
        CTimeStamp expected;
    } const cases[] = {
        {{1, 0}, 2.0, 0, {0, 15}},
        // 1000 / 3 = 333 thousandths: dropped.
        {{0, 1}, 3.0, 0, {0, 0}},
        {{1, 0}, 0.4, 0, {2, 15}},
        {{1, 0}, 2.0, 1, {2, 0}},
        // 3 frames x 1.5 = 4.5 frames: rounds up.
        {{0, 3}, 1.5, 1, {0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(CTElement::ScaleTimeBySpeed(c.t, c.factor, c.multiply), c.expected);
    }
}

TEST_F(ElementTest, ScaleBySpeedUsesTheClipSpeedProperty) {
    auto clip = AddClip({0, 0}, {4, 0});
    // A clip without a speed property scales by 1, so the time comes back unchanged.
    EXPECT_EQ(clip->ScaleBySpeed({1, 0}, 0), CTimeStamp(1, 0));
    auto controller = std::make_unique<CPropertyController>(clip.get());
    auto layer = std::make_shared<CPropertyLayer>(32);
    auto speed = std::make_shared<CClipSpeedProperty>();
    speed->m_speedFactor = 2.0;
    speed->m_end = CTimeStamp(4, 0);
    layer->m_properties.push_back(speed);
    controller->m_layers.push_back(layer);
    // Give takes over the controller, so the layer and its speed property are put in before this
    // call. From here on ScaleBySpeed finds the factor 2 and halves one second to 15 frames.
    clip->Give(std::move(controller));
    EXPECT_EQ(clip->ScaleBySpeed({1, 0}, 0), CTimeStamp(0, 15));

    // The range of 4 s at factor 2 plays 8 s of media; at the new factor 4 it lasts 2 s.
    clip->ApplySpeedChange(2.0, 4.0, 1);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(0, 0));
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(2, 0));
    clip->ApplySpeedChange(2.0, 4.0, 0);
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(0, 0));
}

// The delta is 10 frames and 600 thousandths, which rounds up to 11 frames, so the end goes from 2
// s to 2 s 11 f.
TEST_F(ElementTest, ExtendEndRoundsTheDeltaToFrames) {
    auto clip = AddClip({1, 0}, {2, 0});
    clip->SetInPoint({0, 10});
    clip->ExtendEnd({0, 10, 600});
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(2, 11));
    // The internal end follows: in-point + length = 0 s 10 f + 1 s 11 f.
    EXPECT_EQ(clip->GetInternalEnd(), CTimeStamp(1, 21));
}

// The length is 1 s 15 f. Added to 10 s 20 f it makes 11 s 35 f, which carries to 12 s 5 f.
TEST_F(ElementTest, MoveToKeepsTheLength) {
    auto clip = AddClip({1, 0}, {2, 15});
    clip->MoveTo({10, 20});
    EXPECT_EQ(clip->GetBegin(), CTimeStamp(10, 20));
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(12, 5));
}

// Asking to select a locked or a disabled clip leaves it unselected, even when it was selected
// before being locked. The lock is lifted before the clip is disabled, so the two conditions are
// tested apart.
TEST_F(ElementTest, SelectionNeedsAnEditableElement) {
    auto clip = AddClip({1, 0}, {2, 0});
    clip->SetSelected(1);
    EXPECT_EQ(clip->IsSelected(), 1);
    clip->SetLocked(1);
    clip->SetSelected(1);
    EXPECT_EQ(clip->IsSelected(), 0);
    clip->SetLocked(0);
    clip->SetEnabled(0);
    clip->SetSelected(1);
    EXPECT_EQ(clip->IsSelected(), 0);
}

// The begin edge is added first and the end edge second, and the tests below rely on that order.
// The x values come from the layout, so the clip is laid out before its points are collected.
TEST_F(ElementTest, SnapPointsMarkBothEdges) {
    auto clip = AddClip({1, 0}, {2, 0});
    clip->LayoutOnTrack(CRect(0, 0, 1000, 60));
    CAlignmentManager manager;
    clip->AddSnapPoints(manager);
    ASSERT_EQ(manager.GetAlignments().size(), 2u);
    EXPECT_EQ(manager.GetAlignments()[0]->time, CTimeStamp(1, 0));
    EXPECT_EQ(manager.GetAlignments()[0]->x, 100);
    EXPECT_EQ(manager.GetAlignments()[0]->beginEdge, 1);
    EXPECT_EQ(manager.GetAlignments()[0]->marker, 0);
    EXPECT_EQ(manager.GetAlignments()[1]->time, CTimeStamp(2, 0));
    EXPECT_EQ(manager.GetAlignments()[1]->x, 200);
    EXPECT_EQ(manager.GetAlignments()[1]->beginEdge, 0);
    EXPECT_EQ(manager.GetAlignments()[1]->marker, 0);
    EXPECT_EQ(manager.GetAlignments()[1]->highlight, 0);
    EXPECT_EQ(manager.GetAlignments()[1]->element, clip.get());
}

TEST_F(ElementTest, HitTestRecordsTheElementAndTheTrimMode) {
    auto clip = AddClip({1, 0}, {3, 0});
    clip->LayoutOnTrack(CRect(0, 100, 100000, 160));
    CElementHitRecord record;
    // x 150 is on the body: the element is recorded but no trim mode. x 101 falls in the left
    // handle, 100 to 104, and switches the mode to trim.
    clip->HitTest(CPoint(150, 120), record);
    EXPECT_EQ(record.element, clip.get());
    EXPECT_EQ(record.mode, CElementHitRecord::kNone);
    clip->HitTest(CPoint(101, 120), record);
    EXPECT_EQ(record.mode, CElementHitRecord::kTrim);
    // A fresh record is needed, because the first one already holds the trim mode. A locked clip
    // does not offer trimming, even over its handle.
    CElementHitRecord locked;
    clip->SetLocked(1);
    clip->HitTest(CPoint(101, 120), locked);
    EXPECT_EQ(locked.mode, CElementHitRecord::kNone);
}

TEST_F(ElementTest, TooltipJoinsTheLabelsWithTheTimeCodes) {
    auto clip = AddClip({1, 15}, {6, 15});
    EXPECT_EQ(clip->GetTooltipTimes(), CString(L"Start time:  0:00:01;15\nDuration:  0:00:05;00"));
}

// The labels hold printf conversions and a lone percent sign. They must come out letter for
// letter; used as a format, they would consume arguments that were not passed.
TEST_F(ElementTest, TooltipNeverUsesALanguageTextAsAFormat) {
    const TestLanguageFile language("[MediaElement]\n"
                                    "IDS_MEDIA_ELEMENT_START_TIME=%s%n%d:\n"
                                    "IDS_MEDIA_ELEMENT_DURATION=100%\n");
    SetMultiLanguage(language.Module());
    auto clip = AddClip({1, 15}, {6, 15});
    EXPECT_EQ(clip->GetTooltipTimes(), CString(L"%s%n%d:  0:00:01;15\n100%  0:00:05;00"));
}

// Lengths are stored, not ends: 1 s 15 f is 45 frames and the 5 seconds up to 6 s 15 f are 150.
// The media range from 10 to 70 frames gives an internal duration of 60. Reading adds the begin
// back to get each end.
TEST_F(ElementTest, JsonFormHoldsFrameCountsAndReadsBack) {
    auto clip = AddClip({1, 15}, {6, 15});
    clip->SetInPoint({0, 10});
    clip->SetInternalEnd({2, 10});
    Json::Value object(Json::objectValue);
    clip->WriteJson(object, 0);
    EXPECT_EQ(object["_type"].asString(), "VIDEO");
    EXPECT_EQ(object["begintimestamp"].asInt(), 45);
    EXPECT_EQ(object["duration"].asInt(), 150);
    EXPECT_EQ(object["internalbegintimestamp"].asInt(), 10);
    EXPECT_EQ(object["internalduration"].asInt(), 60);

    auto read = MakeClip(&document, {}, {});
    read->ReadJson(object, nullptr, nullptr, L"/tmp/p.rfpjx");
    EXPECT_EQ(read->GetBegin(), CTimeStamp(1, 15));
    EXPECT_EQ(read->GetEnd(), CTimeStamp(6, 15));
    EXPECT_EQ(read->GetInPoint(), CTimeStamp(0, 10)) << "read back, so that a save keeps it";
    EXPECT_EQ(read->GetInternalEnd(), CTimeStamp(2, 10));
}

TEST_F(ElementTest, JsonWithMissingOrWrongValuesReadsAsZero) {
    Json::Value object(Json::objectValue);
    object["begintimestamp"] = "forty-five";
    object["duration"] = Json::Value(Json::arrayValue);
    // The clip starts with times other than zero, so a reader that skipped bad values and kept the
    // old ones would fail here.
    auto read = MakeClip(&document, {3, 0}, {4, 0});
    read->ReadJson(object, nullptr, nullptr, L"");
    EXPECT_EQ(read->GetBegin(), CTimeStamp());
    EXPECT_EQ(read->GetEnd(), CTimeStamp());
    // The root itself is a string here, so the reader has to cope with a value that has no members
    // to look up.
    read->ReadJsonV3(Json::Value("not an object"), nullptr, nullptr, L"");
    EXPECT_EQ(read->GetBegin(), CTimeStamp());
}

// Begin and duration are clamped separately on reading, so the end is their sum, twice the limit.
// Without the clamp, adding two values of the largest int would overflow.
TEST_F(ElementTest, TimesNearTheIntegerLimitAreClampedOnReadAndLaidOutWithoutOverflow) {
    Json::Value object(Json::objectValue);
    object["begintimestamp"] = std::numeric_limits<int>::max();
    object["duration"] = std::numeric_limits<int>::max();
    auto read = MakeClip(&document, {}, {});
    read->ReadJson(object, nullptr, nullptr, L"");
    EXPECT_EQ(read->GetBegin().ToFrameCount(), kMaxReadFrameCount);
    EXPECT_EQ(read->GetEnd().ToFrameCount(), 2 * kMaxReadFrameCount);
    Json::Value written(Json::objectValue);
    read->WriteJson(written, 0);
    EXPECT_EQ(written["begintimestamp"].asInt(), kMaxReadFrameCount);
    EXPECT_EQ(written["duration"].asInt(), kMaxReadFrameCount);
    // At the finest zoom both edges lie beyond the pixel range: they saturate, the width stays
    // positive.
    const CTimelineUnit finest(1, 20);
    EXPECT_EQ(finest.TimeToPixel(read->GetEnd()), std::numeric_limits<int>::max());
    EXPECT_EQ(finest.TimeToPixel(CTimeStamp(std::numeric_limits<int>::min(), 0)),
              std::numeric_limits<int>::min());
    // The way back from the largest pixel must give a positive time; a product that wrapped round
    // could show up as negative seconds.
    CTimeStamp far;
    CTimelineUnit(1800, 60).PixelToTime(far, std::numeric_limits<int>::max(), 0);
    EXPECT_GT(far.seconds, 0);
}

// The first time is where the clip is cut, the second where the tail goes. The head keeps 1 s to 2
// s, and the remaining 3 seconds move to 10 s to 13 s.
TEST_F(ElementTest, SplitAtGivesAHeadAndATail) {
    auto clip = AddClip({1, 0}, {5, 0});
    std::vector<std::shared_ptr<CTElement>> pieces;
    clip->SplitAtAndMove(pieces, {2, 0}, {10, 0});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->GetBegin(), CTimeStamp(1, 0));
    EXPECT_EQ(pieces[0]->GetEnd(), CTimeStamp(2, 0));
    EXPECT_EQ(pieces[1]->GetBegin(), CTimeStamp(10, 0));
    EXPECT_EQ(pieces[1]->GetEnd(), CTimeStamp(13, 0));
}

// Layout at two screen scales: expected rectangles derived in the comments.
class LayoutTest : public ModelTest {
protected:
    // Builds a clip without a document, so layout uses the default zoom and no scroll. The
    // controller is filled before Give hands it to the clip, which it also points back to. With
    // zero layers the clip still has a controller, just an empty one.
    std::shared_ptr<TestClip> ClipWithLayers(int layers, int expanded) {
        auto clip = MakeClip(nullptr, {1, 0}, {3, 0});
        auto controller = std::make_unique<CPropertyController>(clip.get());
        for (int i = 0; i < layers; ++i)
            controller->m_layers.push_back(std::make_shared<CPropertyLayer>(4 + i));
        controller->m_rowsExpanded = expanded;
        clip->Give(std::move(controller));
        return clip;
    }
};

TEST_F(LayoutTest, PlainClipAtOneHundredPercent) {
    auto clip = ClipWithLayers(0, 0);
    // Row 100..160 shrinks by 2 at both ends; 1 s..3 s is x 100..300 at 100 px per second.
    clip->LayoutOnTrack(CRect(0, 100, 2000, 160));
    EXPECT_EQ(clip->GetTrackRect(), CRect(100, 102, 300, 158));
    EXPECT_EQ(clip->GetLeftHandleRect(), CRect(100, 102, 104, 158));
    EXPECT_EQ(clip->GetRightHandleRect(), CRect(296, 102, 300, 158));
    EXPECT_TRUE(clip->GetLayerStripRect().IsRectEmpty());
    // Client: down by the ruler band of 46.
    EXPECT_EQ(clip->GetClientRect(), CRect(100, 148, 300, 204));
    // The hit rectangle takes back the 2-pixel margins, so it covers the full row height: 148 - 2
    // to 204 + 2.
    EXPECT_EQ(clip->GetHitRect(), CRect(100, 146, 300, 206));
}

// Sizes double with the scale: margins 4, handles 8 and the ruler band 92, so client top is 104 +
// 92 = 196. Horizontal positions stay at 100 and 300, because the zoom in pixels per second does
// not follow the screen scale.
TEST_F(LayoutTest, PlainClipAtTwoHundredPercent) {
    CDpiScale::SetScreenDpi(192, 192);
    auto clip = ClipWithLayers(0, 0);
    clip->LayoutOnTrack(CRect(0, 100, 2000, 160));
    EXPECT_EQ(clip->GetTrackRect(), CRect(100, 104, 300, 156));
    EXPECT_EQ(clip->GetLeftHandleRect(), CRect(100, 104, 108, 156));
    EXPECT_EQ(clip->GetRightHandleRect(), CRect(292, 104, 300, 156));
    EXPECT_EQ(clip->GetClientRect(), CRect(100, 196, 300, 248));
}

TEST_F(LayoutTest, ExpandedRowsAtOneHundredPercent) {
    auto clip = ClipWithLayers(2, 1);
    clip->LayoutOnTrack(CRect(0, 100, 2000, 160));
    // Two rows of 17 grow the clip upward: top 102 - 34 = 68.
    EXPECT_EQ(clip->GetTrackRect(), CRect(100, 68, 300, 158));
    // The strip is the bottom 7 pixels; the toggle is 14 x 14 centred at x 200 on its bottom.
    EXPECT_EQ(clip->GetLayerStripRect(), CRect(100, 151, 300, 158));
    EXPECT_EQ(clip->GetRowsToggleRect(), CRect(193, 144, 207, 158));
    EXPECT_EQ(clip->GetPropertyRowsRect(), CRect(100, 117, 300, 151));
    // The body ends above the rows: 158 - 7 - 34 = 117.
    EXPECT_EQ(clip->GetBodyRect(), CRect(100, 68, 300, 117));
    // The handles end with the body at 117, so trimming cannot be started from the property rows
    // or the strip.
    EXPECT_EQ(clip->GetLeftHandleRect(), CRect(100, 68, 104, 117));
    EXPECT_EQ(clip->GetRightHandleRect(), CRect(296, 68, 300, 117));
    const auto& layers = clip->GetPropertyController()->m_layers;
    EXPECT_EQ(layers[0]->m_rowRect, CRect(100, 117, 300, 134));
    EXPECT_EQ(layers[1]->m_rowRect, CRect(100, 134, 300, 151));
    // The toggle is 14 high and the strip 7, so it reaches up into the rows; this point lies in
    // both rectangles. Hit points are in track coordinates, without the ruler offset.
    EXPECT_TRUE(clip->HitTestRowsToggle(CPoint(200, 150)));
    EXPECT_TRUE(clip->HitTestPropertyRows(CPoint(150, 120)));
    // The bottom is exclusive: y 151 is already the first line of the strip.
    EXPECT_FALSE(clip->HitTestPropertyRows(CPoint(150, 151)));
}

TEST_F(LayoutTest, ExpandedRowsAtTwoHundredPercent) {
    CDpiScale::SetScreenDpi(192, 192);
    auto clip = ClipWithLayers(2, 1);
    clip->LayoutOnTrack(CRect(0, 100, 2000, 160));
    // Margins 4, rows 34 each: top 104 - 68 = 36, bottom 156; strip 14, toggle 28 x 28.
    EXPECT_EQ(clip->GetTrackRect(), CRect(100, 36, 300, 156));
    EXPECT_EQ(clip->GetLayerStripRect(), CRect(100, 142, 300, 156));
    EXPECT_EQ(clip->GetRowsToggleRect(), CRect(186, 128, 214, 156));
    // The rows end where the strip begins, at 156 - 14 = 142, and start 68 higher at 74, which is
    // also where the body ends.
    EXPECT_EQ(clip->GetPropertyRowsRect(), CRect(100, 74, 300, 142));
    EXPECT_EQ(clip->GetBodyRect(), CRect(100, 36, 300, 74));
    EXPECT_EQ(clip->GetLeftHandleRect(), CRect(100, 36, 108, 74));
    EXPECT_EQ(clip->GetRightHandleRect(), CRect(292, 36, 300, 74));
}

// Collapsed rows take no height: the top stays at 102 and the body reaches down to the strip at
// 151.
TEST_F(LayoutTest, CollapsedRowsKeepTheStripOnly) {
    auto clip = ClipWithLayers(1, 0);
    clip->LayoutOnTrack(CRect(0, 100, 2000, 160));
    EXPECT_EQ(clip->GetTrackRect(), CRect(100, 102, 300, 158));
    EXPECT_EQ(clip->GetLayerStripRect(), CRect(100, 151, 300, 158));
    EXPECT_TRUE(clip->GetPropertyRowsRect().IsRectEmpty());
    EXPECT_EQ(clip->GetBodyRect(), CRect(100, 102, 300, 151));
}

TEST_F(LayoutTest, NarrowClipsGetHalfWidthHandlesAndAMinimumWidth) {
    // Two frames are 7 pixels (20/3 rounded): narrower than 2 x 4, so handles of 3.
    auto narrow = MakeClip(nullptr, {0, 0}, {0, 2});
    narrow->LayoutOnTrack(CRect(0, 0, 2000, 60));
    EXPECT_EQ(narrow->GetWidth(), 7);
    EXPECT_EQ(narrow->GetLeftHandleRect(), CRect(0, 2, 3, 58));
    EXPECT_EQ(narrow->GetRightHandleRect(), CRect(4, 2, 7, 58));
    // A clip of no length is still laid out 3 pixels wide.
    auto empty = MakeClip(nullptr, {1, 0}, {1, 0});
    empty->LayoutOnTrack(CRect(0, 0, 2000, 60));
    EXPECT_EQ(empty->GetWidth(), 3);
}

} // namespace
