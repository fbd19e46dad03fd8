/*
 * Drives a real CTDocument and reads back the playhead and selection handles, caption and track
 * lookups, title hit tests, freeze-frame limits, clip selection, file names and produce range.
 * Each test starts from the fixture's three rows, adds clips or captions through the helpers, and
 * usually puts the three handles in place with Handles before the call under test. Repaint
 * requests land in a recording view attached to the document. Screen scale, zoom and current
 * document are shared beyond the fixture, so SetUp sets them before any track is built.
 */
#include "NotificationTestSupport.h"
#include "controls/DpiScale.h"
#include "document/AlignmentManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TTrackTitle.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "properties/FreezeFrameProperty.h"
#include "tests/settings/LanguageFile.h"
#include "tests/timeline_view/RecordingTrackView.h"

#include <gtest/gtest.h>

namespace {

using ElementList = CTContainer::ElementList;

// A new project (the drop row, "Track 1") with a second track, 100 pixels a second.
class DocumentHandlesTest : public ::testing::Test {
protected:
    // Scale and zoom come first because the pixel expectations rest on them: at 100 pixels a
    // second, 3 s is column 300.
    void SetUp() override {
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(40);
        SetCurrentDocument(&document);
        document.NewDocument();
        document.AddChild(CreateTrackElement(&document, 0));
        view.client = CRect(0, 0, 800, 300);
        document.SetView(&view);
    }
    // The document keeps a pointer to view, which is declared after it and so is destroyed first.
    // Detaching here keeps the document's destructor from meeting a dead view, and no later test
    // finds a current document that is gone.
    void TearDown() override {
        document.SetView(nullptr);
        SetCurrentDocument(nullptr);
    }
    // Index 0 is the drop row, 1 and 2 the ordinary tracks. The cast is dereferenced unchecked, so
    // the index must name an existing track.
    CTTrack& Track(int index) {
        return *std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(index));
    }
    // The clip is shared between the track and the caller, so a test can go on reading its state
    // after handing it over.
    std::shared_ptr<NotifyTestClip> Place(int track, CTimeStamp begin, CTimeStamp end) {
        auto clip = std::make_shared<NotifyTestClip>(&document, begin, end);
        Track(track).AddChild(clip);
        return clip;
    }
    // Mark and selection are cleared explicitly, so a test that later finds one of them set knows
    // it was set after this point.
    std::shared_ptr<CTCaption> Caption(int track, CTimeStamp begin, CTimeStamp end) {
        auto caption = std::make_shared<CTCaption>(&Track(track), &document);
        caption->SetBegin(begin);
        caption->SetEnd(end);
        caption->SetNewMark(0);
        caption->SetSelected(0);
        Track(track).AddChild(caption);
        return caption;
    }
    // Times are written as given, without ordering them: left may lie after right, which the
    // crossed-handle tests need. Coupling goes to 0 first, so a mask left by an earlier case
    // cannot pass for the result of the next one.
    void Handles(CTimeStamp left, CTimeStamp playhead, CTimeStamp right) {
        document.SetPlayheadCoupling(0);
        document.GetLeftHandle()->SetTime(left);
        document.GetPlayhead()->SetTime(playhead);
        document.GetRightHandle()->SetTime(right);
    }

    CTDocument document;
    RecordingTrackView view;
};

// Handles are compared as instants, not field by field: 1:15 at 30 frames a second and 1 s plus
// 12.5 frames at 25 are both 1.5 s, so there is no selection. One frame of difference is enough
// for one, and the order of the two does not matter.
TEST_F(DocumentHandlesTest, ATimeSelectionIsTwoDifferentInstants) {
    const struct Case {
        CTimeStamp left;
        CTimeStamp right;
        bool selection;
    } cases[] = {
        {CTimeStamp(1, 0), CTimeStamp(1, 0), false},
        {CTimeStamp(1, 0), CTimeStamp(1, 0, 0, 25), false}, // one instant at two rates
        {CTimeStamp(1, 15), CTimeStamp(1, 12, 500, 25), false},
        {CTimeStamp(1, 0), CTimeStamp(1, 1), true},
        {CTimeStamp(3, 0), CTimeStamp(1, 0), true},
    };
    for (const Case& c : cases) {
        Handles(c.left, c.left, c.right);
        EXPECT_EQ(document.HasTimeSelection(), c.selection)
            << c.left.seconds << ":" << c.left.frames << " " << c.right.seconds << ":"
            << c.right.frames << "@" << c.right.rate;
    }
}

// The playhead decides the result: with left it gives 5, with right 6, with both 7. In the last
// row left and right share 2 s but the playhead is at 1 s, and the answer is 0.
TEST_F(DocumentHandlesTest, StackedHandlesFollowTheHandlesPositions) {
    const struct Case {
        int left, playhead, right;
        int stacked;
    } cases[] = {{2, 2, 2, 7}, {2, 2, 5, 5}, {1, 2, 2, 6}, {1, 2, 5, 0}, {2, 1, 2, 0}};
    for (const Case& c : cases) {
        Handles(CTimeStamp(c.left, 0), CTimeStamp(c.playhead, 0), CTimeStamp(c.right, 0));
        // Handles has just set the coupling to 0, so a nonzero value read below was worked out by
        // this call.
        document.UpdateStackedHandles();
        EXPECT_EQ(document.GetPlayheadCoupling(), c.stacked) << c.left << c.playhead << c.right;
    }
}

TEST_F(DocumentHandlesTest, CollapsingPutsBothHandlesOnThePlayheadAndRebuildsTheSnapPoints) {
    for (const int move : {0, 1}) {
        // Set again on each pass, because the collapse leaves all three handles on one instant.
        Handles(CTimeStamp(1, 0), CTimeStamp(3, 0), CTimeStamp(5, 0));
        RECT repaint{};
        // The second argument chooses the target: with 1 the playhead goes to the given 4 s, with
        // 0 that time is ignored and the handles join it at 3 s.
        document.CollapseTimeSelection(repaint, move, CTimeStamp(4, 0));
        const CTimeStamp expected = move ? CTimeStamp(4, 0) : CTimeStamp(3, 0);
        EXPECT_EQ(document.GetPlayhead()->GetTime(), expected);
        EXPECT_EQ(document.GetLeftHandle()->GetTime(), expected);
        EXPECT_EQ(document.GetRightHandle()->GetTime(), expected);
        EXPECT_EQ(document.GetPlayheadCoupling(), 7);
        const auto& points = document.GetSnapManager()->GetAlignments();
        // The document holds no clips, so these three points are all there is. A stale point left
        // at 1 s or 5 s would fail the size check or the loop.
        ASSERT_EQ(points.size(), 3u);
        for (const auto& point : points)
            EXPECT_EQ(point->time, expected);
    }
}

// The repaint covers the playhead's old and new columns down to the track area's bottom.
TEST_F(DocumentHandlesTest, CollapsingRepaintsThePlayheadsOldAndNewColumns) {
    // Made shorter than the 300-pixel client area, so a bottom of 260 shows which of the two
    // rectangles limits the repaint.
    view.view = CRect(0, 0, 800, 260);
    Handles(CTimeStamp(1, 0), CTimeStamp(3, 0), CTimeStamp(5, 0));
    RECT repaint{};
    document.CollapseTimeSelection(repaint, 1, CTimeStamp(4, 0));
    const CRect rect(repaint);
    // The playhead moves from 3 s to 4 s, hence columns 300 and 400. PtInRect excludes the bottom
    // edge, which makes 259 the lowest row inside.
    for (const int x : {300, 400}) {
        EXPECT_TRUE(rect.PtInRect(CPoint(x, 0))) << x;
        EXPECT_TRUE(rect.PtInRect(CPoint(x, 259))) << x;
    }
    EXPECT_EQ(rect.bottom, 260);

    RECT stacked{};
    document.GetPlayheadRect(stacked, 0);
    EXPECT_LT(CRect(stacked).bottom, 260) << "without the line only the handles";
}

TEST_F(DocumentHandlesTest, EndingAHandleDragSwapsCrossedHandles) {
    // The left handle was dragged past the right one, with the playhead on it at 5 s. After the
    // swap 5 s belongs to the right handle, so the coupling becomes 6 instead of 5.
    Handles(CTimeStamp(5, 0), CTimeStamp(5, 0), CTimeStamp(2, 0));
    document.EndHandleDrag();
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), CTimeStamp(2, 0));
    EXPECT_EQ(document.GetRightHandle()->GetTime(), CTimeStamp(5, 0));
    EXPECT_EQ(document.GetPlayheadCoupling(), 6) << "the playhead stays with the old left";
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_EQ(CRect(view.invalidated[0]), view.client);

    // Emptied so that the second call is judged alone. The handles are now at 2 s and 5 s, already
    // in order.
    view.invalidated.clear();
    document.EndHandleDrag();
    EXPECT_TRUE(view.invalidated.empty()) << "handles in order repaint nothing";
}

TEST_F(DocumentHandlesTest, TheCaptionAtTheTimeIsTheFirstEnabledOneItsEndExcluded) {
    const auto upper = Caption(1, CTimeStamp(1, 0), CTimeStamp(3, 0));
    const auto lower = Caption(2, CTimeStamp(2, 0), CTimeStamp(4, 0));
    // At 4 s both captions are over and only this clip is there, so the null expected for that
    // time shows that the lookup passes over it.
    Place(2, CTimeStamp(0, 0), CTimeStamp(9, 0));
    const struct Case {
        CTimeStamp time;
        const CTElement* found;
    } cases[] = {
        {CTimeStamp(1, 0), upper.get()},  // begins there
        {CTimeStamp(2, 15), upper.get()}, // both: the earlier track
        {CTimeStamp(3, 0), lower.get()},  // the upper one ends there
        {CTimeStamp(4, 0), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document.FindCaptionAt(c.time, 0), c.found) << c.time.seconds;

    // The current flag marks the caption under the playhead alone.
    document.SetPlayheadTime(CTimeStamp(3, 10));
    // The rectangle is not examined. What counts is the state afterwards: 3:10 lies in the lower
    // caption (2 s to 4 s) and past the upper one's end.
    RECT dirty{};
    document.GetCaptionDirtyRect(dirty);
    EXPECT_EQ(document.GetEditedCaption(), lower.get());
    EXPECT_EQ(upper->GetNewMark(), 0);
    // A second argument of 1 limits the search to selected captions, so the same time gives null
    // until the caption is selected.
    EXPECT_EQ(document.FindCaptionAt(CTimeStamp(3, 10), 1), nullptr) << "not selected";
    lower->SetSelected(1);
    EXPECT_EQ(document.FindCaptionAt(CTimeStamp(3, 10), 1), lower.get());
    // The caption is still selected and still covers 3:10; disabling its track alone hides it.
    Track(2).SetEnabled(0);
    EXPECT_EQ(document.FindCaptionAt(CTimeStamp(3, 10), 0), nullptr) << "a disabled track";
}

TEST_F(DocumentHandlesTest, HeaderHitTestsUseTheScrolledTitleRectangles) {
    // This local hides the fixture's recording view for the rest of the test.
    RECT view{0, 0, 800, 400};
    document.LayoutOnTrack(view);
    // Runs after LayoutOnTrack, because each title is laid out inside its track's rectangle.
    for (int i = 0; i < document.GetChildCount(); ++i)
        Track(i).GetTitle().LayoutWithToggleSize(Track(i).GetTrackRect(), SIZE{16, 16});
    const CTTrackTitle& first = Track(1).GetTitle();
    const CTTrackTitle& last = Track(2).GetTitle();
    document.SetScroll(0, 10);
    // Title rectangles ignore scrolling while mouse points include it. With a scroll of 10, a
    // button centred at y 50 is hit at y 40.
    const auto centre = [](const CRect& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2 - 10};
    };

    CTTrack* hit = nullptr;
    EXPECT_EQ(document.HitTestTrackEnableButton(hit, centre(first.GetEnableToggleRect())), 1);
    EXPECT_EQ(hit, &Track(1));
    EXPECT_EQ(document.HitTestTrackLockButton(hit, centre(last.GetLockToggleRect())), 1);
    EXPECT_EQ(hit, &Track(2));
    // Reset so that the miss below can be seen to leave no track behind from the earlier hits.
    hit = nullptr;
    EXPECT_EQ(document.HitTestTrackEnableButton(hit, POINT{-50, -50}), 0);
    EXPECT_EQ(hit, nullptr);

    // A border between two rows resizes the lower one, so the bottom grip of Track 1 presses Track
    // 2.
    const struct Case {
        POINT point;
        int strip;
        CTTrack* pressed;
    } cases[] = {
        {centre(first.GetTopGripRect()), 1, &Track(1)},
        {centre(first.GetBottomGripRect()), 1, &Track(2)},          // the next track's height
        {centre(last.GetBottomGripRect()), 0, nullptr},             // the last track has none below
        {centre(Track(0).GetTitle().GetTopGripRect()), 0, nullptr}, // nor the drop row above
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document.IsOverTrackResizeStrip(c.point), c.strip);
        CTTrack* pressed = nullptr;
        document.OnTrackTitleLButtonDown(pressed, c.point);
        EXPECT_EQ(pressed, c.pressed);
    }

    Track(1).SetEnableToggleHovered(1);
    Track(2).SetLockToggleHovered(1);
    document.ClearTrackButtonHover();
    EXPECT_EQ(Track(1).IsEnableToggleHovered() + Track(2).IsLockToggleHovered(), 0);
}

TEST_F(DocumentHandlesTest, TrackCountsHeightsAndThePointLookup) {
    document.LayoutOnTrack(RECT{0, 0, 800, 400});
    Track(2).SetTemporary(1);
    EXPECT_EQ(document.CountTemporaryTracks(), 1);
    document.SetAllTrackHeights(77);
    EXPECT_EQ(Track(1).GetHeight(), 77);
    EXPECT_EQ(Track(2).GetHeight(), 77);
    EXPECT_NE(Track(0).GetHeight(), 77) << "the drop row keeps its height";
    // Row rectangles come from layout, so it is repeated after the height change and before one is
    // read.
    document.LayoutOnTrack(RECT{0, 0, 800, 400});
    const CRect row = Track(2).GetTrackRect();
    EXPECT_EQ(document.FindTrackAtPoint(POINT{row.left + 5, row.top + 5}).get(), &Track(2));
    EXPECT_EQ(document.FindTrackAtPoint(POINT{row.left + 5, row.bottom + 500}), nullptr);
}

// --- freeze frames, neighbours, selection ----------------------------------------------------

TEST_F(DocumentHandlesTest, FreezeFrameLimitsComeFromTheGapToTheNextClip) {
    // Placed before the clips that precede it in time, so the gap after first cannot be taken from
    // the order of adding.
    const auto last = Place(1, CTimeStamp(10, 0), CTimeStamp(12, 0));
    const auto first = Place(1, CTimeStamp(0, 0), CTimeStamp(5, 0));
    Place(1, CTimeStamp(8, 0), CTimeStamp(9, 0)); // 3 s after first
    auto frame = [](const std::shared_ptr<NotifyTestClip>& clip, int seconds) {
        // The property is never added to the clip; its controller is the only link by which the
        // clip and its neighbours can be found.
        auto property = std::make_shared<CFreezeFrameProperty>(&clip->Controller());
        property->SetRange(CTimeStamp(1, 0), CTimeStamp(1 + seconds, 0));
        return property;
    };
    // Neither 0 nor 1, so the check below proves that the call writes the flag.
    int mixed = 9;
    CTimeStamp duration, minimum, maximum;
    document.EditFreezeFrameDuration({frame(first, 2)}, mixed, duration, minimum, maximum);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(duration, CTimeStamp(2, 0));
    EXPECT_EQ(minimum, CTimeStamp(0, 1));
    EXPECT_EQ(maximum, CTimeStamp(5, 0)) << "its 2 s and the 3 s gap";

    document.EditFreezeFrameDuration({frame(last, 2), frame(first, 1)}, mixed, duration, minimum,
                                     maximum);
    EXPECT_EQ(mixed, 1);
    EXPECT_EQ(duration, CTimeStamp(1, 0)) << "the shortest is shown";
    EXPECT_EQ(maximum, CTimeStamp(4, 0)) << "the smaller room: 1 s + 3 s against 60 s";

    // No clip follows this one, so no gap limits it.
    document.EditFreezeFrameDuration({frame(last, 2)}, mixed, duration, minimum, maximum);
    EXPECT_EQ(maximum, CTimeStamp(60, 0)) << "the end of the track";
}

TEST_F(DocumentHandlesTest, NeighbourSelectionExtendsEachSelectedTrack) {
    const auto a = Place(1, CTimeStamp(0, 0), CTimeStamp(4, 0));
    const auto b = Place(1, CTimeStamp(5, 0), CTimeStamp(9, 0));
    const auto c = Place(1, CTimeStamp(10, 0), CTimeStamp(12, 0));
    const auto other = Place(2, CTimeStamp(20, 0), CTimeStamp(21, 0));
    b->SetSelected(1);
    // 0 reaches towards later clips and 1 towards earlier ones; in both cases what was selected
    // stays selected.
    document.SelectNeighbourMedia(0);
    EXPECT_EQ(
        std::vector<int>({a->IsSelected(), b->IsSelected(), c->IsSelected(), other->IsSelected()}),
        std::vector<int>({0, 1, 1, 0}));
    document.SelectNeighbourMedia(1);
    EXPECT_EQ(a->IsSelected(), 1);
    EXPECT_EQ(other->IsSelected(), 0) << "a track without a selection is left alone";
}

TEST_F(DocumentHandlesTest, SelectOnlyRefusesLockedClipsAndClearSelectionCollapses) {
    const auto a = Place(1, CTimeStamp(0, 0), CTimeStamp(4, 0));
    const auto locked = Place(2, CTimeStamp(0, 0), CTimeStamp(4, 0));
    Track(2).SetLocked(1);
    a->SetSelected(1);
    // A refusal must come before the old selection is dropped, otherwise a would be lost with
    // nothing selected in its place.
    EXPECT_EQ(document.SelectOnly(locked), 0);
    EXPECT_EQ(a->IsSelected(), 1) << "nothing changed";
    Track(2).SetLocked(0);
    EXPECT_EQ(document.SelectOnly(locked), 1);
    EXPECT_EQ(a->IsSelected(), 0);
    EXPECT_EQ(locked->IsSelected(), 1);

    Handles(CTimeStamp(1, 0), CTimeStamp(2, 0), CTimeStamp(5, 0));
    CTimeStamp length;
    document.GetSelectionDuration(length);
    EXPECT_EQ(length, CTimeStamp(4, 0));
    // The collapse goes to the playhead at 2 s, not to the left handle at 1 s.
    document.ClearSelection();
    EXPECT_FALSE(document.HasTimeSelection());
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), CTimeStamp(2, 0));
}

// --- file path and produce range -------------------------------------------------------------

TEST_F(DocumentHandlesTest, FilePathsAndAutosaveNames) {
    // The autosave word goes before the last extension only, so "my.trip.rfpjx" keeps its inner
    // dot. A name without an extension gains one, and a file opened from an autosave keeps its
    // name and does not collect a second suffix.
    const struct Case {
        const wchar_t* path;
        int fromAutoSave;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* autosave;
    } cases[] = {
        {L"D:\\Projects\\Trip.rfpjx", 0, L"D:\\Projects", L"Trip.rfpjx", L"Trip.autosave.rfpjx"},
        {L"/home/u/my.trip.rfpjx", 0, L"/home/u", L"my.trip.rfpjx", L"my.trip.autosave.rfpjx"},
        {L"/home/u/Trip", 0, L"/home/u", L"Trip", L"Trip.autosave.rfpjx"},
        {L"/home/u/Trip.autosave.rfpjx", 1, L"/home/u", L"Trip.autosave.rfpjx",
         L"Trip.autosave.rfpjx"},
    };
    for (const Case& c : cases) {
        CTDocument file;
        file.SetOpenedFromAutoSave(c.fromAutoSave);
        file.SetFilePath(c.path);
        EXPECT_EQ(file.GetProjectFolder(), CString(c.folder));
        EXPECT_EQ(file.GetName(), CString(c.name));
        EXPECT_EQ(file.GetAutoSaveName(), CString(c.autosave));
        // The parts are joined with a forward slash even when the path came with backslashes: the
        // first case reads back as "D:\Projects/Trip.rfpjx".
        EXPECT_EQ(file.GetFilePath(), CString(c.folder) + L"/" + c.name);
    }
    const TestLanguageFile language("[Common]\nIDS_DOCUMENT_AUTOSAVE_DEFAULT_NAME=Sicherung\n");
    SetMultiLanguage(language.Module());
    CTDocument german;
    german.SetFilePath(L"/p/Reise.rfpjx");
    EXPECT_EQ(german.GetAutoSaveName(), CString(L"Reise.Sicherung.rfpjx"));
    // Undone before language leaves scope, so that later tests neither use its module nor get the
    // German word.
    SetMultiLanguage(nullptr);
}

TEST_F(DocumentHandlesTest, TheProduceRangeIsTheSelectionOrTheWholeDocument) {
    Place(1, CTimeStamp(0, 0), CTimeStamp(9, 0));
    document.MoveTo(CTimeStamp());
    Handles(CTimeStamp(2, 0), CTimeStamp(2, 0), CTimeStamp(5, 0));
    document.SetProduceRange(1);
    EXPECT_EQ(document.GetProduceRangeBegin(), CTimeStamp(2, 0));
    EXPECT_EQ(document.GetProduceRangeEnd(), CTimeStamp(5, 0));
    // The handles still span 2 s to 5 s, but 0 ignores them and takes the start of the document to
    // the end of its last clip, 9 s.
    document.SetProduceRange(0);
    EXPECT_EQ(document.GetProduceRangeBegin(), CTimeStamp(0, 0));
    EXPECT_EQ(document.GetProduceRangeEnd(), CTimeStamp(9, 0));
}

} // namespace
