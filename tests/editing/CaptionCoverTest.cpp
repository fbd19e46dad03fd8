// Which captions the captions on the tracks above cover, and from when each shows; the videos of
// a loaded file refreshing their thumbnails; clips whose media went missing or came back.
#include "TimelineEditTestSupport.h"
#include "document/MediaInfo.h"
#include "document/TCaption.h"

#include <string>
#include <vector>

namespace {

class CaptionCoverTest : public TimelineEditTest {
protected:
    // The range is set before the track takes the caption in. The track then shares ownership, so
    // a caller may drop the returned pointer, as the cover loop below does.
    std::shared_ptr<CTCaption> AddCaption(int position, CTimeStamp from, CTimeStamp to) {
        auto caption = std::make_shared<CTCaption>(At(position).get(), &document);
        caption->SetBegin(from);
        caption->SetEnd(to);
        At(position)->AddChild(caption);
        return caption;
    }
    // Brings the document back to empty, enabled and unlocked rows, so the cases of a table can
    // share it. The walk starts at the drop row, position 0, because one case puts a caption there
    // too.
    void ClearCaptions() {
        for (int position = 0; position < document.GetChildCount(); ++position) {
            At(position)->SetEnabled(1);
            At(position)->SetLocked(0);
            while (At(position)->GetChildCount() > 0)
                At(position)->RemoveChildAt(0);
        }
    }
    struct Cover {
        int position;
        CTimeStamp from, to;
    };
};

// The covered run is followed from the caption's begin at 2 s. With covers [1, 4] and [3, 7] it is
// hidden to 4 s by the first and on to 7 s by the second; as that is before its end at 10 s, it is
// listed from 7. A run that reaches the end unlists it, and a cover that starts after 2 s does not
// delay it.
TEST_F(CaptionCoverTest, ACaptionShowsFromTheEndOfTheFirstRunOfCoversAbove) {
    const struct {
        const char* name;
        std::vector<Cover> covers;
        int disabled; // a track made disabled, 0 for none
        int locked;
        int listed;
        // Seconds and frames. A caption that is covered wholly still gets its list time set, to
        // its own begin.
        std::string from;
    } cases[] = {
        {"no cover", {}, 0, 0, 1, "2:0"},
        {"covered wholly", {{1, Sec(0), Sec(20)}}, 0, 0, 0, "2:0"},
        {"touching covers leave no gap",
         {{1, Sec(0), Sec(5)}, {2, Sec(5), Sec(12)}},
         0,
         0,
         0,
         "2:0"},
        {"a frame's gap", {{1, Sec(0), Sec(5)}, {2, Sec(5, 1), Sec(12)}}, 0, 0, 1, "5:0"},
        {"a run across tracks", {{2, Sec(3), Sec(7)}, {1, Sec(1), Sec(4)}}, 0, 0, 1, "7:0"},
        {"the first cover begins later", {{1, Sec(4), Sec(12)}}, 0, 0, 1, "2:0"},
        {"a disabled cover hides nothing", {{1, Sec(0), Sec(20)}}, 1, 0, 1, "2:0"},
        {"a locked cover hides", {{1, Sec(0), Sec(20)}}, 0, 1, 0, "2:0"},
        {"the drop row covers nothing", {{0, Sec(0), Sec(20)}}, 0, 0, 1, "2:0"},
        {"a cover on the next track up", {{2, Sec(0), Sec(6)}}, 0, 0, 1, "6:0"},
        {"a caption beside it on its own track", {{3, Sec(10), Sec(20)}}, 0, 0, 1, "2:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caption on the bottom track, over [2 s, 10 s].
        const auto caption = AddCaption(3, Sec(2), Sec(10));
        // The list time of 99 s matches no case, so the update has to write it even where the
        // caption stays unlisted.
        caption->SetListed(0);
        caption->SetListTime(Sec(99));
        for (const Cover& cover : c.covers)
            AddCaption(cover.position, cover.from, cover.to);
        if (c.disabled)
            At(c.disabled)->SetEnabled(0);
        if (c.locked)
            At(c.locked)->SetLocked(1);
        document.UpdateCaptionVisibility();
        EXPECT_EQ(caption->IsListed(), c.listed);
        EXPECT_EQ(Show(caption->GetListTime()), c.from);
        ClearCaptions();
    }
}

// The middle caption has the span of the top one and is hidden throughout, while the bottom one
// outlasts both by 2 s and is listed from 10 s.
TEST_F(CaptionCoverTest, EveryCaptionIsUpdatedAndTheTopmostOneAlwaysShows) {
    const auto top = AddCaption(1, Sec(0), Sec(10));
    const auto middle = AddCaption(2, Sec(0), Sec(10));
    const auto bottom = AddCaption(3, Sec(4), Sec(12));
    document.UpdateCaptionVisibility();
    EXPECT_EQ(top->IsListed(), 1);
    EXPECT_EQ(middle->IsListed(), 0);
    EXPECT_EQ(bottom->IsListed(), 1);
    EXPECT_EQ(Show(bottom->GetListTime()), "10:0");
}

// The question covers the time from t to one frame later, at 30 frames a second. The frame at 1:29
// ends at 2:0, just where the cover begins, so it is uncovered; 3:29 is the cover's last frame,
// and at 4:0 the cover is over.
TEST_F(CaptionCoverTest, UncoveredAtAsksAboutOneFrameFromTheTime) {
    const auto top = AddCaption(1, Sec(2), Sec(4));
    const auto below = AddCaption(3, Sec(0), Sec(10));
    const struct {
        CTimeStamp t;
        int uncovered;
    } cases[] = {
        {Sec(1), 1}, {Sec(1, 29), 1}, {Sec(2), 0}, {Sec(3, 29), 0}, {Sec(4), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.t));
        EXPECT_EQ(document.IsCaptionUncoveredAt(below.get(), c.t), c.uncovered);
    }
    EXPECT_EQ(document.IsCaptionUncoveredAt(top.get(), Sec(3)), 1) << "the topmost shows";
    // A disabled track drops out on both sides: its caption hides nothing below and does not count
    // as showing itself.
    At(1)->SetEnabled(0);
    EXPECT_EQ(document.IsCaptionUncoveredAt(below.get(), Sec(3)), 1) << "a disabled cover";
    EXPECT_EQ(document.IsCaptionUncoveredAt(top.get(), Sec(3)), 0) << "a disabled caption";
    EXPECT_EQ(document.IsCaptionUncoveredAt(At(3)->GetChildAt(0).get(), Sec(3)), 1);
}

TEST_F(CaptionCoverTest, ALoadedFileRepaintsTheTrackViewOnlyWhenAClipUsesIt) {
    AddVideo(Sec(0), Sec(5));
    view.invalidated.clear();
    document.OnThumbnailReady(L"/nowhere/else.mp4");
    EXPECT_TRUE(view.invalidated.empty());
    document.OnThumbnailReady(video->GetPath());
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_EQ(view.invalidated[0], view.GetClientRect()) << "the whole view";
}

TEST_F(CaptionCoverTest, MissingMediaIsMarkedAndTheGraphRebuiltOnlyOnAChange) {
    const auto clip = AddVideo(Sec(0), Sec(5));
    const auto still = AddStill(*At(1), Sec(0), Sec(5));
    view.invalidated.clear();
    EXPECT_FALSE(document.UpdateOfflineMedia()) << "nothing changed";
    EXPECT_TRUE(view.invalidated.empty());

    const int state = video->GetLoadState();
    // The state is set on the video, and UpdateOfflineMedia carries it over to the clips. Its
    // result tells whether a flag changed, so the repeated call below returns false and asks for
    // no repaint.
    video->SetLoadState(MediaLoadState::Missing);
    EXPECT_TRUE(document.UpdateOfflineMedia());
    EXPECT_EQ(clip->IsMissing(), 1);
    EXPECT_EQ(still->IsMissing(), 0);
    EXPECT_EQ(view.invalidated.size(), 1u);
    EXPECT_FALSE(document.UpdateOfflineMedia()) << "the same state again";
    EXPECT_EQ(view.invalidated.size(), 1u);

    video->SetLoadState(state);
    EXPECT_TRUE(document.UpdateOfflineMedia());
    EXPECT_EQ(clip->IsMissing(), 0);
}

} // namespace
