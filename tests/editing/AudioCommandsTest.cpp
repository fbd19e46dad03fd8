/*
 * Checks the undoable commands that edit a clip's volume envelope, both issued directly and
 * produced by mouse drags on the audio property. Commands go through the one global history, which
 * is destroyed around each test so that no entry carries over. Tests compare snapshots of the
 * envelope before and after undo and redo, by point address as well as by value, because the same
 * point objects have to return. Direct tests work on a loose clip, while the mouse tests need one
 * that PlaceClip has laid out on a track. Document mark, observer and main window message are
 * checked along the way.
 */
#include "editing/AudioCommands.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TMedia.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "properties/AudioProperty.h"
#include "properties/PropertyController.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/timeline_view/RecordingTrackView.h"

#include <string>
#include <vector>

namespace {

// A clip with sound from begin to end, its media running from in to internal end.
class SoundClip : public CTMedia {
public:
    // The clip begins at 0 and is as long as its stretch of media: an in-point of 10 s and an
    // internal end of 20 s give a clip over 0 s to 10 s that plays the media's second ten seconds.
    SoundClip(CTDocument* document, CTimeStamp in, CTimeStamp internalEnd)
        : CTMedia(nullptr, document, nullptr) {
        m_begin = CTimeStamp();
        m_end = internalEnd.Minus(in);
        m_inPoint = in;
        m_internalEnd = internalEnd;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    // Answers yes whatever media stands behind the clip, so the tests need no real sound file.
    int HasAudio() const override { return 1; }
    // The property belongs to the clip's controller, so the reference may be used only while the
    // clip lives.
    CAudioProperty& Audio() const { return *GetPropertyController()->m_audioProperty; }
};

// A track view 2000 by 400 pixels showing the document from its start.
class FixedView : public RecordingTrackView {
public:
    FixedView() {
        client = CRect(0, 0, 2000, 400);
        view = CRect(0, 0, 2000, 400);
    }
};

// Keeps one entry per notification in both vectors, so that equal indices belong to the same call.
class KindRectObserver : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        kinds.push_back(data->kind);
        rects.push_back(data->rect);
        return 0;
    }
    std::vector<int> kinds;
    std::vector<CRect> rects;
};

// The addresses serve only to compare identity and own nothing; the texts show whether a point
// that is still the same object has changed.
struct Snapshot {
    std::vector<const CAudioControlPoint*> objects;
    std::vector<std::string> values;
};

// A selected point at 3 s with 40 % reads "3:0=40s", and the default point at the start reads
// "0:0=100d".
Snapshot Take(const CAudioProperty& audio) {
    Snapshot s;
    for (const auto& p : audio.GetPoints()) {
        s.objects.push_back(p.get());
        s.values.push_back(std::to_string(p->time.seconds) + ":" + std::to_string(p->time.frames) +
                           "=" + std::to_string(p->percent) + (p->selected ? "s" : "") +
                           (p->isDefault ? "d" : ""));
    }
    return s;
}

class AudioCommandsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The window must exist before the application points to it, because the commands post
        // their change message to the main window.
        ASSERT_TRUE(main.CreatePopup({0, 0, 200, 100}));
        app.m_pMainWnd = &main;
        SetCurrentDocument(&document);
        document.Register(&observer);
        CCommandHistory::Destroy();
    }
    void TearDown() override {
        // The history goes first: its commands share ownership of clips, and those clips refer to
        // the document, which is still alive at this point.
        CCommandHistory::Destroy();
        SetCurrentDocument(nullptr);
        // The application lets go of the window before it is destroyed, so that nothing is posted
        // to a dead one.
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
        WindowTest::TearDown();
    }
    // Each Execute, Undo and Redo marks the document and tells the main window once.
    void ExpectEpilogue(int expectedPosts) {
        EXPECT_EQ(document.IsModified(), 1);
        // The message is posted rather than sent, so it is counted only after the queue has been
        // pumped. The count adds up over the whole test: one command with its undo and redo makes
        // 3.
        rf::mfc::test::PumpMessages();
        EXPECT_EQ(main.Count(kMsgDocumentChanged), expectedPosts);
    }
    size_t UndoCount() { return CCommandHistory::Instance().GetUndoList().size(); }

    // A clip of ten seconds on the first track, selected for envelope editing, with a body
    // 100 pixels high at 100 pixels a second.
    std::shared_ptr<SoundClip> PlaceClip() {
        // A fixed DPI keeps the pixel positions in the tests independent of the machine's display.
        CDpiScale::SetScreenDpi(96, 96);
        document.NewDocument();
        auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        auto clip = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
        if (!track)
            return clip;
        track->AddChild(clip);
        // The zoom is set before the layout that turns times into pixels. At this zoom a point at
        // 2 s comes to lie at x 200.
        CTimeline::GetInstance().SetZoomLevel(40);
        clip->LayoutOnTrack(RECT{0, 0, 100000, 104});
        clip->SetSelected(1);
        clip->Audio().SetEnvelopeEditing(1);
        clip->Audio().LayoutControlPoints();
        // Adding and laying out the clip may mark the document, so the mark is cleared for
        // ExpectEpilogue to see only what the commands do.
        document.SetModified(0);
        // What setting up told the observer and the main window is not the commands' doing.
        rf::mfc::test::PumpMessages();
        // Cleared only after pumping; messages still waiting in the queue would otherwise reach
        // the log later and be counted as the commands' own.
        observer.kinds.clear();
        observer.rects.clear();
        main.log.clear();
        return clip;
    }
    // The document point at an offset from the clip body's top-left corner.
    static POINT On(const CTElement& clip, int x, int y) {
        const CRect body = clip.GetBodyRect();
        return POINT{body.left + x, body.top + y};
    }

    CWinApp app{L"test_editing"};
    RecordingWnd main;
    FixedView view; // outlives the document that may show in it
    CTDocument document;
    KindRectObserver observer;
};

TEST_F(AudioCommandsTest, AddedPointIsUndoneAndRedoneAsTheSameObject) {
    auto clip = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
    CAudioProperty& audio = clip->Audio();
    const Snapshot before = Take(audio);
    // This only makes the point; it enters the envelope when the command runs. Index 0 holds the
    // default point, so the new one is expected at index 1.
    auto point = audio.MakeControlPoint(CTimeStamp(2, 0), 0, 0, 1);
    ASSERT_TRUE(point);
    IssueAudioAddControlPointCommand(clip, point);
    ASSERT_EQ(audio.GetPoints().size(), 2u);
    EXPECT_EQ(audio.GetPoints()[1], point);
    EXPECT_EQ(UndoCount(), 1u);
    ExpectEpilogue(1);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Take(audio).objects, before.objects);
    CCommandHistory::Instance().Redo();
    EXPECT_EQ(audio.GetPoints()[1], point);
    // The total is 3 and not 2, because the message from issuing the command is still in the log.
    ExpectEpilogue(3);
    EXPECT_EQ(observer.kinds, (std::vector<int>{3, 3, 3}));
    const CRect hit = clip->GetHitRect();
    EXPECT_EQ(observer.rects, (std::vector<CRect>{hit, hit, hit})) << "the clip's to repaint";
}

TEST_F(AudioCommandsTest, RemovedPointsComeBackWithTheirSelection) {
    auto clip = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
    CAudioProperty& audio = clip->Audio();
    for (int s : {2, 4}) {
        auto p = audio.MakeControlPoint(CTimeStamp(s, 0), 50, 0, 0);
        // Only the point at 4 s is selected, so the snapshot would differ if undo restored the
        // points but lost or mixed up their selection.
        p->selected = s == 4;
        audio.AddControlPoint(p);
    }
    const Snapshot before = Take(audio);
    AudioPointList all;
    // The list holds two of the three points: the default point is left out, and it is also the
    // one that remains after the removal.
    audio.GetControlPoints(all, 0, 1);
    ASSERT_EQ(all.size(), 2u);
    IssueAudioRemoveControlPointsCommand(clip, all);
    EXPECT_EQ(Take(audio).values, (std::vector<std::string>{"0:0=100d"}));
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Take(audio).objects, before.objects);
    EXPECT_EQ(Take(audio).values, before.values);
    CCommandHistory::Instance().Redo();
    EXPECT_EQ(audio.GetPoints().size(), 1u);
    ExpectEpilogue(3);
}

TEST_F(AudioCommandsTest, FadeOnTwoClipsIsUndoneAndRedoneWithoutRecomputing) {
    auto first = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
    // Envelope times are media times, so this clip's fade starts at its in-point of 10 s and not
    // at 0 s. A point at 9:29, one frame earlier, keeps the sound before it at 100 % and 13:0 ends
    // the three-second rise. For the first clip the in-point falls on the default point, which
    // itself drops to 0 %.
    auto second = std::make_shared<SoundClip>(&document, CTimeStamp(10, 0), CTimeStamp(20, 0));
    const Snapshot firstBefore = Take(first->Audio());
    const Snapshot secondBefore = Take(second->Audio());
    IssueAudioEffectAddCommand({first, second}, 0);
    const Snapshot firstAfter = Take(first->Audio());
    const Snapshot secondAfter = Take(second->Audio());
    EXPECT_EQ(firstAfter.values, (std::vector<std::string>{"0:0=0d", "3:0=100"}));
    EXPECT_EQ(secondAfter.values,
              (std::vector<std::string>{"0:0=100d", "9:29=100", "10:0=0", "13:0=100"}));
    // The command also selects its clips and opens their envelopes for editing.
    EXPECT_EQ(first->IsSelected(), 1);
    EXPECT_EQ(second->Audio().IsEnvelopeEditing(), 1);

    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Take(first->Audio()).objects, firstBefore.objects);
    EXPECT_EQ(Take(second->Audio()).objects, secondBefore.objects);
    EXPECT_EQ(Take(second->Audio()).values, secondBefore.values);
    CCommandHistory::Instance().Redo();
    // Equal addresses show that redo puts back the points made the first time; computing the fade
    // again would create new ones.
    EXPECT_EQ(Take(first->Audio()).objects, firstAfter.objects);
    EXPECT_EQ(Take(second->Audio()).objects, secondAfter.objects);
    ExpectEpilogue(3);
    EXPECT_EQ(observer.rects, (std::vector<CRect>{{}, {}, {}})) << "told with no clip";
}

TEST_F(AudioCommandsTest, EffectOfAnUnknownIdChangesNothing) {
    auto clip = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
    const Snapshot before = Take(clip->Audio());
    // No effect goes by this id, so the envelope must stay as it is, and an undo afterwards must
    // not disturb it either.
    IssueAudioEffectAddCommand({clip}, 7);
    EXPECT_EQ(Take(clip->Audio()).objects, before.objects);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Take(clip->Audio()).objects, before.objects);
}

TEST_F(AudioCommandsTest, PointDragIsRecordedOnceAndUndone) {
    auto clip = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
    CAudioProperty& audio = clip->Audio();
    auto point = audio.MakeControlPoint(CTimeStamp(2, 0), 100, 0, 0);
    audio.AddControlPoint(point);
    // The drag moved it live.
    point->time = CTimeStamp(3, 0);
    point->percent = 40;
    // By now the point already carries its new time and percent, so the old values have to be
    // passed in; the command could not read them from the point any more.
    IssueAudioUpdateControlPointCommand(clip, point, CTimeStamp(2, 0), CTimeStamp(3, 0), 100, 40);
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Take(audio).values[1], "3:0=40");
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Take(audio).values[1], "2:0=100");
    // The time 5 s lies past the last point, where the envelope holds that point's level: 100 %
    // gives a gain of 1.0, and 40 % after the redo gives 0.4.
    EXPECT_EQ(audio.GetGainAt(CTimeStamp(5, 0)), 1.0f) << "the engine sees the undo";
    CCommandHistory::Instance().Redo();
    EXPECT_EQ(Take(audio).values[1], "3:0=40");
    EXPECT_FLOAT_EQ(audio.GetGainAt(CTimeStamp(5, 0)), 0.4f);
    ExpectEpilogue(3);
}

TEST_F(AudioCommandsTest, LineDragPastTheLastPointChangesOnlyThatPoint) {
    auto clip = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
    CAudioProperty& audio = clip->Audio();
    auto last = audio.MakeControlPoint(CTimeStamp(2, 0), 80, 0, 0);
    audio.AddControlPoint(last);
    last->percent = 30;
    // Beyond the last point the line has no right-hand neighbour, so the second point is null and
    // the values passed for it are zero. Only the first pair counts, from 80 to 30.
    IssueAudioUpdateControlLineCommand(clip, last, nullptr, 80, 0, 30, 0);
    EXPECT_EQ(UndoCount(), 1u);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Take(audio).values, (std::vector<std::string>{"0:0=100d", "2:0=80"}));
    CCommandHistory::Instance().Redo();
    EXPECT_EQ(Take(audio).values, (std::vector<std::string>{"0:0=100d", "2:0=30"}));
    ExpectEpilogue(3);
}

TEST_F(AudioCommandsTest, MouseDragOfAPointIsOneUndoStep) {
    auto clip = PlaceClip();
    CAudioProperty& audio = clip->Audio();
    auto point = audio.MakeControlPoint(CTimeStamp(2, 0), 100, 0, 0);
    audio.AddControlPoint(point);
    auto after = audio.MakeControlPoint(CTimeStamp(6, 0), 100, 0, 0);
    audio.AddControlPoint(after);
    // In the 100-pixel body, 100 % lies at y 40 and 0 % at y 100, so one percent is 0.6 pixels.
    // The last move, to y 76, is 24 pixels above the bottom and gives 40 %; x 300 gives 3 s.
    ASSERT_TRUE(audio.BeginPointDrag(MK_SHIFT, On(*clip, point->x, point->y)));
    // 40 % lies at y 76; every move changes the point live, none is recorded.
    for (const POINT to : {POINT{250, 50}, POINT{280, 70}, POINT{300, 76}})
        ASSERT_TRUE(audio.DragPoint(MK_SHIFT, On(*clip, to.x, to.y)));
    EXPECT_EQ(Take(audio).values[1], "3:0=40s");
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_TRUE(observer.kinds.empty());

    // The release is what records the step, with the values from the press and the values now. It
    // also ends the drag, so a second release finds nothing to do and returns false.
    EXPECT_TRUE(audio.EndDrag(MK_SHIFT));
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(CCommandHistory::Instance().GetUndoList().back()->GetName(),
              CString(L"COMMAND: UPDATE_AUDIO_CONTROL_POINT"));
    EXPECT_EQ(observer.kinds, (std::vector<int>{3}));
    ExpectEpilogue(1);
    EXPECT_FALSE(audio.EndDrag(MK_SHIFT)) << "a second release belongs to no drag";
    EXPECT_EQ(UndoCount(), 1u);

    CCommandHistory::Instance().Undo();
    // The point stays selected through the undo: the press selected it, and that is not part of
    // the recorded step.
    EXPECT_EQ(Take(audio).values[1], "2:0=100s");
    EXPECT_EQ(point->x, 200) << "laid out again";
    EXPECT_EQ(point->y, 40);
    CCommandHistory::Instance().Redo();
    EXPECT_EQ(Take(audio).values[1], "3:0=40s");
    EXPECT_EQ(point->y, 76);
    ExpectEpilogue(3);
}

TEST_F(AudioCommandsTest, MouseDragOfTheLinePastTheLastPointIsOneUndoStep) {
    auto clip = PlaceClip();
    CAudioProperty& audio = clip->Audio();
    auto last = audio.MakeControlPoint(CTimeStamp(2, 0), 80, 0, 0);
    audio.AddControlPoint(last);
    // At x 500 the line runs past the last point, so it lies at that point's 80 %.
    const int lineY = audio.EnvelopeYAtX(clip->GetBodyRect(), 500);
    // Pressing 3 pixels below the line still grabs it. The offset is not carried along: the
    // pointer's final y of 82, 18 pixels above the bottom, gives exactly 30 %.
    ASSERT_TRUE(audio.BeginLineDrag(On(*clip, 500, lineY + 3)));
    // 30 % lies at y 82.
    for (const int y : {60, 90, 82})
        ASSERT_TRUE(audio.DragLine(MK_CONTROL, On(*clip, 500, y)));
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_TRUE(audio.EndDrag(MK_CONTROL));
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(CCommandHistory::Instance().GetUndoList().back()->GetName(),
              CString(L"COMMAND: UPDATE_AUDIO_CONTROL_LINE"));
    EXPECT_EQ(Take(audio).values, (std::vector<std::string>{"0:0=100d", "2:0=30"}));
    EXPECT_EQ(observer.kinds, (std::vector<int>{3}));
    ExpectEpilogue(1);

    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Take(audio).values, (std::vector<std::string>{"0:0=100d", "2:0=80"}));
    CCommandHistory::Instance().Redo();
    EXPECT_EQ(Take(audio).values, (std::vector<std::string>{"0:0=100d", "2:0=30"}));
    ExpectEpilogue(3);
}

// Every step of the commands leaves the waveform's heights on the envelope of that moment.
TEST_F(AudioCommandsTest, CommandsRescaleTheWaveform) {
    document.SetView(&view);
    auto clip = PlaceClip();
    CAudioProperty& audio = clip->Audio();
    // Called after each step to recompute every column's height from the envelope and compare it
    // with the waveform polygon.
    const auto expectOnEnvelope = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<POINT> peaks = audio.GetPeakPoints();
        const std::vector<POINT> polygon = audio.GetPolygonPoints();
        // Four columns plus one closing point at each end. The loop skips the two ends, and equal
        // indices in both lists mean the same column.
        ASSERT_EQ(polygon.size(), 6u);
        for (size_t i = 1; i + 1 < polygon.size(); ++i) {
            // A column a hundredth of a second per pixel; 1 pixel per amplitude unit.
            const int percent = audio.GetValueAt(CTimeStamp(peaks[i].x / 100, 0));
            // A peak of 60 at 100 % reaches y 40, at 50 % it reaches y 70, and at 0 % it lies on
            // the bottom at y 100.
            EXPECT_EQ(polygon[i].y, 100 - static_cast<int>(percent * peaks[i].y * 0.01))
                << "column " << peaks[i].x;
        }
    };
    std::vector<POINT> columns;
    // All columns have the same height, so any difference in the polygon comes from the envelope
    // alone.
    for (const int x : {100, 300, 500, 700})
        columns.push_back({x, 60});
    audio.SetScreenPoints(columns, columns, 800, 100);

    auto low = audio.MakeControlPoint(CTimeStamp(3, 0), 0, 0, 0);
    audio.AddControlPoint(low);
    // The point was added directly and not by a command, so the test has to rescale the waveform
    // itself before the first check.
    audio.UpdateLinePoints(audio.GetPixelsPerPercent());
    expectOnEnvelope("start");
    IssueAudioRemoveControlPointsCommand(clip, {low});
    expectOnEnvelope("removed");
    CCommandHistory::Instance().Undo();
    expectOnEnvelope("removal undone");

    // At 0 % the point sits on the bottom edge, outside the body: its upper half is grabbed.
    ASSERT_TRUE(audio.BeginPointDrag(0, On(*clip, low->x, low->y - 2)));
    // Brings the point to 5 s and 50 %, as y 70 is 30 pixels above the bottom. The check that
    // follows runs before the release, so live moves have to rescale the waveform as well.
    ASSERT_TRUE(audio.DragPoint(MK_SHIFT, On(*clip, 500, 70)));
    expectOnEnvelope("point dragged");
    ASSERT_TRUE(audio.EndDrag(MK_SHIFT));
    CCommandHistory::Instance().Undo();
    expectOnEnvelope("point drag undone");
    CCommandHistory::Instance().Redo();
    expectOnEnvelope("point drag redone");

    // After the redo the point stands at 5 s, so x 600 is on the stretch past the last point and
    // the drag moves that point alone.
    ASSERT_TRUE(audio.BeginLineDrag(On(*clip, 600, audio.EnvelopeYAtX(clip->GetBodyRect(), 600))));
    ASSERT_TRUE(audio.DragLine(MK_SHIFT, On(*clip, 600, 20)));
    expectOnEnvelope("line dragged");
    ASSERT_TRUE(audio.EndDrag(MK_SHIFT));
    CCommandHistory::Instance().Undo();
    expectOnEnvelope("line drag undone");

    IssueAudioEffectAddCommand({clip}, 0);
    expectOnEnvelope("faded in");
    CCommandHistory::Instance().Undo();
    expectOnEnvelope("fade undone");
    CCommandHistory::Instance().Redo();
    expectOnEnvelope("fade redone");
}

// The commands are only constructed and never executed, which is why null points and empty lists
// will do.
TEST_F(AudioCommandsTest, LogNames) {
    auto clip = std::make_shared<SoundClip>(&document, CTimeStamp(), CTimeStamp(10, 0));
    struct Case {
        std::shared_ptr<CCommand> command;
        const wchar_t* name;
    } const cases[] = {
        {std::make_shared<CCommandAudioAddControlPoint>(clip, nullptr),
         L"COMMAND: ADD_AUDIO_CONTROL_POINT"},
        {std::make_shared<CCommandAudioEffectAdd>(AudioClipList{clip}, 0),
         L"COMMAND: ADD_AUDIO_EFFECT"},
        {std::make_shared<CCommandAudioRemoveControlPoints>(clip, AudioPointList{}),
         L"COMMAND: REMOVE_AUDIO_CONTROL_POINTS"},
        {std::make_shared<CCommandAudioUpdateControlPoint>(clip, nullptr, CTimeStamp(),
                                                           CTimeStamp(), 0, 0),
         L"COMMAND: UPDATE_AUDIO_CONTROL_POINT"},
        {std::make_shared<CCommandAudioUpdateControlLine>(clip, nullptr, nullptr, 0, 0, 0, 0),
         L"COMMAND: UPDATE_AUDIO_CONTROL_LINE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.command->GetName(), CString(c.name));
}

} // namespace
