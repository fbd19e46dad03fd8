/*
 * Tests taking the sound off a video, either by separating it into audio clips on another track or
 * by removing it. The tests prepare the audio pieces or pick the clips themselves, as the commands
 * take them ready made, and run each step through Step, Undo and Redo, which check the modified
 * flag and the document-changed post and return the notification lines. The separation cases share
 * one video and one upper track, so each case must clear away what it added.
 */
#include "editing/SeparationCommands.h"

#include "TimedCommandTestSupport.h"
#include "properties/FreezeFramePropertyController.h"

namespace {

using FreezeFrameList = std::vector<std::shared_ptr<CFreezeFrameProperty>>;

class SeparationCommandsTest : public TimedCommandTest {
protected:
    void SetUp() override {
        TimedCommandTest::SetUp();
        above = std::make_shared<CTTrack>(&document);
        document.AddChild(above);
        clip = AddVideo(Sec(2), Sec(8), Sec(1));
        observer.Name(clip.get(), "video");
    }
    // An audio clip of the video's part [from, to], prepared for the given track.
    std::shared_ptr<CTAudio> Piece(CTTrack& destination, CTimeStamp from, CTimeStamp to) {
        // The video item's sound part, as the separation makes it.
        const std::shared_ptr<CAudioInfo> sound = video->GetAudioInfo();
        auto audio = std::make_shared<CTAudio>(&destination, &document, sound.get());
        audio->SetBegin(from);
        audio->SetEnd(to);
        // Moves the in point by the piece's distance from the video's start. The video begins at 2
        // s, so a piece from 4 s to 5 s starts 2 s after the video's in point and ends 1 s later
        // in the source.
        audio->SetInPoint(clip->GetInPoint().Plus(from.Minus(clip->GetBegin())));
        audio->SetInternalEnd(audio->GetInPoint().Plus(to.Minus(from)));
        audio->SetSeparated(1);
        // The separation command is given only tracks and pieces, so this link is what ties a
        // piece to the video whose sound goes off.
        audio->SetSourceVideo(clip.get());
        return audio;
    }
    int SoundOn(const CTAudioStream& stream) const {
        return stream.GetAudioProperty()->IsSoundOn();
    }
    static const FreezeFrameList& Held(const CTElement& video) {
        return video.GetPropertyController()->m_freezeFrameController->GetFreezeFrames();
    }
    static std::vector<std::shared_ptr<CTElement>> Children(const CTElement& track) {
        // A cast to a reference throws std::bad_cast for an element that is no container, so a
        // wrong argument fails the test instead of looking like an empty track.
        return dynamic_cast<const CTContainer&>(track).GetChildren();
    }

    std::shared_ptr<CTTrack> above;
    std::shared_ptr<CTVideo> clip;
};

TEST_F(SeparationCommandsTest, SeparatedPiecesComeAndGoWithTheVideosSound) {
    struct Case {
        const char* name;
        bool newTrack;
        std::vector<std::pair<CTimeStamp, CTimeStamp>> pieces;
    };
    const Case cases[] = {
        {"one piece onto the free track above", false, {{Sec(2), Sec(8)}}},
        {"one piece onto a new track", true, {{Sec(2), Sec(8)}}},
        // The video holds freeze frames over [3 s, 4 s] and [5 s, 6 s].
        {"three pieces around two freeze frames",
         false,
         {{Sec(2), Sec(3)}, {Sec(4), Sec(5)}, {Sec(6), Sec(8)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCommandHistory::Destroy();
        // The previous case ended on a redo, which left the video silent.
        clip->GetAudioProperty()->SetSoundOn(1);
        const int trackCount = document.GetChildCount();
        auto fresh = std::make_shared<CTTrack>(&document);
        CTTrack& destination = c.newTrack ? *fresh : *above;
        NewTrackList newTracks;
        // The 2 is the position where the new track goes in, as the GetChildAt(2) checks confirm.
        if (c.newTrack)
            newTracks.push_back({2, fresh});
        SoundClipList pieces;
        for (const auto& [from, to] : c.pieces)
            pieces.push_back(Piece(destination, from, to));
        FreezeFrameList freezes;
        // In the other cases the list stays empty, and the check after the rounds then expects a
        // video without freeze frames.
        if (c.pieces.size() == 3)
            freezes = {AddFreeze(*clip, Sec(3), Sec(4)), AddFreeze(*clip, Sec(5), Sec(6))};

        auto lines = Step([&] { IssueSeparateAudioFromVideoCommand(newTracks, pieces); });
        // The same five kinds in the same order are expected for one piece, for three pieces and
        // for a new track, so the notifications do not grow with the number of pieces.
        EXPECT_EQ(Kinds(lines), (std::vector<int>{62, 25, 15, 30, 7}));
        EXPECT_EQ(document.GetChildCount(), trackCount + (c.newTrack ? 1 : 0));
        if (c.newTrack) {
            EXPECT_EQ(document.GetChildAt(2), fresh);
        }
        EXPECT_EQ(Children(destination), pieces);
        for (const auto& piece : pieces) {
            EXPECT_EQ(piece->IsSelected(), 1);
            // Either state is accepted because the watcher may already have finished by the time
            // of this check.
            const auto audio = CTAudio::Narrow(piece);
            EXPECT_TRUE(audio->IsWatcherRunning() || audio->IsWaveformComplete())
                << "the track started its waveform watcher";
        }
        EXPECT_EQ(clip->IsSelected(), 1);
        EXPECT_EQ(SoundOn(*clip), 0);
        EXPECT_EQ(document.GetEnd(), Sec(8));

        // The second round shows that a redo leaves the command fit to be undone again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            lines = Undo();
            EXPECT_EQ(Kinds(lines), (std::vector<int>{62, 25, 15, 30, 7}));
            // When undo takes the new track out of the document, destination stays valid because
            // fresh still owns the track.
            EXPECT_TRUE(Children(destination).empty());
            EXPECT_EQ(document.GetChildCount(), trackCount);
            EXPECT_EQ(SoundOn(*clip), 1);
            EXPECT_EQ(clip->IsSelected(), 1);
            EXPECT_EQ(pieces.front()->IsSelected(), 0);
            lines = Redo();
            EXPECT_EQ(Children(destination), pieces) << "the same objects come back";
            EXPECT_EQ(SoundOn(*clip), 0);
            if (c.newTrack) {
                EXPECT_EQ(document.GetChildAt(2), fresh);
            }
        }
        EXPECT_EQ(Held(*clip), freezes) << "the video keeps its freeze frames";
        CCommandHistory::Destroy();
        clip->GetPropertyController()->m_freezeFrameController->m_freezeFrames.clear();
        // Removing index 0 shifts the others down, so the loop ends with an empty track. The next
        // case compares the track's children with its own pieces alone.
        while (above->GetChildCount() > 0)
            above->RemoveChildAt(0);
        document.RemoveChild(fresh);
    }
}

TEST_F(SeparationCommandsTest, RemovingSoundLeavesAnAlreadySilentVideoAlone) {
    // Both are selected; the menu command captures only the one with sound.
    auto silent = AddVideo(Sec(10), Sec(12));
    silent->GetAudioProperty()->SetSoundOn(0);
    clip->SetSelected(1);
    silent->SetSelected(1);
    // The envelope survives silencing.
    auto point = clip->GetAudioProperty()->MakeControlPoint(Sec(3), 40, 0, 0);
    clip->GetAudioProperty()->AddControlPoint(point);
    // Counted after the new point is in, so the checks do not depend on how many points the
    // envelope had before.
    const size_t points = clip->GetAudioProperty()->GetPoints().size();

    // Only one of the two selected videos is passed, so the command has to work from its list and
    // not from the selection.
    auto lines = Step([&] { IssueRemoveAudioFromVideoCommand({clip}); });
    EXPECT_EQ(Kinds(lines), (std::vector<int>{62, 25}));
    EXPECT_EQ(SoundOn(*clip), 0);
    EXPECT_EQ(SoundOn(*silent), 0);
    lines = Undo();
    EXPECT_EQ(Kinds(lines), (std::vector<int>{62, 25}));
    EXPECT_EQ(SoundOn(*clip), 1);
    EXPECT_EQ(SoundOn(*silent), 0) << "it was silent before the command";
    EXPECT_EQ(clip->GetAudioProperty()->GetPoints().size(), points);
    Redo();
    EXPECT_EQ(SoundOn(*clip), 0);
    EXPECT_EQ(clip->GetAudioProperty()->GetPoints().size(), points);
}

} // namespace
