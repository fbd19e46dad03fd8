/*
 * Checks the commands that add, change, resize and remove clip speed by running them on clips and
 * comparing the ranges after do, undo and redo. A helper gives a clip a speed layer, which changes
 * the clip's length; later clips are placed after that, against the new length. The issued command
 * then goes through the shared history, and for a single clip an option decides whether the later
 * clips move along or the clip goes to a new track. Several tests also compare the notices that
 * the observer gathered on the way.
 */
#include "editing/ClipSpeedCommands.h"

#include "CommandTestSupport.h"
#include "document/TVideo.h"
#include "editing/FilterLayerCommands.h"
#include "properties/AnimationProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyLayer.h"

namespace {

class ClipSpeedCommandsTest : public CommandTest {
protected:
    // A video clip whose source is as long as the clip.
    std::shared_ptr<CTVideo> AddClip(CTimeStamp from, CTimeStamp to, CTTrack* on = nullptr) {
        // The in point is zero and the internal end is the clip's length, so at factor 1 the clip
        // plays its whole source. That is the length a removed speed has to bring back.
        auto clip = std::make_shared<CTVideo>(on ? on : track.get(), &document, nullptr);
        clip->SetInPoint(CTimeStamp());
        clip->SetInternalEnd(to.Minus(from));
        return Place(clip, from, to, on);
    }
    static CPropertyController& Controller(const CTElement& clip) {
        return *clip.GetPropertyController();
    }
    // The property knows its controller but is not attached yet; the caller or the add command
    // makes it a layer.
    static std::shared_ptr<CClipSpeedProperty> NewSpeed(const CTElement& clip) {
        auto speed = std::make_shared<CClipSpeedProperty>(&Controller(clip));
        speed->SetRange(clip.GetBegin(), clip.GetEnd());
        return speed;
    }
    // The clip's speed layer with the factor, the clip's length following.
    static std::shared_ptr<CClipSpeedProperty> SpeedUp(const CTElement& clip, double factor) {
        // The layer is attached before the factor is set, so that the clip can follow it: 10 s at
        // 2.0 become 5 s. The tests place later clips after this call, against the shortened clip.
        auto speed = NewSpeed(clip);
        Controller(clip).AddLayerProperty(speed, -1);
        speed->SetSpeed(factor, 1);
        return speed;
    }
    static std::string Range(const CTElement& clip) {
        return Show(clip.GetBegin()) + "-" + Show(clip.GetEnd());
    }
    // Each clip's range, in the order given.
    static std::vector<std::string> Ranges(std::initializer_list<std::shared_ptr<CTVideo>> clips) {
        std::vector<std::string> out;
        for (const auto& clip : clips)
            out.push_back(Range(*clip));
        return out;
    }
};

// Without the double speed the clip grows from 5 s to 10 s, and both later clips move by the same
// 5 s, so the gaps of 1 s stay: 6-8 becomes 11-13 and 9-10 becomes 14-15.
TEST_F(ClipSpeedCommandsTest, RemovingADoubleSpeedPushesTheLaterClips) {
    auto clip = AddClip(CTimeStamp(0, 0), CTimeStamp(10, 0));
    auto speed = SpeedUp(*clip, 2.0);
    auto next = AddClip(CTimeStamp(6, 0), CTimeStamp(8, 0));
    auto last = AddClip(CTimeStamp(9, 0), CTimeStamp(10, 0));
    const std::vector<std::string> before = Ranges({clip, next, last});
    ASSERT_EQ(before[0], "0:0:0-5:0:0");
    observer.Name(clip.get(), "clip");
    Settle();
    IssueRemoveClipSpeedPropertyCommand(clip, speed, 1, 1);
    EXPECT_EQ(Ranges({clip, next, last}),
              (std::vector<std::string>{"0:0:0-10:0:0", "11:0:0-13:0:0", "14:0:0-15:0:0"}));
    EXPECT_EQ(Controller(*clip).FindClipSpeedProperty(), nullptr);
    History().Undo();
    EXPECT_EQ(Ranges({clip, next, last}), before);
    EXPECT_EQ(Controller(*clip).FindClipSpeedProperty(), speed.get());
    History().Redo();
    EXPECT_EQ(Range(*next), "11:0:0-13:0:0");
    // The value is a change of height: one row less on do, one more on undo, one less on redo. The
    // prefix test below skips notices of other kinds.
    const std::string removed = "57 scrollMode=4 value=";
    std::vector<std::string> lines;
    for (const std::string& line : observer.Take())
        if (line.rfind("57", 0) == 0)
            lines.push_back(line);
    EXPECT_EQ(lines,
              (std::vector<std::string>{removed + std::to_string(-Row()) + " objects=[clip]",
                                        removed + std::to_string(Row()) + " objects=[clip]",
                                        removed + std::to_string(-Row()) + " objects=[clip]"}));
    ExpectEpilogue(3);
}

// The clip grows back to 2-12 and would run into the one at 8-9. With the last argument 0 it moves
// to a track inserted right below its own, and the other clip stays where it is.
TEST_F(ClipSpeedCommandsTest, TheNewTrackOptionMovesTheClipBelowAndRedoReusesTheTrack) {
    auto clip = AddClip(CTimeStamp(2, 0), CTimeStamp(12, 0));
    auto speed = SpeedUp(*clip, 2.0);
    auto next = AddClip(CTimeStamp(8, 0), CTimeStamp(9, 0));
    const int tracks = document.GetChildCount();
    const int own = document.IndexOfChild(track.get());
    IssueRemoveClipSpeedPropertyCommand(clip, speed, 1, 0);
    ASSERT_EQ(document.GetChildCount(), tracks + 1);
    // Holding the added track keeps it alive through the undo, so the comparison after redo cannot
    // match a new track at a reused address.
    const std::shared_ptr<CTElement> added = document.GetChildAt(own + 1);
    EXPECT_EQ(clip->GetParent(), added.get());
    EXPECT_EQ(Range(*clip), "2:0:0-12:0:0") << "the clip keeps its begin";
    EXPECT_EQ(Range(*next), "8:0:0-9:0:0");
    History().Undo();
    EXPECT_EQ(document.GetChildCount(), tracks);
    EXPECT_EQ(clip->GetParent(), track.get());
    EXPECT_EQ(Range(*clip), "2:0:0-7:0:0");
    History().Redo();
    EXPECT_EQ(document.GetChildAt(own + 1), added) << "the same track object";
    EXPECT_EQ(clip->GetParent(), added.get());
    const std::vector<int> kinds = Kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 32), 3);
}

// At factor 7 the 30 frames would last about 4.29 frames. The clip gets 4 whole frames and the
// stored factor becomes 30 / 4 = 7.5, so factor and length agree and the next clip can start at
// frame 4 with no fraction between them.
TEST_F(ClipSpeedCommandsTest, ASpeedChangeStoresAWholeFrameFactorAndLeavesNoSubFrameGap) {
    auto clip = AddClip(CTimeStamp(0, 0), CTimeStamp(1, 0));
    auto speed = NewSpeed(*clip);
    Controller(*clip).AddLayerProperty(speed, -1);
    auto next = AddClip(CTimeStamp(1, 0), CTimeStamp(2, 0));
    speed->BeginDrag();
    Settle();
    IssueUpdateClipSpeedPropertyCommand(speed, 7.0, 1, 1);
    EXPECT_DOUBLE_EQ(speed->m_speedFactor, 7.5) << "30 frames over 4 whole frames";
    EXPECT_EQ(Range(*clip), "0:0:0-0:4:0");
    EXPECT_EQ(Range(*next), "0:4:0-1:4:0") << "the later clip touches the clip";
    History().Undo();
    EXPECT_DOUBLE_EQ(speed->m_speedFactor, 1.0);
    EXPECT_EQ(Range(*clip), "0:0:0-1:0:0");
    EXPECT_EQ(Range(*next), "1:0:0-2:0:0");
    History().Redo();
    EXPECT_DOUBLE_EQ(speed->m_speedFactor, 7.5);
    EXPECT_EQ(Range(*next), "0:4:0-1:4:0");
    const std::vector<int> kinds = Kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 58), 3);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 32), 0) << "no track without the option";
    ExpectEpilogue(3);
}

// Half speed needs 20 s, which would cover the clip at 10-12. With the last argument 0 the slowed
// clip leaves the track, and undo takes the new track away again along with the change.
TEST_F(ClipSpeedCommandsTest, ASpeedChangeOntoANewTrackAndBack) {
    auto clip = AddClip(CTimeStamp(0, 0), CTimeStamp(10, 0));
    auto speed = NewSpeed(*clip);
    Controller(*clip).AddLayerProperty(speed, -1);
    AddClip(CTimeStamp(10, 0), CTimeStamp(12, 0));
    const int tracks = document.GetChildCount();
    IssueUpdateClipSpeedPropertyCommand(speed, 0.5, 1, 0);
    EXPECT_EQ(document.GetChildCount(), tracks + 1);
    EXPECT_NE(clip->GetParent(), track.get());
    EXPECT_EQ(Range(*clip), "0:0:0-20:0:0");
    History().Undo();
    EXPECT_EQ(document.GetChildCount(), tracks);
    EXPECT_EQ(clip->GetParent(), track.get());
    EXPECT_EQ(Range(*clip), "0:0:0-10:0:0");
}

TEST_F(ClipSpeedCommandsTest, AResizeIsUndoneToTheFactorTheDragBeganWith) {
    auto clip = AddClip(CTimeStamp(0, 0), CTimeStamp(10, 0));
    auto speed = SpeedUp(*clip, 1.25);
    // BeginDrag has to come before the factor changes, since it keeps the factor that undo returns
    // to: 1.25, with a length of 8 s. The command is issued after the drag and finds 2.0 and 5 s
    // already in place.
    speed->BeginDrag();
    speed->SetSpeed(2.0, 1); // the drag
    Settle();
    IssueResizeClipSpeedPropertyCommand(speed, 1);
    EXPECT_DOUBLE_EQ(speed->m_speedFactor, 2.0);
    EXPECT_EQ(Range(*clip), "0:0:0-5:0:0");
    History().Undo();
    EXPECT_DOUBLE_EQ(speed->m_speedFactor, 1.25);
    EXPECT_EQ(Range(*clip), "0:0:0-8:0:0");
    History().Redo();
    EXPECT_DOUBLE_EQ(speed->m_speedFactor, 2.0);
    const std::vector<int> kinds = Kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 58), 3);
    ExpectEpilogue(3);
}

// The command takes properties that are not attached yet and still have factor 1, so both clips
// keep their 4 s.
TEST_F(ClipSpeedCommandsTest, AddingClipSpeedKeepsTheLength) {
    auto first = AddClip(CTimeStamp(0, 0), CTimeStamp(4, 0));
    auto second = AddClip(CTimeStamp(5, 0), CTimeStamp(9, 0));
    auto a = NewSpeed(*first);
    auto b = NewSpeed(*second);
    Settle();
    IssueAddClipSpeedLayerPropertyCommand({a, b});
    EXPECT_EQ(Controller(*first).FindClipSpeedProperty(), a.get());
    EXPECT_EQ(Range(*first), "0:0:0-4:0:0");
    History().Undo();
    EXPECT_FALSE(Controller(*second).HasPropertyLayers());
    EXPECT_EQ(Range(*second), "5:0:0-9:0:0");
    std::vector<std::string> lines;
    for (const std::string& line : observer.Take())
        if (line.rfind("56", 0) == 0)
            lines.push_back(line);
    // Both clips lie on one track, so the two added layers make one row of height, not two.
    EXPECT_EQ(lines, (std::vector<std::string>{"56 scrollMode=4 value=" + std::to_string(Row()),
                                               "56 scrollMode=4 value=" + std::to_string(-Row())}));
    ExpectEpilogue(2);
}

// The growth adds up along the track: the first clip's extra 5 s move the second to 10 and the
// third to 15, then the second clip's own 5 s move the third on to 20.
TEST_F(ClipSpeedCommandsTest, RemovingSeveralSpeedsAlwaysPushes) {
    auto a = AddClip(CTimeStamp(0, 0), CTimeStamp(10, 0));
    SpeedUp(*a, 2.0);
    auto b = AddClip(CTimeStamp(5, 0), CTimeStamp(15, 0));
    SpeedUp(*b, 2.0);
    auto c = AddClip(CTimeStamp(10, 0), CTimeStamp(12, 0));
    const std::vector<std::string> before = Ranges({a, b, c});
    ASSERT_EQ(before[1], "5:0:0-10:0:0");
    IssueRemoveClipSpeedPropertiesCommand({a, b});
    EXPECT_EQ(Ranges({a, b, c}),
              (std::vector<std::string>{"0:0:0-10:0:0", "10:0:0-20:0:0", "20:0:0-22:0:0"}));
    EXPECT_FALSE(Controller(*a).HasPropertyLayers());
    History().Undo();
    EXPECT_EQ(Ranges({a, b, c}), before);
    EXPECT_DOUBLE_EQ(Controller(*b).FindClipSpeedProperty()->m_speedFactor, 2.0);
    EXPECT_EQ(Show(Controller(*b).FindClipSpeedProperty()->m_begin), "5:0:0");
    History().Redo();
    EXPECT_EQ(Range(*c), "20:0:0-22:0:0");
}

TEST_F(ClipSpeedCommandsTest, RemoveAllLayersOnASpedUpClipRestoresItsSourceLengthOnce) {
    auto clip = AddClip(CTimeStamp(0, 0), CTimeStamp(10, 0));
    auto range = std::make_shared<CAnimationProperty>(&Controller(*clip), 0);
    range->SetRange(CTimeStamp(2, 0), CTimeStamp(4, 0));
    range->UpdateRelativeTimes();
    Controller(*clip).AddAnimation(range);
    auto filter = CPropertyController::CreateFilterProperty(&Controller(*clip), 1);
    filter->SetRange(clip->GetBegin(), clip->GetEnd());
    Controller(*clip).AddLayerProperty(filter, -1);
    // Double speed squeezes the animation along with the clip, from 2-4 s to 1-2 s. Removing the
    // layers has to stretch it once; a second rescale would leave it at 4-8 s.
    SpeedUp(*clip, 2.0);
    auto next = AddClip(CTimeStamp(5, 0), CTimeStamp(7, 0));
    const std::string animated = Show(range->m_begin) + "-" + Show(range->m_end);
    ASSERT_EQ(animated, "1:0:0-2:0:0");
    clip->SetPropertyRowsExpanded(1);
    observer.Name(clip.get(), "clip");
    Settle();
    IssueRemoveAllLayerPropertiesCommand({clip}, 1);
    EXPECT_EQ(Range(*clip), "0:0:0-10:0:0");
    EXPECT_EQ(Range(*next), "10:0:0-12:0:0");
    EXPECT_FALSE(Controller(*clip).HasPropertyLayers());
    EXPECT_EQ(Controller(*clip).m_rowsExpanded, 0);
    // Rescaled from double speed to normal once, not twice.
    EXPECT_EQ(Show(range->m_begin) + "-" + Show(range->m_end), "2:0:0-4:0:0");
    History().Undo();
    EXPECT_EQ(Range(*clip), "0:0:0-5:0:0");
    EXPECT_EQ(Range(*next), "5:0:0-7:0:0");
    EXPECT_EQ(Controller(*clip).GetLayerCount(), 2);
    EXPECT_EQ(Show(range->m_begin) + "-" + Show(range->m_end), animated);
    std::vector<std::string> lines;
    for (const std::string& line : observer.Take())
        if (line.rfind("68", 0) == 0)
            lines.push_back(line);
    // Two layers go, the filter and the speed, hence two rows.
    const std::string rows = " scrollMode=4 value=" + std::to_string(-2 * Row());
    EXPECT_EQ(lines.size(), 2u);
    // The size check above does not stop the test, so at() is used: it throws on an empty list,
    // where an index would read past the end.
    EXPECT_EQ(lines.at(0), "68" + rows + " flag=1 objects=[clip]");
    ExpectEpilogue(2);
}

} // namespace
