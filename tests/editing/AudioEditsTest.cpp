/*
 * Checks what the document does with the sound of selected videos: opening their envelopes,
 * silencing them, and separating the sound into audio clips of its own. The fixture puts videos on
 * tracks and reads separated clips back as text, so that a whole track compares with a few
 * strings. Separation runs through a table whose cases share one document, so each pass clears the
 * history and the tracks before it builds its video, and undoes the separation at the end.
 */
#include "TimelineEditTestSupport.h"
#include "document/TAudio.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFramePropertyController.h"

#include <string>
#include <vector>

namespace {

class AudioEditsTest : public TimelineEditTest {
protected:
    // A selected video with sound over [from, to] playing its file from `in`, on the track.
    std::shared_ptr<CTVideo> Video(int position, CTimeStamp from, CTimeStamp to,
                                   CTimeStamp in = {}) {
        auto clip = std::make_shared<CTVideo>(At(position).get(), &document, video.get());
        clip->SetBegin(from);
        clip->SetEnd(to);
        clip->SetInPoint(in);
        // At normal speed the clip uses as much of its file as it lasts: 10 s to 20 s with an
        // in-point of 1 s ends at 11 s in the file. A test that changes the speed has to set the
        // internal end again.
        clip->SetInternalEnd(in.Plus(to.Minus(from)));
        At(position)->AddChild(clip);
        // The edits under test act on selected clips, so a test that wants one passed over
        // deselects it afterwards.
        clip->SetSelected(1);
        return clip;
    }
    static CAudioProperty& Sound(const CTAudioStream& clip) { return *clip.GetAudioProperty(); }
    // The separated clips of a track: "begin-end in-point..internal end" with the speed.
    std::vector<std::string> SoundClips(int position) const {
        std::vector<std::string> out;
        for (const auto& element : At(position)->GetChildren()) {
            // Narrow yields null for an element that is not an audio clip; stills and videos on
            // the same track are skipped this way.
            const auto audio = CTAudio::Narrow(element);
            if (!audio)
                continue;
            std::string text = Show(audio->GetBegin()) + "-" + Show(audio->GetEnd()) + " " +
                               Show(audio->GetInPoint()) + ".." + Show(audio->GetInternalEnd());
            // The speed is left out at 1.0. Otherwise the first three characters of the number are
            // kept, so 2.000000 becomes "x2.0".
            if (audio->GetSpeedFactor() != 1.0)
                text += " x" + std::to_string(audio->GetSpeedFactor()).substr(0, 3);
            EXPECT_EQ(audio->IsSeparated(), 1);
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(AudioEditsTest, EditAudioOpensEachPlayingEnvelopeOnceAndRecordsNothing) {
    const auto playing = Video(3, Sec(0), Sec(4));
    const auto silent = Video(2, Sec(0), Sec(4));
    Sound(*silent).SetSoundOn(0);
    const auto unselected = Video(1, Sec(0), Sec(4));
    unselected->SetSelected(0);
    // The clips need a layout, because the client rectangle of the playing one is compared with
    // what the view was told to repaint.
    for (const auto& clip : {playing, silent, unselected})
        clip->LayoutOnTrack(CRect(0, 0, 100000, 55));
    // Emptied after the layout, so that the single entry expected below comes from EditAudio.
    view.invalidated.clear();
    document.EditAudio();
    EXPECT_EQ(Sound(*playing).IsEnvelopeEditing(), 1);
    EXPECT_EQ(Sound(*silent).IsEnvelopeEditing(), 0);
    EXPECT_EQ(Sound(*unselected).IsEnvelopeEditing(), 0);
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_EQ(view.invalidated[0], playing->GetClientRect());
    EXPECT_EQ(UndoCount(), 0u);

    view.invalidated.clear();
    document.EditAudio();
    EXPECT_TRUE(view.invalidated.empty()) << "an open envelope is left alone";
}

TEST_F(AudioEditsTest, RemoveAudioSilencesOnlySelectedVideosThatStillSound) {
    const auto silent = Video(3, Sec(0), Sec(4));
    Sound(*silent).SetSoundOn(0);
    // With only a silent video selected there is nothing to record. One that still sounds makes a
    // step, and the repeat makes none because that video is silent by then.
    ExpectNoStep([&] { document.RemoveAudioFromVideo(); });
    const auto playing = Video(2, Sec(0), Sec(4));
    ExpectOneStep([&] { document.RemoveAudioFromVideo(); });
    EXPECT_EQ(Sound(*playing).IsSoundOn(), 0);
    ExpectNoStep([&] { document.RemoveAudioFromVideo(); });
}

TEST_F(AudioEditsTest, SeparationPlansTracksAndSplitsAroundFreezeFramesAndAtSpeed) {
    // Position 1 is the topmost real track and smaller numbers lie higher. Sound goes to the track
    // above if the span is free there. Otherwise a new track takes the video's position and pushes
    // the video one down: with a busy track above position 3, the sound lands on 3.
    const struct Case {
        const char* name;
        int position;   // of the video
        bool busyAbove; // a clip on the track above over the video's span
        bool freeze;    // a freeze frame over [13 s, 15 s]
        double speed;   // the video's clip speed
        int landsOn;    // the position of the audio clips afterwards
        int newTracks;  // tracks the separation inserts
        // A freeze frame over 13 s to 15 s has no sound and uses up no media, so the second clip
        // resumes in the file where the first stopped. At double speed the three seconds before it
        // use six seconds of media, 1:0 to 7:0, and the five after it use ten, 7:0 to 17:0.
        std::vector<std::string> clips;
    } cases[] = {
        {"top real track", 1, false, false, 1.0, 1, 1, {"10:0-20:0 1:0..11:0"}},
        {"free track above", 3, false, false, 1.0, 2, 0, {"10:0-20:0 1:0..11:0"}},
        {"busy track above", 3, true, false, 1.0, 3, 1, {"10:0-20:0 1:0..11:0"}},
        {"freeze frame", 3, false, true, 1.0, 2, 0, {"10:0-13:0 1:0..4:0", "15:0-20:0 4:0..9:0"}},
        {"double speed", 3, false, false, 2.0, 2, 0, {"10:0-20:0 1:0..21:0 x2.0"}},
        {"freeze frame at double speed",
         3,
         false,
         true,
         2.0,
         2,
         0,
         {"10:0-13:0 1:0..7:0 x2.0", "15:0-20:0 7:0..17:0 x2.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The history would otherwise keep the previous case's step, ready to be redone on tracks
        // that are emptied next.
        CCommandHistory::Destroy();
        for (int i = 1; i < document.GetChildCount(); ++i)
            while (At(i)->GetChildCount() > 0)
                At(i)->RemoveChildAt(0);
        // Extra tracks are taken off at the top until four children are left, so that positions
        // mean the same in every case.
        while (document.GetChildCount() > 4)
            document.RemoveChildAt(1);
        const auto clip = Video(c.position, Sec(10), Sec(20), Sec(1));
        if (c.busyAbove)
            AddStill(*At(c.position - 1), Sec(19), Sec(25));
        if (c.speed != 1.0) {
            CPropertyController& controller = *clip->GetPropertyController();
            auto speed = std::make_shared<CClipSpeedProperty>(&controller);
            speed->SetRange(clip->GetBegin(), clip->GetEnd());
            controller.AddLayerProperty(speed, -1);
            speed->m_speedFactor = c.speed;
            // Set again once the speed factor is in place: 10 s at double speed use 20 s of the
            // file, which with the in-point of 1 s ends at 21 s, not 11 s.
            clip->SetInternalEnd(Sec(1).Plus(clip->ScaleBySpeed(Sec(10), 1)));
        }
        size_t envelope = Sound(*clip).GetPoints().size();
        if (c.freeze) {
            const auto freeze = AddFreeze(*clip, Sec(13), Sec(15));
            // The test passes the freeze frame on to the sound property itself, which then adds
            // its own points to the envelope. The point count is read again afterwards, since
            // separation must leave those points in the video's envelope.
            Sound(*clip).OnFreezeFrameAdded(*freeze);
            envelope = Sound(*clip).GetPoints().size();
            ASSERT_GT(envelope, 1u) << "the freeze frame put its points in the envelope";
        }
        // Counted after the case is built, so the difference is what the separation inserts, and
        // undo has to bring the count back to this.
        const int tracks = document.GetChildCount();
        ExpectOneStep([&] { document.SeparateAudioFromVideo(); });
        EXPECT_EQ(document.GetChildCount(), tracks + c.newTracks);
        EXPECT_EQ(SoundClips(c.landsOn), c.clips);
        EXPECT_EQ(Sound(*clip).IsSoundOn(), 0) << "the video falls silent";
        EXPECT_EQ(Sound(*clip).GetPoints().size(), envelope) << "the envelope is whole again";
        for (const auto& element : At(c.landsOn)->GetChildren())
            if (const auto audio = CTAudio::Narrow(element)) {
                EXPECT_EQ(audio->GetSourceVideo(), clip.get());
                for (const auto& point : Sound(*audio).GetPoints())
                    EXPECT_EQ(point->addedByFreezeFrame, 0) << "no freeze-frame point is copied";
            }
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(Sound(*clip).IsSoundOn(), 1) << "undo gives the sound back";
        EXPECT_EQ(document.GetChildCount(), tracks);
    }
}

// Each clip fails for a different reason: one is silent, one is not selected, and the selected
// still is no video.
TEST_F(AudioEditsTest, NothingQualifiesNothingIsSeparated) {
    const auto silent = Video(3, Sec(0), Sec(4));
    Sound(*silent).SetSoundOn(0);
    const auto unselected = Video(2, Sec(0), Sec(4));
    unselected->SetSelected(0);
    AddStill(*At(1), Sec(0), Sec(2))->SetSelected(1);
    ExpectNoStep([&] { document.SeparateAudioFromVideo(); });
}

} // namespace
