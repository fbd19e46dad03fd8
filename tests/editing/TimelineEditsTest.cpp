/*
 * Drives the document's split, delete, forward delete, insert-time and clear operations on a small
 * set of clips and checks what stays on the tracks. A test places clips directly, sets the
 * selection, handles or playhead, and runs the operation inside ExpectOneStep or ExpectNoStep.
 * ExpectOneStep finishes on a redo, so the Clips() texts compared afterwards show the state after
 * the operation. Zoom level and command history are singletons shared between tests, so the
 * fixture resets the zoom, and loops over independent cases drop the history and empty the tracks
 * they use first.
 */
#include "TimelineEditTestSupport.h"
#include "document/TCaption.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/DragMoveData.h"
#include "properties/AnimationProperty.h"

#include <string>
#include <vector>

namespace {

// The structural edits of the timeline on the three-track document: what each leaves on the
// tracks, that it is one undo step, and that it records nothing when it would change nothing.
class TimelineEditsTest : public TimelineEditTest {
protected:
    // The timeline object is a singleton whose zoom outlives a test, so a known level is set once
    // the base fixture stands.
    void SetUp() override {
        TimelineEditTest::SetUp();
        CTimeline::GetInstance().SetZoomLevel(40);
    }
    // Puts level 40 back, since the split test leaves the zoom of its last case behind.
    void TearDown() override {
        CTimeline::GetInstance().SetZoomLevel(40);
        TimelineEditTest::TearDown();
    }

    // The clips of the track as "begin-end" in seconds:frames, in track order.
    std::string Clips(int position) const {
        std::string text;
        // Text makes a whole track comparable in one line: clips over [0, 2] and [4, 6] give
        // "0:0-2:0 4:0-6:0", and an empty track gives "".
        for (const auto& clip : At(position)->GetChildren()) {
            if (!text.empty())
                text += ' ';
            text += Show(clip->GetBegin()) + "-" + Show(clip->GetEnd());
        }
        return text;
    }
    std::shared_ptr<CTImage> Clip(int position, CTimeStamp from, CTimeStamp to, int selected = 0) {
        // AddStill puts the clip on the track and lays it out without issuing a command; the
        // selection flag is set last, on the placed clip.
        auto clip = AddStill(*At(position), from, to);
        clip->SetSelected(selected);
        return clip;
    }
    // Two handles at the same instant mean that there is no time selection; only a real distance
    // between them makes the operations work on a range.
    void Select(const CTimeStamp& left, const CTimeStamp& right) {
        document.GetLeftHandle()->SetTime(left);
        document.GetRightHandle()->SetTime(right);
    }
    // A caption over [from, to] on the track.
    std::shared_ptr<CTElement> Caption(int position, CTimeStamp from, CTimeStamp to,
                                       int selected = 0) {
        // Unlike a still, the caption gets no layout here, so a test that needs its rectangle has
        // to lay it out first.
        auto caption = CreateCaptionElement(&document, At(position).get());
        caption->SetBegin(from);
        caption->SetEnd(to);
        caption->SetSelected(selected);
        At(position)->AddChild(caption);
        return caption;
    }
    // The track flags of the table rows below.
    enum Flags { kPlain, kLocked, kDisabled };
    // Only sets a flag and never clears one: kPlain leaves the track as it is, so a loop must
    // unlock and enable the track before it calls this.
    void SetFlags(int position, int flags) {
        if (flags == kLocked)
            At(position)->SetLocked(1);
        if (flags == kDisabled)
            At(position)->SetEnabled(0);
    }
};

TEST_F(TimelineEditsTest, SplitNeedsThePlayheadTwoPixelsInsideASelectedClipOfAnEditableTrack) {
    // Two pixels are 3 frames at the fine zoom (15 frames in 10 pixels) and 30 frames at the
    // coarse one (300 frames in 20 pixels).
    constexpr int kFine = 28;
    constexpr int kCoarse = 10;
    // Changes the zoom of the shared timeline as a side effect, which is why the loop below sets
    // the level again for each case.
    const auto twoPixels = [](int zoom) {
        CTimeline::GetInstance().SetZoomLevel(zoom);
        CTimeStamp t;
        CTimeline::GetInstance().GetCurrentUnit().PixelToTime(t, 2, 1);
        return Show(t);
    };
    // The table rests on these two distances. If the zoom units change, the test stops here and
    // not in a case whose frame counts no longer fit.
    ASSERT_EQ(twoPixels(kFine), "0:3");
    ASSERT_EQ(twoPixels(kCoarse), "1:0");
    // The distance must be greater than two pixels, not equal. With the clip over [1, 5], 1:4 is 4
    // frames in and passes the 3 of the fine zoom, while 2:0 is exactly the 30 of the coarse one
    // and fails; 2:1 passes. The end counts the same way: 4:15 leaves 15 frames, enough for 3 but
    // not for 30.
    const struct {
        const char* name;
        int zoom;
        CTimeStamp playhead;
        int position;
        int flags;
        int selected;
        bool splits;
    } cases[] = {
        {"four frames in at the fine zoom", kFine, Sec(1, 4), 2, kPlain, 1, true},
        {"three frames in is not enough", kFine, Sec(1, 3), 2, kPlain, 1, false},
        {"four frames in at the coarse zoom", kCoarse, Sec(1, 4), 2, kPlain, 1, false},
        {"a second and a frame in at the coarse zoom", kCoarse, Sec(2, 1), 2, kPlain, 1, true},
        {"exactly a second in at the coarse zoom", kCoarse, Sec(2), 2, kPlain, 1, false},
        {"fifteen frames before the end at the coarse zoom", kCoarse, Sec(4, 15), 2, kPlain, 1,
         false},
        {"fifteen frames before the end at the fine zoom", kFine, Sec(4, 15), 2, kPlain, 1, true},
        {"on the begin", kFine, Sec(1), 2, kPlain, 1, false},
        {"on the end", kFine, Sec(5), 2, kPlain, 1, false},
        {"unselected", kFine, Sec(3), 2, kPlain, 0, false},
        {"locked track", kFine, Sec(3), 2, kLocked, 1, false},
        {"disabled track", kFine, Sec(3), 2, kDisabled, 1, false},
        {"the drop row", kFine, Sec(3), 0, kPlain, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Old entries belong to clips that the loop below removes behind the history's back, so
        // they must not be undone any more.
        CCommandHistory::Destroy();
        for (int i = 0; i < document.GetChildCount(); ++i) {
            At(i)->SetLocked(0);
            At(i)->SetEnabled(1);
            while (At(i)->GetChildCount() > 0)
                At(i)->RemoveChildAt(0);
        }
        CTimeline::GetInstance().SetZoomLevel(c.zoom);
        Clip(c.position, Sec(1), Sec(5), c.selected);
        SetFlags(c.position, c.flags);
        document.SetPlayheadTime(c.playhead);
        // The enable test is asked before the operation runs and has to agree with it: where it
        // says no, the split must record nothing.
        EXPECT_EQ(document.CanSplitAtPlayhead(), c.splits);
        if (!c.splits) {
            ExpectNoStep([&] { document.SplitAtPlayhead(); });
            continue;
        }
        ExpectOneStep([&] { document.SplitAtPlayhead(); });
        // Both pieces meet at the playhead without gap or overlap: a playhead at 1:4 gives
        // "1:0-1:4 1:4-5:0".
        EXPECT_EQ(Clips(c.position), "1:0-" + Show(c.playhead) + " " + Show(c.playhead) + "-5:0");
    }
}

// The playhead at 2 lies inside a clip on all three tracks; the two selected ones are cut under a
// single undo entry, and the third stays whole because it is not selected.
TEST_F(TimelineEditsTest, SplitCutsEverySelectedCandidateInOneStep) {
    Clip(1, Sec(0), Sec(4), 1);
    Clip(2, Sec(1), Sec(3), 1);
    Clip(3, Sec(0), Sec(4), 0);
    document.SetPlayheadTime(Sec(2));
    ExpectOneStep([&] { document.SplitAtPlayhead(); });
    EXPECT_EQ(Clips(1), "0:0-2:0 2:0-4:0");
    EXPECT_EQ(Clips(2), "1:0-2:0 2:0-3:0");
    EXPECT_EQ(Clips(3), "0:0-4:0") << "unselected";
}

TEST_F(TimelineEditsTest, DeleteAndForwardDeleteWithATimeSelection) {
    // Track 1 crosses the selection [2, 4]; track 2 is locked; track 3 has a clip after it.
    const struct {
        bool ripple;
        const char* first;
        const char* third;
    } cases[] = {
        {false, "0:0-2:0 4:0-6:0", "5:0-7:0"},
        {true, "0:0-2:0 2:0-4:0", "3:0-5:0"},
    };
    // Both cases cut [2, 4] out of the clip over [0, 6]. Delete leaves the tail at 4; forward
    // delete moves what follows earlier by the 2 seconds removed, so the tail lands on [2, 4] and
    // the third track's [5, 7] on [3, 5].
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ripple ? "forward delete" : "delete");
        CCommandHistory::Destroy();
        for (int i = 1; i <= 3; ++i) {
            At(i)->SetLocked(0);
            while (At(i)->GetChildCount() > 0)
                At(i)->RemoveChildAt(0);
        }
        // No clip is selected here: the range between the handles alone decides what goes.
        Clip(1, Sec(0), Sec(6));
        Clip(2, Sec(1), Sec(5));
        Clip(2, Sec(6), Sec(8));
        Clip(3, Sec(5), Sec(7));
        At(2)->SetLocked(1);
        Select(Sec(2), Sec(4));
        EXPECT_TRUE(document.HasDeletableSelection());
        ExpectOneStep([&] { c.ripple ? document.ForwardDelete() : document.DeleteSelection(); });
        EXPECT_EQ(Clips(1), c.first);
        EXPECT_EQ(Clips(2), "1:0-5:0 6:0-8:0") << "the locked track stays";
        EXPECT_EQ(Clips(3), c.third);
    }
}

// The range [1, 3] holds no clip, and the selected clip outside it is ignored. Forward delete
// still takes the 2 seconds out of the track, which brings [5, 7] to [3, 5].
TEST_F(TimelineEditsTest, AnEmptyTimeSelectionDeletesNothingButForwardDeleteStillCloses) {
    Clip(1, Sec(5), Sec(7), 1);
    Select(Sec(1), Sec(3));
    EXPECT_FALSE(document.HasDeletableSelection()) << "the time selection wins over the clip";
    ExpectNoStep([&] { document.DeleteSelection(); });
    ExpectOneStep([&] { document.ForwardDelete(); });
    EXPECT_EQ(Clips(1), "3:0-5:0");
    At(1)->SetLocked(1);
    // The only track with a clip is locked now, so nothing can move and no empty step may be
    // recorded.
    ExpectNoStep([&] { document.ForwardDelete(); });
}

// Handles are compared as instants, not field by field. If the different rates counted as a range,
// the selected clip would be passed over for an empty time selection.
TEST_F(TimelineEditsTest, HandlesThatDifferOnlyInTheirRatesAreNoTimeSelection) {
    Clip(1, Sec(0), Sec(4), 1);
    // Two seconds at 30 and at 25 per second: the same instant.
    Select(Sec(2), CTimeStamp(2, 0, 0, 25));
    EXPECT_TRUE(document.HasDeletableSelection()) << "the selected clip counts";
    ExpectOneStep([&] { document.DeleteSelection(); });
    EXPECT_EQ(Clips(1), "") << "the whole clip goes, no pieces";
}

// With no range set, the selected clips go as a whole and nothing moves up: the clip over [0, 2]
// stays where it is after its neighbour at [3, 4] is gone.
TEST_F(TimelineEditsTest, DeleteWithoutATimeSelection) {
    Clip(1, Sec(0), Sec(2));
    Clip(1, Sec(3), Sec(4), 1);
    Clip(2, Sec(0), Sec(1), 1);
    Clip(3, Sec(0), Sec(1), 1);
    At(3)->SetEnabled(0);
    ExpectOneStep([&] { document.DeleteSelection(); });
    EXPECT_EQ(Clips(1), "0:0-2:0") << "gaps stay";
    EXPECT_EQ(Clips(2), "");
    EXPECT_EQ(Clips(3), "0:0-1:0") << "a disabled track keeps its clips";
    // Only the disabled track's clip is still selected.
    EXPECT_TRUE(document.HasDeletableSelection()) << "the enable test counts every selected clip";
    // The enable test may say yes while the operation finds nothing to do; the operation checks
    // the track itself and then records no step.
    ExpectNoStep([&] { document.DeleteSelection(); });
}

// Each later clip moves by the summed length of the deleted clips before it, so the gaps survive.
// A is 2 seconds long and brings B from 5 to 3; with C's 1 second the last clip goes from 9 to 6.
// X lies before A and stays.
TEST_F(TimelineEditsTest, ForwardDeleteWithoutATimeSelectionPullsTheRestOfTheTrack) {
    // Track 1: X before A, then A B C with A and C selected; track 2 does not move.
    Clip(1, Sec(0), Sec(1));
    Clip(1, Sec(2), Sec(4), 1);
    Clip(1, Sec(5), Sec(6));
    Clip(1, Sec(7), Sec(8), 1);
    Clip(1, Sec(9), Sec(10));
    Clip(2, Sec(5), Sec(6));
    ExpectOneStep([&] { document.ForwardDelete(); });
    EXPECT_EQ(Clips(1), "0:0-1:0 3:0-4:0 6:0-7:0")
        << "B earlier by A's length, the last by A's and C's";
    EXPECT_EQ(Clips(2), "5:0-6:0");
}

// The second clip would move from 2 to 1 if the track were editable, so both the removal and the
// pull have to be held back.
TEST_F(TimelineEditsTest, ForwardDeleteOnLockedOrDisabledTracksRecordsNothing) {
    for (const int flags : {kLocked, kDisabled}) {
        SCOPED_TRACE(flags);
        CCommandHistory::Destroy();
        At(2)->SetLocked(0);
        At(2)->SetEnabled(1);
        while (At(2)->GetChildCount() > 0)
            At(2)->RemoveChildAt(0);
        Clip(2, Sec(0), Sec(1), 1);
        Clip(2, Sec(2), Sec(3));
        SetFlags(2, flags);
        ExpectNoStep([&] { document.ForwardDelete(); });
        ExpectNoStep([&] { document.DeleteSelection(); });
    }
}

// A selected animation takes precedence over selected clips, on the other tracks too: the clip on
// track 2 is selected and has no animation, yet it stays.
TEST_F(TimelineEditsTest, DeleteRemovesOnlyTheSelectedAnimationsOfASelectedClip) {
    const auto clip = Clip(1, Sec(0), Sec(4), 1);
    const auto other = Clip(2, Sec(0), Sec(4), 1);
    const auto gone = AddAnimation(*clip, Sec(1), Sec(2));
    const auto kept = AddAnimation(*clip, Sec(2), Sec(3));
    gone->SetSelected(1);
    ExpectOneStep([&] { document.DeleteSelection(); });
    // Comparing pointers shows that the surviving animation is the same object, which the times of
    // the clips could not tell.
    std::vector<std::shared_ptr<CAnimationProperty>> left;
    clip->CollectAnimations(left, 0);
    EXPECT_EQ(left, (std::vector<std::shared_ptr<CAnimationProperty>>{kept}));
    EXPECT_EQ(Clips(1), "0:0-4:0") << "the clips stay";
    EXPECT_EQ(Clips(2), "0:0-4:0");
    // Without a selected range the clips themselves go.
    clip->SetSelected(1);
    other->SetSelected(1);
    // The only selected animation went with the first delete, so the same call now reaches the
    // clips.
    ExpectOneStep([&] { document.DeleteSelection(); });
    EXPECT_EQ(Clips(1), "");
    EXPECT_EQ(Clips(2), "");
}

TEST_F(TimelineEditsTest, InsertTimeCutsAtTheLeftHandleAndLeavesLockedTracks) {
    Clip(1, Sec(0), Sec(2)); // ends exactly at L: stays
    Clip(1, Sec(2), Sec(3)); // begins at L: moves by R - L
    Clip(2, Sec(1), Sec(4)); // crosses L: cut, its tail at R
    Clip(3, Sec(1), Sec(4)); // locked: stays whole
    At(3)->SetLocked(1);
    Select(Sec(2), Sec(5));
    // The handles open a gap of 5 - 2 = 3 seconds. The clip at [2, 3] moves to [5, 6], and the one
    // over [1, 4] is cut at 2 with its tail [2, 4] moved to [5, 7].
    ExpectOneStep([&] { document.InsertTime(); });
    EXPECT_EQ(Clips(1), "0:0-2:0 5:0-6:0");
    EXPECT_EQ(Clips(2), "1:0-2:0 5:0-7:0");
    EXPECT_EQ(Clips(3), "1:0-4:0");
}

// With both handles on one instant the inserted length is zero: the clip across it falls into two
// touching pieces and the later clip does not move.
TEST_F(TimelineEditsTest, InsertTimeWithoutASelectionOnlyCuts) {
    Clip(1, Sec(1), Sec(4));
    Clip(2, Sec(5), Sec(6));
    Select(Sec(2), Sec(2));
    ExpectOneStep([&] { document.InsertTime(); });
    EXPECT_EQ(Clips(1), "1:0-2:0 2:0-4:0");
    EXPECT_EQ(Clips(2), "5:0-6:0");
    // No clip crosses or follows 7, so there is nothing to cut or move and no step.
    Select(Sec(7), Sec(7));
    ExpectNoStep([&] { document.InsertTime(); });
    At(1)->SetLocked(1);
    At(2)->SetLocked(1);
    Select(Sec(0), Sec(9));
    // Both tracks that hold clips are locked and the third is empty, so even a wide range changes
    // nothing.
    ExpectNoStep([&] { document.InsertTime(); });
}

TEST_F(TimelineEditsTest, TheHoverAreaCoversTheHighlightedClipsOnly) {
    const auto first = Clip(1, Sec(0), Sec(1));
    const auto second = Clip(2, Sec(3), Sec(4));
    Clip(3, Sec(5), Sec(6));
    // Starts out non-empty so that the call can be seen to clear the rectangle when no clip is
    // highlighted.
    CRect area(1, 1, 2, 2);
    document.UpdateHoverHighlight(area);
    EXPECT_TRUE(area.IsRectEmpty()) << "nothing highlighted";
    first->SetHighlighted(1);
    second->SetHighlighted(1);
    const CRect one = first->GetClientRect();
    const CRect two = second->GetClientRect();
    // With an empty rectangle the last comparison could pass without proving anything.
    ASSERT_FALSE(one.IsRectEmpty());
    document.UpdateHoverHighlight(area);
    CRect both;
    both.UnionRect(&one, &two);
    EXPECT_TRUE(area == both);
    second->SetHighlighted(0);
    // The area is worked out anew on each call and not added to the one passed in, so it shrinks
    // back to the first clip.
    document.UpdateHoverHighlight(area);
    EXPECT_TRUE(area == one);
}

TEST_F(TimelineEditsTest, RemoveAllCaptionsLeavesLockedTracksAndOtherClips) {
    Caption(1, Sec(0), Sec(1), 1);
    Caption(1, Sec(2), Sec(3), 0);
    Clip(1, Sec(4), Sec(5), 1);
    Caption(2, Sec(0), Sec(1), 1);
    Caption(3, Sec(0), Sec(1), 1);
    At(2)->SetLocked(1);
    At(3)->SetEnabled(0);
    const struct {
        int selectedOnly;
        const char* first;
    } cases[] = {{1, "2:0-3:0 4:0-5:0"}, {0, "4:0-5:0"}};
    // The cases build on each other and their order matters: the first pass takes the selected
    // captions, the second the unselected one left at [2, 3]. The still at [4, 5] survives both,
    // though it is selected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selectedOnly);
        ExpectOneStep([&] { document.RemoveAllCaptions(c.selectedOnly); });
        EXPECT_EQ(Clips(1), c.first);
        EXPECT_EQ(Clips(2), "0:0-1:0") << "locked";
        EXPECT_EQ(Clips(3), "") << "a disabled track's captions go too";
    }
    // Only the caption on the locked track is left, so another pass records nothing.
    ExpectNoStep([&] { document.RemoveAllCaptions(0); });
}

// Clears clips and captions alike but spares disabled tracks as well as locked ones, unlike
// RemoveAllCaptions, which also empties disabled tracks.
TEST_F(TimelineEditsTest, RemoveAllFromTimelineKeepsTracksAndTheUneditable) {
    Clip(1, Sec(0), Sec(1));
    Caption(1, Sec(2), Sec(3));
    Clip(2, Sec(0), Sec(1));
    Clip(3, Sec(0), Sec(1));
    At(2)->SetLocked(1);
    At(3)->SetEnabled(0);
    ExpectOneStep([&] { document.RemoveAllFromTimeline(); });
    // The drop row and the three tracks are still there; only the contents went.
    EXPECT_EQ(document.GetChildCount(), 4);
    EXPECT_EQ(Clips(1), "");
    EXPECT_EQ(Clips(2), "0:0-1:0");
    EXPECT_EQ(Clips(3), "0:0-1:0");
    ExpectNoStep([&] { document.RemoveAllFromTimeline(); });
}

// Walks one selected clip over [1, 2] through the answers. A range from 2 only touches its end and
// gives no; a range from 1:29 reaches one frame into it and gives yes, until the track is locked.
TEST_F(TimelineEditsTest, TheEnableTestOfDelete) {
    EXPECT_FALSE(document.HasDeletableSelection());
    const auto clip = Clip(2, Sec(1), Sec(2), 1);
    EXPECT_TRUE(document.HasDeletableSelection());
    Select(Sec(2), Sec(3));
    EXPECT_FALSE(document.HasDeletableSelection()) << "touching the selection is not inside";
    Select(Sec(1, 29), Sec(3));
    EXPECT_TRUE(document.HasDeletableSelection());
    At(2)->SetLocked(1);
    EXPECT_FALSE(document.HasDeletableSelection());
}

// The drag-move object is null in a clipboard document, so ending a drag there must cope with
// that; in a normal document with no drag under way it must record nothing.
TEST_F(TimelineEditsTest, TheClipboardDocumentHasNoDragMoveEngine) {
    CTDocument clipboard{CTDocument::ForClipboard()};
    EXPECT_EQ(clipboard.GetDragMoveData(), nullptr);
    EXPECT_NE(document.GetDragMoveData(), nullptr);
    clipboard.EndDragOperation();
    ExpectNoStep([&] { document.EndDragOperation(); });
}

} // namespace
