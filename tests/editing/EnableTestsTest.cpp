// The command enable tests of the document, each asked in a table of situations.
#include "TimelineEditTestSupport.h"
#include "document/TCaption.h"
#include "document/TimelineItems.h"
#include "properties/AnimationPropertyController.h"
#include "properties/BehaviorProperty.h"
#include "properties/FilterProperty.h"
#include "properties/ImageProperty.h"

#include <functional>
#include <string>

namespace {

// Puts all enable tests of a document into one string, so a table row states at once what is
// enabled and, by leaving names out, what is not.
class EnableTestsTest : public TimelineEditTest {
protected:
    void SetUp() override {
        TimelineEditTest::SetUp();
        // Five seconds lies inside the 0 to 10 s clips of the table and inside the 4 to 6 s freeze
        // frame, so those rows have the playhead on their content.
        document.SetPlayheadTime(Sec(5));
    }
    // The names of the tests that answer non-zero, with the answer when it is not 1.
    std::string Enabled() const {
        // The order here is the order of the words in the result. The expected strings are
        // compared as a whole, so an entry added or moved here changes what they have to say.
        const struct {
            const char* name;
            std::function<int()> test;
        } tests[] = {
            {"transitions", [&] { return document.CanRemoveAllTransitions(); }},
            {"filters", [&] { return document.CanRemoveAllFilters(); }},
            {"layers", [&] { return document.CanRemoveAllLayers(); }},
            {"behaviours", [&] { return document.CanRemoveAllBehaviors(); }},
            {"animations", [&] { return document.CanRemoveAllAnimations(); }},
            {"copy-look", [&] { return document.CanCopyProperties(); }},
            {"paste-look", [&] { return document.CanPasteProperties(); }},
            {"empty-tracks", [&] { return document.CanRemoveEmptyTracks(); }},
            {"captions", [&] { return document.CanRemoveAllCaptions(); }},
            {"add-freeze", [&] { return document.CanAddFreezeFrame(); }},
            {"freezes", [&] { return document.CanRemoveAllFreezeFrames(); }},
            {"preceding", [&] { return document.CanSelectNeighbourMedia(1); }},
            {"succeeding", [&] { return document.CanSelectNeighbourMedia(0); }},
            {"video-audio", [&] { return document.CanEditVideoAudio(); }},
            {"add-speed", [&] { return document.CanAddClipSpeed(); }},
            {"empty", [&] { return document.IsEmpty(); }},
            {"producible", [&] { return document.HasProducibleContent(); }},
            {"selected-ranges", [&] { return document.HasSelectedAnimations(); }},
        };
        std::string out;
        for (const auto& t : tests) {
            // Kept in a variable because it is needed twice: zero leaves the name out, and a value
            // other than 1 is written after it. An answer of 2 to paste-look becomes
            // "paste-look=2", an answer of 1 just the name.
            const int answer = t.test();
            if (answer == 0)
                continue;
            out += out.empty() ? "" : " ";
            out += t.name;
            if (answer != 1)
                out += "=" + std::to_string(answer);
        }
        return out;
    }
    std::shared_ptr<CTCaption> AddCaption(CTTrack& on, CTimeStamp from, CTimeStamp to) {
        // The constructor receives the track as parent, but it is AddChild that puts the caption
        // among the track's children.
        auto caption = std::make_shared<CTCaption>(&on, &document);
        caption->SetBegin(from);
        caption->SetEnd(to);
        on.AddChild(caption);
        return caption;
    }
    // Leaves the drop row and the given number of real tracks, the fixture's own last.
    void KeepTracks(int real) {
        // Takes away the child behind the drop row until the count fits. With three children and
        // real = 1, 3 > 2 removes one and 2 > 2 stops. It can only reduce the number; a caller
        // that needs more tracks has to insert them first.
        while (document.GetChildCount() > real + 1)
            document.RemoveChildAt(1);
    }
};

TEST_F(EnableTestsTest, EachTestAnswersForItsOwnSituation) {
    // The rows run one after another on the same document. Each make function builds its situation
    // on empty tracks, and the loop below clears it away again.
    const struct {
        const char* situation;
        std::function<void()> make;
        std::string enabled;
    } cases[] = {
        {"a new project", [] {}, "empty-tracks empty"},
        {"a selected video with sound under the playhead",
         [&] { AddVideo(Sec(0), Sec(10))->SetSelected(1); },
         "copy-look empty-tracks add-freeze video-audio add-speed"},
        {"a selected video of a locked track",
         [&] {
             AddVideo(Sec(0), Sec(10))->SetSelected(1);
             // Locking takes away the freeze, sound and speed edits but leaves copy-look: reading
             // the clip's look is still allowed on a locked track.
             track->SetLocked(1);
         },
         "copy-look empty-tracks"},
        {"a selected video whose sound is off",
         [&] {
             const auto clip = AddVideo(Sec(0), Sec(10));
             clip->SetSelected(1);
             // Compared with the row that has sound, only video-audio drops out.
             clip->GetAudioProperty()->SetSoundOn(0);
         },
         "copy-look empty-tracks add-freeze add-speed"},
        {"two selected stills",
         [&] {
             // With two clips selected there is no single look to copy, so copy-look is gone
             // although both stills are selected.
             AddStill(*track, Sec(0), Sec(10))->SetSelected(1);
             AddStill(*At(1), Sec(0), Sec(10))->SetSelected(1);
         },
         "empty-tracks"},
        {"a still with every kind of property",
         [&] {
             const auto still = AddStill(*track, Sec(0), Sec(10));
             CPropertyController& controller = *still->GetPropertyController();
             AddTransition(*still, CTransitionProperty::kEnd, Sec(1));
             AddAnimation(*still, Sec(1), Sec(3));
             auto filter = CPropertyController::CreateFilterProperty(&controller, 1);
             // The filter gets the still's own range before it enters a layer, so it covers the
             // whole clip.
             filter->SetRange(still->GetBegin(), still->GetEnd());
             controller.AddLayerProperty(filter, -1);
             controller.RestoreBehavior(std::make_shared<CBehaviorProperty>(&controller, 0));
             still->SetSelected(1);
         },
         "transitions filters layers behaviours animations copy-look empty-tracks"},
        {"a selected range of an unselected still",
         [&] { AddAnimation(*AddStill(*track, Sec(0), Sec(10)), Sec(1), Sec(3))->SetSelected(1); },
         "empty-tracks selected-ranges"},
        {"a video with a freeze frame, the playhead on it",
         [&] {
             const auto clip = AddVideo(Sec(0), Sec(10));
             // The freeze frame covers 4 to 6 s and the playhead stands at 5 s. A second one
             // cannot be added there, so add-freeze gives way to freezes.
             AddFreeze(*clip, Sec(4), Sec(6));
             clip->SetSelected(1);
         },
         "copy-look empty-tracks freezes video-audio add-speed"},
        {"a caption anywhere", [&] { AddCaption(*At(1), Sec(0), Sec(3)); },
         "empty-tracks captions"},
        {"the middle one of three clips",
         [&] {
             AddStill(*track, Sec(0), Sec(2));
             AddStill(*track, Sec(6), Sec(8))->SetSelected(1);
             AddStill(*track, Sec(10), Sec(12));
         },
         "copy-look empty-tracks preceding succeeding"},
        {"the first clip of its track, an earlier clip elsewhere",
         [&] {
             // This clip ends before the selected one begins, but on another track. Neighbours are
             // looked for on the clip's own track, so preceding stays off.
             AddStill(*At(1), Sec(0), Sec(2));
             AddStill(*track, Sec(6), Sec(8))->SetSelected(1);
             AddStill(*track, Sec(10), Sec(12));
         },
         "copy-look empty-tracks succeeding"},
        // Last: the copied look stays for the rest of the document's life.
        {"a look copied, two stills selected",
         [&] {
             const auto one = AddStill(*track, Sec(0), Sec(10));
             one->SetSelected(1);
             // Copied while one still is selected, as copy-look requires. The second selection
             // follows, which turns copy-look off and makes paste-look answer 2, one for each
             // selected still.
             document.CopyProperties();
             AddStill(*At(1), Sec(0), Sec(10))->SetSelected(1);
         },
         "paste-look=2 empty-tracks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        c.make();
        document.MoveTo(CTimeStamp());
        EXPECT_EQ(Enabled(), c.enabled);
        // Puts the document back for the next row: nothing selected, and from position 1 on, past
        // the drop row, each track unlocked and emptied. Without the unlocking, the rows after the
        // locked one would run on a locked track.
        document.SetSelected(0);
        for (int position = 1; position < document.GetChildCount(); ++position) {
            const auto real = At(position);
            real->SetLocked(0);
            // Removes the first child until none is left, so no index has to follow the shrinking
            // list.
            while (real->GetChildCount() > 0)
                real->RemoveChildAt(0);
        }
    }
}

TEST_F(EnableTestsTest, EmptyTracksCountTheDropRow) {
    // The answer follows the number of children, drop row included: three give 1 and two give 0,
    // whether or not the last track holds a clip.
    const struct {
        int realTracks;
        bool fillLast;
        int enabled;
    } cases[] = {
        {1, false, 0}, // drop row and one empty track: two tracks only
        {2, false, 1}, // two empty real tracks
        {2, true, 1},  // a full and an empty one
        {1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.realTracks);
        KeepTracks(c.realTracks);
        if (c.fillLast)
            AddStill(*track, Sec(0), Sec(2));
        EXPECT_EQ(document.CanRemoveEmptyTracks(), c.enabled);
        ClearTrack();
        // KeepTracks cannot add, so a track taken away for one row is put back for the next. After
        // a row with one real track the count is 2 and becomes 3. Inserting at 1 keeps the
        // fixture's own track last.
        if (document.GetChildCount() < 3)
            document.InsertChildAt(CreateTrackElement(&document, 0), 1);
    }
}

TEST_F(EnableTestsTest, ProducibleContentNeedsARangeAndAClipOfAnEnabledTrackInIt) {
    AddStill(*track, Sec(2), Sec(6));
    document.MoveTo(CTimeStamp());
    // The clip runs from 2 to 6 s. The range 5-10 shares a second with it and counts; 6-10 only
    // touches its end and does not. An empty range, 0-0, has no content, and a disabled track
    // hides the clip even from 0-10.
    const struct {
        int from, to;
        int enabled; // the clip's track
        int producible;
    } cases[] = {
        {0, 10, 1, 1}, {0, 0, 1, 0}, {7, 10, 1, 0}, {6, 10, 1, 0}, {5, 10, 1, 1}, {0, 10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
        // Set for each row, so no row depends on the flag that the one before it left behind.
        track->SetEnabled(c.enabled);
        document.SetSavedRange(Sec(c.from), Sec(c.to));
        EXPECT_EQ(document.HasProducibleContent(), c.producible);
    }
}

} // namespace
