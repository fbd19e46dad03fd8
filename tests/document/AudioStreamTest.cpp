#include "PaintTestSupport.h"
#include "SoundClipSupport.h"
#include "TestElements.h"
#include "app/WindowMessagePoster.h"
#include "document/AudioInfoDecodeService.h"
#include "document/CurrentDocument.h"
#include "document/EngineCell.h"
#include "document/MediaBinLinks.h"
#include "document/TAudioStream.h"
#include "document/WaveformWatchers.h"
#include "engine_api/Engine.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Clock.h"
#include "properties/ClipSpeedProperty.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Sleeps last until the test moves the clock; timed waits (the document's workers polling)
// last until they are woken, so the only sleeper is the watcher.
class SleepGateClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_now;
    }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds) override {
        wake.wait(lock);
    }
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        std::unique_lock<std::mutex> hold(m_mutex);
        ++m_sleepers;
        m_changed.notify_all();
        m_changed.wait(hold, [&] { return m_now >= deadline; });
        --m_sleepers;
        m_changed.notify_all();
    }
    void Advance(std::chrono::nanoseconds step) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_now += step;
        m_changed.notify_all();
    }
    // Waits (for real) until a thread sleeps on the clock; false after a bound that only ends
    // a test that would otherwise hang.
    bool WaitForSleeper() {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, 20s, [&] { return m_sleepers > 0; });
    }
    int Sleepers() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_sleepers;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::nanoseconds m_now{1000ms};
    int m_sleepers = 0;
};

// A 10 s sound clip playing its first 5 s at the start of the timeline, 500 x 60 on the track
// view (100 pixels a second).
class AudioStreamTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        document.SetView(&view);
        clip = MakeSoundClip();
    }
    void TearDown() override {
        clip.reset();
        SetCurrentDocument(nullptr);
        ModelTest::TearDown();
    }
    std::unique_ptr<TestSoundClip> MakeSoundClip(CMediaInfo* item = nullptr) {
        auto made = std::make_unique<TestSoundClip>(&document, item ? item : sound.item.get());
        made->Span(CTimeStamp(0, 0), CTimeStamp(5, 0), CTimeStamp(0, 0), CTimeStamp(5, 0));
        made->Place(0, 0, 500, 60);
        return made;
    }
    // Runs the decode on a thread of its own, as the decode service would.
    std::thread Decode(CAudioInfo& item) {
        return std::thread([&] { item.DecodeWaveform(engine, nullptr); });
    }
    static void WaitForDecodeState(const CAudioInfo& item, int state) {
        while (item.GetDecodeState() != state)
            std::this_thread::yield();
    }

    // Before the document: its workers may still wait on the clock until it is gone.
    SleepGateClock clock;
    FakeTrackView view;
    CTDocument document;
    ProbedSound sound{10.0};
    PeakEngine engine;
    std::unique_ptr<TestSoundClip> clip;
};

TEST_F(AudioStreamTest, AudioEffectsNeedThreeSecondsAtTheLengthsOwnRate) {
    struct Case {
        CTimeStamp end;
        int expected;
    };
    const Case cases[] = {
        {CTimeStamp(2, 27), 0},        // 2.9 s at 30
        {CTimeStamp(3, 0), 1},         // exactly 3 s
        {CTimeStamp(2, 29, 999), 0},   // a thousandth of a frame short
        {CTimeStamp(3, 0, 0, 25), 1},  // 3 s at 25
        {CTimeStamp(2, 24, 0, 25), 0}, // one frame short at 25
        {CTimeStamp(3, 0, 0, 60), 1},  // 3 s at 60
        {CTimeStamp(2, 54, 0, 60), 0}, // 2.9 s at 60
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.end.seconds) + "s " + std::to_string(c.end.frames) + "@" +
                     std::to_string(c.end.rate));
        clip->Span(CTimeStamp(0, 0, 0, c.end.rate), c.end, CTimeStamp(), c.end);
        EXPECT_EQ(clip->CanAddAudioEffect(), c.expected);
    }
    clip->Span(CTimeStamp(), CTimeStamp(4, 0), CTimeStamp(), CTimeStamp(4, 0));
    clip->SetLocked(1);
    EXPECT_EQ(clip->CanAddAudioEffect(), 0);
    clip->SetLocked(0);
    clip->Audio().SetSoundOn(0);
    EXPECT_EQ(clip->CanAddAudioEffect(), 0);
}

TEST_F(AudioStreamTest, ControlPointsCountOnlyOnASelectedClipWhileEditing) {
    struct Case {
        int selected;
        int editing;
        int extraPoints;
        int expected;
    };
    const Case cases[] = {
        {1, 1, 1, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}, // one point is not enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected * 100 + c.editing * 10 + c.extraPoints);
        auto fresh = MakeSoundClip();
        fresh->SetSelected(c.selected);
        fresh->Audio().SetEnvelopeEditing(c.editing);
        if (c.extraPoints)
            fresh->Audio().AddControlPoint(
                fresh->Audio().MakeControlPoint(CTimeStamp(2, 0), 50, 0, 0));
        EXPECT_EQ(fresh->HasAudioControlPoints(), c.expected);
    }
}

TEST_F(AudioStreamTest, ClipSpeedAndEnvelopeEditingWantAnEditableClipWithoutClipSpeed) {
    EXPECT_EQ(clip->CanAddClipSpeed(), 1);
    EXPECT_EQ(clip->CanEditAudioEnvelope(), 1);
    auto speed = std::make_shared<CClipSpeedProperty>(&clip->Controller());
    speed->SetRange(clip->GetBegin(), clip->GetEnd());
    ASSERT_TRUE(clip->Controller().AddLayerProperty(speed, -1));
    EXPECT_EQ(clip->CanAddClipSpeed(), 0);
    EXPECT_EQ(clip->CanEditAudioEnvelope(), 0);
    auto locked = MakeSoundClip();
    locked->SetLocked(1);
    EXPECT_EQ(locked->CanAddClipSpeed(), 0);
    EXPECT_EQ(locked->CanEditAudioEnvelope(), 0);
}

TEST_F(AudioStreamTest, ANewPointAtTheMenuPositionIsInMediaTimeAtTheEnvelopesValue) {
    // The clip begins at 1 s and plays from 0 s: the menu at x 250 is 2.5 s on the timeline,
    // 1.5 s (1 s 15 frames) in the file.
    clip->Span(CTimeStamp(1, 0), CTimeStamp(6, 0), CTimeStamp(0, 0), CTimeStamp(5, 0));
    clip->Audio().ReplaceControlPoints({clip->Audio().MakeControlPoint(CTimeStamp(), 40, 1, 0)});
    clip->SetLastMenuPoint(POINT{250, 20});
    const auto point = clip->NewControlPointAtMouse();
    ASSERT_TRUE(point);
    EXPECT_EQ(point->time, CTimeStamp(1, 15));
    // The envelope's value there: adding a point never changes the sound.
    EXPECT_EQ(point->percent, 40);
    EXPECT_EQ(point->selected, 1);
    EXPECT_EQ(clip->Audio().GetPoints().size(), 1u); // not inserted
    clip->Controller().RemoveAudioProperty();
    EXPECT_FALSE(clip->NewControlPointAtMouse());
}

TEST_F(AudioStreamTest, EnvelopeMouseEditingNeedsASelectedClipWhileEditing) {
    // A point at 2 s, 50 %: laid out at media pixel 200 below the body's top.
    CAudioProperty& audio = clip->Audio();
    const auto point = audio.MakeControlPoint(CTimeStamp(2, 0), 50, 0, 0);
    audio.AddControlPoint(point);
    audio.LayoutControlPoints();
    const POINT onPoint{point->x, point->y};
    const POINT offPoint{350, 2};
    struct Case {
        int selected;
        int editing;
        bool drags;
    };
    const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected * 10 + c.editing);
        clip->SetSelected(c.selected);
        audio.SetEnvelopeEditing(c.editing);
        EXPECT_EQ(clip->BeginEnvelopeDrag(0, onPoint), c.drags);
        EXPECT_EQ(clip->EndEnvelopeDrag(0), c.drags);
        EXPECT_FALSE(clip->BeginEnvelopeDrag(0, offPoint));
    }
    clip->SetSelected(1);
    audio.SetEnvelopeEditing(1);
    point->selected = 1;
    EXPECT_TRUE(clip->IsOverSelectedPoint(onPoint));
    EXPECT_TRUE(clip->HitTestEnvelopePoint(onPoint));
    EXPECT_EQ(point->selected, 1);
    // A miss clears the selection.
    EXPECT_FALSE(clip->HitTestEnvelopePoint(offPoint));
    EXPECT_EQ(point->selected, 0);
    EXPECT_FALSE(clip->IsOverSelectedPoint(onPoint));
    // A click on the line below the first segment grabs it.
    EXPECT_TRUE(clip->ClickEnvelopeLine(POINT{100, audio.EnvelopeYAtX(clip->GetBodyRect(), 100)}));
    EXPECT_TRUE(audio.GetLineDragState().left != nullptr);
    // Without an audio property nothing is hit.
    clip->Controller().RemoveAudioProperty();
    EXPECT_FALSE(clip->HitTestEnvelopePoint(onPoint));
    EXPECT_FALSE(clip->IsOverSelectedPoint(onPoint));
}

TEST_F(AudioStreamTest, LayingTheEnvelopeOutRebuildsOrRescalesTheWaveform) {
    // 6000 peaks for 10 s of media, 1000 pixels at this zoom: 6 peaks a pixel, so 3000 peaks
    // cover the clip's 500 columns.
    std::int32_t counter = 0;
    clip->Audio().AppendWaveformSamples(std::vector<std::int32_t>(3000, 100), 1.0, 100, counter);
    clip->LayoutAudioEnvelope(0);
    EXPECT_TRUE(clip->Audio().GetPolygonPoints().empty()); // nothing to rescale yet
    clip->LayoutAudioEnvelope(1);
    std::vector<POINT> polygon = clip->Audio().GetPolygonPoints();
    ASSERT_EQ(polygon.size(), 502u); // columns 0 ... 499 (j = 6 x 499 = 2994 < 3000)
    EXPECT_EQ(polygon[10].y, 0);
    clip->Audio().GetPoints().front()->percent = 50;
    clip->Audio().PointsChanged();
    clip->LayoutAudioEnvelope(0);
    polygon = clip->Audio().GetPolygonPoints();
    EXPECT_EQ(polygon[10].y, 30);
    // Without sound nothing is laid out.
    clip->Audio().SetSoundOn(0);
    clip->Audio().GetPoints().front()->percent = 100;
    clip->LayoutAudioEnvelope(0);
    EXPECT_EQ(clip->Audio().GetPolygonPoints()[10].y, 30);
}

TEST_F(AudioStreamTest, TheWaveformColumnsOfAClipAtOrOutsideTheWindowsEdgesAreTheFullBuildsOnes) {
    view.view = CRect(0, 46, 1000, 300);
    std::int32_t counter = 0;
    clip->Audio().AppendWaveformSamples(std::vector<std::int32_t>(3000, 100), 1.0, 100, counter);
    CAudioProperty& audio = clip->Audio();
    // The clip spans pixels 0 to 500 of the timeline; the drawing window spans cells of 500
    // from a cell left of the scroll's cell to two past the view.
    for (const int scroll : {0, -1990, -2003, -1200, 497, 1003, 1520, 900}) {
        SCOPED_TRACE(scroll);
        document.SetScroll(scroll, 0);
        audio.SetScreenPoints({}, {}, 0, 0);
        audio.BuildScreenPoints(6.0, audio.GetPixelsPerPercent()); // 6 peaks a pixel
        const std::vector<POINT> full = audio.GetPolygonPoints();
        audio.SetScreenPoints({}, {}, 0, 0);
        clip->LayoutAudioEnvelope(1);
        const std::vector<POINT> laid = audio.GetPolygonPoints();
        ASSERT_EQ(laid.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i)
            EXPECT_TRUE(laid[i].x == full[i].x && laid[i].y == full[i].y) << i;
        if (scroll == -2003 || scroll == 1520) {
            EXPECT_TRUE(laid.empty()) << "a clip well outside the window has no columns";
        }
        if (scroll == 0) {
            EXPECT_FALSE(laid.empty());
        }
    }
}

TEST_F(AudioStreamTest, EnvelopesAreCopiedOnlyBetweenActiveEnvelopes) {
    auto source = MakeSoundClip();
    source->Audio().ReplaceControlPoints(
        {source->Audio().MakeControlPoint(CTimeStamp(), 30, 1, 0),
         source->Audio().MakeControlPoint(CTimeStamp(2, 0), 70, 0, 0)});
    source->Audio().SetSoundOn(0);
    clip->CopyEnvelopeFrom(*source);
    EXPECT_EQ(clip->Audio().GetPoints().size(), 1u);
    source->Audio().SetSoundOn(1);
    clip->CopyEnvelopeFrom(*source);
    ASSERT_EQ(clip->Audio().GetPoints().size(), 2u);
    EXPECT_EQ(clip->Audio().GetPoints()[1]->percent, 70);
    // Copies, not the same points.
    EXPECT_NE(clip->Audio().GetPoints()[1], source->Audio().GetPoints()[1]);
}

TEST_F(AudioStreamTest, TheGainCallbackReadsTheEnvelope) {
    EXPECT_EQ(AudioGainCallback({}, nullptr), 1.0f);
    clip->Audio().ReplaceControlPoints({clip->Audio().MakeControlPoint(CTimeStamp(), 50, 1, 0)});
    EXPECT_FLOAT_EQ(AudioGainCallback(ToEngineTime(CTimeStamp(1, 0)), clip.get()), 0.5f);
}

TEST_F(AudioStreamTest, TheGainCallbackReadsAConsistentEnvelopeWhileItIsEdited) {
    // The envelope flips between 100 % and 40 % everywhere; the engine's thread must only ever
    // see one of the two.
    std::atomic<bool> done{false};
    std::atomic<int> strays{0};
    std::thread engineThread([&] {
        while (!done.load()) {
            const float gain = AudioGainCallback(ToEngineTime(CTimeStamp(2, 0)), clip.get());
            if (gain != 1.0f && gain != 0.4f)
                ++strays;
        }
    });
    CAudioProperty& audio = clip->Audio();
    for (int i = 0; i < 2000; ++i) {
        const int percent = i % 2 ? 40 : 100;
        if (i % 3 == 0) {
            audio.ReplaceControlPoints({audio.MakeControlPoint(CTimeStamp(), percent, 1, 0),
                                        audio.MakeControlPoint(CTimeStamp(3, 0), percent, 0, 0)});
        } else {
            for (const auto& point : audio.GetPoints())
                point->percent = percent;
            audio.PointsChanged();
        }
    }
    done = true;
    engineThread.join();
    EXPECT_EQ(strays.load(), 0);
}

TEST_F(AudioStreamTest, OutsideTheCurrentDocumentNoWatcherStarts) {
    EXPECT_EQ(clip->IsInCurrentDocument(), 0);
    EXPECT_FALSE(clip->IsWatcherRunning());
    SetCurrentDocument(&document);
    clip->Audio().SetSoundOn(0);
    EXPECT_EQ(clip->IsInCurrentDocument(), 1);
    EXPECT_FALSE(clip->IsWatcherRunning());
    // Without a sound item there is nothing to watch.
    CVideoInfo video(CString(L"/tmp/none.mp4"));
    auto silent = MakeSoundClip(&video);
    EXPECT_FALSE(silent->StartWaveformWatcher());
}

class WatcherTest : public AudioStreamTest {
protected:
    void SetUp() override {
        AudioStreamTest::SetUp();
        clockOverride = std::make_unique<CClockOverride>(clock);
        SetCurrentDocument(&document);
    }
    void TearDown() override {
        engine.Open();
        if (decoder.joinable())
            decoder.join();
        // A test that failed half-way may leave its watcher asleep on the clock.
        if (clip && clip->IsWatcherRunning()) {
            auto stopped = std::async(std::launch::async, [this] { clip->StopWaveformWatcher(); });
            while (stopped.wait_for(1ms) != std::future_status::ready)
                clock.Advance(100ms);
        }
        AudioStreamTest::TearDown();
        clockOverride.reset();
    }
    // Stops the watcher on a thread of its own, so that the test can move the clock meanwhile.
    std::future<void> StopInBackground() {
        auto stopped = std::async(std::launch::async, [this] { clip->StopWaveformWatcher(); });
        while (!clip->IsWatcherStopRequested())
            std::this_thread::yield();
        return stopped;
    }
    // Moves the clock by one step once the watcher sleeps.
    void Step(std::chrono::milliseconds step) {
        ASSERT_TRUE(clock.WaitForSleeper());
        clock.Advance(step);
    }

    std::unique_ptr<CClockOverride> clockOverride;
    std::thread decoder;
};

// Waiting for its decode, a watch sleeps on no clock: a stop ends it with the clock standing
// still.
TEST_F(WatcherTest, AStopBeforeDecodingEndsWithoutAPause) {
    ASSERT_EQ(clip->IsInCurrentDocument(), 1);
    ASSERT_TRUE(clip->IsWatcherRunning());
    std::future<void> stopped = StopInBackground();
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(clip->IsWatcherRunning());
    EXPECT_EQ(clip->IsWaveformComplete(), 0);
    EXPECT_EQ(clock.Sleepers(), 0);
}

TEST_F(WatcherTest, AStoppedWatcherStartsAgainAndOutlivesADroppedEnvelope) {
    ASSERT_TRUE(clip->StartWaveformWatcher());
    std::future<void> stopped = StopInBackground();
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    // A project switch stops it; the clip may be shown again and watches on.
    ASSERT_TRUE(clip->StartWaveformWatcher());
    EXPECT_TRUE(clip->IsWatcherRunning());
    // The sound turned off drops the property while the watcher still holds it.
    const std::shared_ptr<CAudioProperty> dropped = clip->Controller().m_audioProperty;
    clip->Controller().RemoveAudioProperty();
    engine.peaks = std::vector<INT32>(600, 50);
    // The decode's start wakes the watch: its first update comes before any clock moves, then
    // it sleeps its update pause. That update may have come before any peak was decoded.
    decoder = Decode(*sound.item);
    decoder.join();
    ASSERT_TRUE(clock.WaitForSleeper());
    clock.Advance(100ms);
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (dropped->GetWaveformSamples().size() < 600 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    EXPECT_EQ(dropped->GetWaveformSamples().size(), 600u) << "the last update after the pause";
    clip->StopWaveformWatcher();
    EXPECT_EQ(clip->IsWaveformComplete(), 1);
    EXPECT_FALSE(clip->IsWatcherRunning());
}

TEST_F(WatcherTest, AStopWhileDecodingEndsWithinOneUpdatePause) {
    engine.peaks = std::vector<INT32>(600, 50);
    engine.gated = true;
    decoder = Decode(*sound.item);
    // Decoding, with the first peaks delivered.
    const auto delivered = [&] {
        std::vector<std::int32_t> peaks;
        sound.item->CopyPeaks(0, peaks);
        return peaks.size();
    };
    while (delivered() < 600)
        std::this_thread::yield();
    ASSERT_EQ(sound.item->GetDecodeState(), kAudioDecoding);
    ASSERT_TRUE(clip->StartWaveformWatcher());
    ASSERT_TRUE(clock.WaitForSleeper()); // the 100 ms pause after the first update
    std::future<void> stopped = StopInBackground();
    clock.Advance(100ms);
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(clip->IsWatcherRunning());
    EXPECT_EQ(clip->IsWaveformComplete(), 0);
    // The update before the pause moved the peaks decoded so far.
    EXPECT_EQ(clip->Audio().GetWaveformSamples().size(), 600u);
}

TEST_F(WatcherTest, ACompleteWaveformIsNeverWatchedAgain) {
    // 600 peaks: 10 s of media is 1000 pixels at this zoom, so 0.6 peaks a pixel.
    engine.peaks = std::vector<INT32>(600, 50);
    decoder = Decode(*sound.item);
    decoder.join();
    ASSERT_EQ(sound.item->GetDecodeState(), kAudioDecoded);
    ASSERT_TRUE(clip->StartWaveformWatcher());
    Step(100ms);
    clip->StopWaveformWatcher(); // waits for the watcher's end
    EXPECT_EQ(clip->IsWaveformComplete(), 1);
    EXPECT_FALSE(clip->IsWatcherRunning());
    EXPECT_FALSE(clip->Audio().GetPolygonPoints().empty());
    EXPECT_TRUE(clip->StartWaveformWatcher());
    EXPECT_FALSE(clip->IsWatcherRunning());
    clip->StopWaveformWatcher();
    EXPECT_EQ(clock.Sleepers(), 0);
}

// Every thread of this process.
int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST_F(WatcherTest, TheWatchersOfManyClipsShareOneThreadAndTheirPeaks) {
    engine.peaks = std::vector<INT32>(600, 50);
    decoder = Decode(*sound.item);
    decoder.join();
    // The shared thread may exist already from an earlier test; it is made once.
    ASSERT_TRUE(clip->StartWaveformWatcher());
    ASSERT_TRUE(clock.WaitForSleeper());
    const int before = ThreadCount();
    std::vector<std::unique_ptr<TestSoundClip>> clips;
    for (int i = 0; i < 300; ++i) {
        clips.push_back(MakeSoundClip());
        ASSERT_TRUE(clips.back()->StartWaveformWatcher());
    }
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_EQ(CWaveformWatchers::Instance().WatchedCount(), 301u);
    // The clock moves in the watcher's shortest pause until every watch has had its last
    // update.
    while (CWaveformWatchers::Instance().WatchedCount() > 0) {
        if (clock.Sleepers() > 0)
            clock.Advance(10ms);
        std::this_thread::yield();
    }
    // The clips of the one sound item keep its 600 peaks once between them.
    const CWaveformSampleStore* shared = clip->Audio().GetWaveformSampleStore();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Size(), 600u);
    int complete = 0, sharing = 0;
    for (const auto& watched : clips) {
        complete += watched->IsWaveformComplete();
        sharing += watched->Audio().GetWaveformSampleStore() == shared;
        EXPECT_EQ(watched->Audio().GetWaveformSamples().size(), 600u);
        watched->StopWaveformWatcher();
    }
    EXPECT_EQ(complete, 300);
    EXPECT_EQ(sharing, 300);
    clip->StopWaveformWatcher();
    EXPECT_EQ(clip->IsWaveformComplete(), 1);
    EXPECT_EQ(ThreadCount(), before);
}

TEST_F(WatcherTest, StoppingAWatcherInItsPauseDoesNotWaitForThePause) {
    engine.peaks = std::vector<INT32>(600, 50);
    engine.gated = true;
    decoder = Decode(*sound.item);
    ASSERT_TRUE(clip->StartWaveformWatcher());
    std::vector<std::unique_ptr<TestSoundClip>> clips;
    for (int i = 0; i < 50; ++i) {
        clips.push_back(MakeSoundClip());
        ASSERT_TRUE(clips.back()->StartWaveformWatcher());
    }
    ASSERT_TRUE(clock.WaitForSleeper());
    // The clock stands still: a stop that waited for a pause would never return. The fixture's
    // clip stays watched, so none of these is the last one out.
    ASSERT_TRUE(clip->IsWatcherRunning());
    for (const auto& watched : clips)
        watched->StopWaveformWatcher();
    for (const auto& watched : clips)
        EXPECT_FALSE(watched->IsWatcherRunning());
    EXPECT_EQ(CWaveformWatchers::Instance().WatchedCount(), 1u);
}

// A watch that waits for its source takes no step until the source is woken; a wake that comes
// while its step runs is not missed.
TEST(WatcherWakeTest, AWatchWaitingForItsSourceStepsOnlyWhenWoken) {
    struct Waiting : CWaveformWatchers::IWatched {
        std::atomic<int> steps{0};
        std::atomic<bool> ended{false};
        bool wakeInFirstStep = false;
        int source = 0;
        std::chrono::milliseconds RunWatchStep() override {
            const int n = ++steps;
            if (n == 1 && wakeInFirstStep)
                CWaveformWatchers::Instance().Wake(&source);
            return n == 1 ? CWaveformWatchers::kUntilWoken : std::chrono::milliseconds(-1);
        }
        void OnWatchEnded() override { ended = true; }
        const void* WakeSource() const override { return &source; }
    };
    const auto waitFor = [](const std::atomic<bool>& flag) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!flag && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return flag.load();
    };
    for (const bool wakeInFirstStep : {false, true}) {
        SCOPED_TRACE(wakeInFirstStep ? "woken during its step" : "woken later");
        Waiting watch;
        watch.wakeInFirstStep = wakeInFirstStep;
        ASSERT_TRUE(CWaveformWatchers::Instance().Add(&watch));
        if (!wakeInFirstStep) {
            while (watch.steps == 0)
                std::this_thread::yield();
            // Ten shortest pauses would have been ten polls.
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(watch.steps, 1);
            int other = 0;
            CWaveformWatchers::Instance().Wake(&other);
            std::this_thread::sleep_for(20ms);
            EXPECT_EQ(watch.steps, 1);
            CWaveformWatchers::Instance().Wake(&watch.source);
        }
        EXPECT_TRUE(waitFor(watch.ended));
        EXPECT_EQ(watch.steps, 2);
        CWaveformWatchers::Instance().Remove(&watch);
    }
}

TEST_F(WatcherTest, TheViewIsToldTheClipsIdAndTheDocumentsStamp) {
    rf::mfc::test::EnsureApplication();
    RecordingWnd window;
    ASSERT_TRUE(window.CreatePopup(CRect(0, 0, 100, 100)));
    class WindowedView : public FakeTrackView {
    public:
        HWND GetWindowHandle() const override { return handle; }
        HWND handle = nullptr;
    };
    // A document whose media bin posts through the window layer.
    const CMediaBinServices original = GetDefaultMediaBinServices();
    CMediaBinServices services = original;
    services.poster = std::make_shared<CWindowMessagePoster>();
    SetDefaultMediaBinServices(services);
    {
        CTDocument posting;
        WindowedView windowed;
        windowed.handle = window.GetSafeHwnd();
        posting.SetView(&windowed);
        SetCurrentDocument(&posting);
        TestSoundClip watched(&posting, sound.item.get());
        watched.Span(CTimeStamp(0, 0), CTimeStamp(5, 0), CTimeStamp(0, 0), CTimeStamp(5, 0));
        watched.Place(0, 0, 500, 60);
        engine.peaks = std::vector<INT32>(600, 50);
        decoder = Decode(*sound.item);
        decoder.join();
        ASSERT_EQ(watched.IsInCurrentDocument(), 1);
        Step(100ms);
        watched.StopWaveformWatcher();
        ASSERT_EQ(watched.IsWaveformComplete(), 1);
        rf::mfc::test::PumpMessages();
        // One update before the pause and the last one after it.
        EXPECT_EQ(window.Count(kMsgWaveformUpdated), 2);
        const Received* last = window.Last(kMsgWaveformUpdated);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->wParam, static_cast<WPARAM>(watched.GetID()));
        EXPECT_EQ(last->lParam, static_cast<LPARAM>(posting.GetInstanceStamp()));
        SetCurrentDocument(&document);
    }
    SetDefaultMediaBinServices(original);
    window.DestroyWindow();
}

// The sound item over a file of the engine's test-media writer.
class ToneTest : public AudioStreamTest {};

TEST_F(ToneTest, ADecodedToneReachesTheScreenPoints) {
    rf::testmedia::MediaSpec spec;
    spec.container = rf::testmedia::Container::Wav;
    spec.withVideo = false;
    spec.frameCount = 60; // 2 s
    std::string reason;
    if (!rf::testmedia::EncodersAvailable(spec, &reason))
        GTEST_SKIP() << reason;
    char name[] = "/tmp/rf_tone_XXXXXX.wav";
    const int fd = mkstemps(name, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(rf::testmedia::WriteMedia(name, spec, &reason)) << reason;
    const auto shared = std::make_shared<CAudioInfo>(CString(name));
    CAudioInfo& tone = *shared;
    SoundProber prober(2.0);
    ASSERT_TRUE(tone.ProbeWith(prober));
    {
        CAudioInfoDecodeService service;
        ASSERT_TRUE(tone.QueueWaveformDecode(service));
        WaitForDecodeState(tone, kAudioDecoded);
    }
    // 2 s at the finest zoom (11 pixels a frame at 100 %): 660 peaks.
    ASSERT_EQ(tone.GetPeakCount(), 660);
    std::vector<std::int32_t> peaks;
    tone.CopyPeaks(0, peaks);
    ASSERT_EQ(peaks.size(), 660u);

    SetCurrentDocument(&document);
    auto toneClip = MakeSoundClip(&tone);
    toneClip->Span(CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp(0, 0), CTimeStamp(2, 0));
    toneClip->Place(0, 0, 200, 60);
    ASSERT_EQ(toneClip->IsInCurrentDocument(), 1);
    // The watcher delivers everything after one pause on the machine's clock.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!toneClip->IsWaveformComplete() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(5ms);
    toneClip->StopWaveformWatcher();
    ASSERT_EQ(toneClip->IsWaveformComplete(), 1);
    // A tone at half of full scale: peaks near 50 % in every column of the 2 s (200 pixels).
    const std::vector<POINT> points = toneClip->Audio().GetPeakPoints();
    ASSERT_EQ(points.size(), 202u);
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        ASSERT_GE(points[i].y, 45) << i;
        ASSERT_LE(points[i].y, 51) << i;
    }
    unlink(name);
}

} // namespace
