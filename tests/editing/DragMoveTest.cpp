/*
 * Drives the timeline's drag-move engine with scripted pointer positions and checks where the
 * clips land, what the undo history records and which snap points light up. A drag is BeginMove at
 * the press point, one Move for each pointer step, and EndDragOperation on the document, which
 * closes the drag. Rows are found through the track rectangles, so the document has to be laid out
 * before the press and again after a step that moved something. Position 0 is the virtual track,
 * which serves as the drop row; ordinary tracks start at position 1, and a track inserted above
 * shifts the positions below it.
 */
#include "TimelineEditTestSupport.h"
#include "document/AlignmentManager.h"
#include "document/Timeline.h"
#include "editing/DragMoveData.h"

#include <string>
#include <vector>

namespace {

// The default flag for the scripted drags: with snapping off, a clip's place follows from the
// pointer and the collisions alone, not from edges that happen to be near.
constexpr unsigned kMoveNoSnap = CDragMoveData::kNoSnapKey;

// Scripted pointer sequences over the three-track document at 100 pixels a second (a frame is
// 3 1/3 pixels): a press on a clip, pointer steps handled as the track view does (a lay-out
// after every step that moved), and the release.
class DragMoveTest : public TimelineEditTest {
protected:
    void SetUp() override {
        TimelineEditTest::SetUp();
        CTimeline::GetInstance().SetZoomLevel(40);
        // The pixel offsets written as plain numbers in the tests rest on this scale, so a
        // different zoom stops the test here.
        ASSERT_EQ(X(Sec(1)), 100) << "100 pixels a second";
        engine = document.GetDragMoveData();
        ASSERT_NE(engine, nullptr);
    }

    // At 100 pixels a second the width covers 1000 seconds, well past the clips used here.
    void Layout() { document.LayoutOnTrack(RECT{0, 0, 100000, 1000}); }
    static int X(const CTimeStamp& t) {
        return CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(t);
    }
    // The middle of the row of the track at the position.
    int Row(int position) const {
        // Read from the last lay-out: after a step has inserted or removed a track, the same
        // position can mean another row.
        const CRect row = At(position)->GetTrackRect();
        return (row.top + row.bottom) / 2;
    }
    // Unselected by default, which makes the clip an obstacle; the selected clips are the ones
    // that move as a group.
    std::shared_ptr<CTImage> Clip(int position, CTimeStamp from, CTimeStamp to, int selected = 0) {
        auto clip = AddStill(*At(position), from, to);
        clip->SetSelected(selected);
        return clip;
    }
    // Press at the point, the steps with the flags, release; the answers of the steps.
    std::vector<int> Drag(const CTElement& grabbed, POINT press, const std::vector<POINT>& steps,
                          unsigned flags = kMoveNoSnap) {
        // The points passed in were computed before this line runs. A test that needs fresh rows
        // for them lays out by itself first; this call serves the engine.
        Layout();
        engine->BeginMove(&grabbed, press);
        std::vector<int> answers = Steps(steps, flags);
        document.EndDragOperation();
        return answers;
    }
    // Neither begins nor ends the drag, so a test can call it several times and look at the
    // document in between.
    std::vector<int> Steps(const std::vector<POINT>& steps, unsigned flags) {
        std::vector<int> answers;
        for (const POINT& point : steps) {
            answers.push_back(engine->Move(flags, point));
            if (answers.back())
                Layout();
        }
        return answers;
    }
    // Where the clip lies: "track:begin-end".
    std::string Where(const CTElement& clip) const {
        // The track number is the position in the document at the time of the call. "2:1:15-3:15"
        // reads as track 2, from 1 s 15 frames to 3 s 15 frames.
        return std::to_string(document.IndexOfChild(clip.GetParent())) + ":" +
               Show(clip.GetBegin()) + "-" + Show(clip.GetEnd());
    }
    // A whole drag that must record exactly one undo step.
    void ExpectOneDrag(const std::function<void()>& drag) {
        Layout();
        // Model text and history length are taken before the drag, so changes made during the
        // pointer steps count as part of the one step too.
        const std::string before = Model();
        const size_t entries = UndoCount();
        drag();
        ExpectOneStepSince(before, entries);
    }
    int HighlightedPoints() const {
        int count = 0;
        // The flag is summed as a number, so the result is a count as long as highlight is 0 or 1.
        for (const auto& point : document.GetSnapManager()->GetAlignments())
            count += point->highlight;
        return count;
    }

    // Borrowed from the document in SetUp and not released here.
    CDragMoveData* engine = nullptr;
};

TEST_F(DragMoveTest, APressAndReleaseWithoutMovingChangesNothing) {
    const auto clip = Clip(2, Sec(1), Sec(3), 1);
    // With no steps there is no Move call, so the flags argument has no effect here.
    ExpectNoStep([&] { Drag(*clip, POINT{X(Sec(2)), Row(2)}, {}, 0); });
    EXPECT_EQ(engine->IsActive(), 0);
    EXPECT_EQ(clip->GetMark(), 0) << "the moving flag is cleared";
    EXPECT_EQ(HighlightedPoints(), 0);
}

TEST_F(DragMoveTest, AnUnselectedClipStartsNoDrag) {
    const auto grabbed = Clip(2, Sec(1), Sec(3), 0);
    const auto selected = Clip(3, Sec(1), Sec(3), 1);
    Layout();
    engine->BeginMove(grabbed.get(), POINT{X(Sec(2)), Row(2)});
    EXPECT_EQ(engine->IsActive(), 0);
    EXPECT_EQ(selected->GetMark(), 0);
    // Moving and ending without an active drag must be accepted: the move answers 0 and the end
    // records nothing.
    ExpectNoStep([&] {
        EXPECT_EQ(engine->Move(kMoveNoSnap, POINT{X(Sec(4)), Row(2)}), 0);
        document.EndDragOperation();
    });
}

TEST_F(DragMoveTest, APressOnASelectedStillStartsTheMoveOfTheWholeSelection) {
    const auto clip = Clip(2, Sec(1), Sec(3), 1);
    const auto other = Clip(3, Sec(5), Sec(6), 1);
    Layout();
    // Goes through the clip's own mouse handler instead of calling BeginMove, so this also checks
    // that the press reaches the engine.
    ASSERT_EQ(clip->OnLButtonDown(POINT{X(Sec(2)), Row(2)}, 0), 1);
    ASSERT_EQ(engine->IsActive(), 1);
    ASSERT_EQ(engine->GetCells().size(), 2u);
    EXPECT_EQ(engine->GetCells()[0]->element, clip) << "sorted by begin";
    EXPECT_EQ(engine->GetCells()[0]->isAnchor, 1);
    // Track 3 less track 2 gives the offset 1; the span counts both rows and is therefore 2.
    EXPECT_EQ(engine->GetCells()[1]->trackOffset, 1);
    EXPECT_EQ(engine->GetTrackSpan(), 2);
    EXPECT_EQ(other->GetMark(), 1);
    document.EndDragOperation();
    EXPECT_EQ(engine->IsActive(), 0);
    EXPECT_EQ(other->GetMark(), 0);
}

TEST_F(DragMoveTest, ATimeOnlyMoveIsOneUndoStepForTheWholeDrag) {
    const auto clip = Clip(2, Sec(1), Sec(3), 1);
    const auto other = Clip(3, Sec(4), Sec(5), 1);
    ExpectOneDrag([&] {
        // The press is at x 200 and the last point at 250. Those 50 pixels are half a second, or
        // 15 frames, so 1:0 becomes 1:15 and the other clip's 4:0 becomes 4:15.
        const auto answers = Drag(*clip, POINT{X(Sec(2)), Row(2)},
                                  {{X(Sec(2)) + 10, Row(2)},
                                   {X(Sec(2)) + 30, Row(2)},
                                   {X(Sec(2)) + 30, Row(2)},
                                   {X(Sec(2)) + 50, Row(2)}});
        EXPECT_EQ(answers, (std::vector<int>{1, 1, 0, 1})) << "the same point twice is no step";
    });
    EXPECT_EQ(Where(*clip), "2:1:15-3:15");
    EXPECT_EQ(Where(*other), "3:4:15-5:15") << "the group keeps its distances";
}

TEST_F(DragMoveTest, TheGroupStopsAtTimeZero) {
    const auto first = Clip(2, Sec(1), Sec(2), 1);
    const auto grabbed = Clip(2, Sec(3), Sec(4), 1);
    // From x 350 to -400 asks for 7.5 s to the left, but the earliest member begins at 1 s. The
    // whole group therefore moves by just 1 s, and the grabbed clip goes from 3:0 to 2:0.
    ExpectOneDrag([&] { Drag(*grabbed, POINT{X(Sec(3, 15)), Row(2)}, {{-400, Row(2)}}); });
    EXPECT_EQ(Where(*first), "2:0:0-1:0");
    EXPECT_EQ(Where(*grabbed), "2:2:0-3:0");
}

TEST_F(DragMoveTest, ACollisionStopsTheGroupTouchingTheClipInWholeFrames) {
    // The clip lies at 2 to 3 s between neighbours at 0 to 1 s and 4 to 5 s, pressed at its begin.
    // Pointer 0:15 asks for a begin at 0:15 and is stopped at 1:0; pointer 4:15 is stopped at 3:0,
    // where the end touches 4:0. Pointer 1:21 is 30 pixels or 9 frames to the left and meets
    // nothing.
    const struct {
        const char* name;
        CTimeStamp pointer; // where the press point is taken
        const char* where;
    } cases[] = {
        {"into the clip before", Sec(0, 15), "2:1:0-2:0"},
        {"into the clip after", Sec(4, 15), "2:3:0-4:0"},
        {"short of the clip", Sec(1, 21), "2:1:21-2:21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty history and an empty track, because the drag before it
        // left both changed.
        CCommandHistory::Destroy();
        while (At(2)->GetChildCount() > 0)
            At(2)->RemoveChildAt(0);
        Clip(2, Sec(0), Sec(1));
        Clip(2, Sec(4), Sec(5));
        const auto clip = Clip(2, Sec(2), Sec(3), 1);
        ExpectOneDrag([&] { Drag(*clip, POINT{X(Sec(2)), Row(2)}, {{X(c.pointer), Row(2)}}); });
        EXPECT_EQ(Where(*clip), c.where);
    }
}

TEST_F(DragMoveTest, ANewTrackWhereTheNewTimeCollidesTakesTheClipAtItsOldTime) {
    const auto clip = Clip(2, Sec(1), Sec(2), 1);
    Clip(3, Sec(3), Sec(5));
    // The pointer asks for 3:15 to 4:15 on track 3, which lies inside the clip at 3 to 5 s. The
    // old time, 1 to 2 s, is free there, so the track changes and the time does not.
    ExpectOneDrag([&] { Drag(*clip, POINT{X(Sec(1)), Row(2)}, {{X(Sec(3, 15)), Row(3)}}); });
    EXPECT_EQ(Where(*clip), "3:1:0-2:0");
}

TEST_F(DragMoveTest, LockedAndDisabledTracksAreNeverEntered) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "locked" : "disabled");
        CCommandHistory::Destroy();
        // Both flags are set in both rounds, so the second round tests a disabled track that is no
        // longer locked.
        At(1)->SetLocked(locked ? 1 : 0);
        At(1)->SetEnabled(locked ? 1 : 0);
        while (At(2)->GetChildCount() > 0)
            At(2)->RemoveChildAt(0);
        const auto clip = Clip(2, Sec(1), Sec(2), 1);
        ExpectOneDrag([&] { Drag(*clip, POINT{X(Sec(1)), Row(2)}, {{X(Sec(2)), Row(1)}}); });
        EXPECT_EQ(Where(*clip), "2:2:0-3:0") << "only in time";
    }
}

TEST_F(DragMoveTest, TheDropRowMakesATemporaryTrackAndGoingBackDownRemovesIt) {
    const auto clip = Clip(1, Sec(1), Sec(2), 1);
    Layout();
    const std::string before = Model();
    engine->BeginMove(clip.get(), POINT{X(Sec(1)), Row(1)});
    // The x stays the same, so the new track alone accounts for the answer 1. The track goes in at
    // position 1 and pushes the old first track to 2.
    EXPECT_EQ(Steps({{X(Sec(1)), Row(0)}}, kMoveNoSnap), (std::vector<int>{1}));
    ASSERT_EQ(document.GetChildCount(), 5);
    EXPECT_EQ(At(1)->IsTemporary(), 1);
    EXPECT_EQ(Where(*clip), "1:1:0-2:0");
    EXPECT_EQ(Steps({{X(Sec(1)), Row(0) - 5}}, kMoveNoSnap), (std::vector<int>{1}))
        << "never more new tracks than the group's span";
    EXPECT_EQ(document.GetChildCount(), 5);
    // Row 2 is now the clip's original track, pushed down by the temporary one. Once that is
    // removed, the original is at position 1 again.
    EXPECT_EQ(Steps({{X(Sec(1)), Row(2)}}, kMoveNoSnap), (std::vector<int>{1}));
    EXPECT_EQ(document.GetChildCount(), 4) << "the emptied temporary track goes";
    EXPECT_EQ(document.CountTemporaryTracks(), 0);
    EXPECT_EQ(Where(*clip), "1:1:0-2:0");
    // Taken before the drag ends, to show that ending it adds no entry.
    const size_t entries = UndoCount();
    document.EndDragOperation();
    EXPECT_EQ(UndoCount(), entries) << "back where it began: no step";
    EXPECT_TRUE(Model() == before);
}

TEST_F(DragMoveTest, AboveEveryTrackTheGroupGetsNewTracksInOneUndoStep) {
    const auto top = Clip(1, Sec(1), Sec(2), 1);
    const auto lower = Clip(2, Sec(1), Sec(2), 1);
    ExpectOneDrag([&] {
        Layout();
        // Far above the tracks, yet the number of new tracks is bounded by the span of the group
        // and not by the distance.
        const int above = At(0)->GetTrackRect().top - 500;
        Drag(*top, POINT{X(Sec(1)), Row(1)}, {{X(Sec(1)), above}});
        EXPECT_EQ(document.GetChildCount(), 6) << "two new tracks for a span of two";
        EXPECT_EQ(document.CountTemporaryTracks(), 0) << "the command clears the flags";
    });
    EXPECT_EQ(Where(*top), "1:1:0-2:0");
    EXPECT_EQ(Where(*lower), "2:1:0-2:0");
    // Positions 3 and 4 are the old first and second tracks, pushed down by two and emptied by the
    // move.
    EXPECT_EQ(At(3)->GetChildCount(), 0);
    EXPECT_EQ(At(4)->GetChildCount(), 0);
}

TEST_F(DragMoveTest, ARefusedEntryAboveTheTracksLeavesNoNewTrackBehind) {
    // The lower member would land on the locked first track below one new track.
    const auto top = Clip(2, Sec(1), Sec(2), 1);
    const auto lower = Clip(3, Sec(1), Sec(2), 1);
    At(1)->SetLocked(1);
    for (const bool dropRow : {false, true}) {
        SCOPED_TRACE(dropRow ? "on the drop row" : "above every track");
        CCommandHistory::Destroy();
        // Both clips go back to 1 s, since the round before left them at 2 s.
        top->MoveTo(Sec(1));
        lower->MoveTo(Sec(1));
        ExpectOneDrag([&] {
            Layout();
            const CRect virtualRow = At(0)->GetTrackRect();
            // Two pixels inside the drop row's lower edge, or two pixels above its top: two ways
            // to ask for a new track, with the same refusal expected.
            const int y = dropRow ? virtualRow.bottom - 2 : virtualRow.top - 2;
            Drag(*top, POINT{X(Sec(1)), Row(2)}, {{X(Sec(2)), y}});
            // The drop row and three tracks, as before: a track made for the attempt must be gone
            // again.
            EXPECT_EQ(document.GetChildCount(), 4);
            EXPECT_EQ(document.CountTemporaryTracks(), 0);
        });
        EXPECT_EQ(Where(*top), "2:2:0-3:0") << "in time only";
        EXPECT_EQ(Where(*lower), "3:2:0-3:0");
    }
}

TEST_F(DragMoveTest, MembersLandingOnOldTracksAboveTheTopNeverOverlapTheirClips) {
    // One new track takes the grabbed clip; the lower member lands on the old first track.
    const auto top = Clip(1, Sec(1), Sec(2), 1);
    const auto lower = Clip(2, Sec(1), Sec(2), 1);
    const auto busy = Clip(1, Sec(5), Sec(6));
    ExpectOneDrag([&] {
        // Moved to 5 s, the lower member would cover the busy clip at 5 to 6 s. At its old time, 1
        // to 2 s, it fits beside it.
        Drag(*top, POINT{X(Sec(1)), Row(1)}, {{X(Sec(5)), At(0)->GetTrackRect().top - 2}});
        // One new track although the span is two: two pixels above the top asks for less than the
        // 500 pixels of the test with two new tracks.
        EXPECT_EQ(document.GetChildCount(), 5);
    });
    EXPECT_EQ(Where(*top), "1:1:0-2:0") << "the track change keeps the old time";
    EXPECT_EQ(Where(*lower), "2:1:0-2:0");
    EXPECT_EQ(Where(*busy), "2:5:0-6:0");
}

TEST_F(DragMoveTest, BelowEveryTrackTheGroupDropsToTheLowestTrackWhereItFits) {
    // The clip keeps its time of 1 to 2 s. Track 3 is the lowest and takes it when empty; with a
    // clip over 0 to 3 s there, the next track up, 2, gets it.
    const struct {
        bool busy;
        const char* where;
    } cases[] = {{false, "3:1:0-2:0"}, {true, "2:1:0-2:0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        CCommandHistory::Destroy();
        for (int i = 1; i <= 3; ++i)
            while (At(i)->GetChildCount() > 0)
                At(i)->RemoveChildAt(0);
        const auto clip = Clip(1, Sec(1), Sec(2), 1);
        if (c.busy)
            Clip(3, Sec(0), Sec(3));
        ExpectOneDrag([&] {
            Layout();
            Drag(*clip, POINT{X(Sec(1)), Row(1)},
                 {{X(Sec(1)), document.GetTrackRect().bottom + 20}});
        });
        EXPECT_EQ(Where(*clip), c.where);
    }
}

TEST_F(DragMoveTest, SnappingDocksAndCtrl) {
    // The grabbed clip's end comes 3 frames (10 pixels) short of the other clip's begin; pointer
    // positions are on whole 3-frame steps, which the pixel grid holds exactly.
    const auto clip = Clip(2, Sec(1), Sec(2), 1);
    const auto other = Clip(1, Sec(3), Sec(4));
    Layout();
    const int press = X(Sec(1));
    const POINT near{press + X(Sec(0, 27)), Row(2)};
    // The near point is 27 frames from the press, so the clip would lie at 1:27 to 2:27, with its
    // end 10 pixels before 3:0. It is pulled on to 2:0 to 3:0. With 24 frames the gap is 20
    // pixels, which is too far to snap.
    const struct {
        const char* name;
        unsigned flags;
        POINT to;
        const char* where;
        int highlighted;
    } cases[] = {
        {"within the threshold", 0, near, "2:2:0-3:0", 1},
        {"with Ctrl", kMoveNoSnap, near, "2:1:27-2:27", 0},
        {"six frames short", 0, {press + X(Sec(0, 24)), Row(2)}, "2:1:24-2:24", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCommandHistory::Destroy();
        clip->MoveTo(Sec(1));
        Layout();
        // Run by hand instead of through Drag, because the highlight has to be read before the end
        // of the drag clears it.
        engine->BeginMove(clip.get(), POINT{press, Row(2)});
        Steps({c.to}, c.flags);
        EXPECT_EQ(Where(*clip), c.where);
        EXPECT_EQ(HighlightedPoints(), c.highlighted);
        document.EndDragOperation();
        EXPECT_EQ(HighlightedPoints(), 0);
    }
    // Snapped, the group holds still for small movements and lets go past the threshold.
    clip->MoveTo(Sec(1));
    ExpectOneDrag([&] {
        Layout();
        engine->BeginMove(clip.get(), POINT{press, Row(2)});
        Steps({near}, 0);
        EXPECT_EQ(Where(*clip), "2:2:0-3:0");
        EXPECT_EQ(document.GetSnapManager()->GetDocks().size(), 1u);
        Steps({{near.x + 6, near.y}}, 0);
        EXPECT_EQ(Where(*clip), "2:2:0-3:0") << "held by the dock";
        // Now 50 pixels from the press, so the clip lies at 1:15. Once released, the place is
        // counted from the press point again and not from the snapped place.
        Steps({{near.x - 40, near.y}}, 0);
        EXPECT_EQ(Where(*clip), "2:1:15-2:15") << "released";
        document.EndDragOperation();
    });
    EXPECT_EQ(Where(*other), "1:3:0-4:0");
}

TEST_F(DragMoveTest, UndoPutsTimesAndTracksBackAndRedoMovesThemAgain) {
    const auto clip = Clip(1, Sec(1), Sec(2), 1);
    const auto second = Clip(2, Sec(3), Sec(4), 1);
    ExpectOneDrag([&] {
        Drag(*clip, POINT{X(Sec(1)), Row(1)},
             {{X(Sec(2)), Row(1)}, {X(Sec(2)), Row(2)}, {X(Sec(3)), Row(2)}});
    });
    // The clip ends exactly where the second one began, track 2 at 3 to 4 s. That works because
    // the second is a member too and leaves the place in the same move.
    EXPECT_EQ(Where(*clip), "2:3:0-4:0");
    EXPECT_EQ(Where(*second), "3:5:0-6:0");
    // A single undo takes back all three pointer steps, for tracks and times alike.
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Where(*clip), "1:1:0-2:0");
    EXPECT_EQ(Where(*second), "2:3:0-4:0");
}

} // namespace
