// The playback controller over a scripted player service on a clock the test moves by hand.
#include "imaging/DIBFactory.h"
#include "platform/win/ManualClock.h"
#include "platform/win/Thread.h"
#include "platform/win/WaitableTimer.h"
#include "playback/FramePacer.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "tests/platform/win/HeapChurn.h"
#include "tests/playback/PreviewFakes.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Listener {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<CTimeStamp> times;
    std::vector<std::chrono::nanoseconds> reportedAt; // the clock's time of each position
    // The play clock at each position, when a controller is given.
    CRFEditablePreviewController* controller = nullptr;
    std::vector<double> playClockAt;
    void Add(std::string event) {
        const std::lock_guard guard(mutex);
        events.push_back(std::move(event));
    }
    std::vector<std::string> Events() {
        const std::lock_guard guard(mutex);
        return events;
    }
    static void OnPlay(void* user) { static_cast<Listener*>(user)->Add("play"); }
    static void OnStop(void* user) { static_cast<Listener*>(user)->Add("stop"); }
    static void OnPosition(void* user, const CTimeStamp* time, int update, int end) {
        auto* self = static_cast<Listener*>(user);
        const std::lock_guard guard(self->mutex);
        self->times.push_back(*time);
        self->reportedAt.push_back(CurrentClock().Now());
        if (self->controller)
            self->playClockAt.push_back(self->controller->GetClockSeconds());
        self->events.push_back("at " + std::to_string(time->ToFrameCount()) + " " +
                               std::to_string(update) + std::to_string(end));
    }
};

class PreviewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDIBFactory();
        ReleasePreviewEngine();
        CPreviewEngine::CreateForPlayer(&player);
        MakeController(audio);
    }
    void MakeController(std::shared_ptr<IPreviewAudioBackend> backend) {
        controller = std::make_shared<CRFEditablePreviewController>(std::move(backend));
        controller->SetPlayRangeSource({[this] { return playhead; },
                                        [this](CTimeStamp& restart, CTimeStamp& end) {
                                            restart = this->restart;
                                            end = this->end;
                                        }});
        controller->SetCallbacks(&Listener::OnPlay, &Listener::OnStop, &Listener::OnPosition,
                                 &listener);
    }
    void TearDown() override {
        // The frame clock finishes its wait on the clock that the test moves.
        std::atomic<bool> done{false};
        std::thread pump([&] {
            while (!done) {
                clock.Advance(1ms);
                std::this_thread::sleep_for(100us);
            }
        });
        controller->Shutdown();
        done = true;
        pump.join();
        controller.reset();
        ReleasePreviewEngine();
        player.Drop();
        EXPECT_EQ(fake::Sample::Alive().load(), 0) << "every kept sample is released";
    }
    void Attach() {
        controller->Attach(view);
        // The frame clock, the command thread and the graph thread are parked.
        ASSERT_TRUE(clock.WaitForWaiters(3));
    }
    // Moves the clock in steps of one millisecond until the condition holds (at most ten
    // simulated seconds), letting the controller's threads run between steps.
    bool AdvanceUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 10000; ++step) {
            if (done())
                return true;
            clock.Advance(1ms);
            std::this_thread::sleep_for(50us);
        }
        return done();
    }
    bool HasEvent(const std::string& event) {
        const std::vector<std::string> events = listener.Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    void ApplyGraph() {
        const auto before = controller->GetAppliedGraphCount();
        controller->SetPlayGraph(nullptr, nullptr);
        ASSERT_TRUE(AdvanceUntil([&] { return controller->GetAppliedGraphCount() > before; }));
    }

    CManualClock clock{std::chrono::seconds(100)};
    CClockOverride clockOverride{clock};
    fake::Player player;
    std::shared_ptr<fake::AudioBackend> audio = std::make_shared<fake::AudioBackend>();
    std::shared_ptr<fake::Presenter> view = std::make_shared<fake::Presenter>();
    Listener listener;
    std::shared_ptr<CRFEditablePreviewController> controller;
    CTimeStamp playhead{0, 0, 0, 30};
    CTimeStamp restart{0, 0, 0, 30};
    CTimeStamp end{10, 0, 0, 30};
};

// The old graph's decoders free their packets and buffers on many threads, among blocks still
// held; once the new graph is shown those pages go back to the system.
TEST_F(PreviewControllerTest, AnAppliedGraphGivesBackThePagesFreedBeforeIt) {
    Attach();
    ApplyGraph();
    constexpr std::size_t kFreed = std::size_t(64) << 20;
    const rftest::FreedBlocksBelowAHeldOne freed(kFreed);
    const std::size_t before = rftest::ResidentBytes();
    ApplyGraph();
    EXPECT_LT(rftest::ResidentBytes() + kFreed * 3 / 4, before);
}

TEST_F(PreviewControllerTest, AGraphIsOpenedShownAtThePlayheadAndReportedOnce) {
    playhead = CTimeStamp(1, 0, 0, 30);
    Attach();
    ApplyGraph();
    EXPECT_EQ(player.Log(), (std::vector<std::string>{"close", "open", "seek 30"}));
    EXPECT_EQ(view->ReadyChanges(), (std::vector<int>{0, 1, 1}))
        << "cleared for the build, set by the empty scene and again when applied";
    EXPECT_EQ(player.NextVideoFrame(), 31) << "the frame at the playhead was read and shown";
    EXPECT_EQ(controller->GetVideoQueueCount(), 0u);
    // Nothing further is applied without a new graph.
    clock.Advance(100ms);
    EXPECT_EQ(controller->GetAppliedGraphCount(), 1u);
    EXPECT_TRUE(listener.Events().empty()) << "shown while stopped: no position report";
}

TEST_F(PreviewControllerTest, PlayRestartsTheReadersAfterTheShownFrameAndFollowsTheClock) {
    Attach();
    ApplyGraph();
    controller->Play();
    EXPECT_EQ(player.Log().back(), "seek 1") << "one frame after the playhead";
    EXPECT_EQ(listener.Events().front(), "play");
    EXPECT_EQ(audio->Log(), (std::vector<std::string>{"open 44100 2 1024", "resume"}));
    // Play returns once the pre-roll is queued; the readers go on filling the queue after it.
    EXPECT_GE(controller->GetVideoQueueCount(), 30u) << "pre-rolled";
    ASSERT_TRUE(AdvanceUntil([&] { return listener.Events().size() >= 10; }));
    controller->Stop(0, 0);
    const std::lock_guard guard(listener.mutex);
    std::uint64_t skipped = 0;
    for (std::size_t i = 1; i < listener.times.size(); ++i) {
        const int step = listener.times[i].ToFrameCount() - listener.times[i - 1].ToFrameCount();
        EXPECT_GE(step, 1) << "frames come in order";
        skipped += std::uint64_t(step - 1);
    }
    // Every gap between the reported frames is a late frame dropped; frames dropped after the
    // last report leave no gap.
    EXPECT_LE(skipped, controller->GetDroppedCount()) << "only late frames are skipped";
    EXPECT_EQ(listener.times.front().ToFrameCount(), 1);
    EXPECT_EQ(listener.events.back(), "stop");
}

// The view's thread shows what the frame clock hands on: it asks to be woken as promptly as the
// frame clock does. A thread it starts afterwards (a reader, a decoder) does not inherit that.
TEST_F(PreviewControllerTest, PlayAsksForPromptWakesOfTheViewsThread) {
    Attach();
    ApplyGraph();
    controller->Play();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    int other = THREAD_PRIORITY_ERROR_RETURN;
    std::thread([&] { other = GetThreadPriority(GetCurrentThread()); }).join();
    EXPECT_EQ(other, THREAD_PRIORITY_NORMAL);
}

TEST_F(PreviewControllerTest, TheEndOfTheRangeStopsAtTheEndTimeAndKeepsTheReaders) {
    end = CTimeStamp(0, 10, 0, 30);
    Attach();
    ApplyGraph();
    controller->Play();
    ASSERT_TRUE(AdvanceUntil([&] { return HasEvent("stop"); }));
    const std::vector<std::string> events = listener.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], "at 10 11") << "reported as the end, with the end flag";
    EXPECT_TRUE(controller->IsStopped());
    EXPECT_TRUE(controller->IsSoundDeviceOpen()) << "the readers and the device stay";
    EXPECT_EQ(audio->Log().back(), "pause");
    EXPECT_GT(controller->GetVideoQueueCount() + controller->GetAudioQueueCount(), 0u)
        << "the queues stay";
}

TEST_F(PreviewControllerTest, PlayAtTheEndRewindsToTheRangeStartAndReportsIt) {
    playhead = CTimeStamp(10, 0, 0, 30);
    restart = CTimeStamp(2, 0, 0, 30);
    Attach();
    controller->Play();
    const std::vector<std::string> events = listener.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "at 0 11") << "time 0 with update and end flags";
    EXPECT_EQ(events[1], "play");
    const std::vector<std::string> log = player.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "seek 60"), log.end()) << "to the range start";
    EXPECT_EQ(log.back(), "seek 60") << "no second seek after the rewind";
}

TEST_F(PreviewControllerTest, SeeksCoalesceAndPlayCarriesOutOnlyTheNewest) {
    Attach();
    // The command thread sleeps while the clock stands still: all three wait together.
    controller->SeekTo(CTimeStamp(1, 0, 0, 30));
    controller->SeekTo(CTimeStamp(2, 0, 0, 30));
    controller->SeekTo(CTimeStamp(3, 0, 0, 30));
    controller->Play();
    const std::vector<std::string> log = player.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "seek 30"), 0) << "dropped at the third push";
    EXPECT_EQ(std::count(log.begin(), log.end(), "seek 60"), 0) << "dropped by Play";
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "seek 90") << "the newest is shown";
    EXPECT_EQ(log.back(), "seek 1") << "then the readers restart after the playhead";
    EXPECT_EQ(view->paints.load(), 0) << "no synchronous paint while Play starts";
    EXPECT_EQ(view->overrides.load(), 1);
}

TEST_F(PreviewControllerTest, StepsShowQueuedFramesOrReadFromThePlayer) {
    Attach();
    ApplyGraph();
    controller->Play();
    // The readers stop with the clock, so that the queue holds still; its frames stay.
    controller->Stop(1, 0);
    const std::size_t queued = controller->GetVideoQueueCount();
    ASSERT_GT(queued, 1u);
    const int readBefore = player.NextVideoFrame();
    controller->StepForward();
    ASSERT_TRUE(AdvanceUntil([&] { return controller->GetVideoQueueCount() == queued - 1; }));
    EXPECT_EQ(player.NextVideoFrame(), readBefore) << "a queued frame set, the player unmoved";
    EXPECT_FALSE(controller->IsSoundDeviceOpen()) << "the readers stopped";

    playhead = CTimeStamp(0, 20, 0, 30);
    controller->StepBack();
    ASSERT_TRUE(AdvanceUntil([&] { return player.Log().back() == "seek 20"; }));
    ASSERT_TRUE(AdvanceUntil([&] { return player.NextVideoFrame() == 21; }));
    // The frame is read before it is queued and taken: its reading alone ends nothing.
    EXPECT_TRUE(AdvanceUntil([&] { return controller->GetVideoQueueCount() == 0; }))
        << "re-read, shown and taken";
    const std::size_t before = player.Log().size();
    controller->StepForward();
    ASSERT_TRUE(AdvanceUntil([&] { return player.NextVideoFrame() == 22; }))
        << "an empty queue reads the next frame from where the player stands";
    EXPECT_EQ(player.Log().size(), before) << "without a seek";
}

TEST_F(PreviewControllerTest, WhileTheEyedropperPicksAStoppedPreviewShowsNewFramesAtOnce) {
    Attach();
    ApplyGraph();
    controller->Play();
    controller->Stop(1, 0);
    const std::size_t queued = controller->GetVideoQueueCount();
    ASSERT_GT(queued, 2u);
    const std::uint64_t presented = controller->GetPresentedCount();
    clock.Advance(200ms);
    EXPECT_EQ(controller->GetPresentedCount(), presented) << "stopped: the clock shows nothing";

    const std::size_t events = listener.Events().size();
    controller->SetEyedropperActive(1);
    EXPECT_EQ(controller->IsEyedropperActive(), 1);
    ASSERT_TRUE(AdvanceUntil([&] { return controller->GetVideoQueueCount() == 0; }));
    EXPECT_EQ(controller->GetPresentedCount(), presented + queued);
    EXPECT_TRUE(controller->IsStopped());
    EXPECT_EQ(listener.Events().size(), events) << "no position report while stopped";

    controller->SetEyedropperActive(0);
    EXPECT_EQ(controller->IsEyedropperActive(), 0);
}

TEST_F(PreviewControllerTest, AGraphArrivingWhilePlayingStopsAndIsShown) {
    Attach();
    ApplyGraph();
    controller->Play();
    ASSERT_TRUE(AdvanceUntil([&] { return listener.Events().size() >= 3; }));
    ApplyGraph();
    EXPECT_TRUE(HasEvent("stop"));
    EXPECT_TRUE(controller->IsStopped());
    EXPECT_FALSE(controller->IsSoundDeviceOpen()) << "readers stopped for the new graph";
    EXPECT_EQ(controller->GetAppliedGraphCount(), 2u) << "one report per graph";
    const std::vector<std::string> log = player.Log();
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"close", "open", "seek 0"}));
}

TEST_F(PreviewControllerTest, QueuedGraphsCoalesceToTheNewestTwo) {
    // Without the threads nothing takes the graphs off the queue but Play.
    controller->SetPlayGraph(nullptr, nullptr);
    controller->SetPlayGraph(nullptr, nullptr);
    controller->SetPlayGraph(nullptr, nullptr);
    controller->Play();
    const std::vector<std::string> log = player.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "open"), 1) << "only the newest is opened";
    EXPECT_EQ(controller->GetAppliedGraphCount(), 0u) << "Play's own apply reports nothing";
}

TEST_F(PreviewControllerTest, LateFramesAreDroppedWhileMoreThanThreeWait) {
    Attach();
    ApplyGraph();
    controller->Play();
    // The sound clock runs far ahead of the frames: a tenth of a second of sound is mixed
    // every simulated millisecond, as fast as the reader queues it.
    std::vector<std::uint8_t> buffer(17640);
    ASSERT_TRUE(AdvanceUntil([&] {
        CRFEditablePreviewController::PreviewAudioCallback(controller.get(), buffer.data(),
                                                           int(buffer.size()));
        return controller->GetDroppedCount() > 0;
    }));
    controller->Stop(0, 0);
    EXPECT_GE(controller->GetVideoQueueCount(), 3u) << "three are always kept";
}

TEST_F(PreviewControllerTest, ASoundDeviceThatStartsLateHoldsTheFirstFrameAndNeverAfter) {
    constexpr auto kDeviceDelay = 1000ms;
    MakeController(std::make_shared<fake::LateAudioBackend>(kDeviceDelay));
    Attach();
    ApplyGraph();
    controller->Play();
    ASSERT_TRUE(AdvanceUntil([&] { return listener.Events().size() >= 60; }));
    controller->Stop(0, 0);
    const std::lock_guard guard(listener.mutex);
    const auto& times = listener.times;
    const auto& at = listener.reportedAt;
    std::size_t moved = 1;
    while (moved < times.size() && times[moved].ToFrameCount() == times[0].ToFrameCount())
        ++moved;
    ASSERT_LT(moved + 20, times.size()) << "the picture moves";
    // Far less than the device's delay, and loose enough for a loaded machine.
    constexpr auto kLongestWait = 400ms;
    for (std::size_t i = moved + 1; i < times.size(); ++i) {
        EXPECT_GT(times[i].ToFrameCount(), times[i - 1].ToFrameCount())
            << "the frame times never go back nor stand still (report " << i << ")";
        EXPECT_LE(at[i] - at[i - 1], kLongestWait)
            << "the picture waited after it began to move (report " << i << ")";
    }
}

TEST_F(PreviewControllerTest, EachFrameIsShownAsItsTimeComesAndALateWakeShiftsNoLaterOne) {
    listener.controller = controller.get();
    Attach();
    ApplyGraph();
    controller->Play();
    // Sound is mixed as the clock runs, 5 ms a buffer, so the play clock keeps the clock's pace
    // as the sound clock does; the clock moves in quarter milliseconds.
    constexpr int kStepsABuffer = 20;
    std::vector<std::uint8_t> buffer(882);
    const auto mix = [&] {
        CRFEditablePreviewController::PreviewAudioCallback(controller.get(), buffer.data(),
                                                           int(buffer.size()));
    };
    constexpr std::size_t kLateAt = 40, kShown = 70;
    bool jumped = false;
    const auto reported = [&] {
        const std::lock_guard guard(listener.mutex);
        return listener.times.size();
    };
    // The reports made while the jump was half done: the clock moved, the sound not all mixed.
    std::size_t jumpFrom = 0, jumpTo = 0;
    for (int step = 0; step < 40000 && listener.Events().size() < kShown; ++step) {
        if (!jumped && listener.Events().size() == kLateAt) {
            // Every thread wakes 70 ms late: frames of two slots are due at the wake.
            jumped = true;
            jumpFrom = reported();
            clock.Advance(70ms);
            for (int n = 0; n < 14; ++n)
                mix();
            jumpTo = reported();
        }
        clock.Advance(250us);
        if (step % kStepsABuffer == 0)
            mix();
        // About as long as the step, so that a busy machine holding the frame clock's thread
        // back for a moment does not let the test clock run away from it.
        std::this_thread::sleep_for(200us);
    }
    controller->Stop(0, 0);
    ASSERT_TRUE(jumped);
    const std::lock_guard guard(listener.mutex);
    const auto& times = listener.times;
    ASSERT_GE(times.size(), kShown - 1);
    // Past the first frames (the play clock holds at the sound start until it is mixed).
    int lateAfterWake = 0;
    for (std::size_t i = 10; i < times.size(); ++i) {
        EXPECT_EQ(times[i].ToFrameCount(), times[i - 1].ToFrameCount() + 1)
            << "every frame is shown, in order (report " << i << ")";
        const double late = listener.playClockAt[i] - times[i].ToFrameCount() / 30.0;
        if (i < jumpFrom || i > jumpTo) {
            EXPECT_GE(late, -1e-9) << "never before its time (report " << i << ")";
        }
        if (late > 0.004)
            ++lateAfterWake;
        EXPECT_LE(late, 0.072) << "report " << i;
    }
    // The two frames due at the late wake are late; a busy machine holding one of the
    // controller's threads back may make a few more late now and then. A schedule that the late
    // wake shifted makes every slot after it late: some thirty.
    EXPECT_LE(lateAfterWake, 8) << "only the frames due at the late wake are late; the slots "
                                   "after them are on their time";
}

TEST_F(PreviewControllerTest, APlaysFirstFrameStaysHalfAPeriodWhenTheSoundStartsAFewBuffersAhead) {
    Attach();
    ApplyGraph();
    const auto shown = [&] {
        const std::lock_guard guard(listener.mutex);
        return listener.times.size();
    };
    const std::size_t before = shown();
    controller->Play();
    // As the device starts it takes 70 ms of sound at once: the play clock passes the second
    // frame's time too. Then sound is mixed as the clock runs, 5 ms a buffer.
    std::vector<std::uint8_t> buffer(882);
    const auto mix = [&] {
        CRFEditablePreviewController::PreviewAudioCallback(controller.get(), buffer.data(),
                                                           int(buffer.size()));
    };
    for (int n = 0; n < 14; ++n)
        mix();
    for (int step = 0; step < 4000 && shown() < before + 3; ++step) {
        clock.Advance(250us);
        if (step % 20 == 0)
            mix();
        std::this_thread::sleep_for(200us);
    }
    controller->Stop(0, 0);
    const std::lock_guard guard(listener.mutex);
    ASSERT_GE(listener.times.size(), before + 3) << "the play shows frames";
    const std::size_t first = before + 1;
    const auto& at = listener.reportedAt;
    // A pass takes next to no time on the test's clock: the hold is half a period.
    EXPECT_GE(at[first] - at[first - 1], 16ms)
        << "the first frame stays on the screen until the view can show it";
    EXPECT_EQ(listener.times[first].ToFrameCount(), listener.times[first - 1].ToFrameCount() + 1);
}

TEST_F(PreviewControllerTest, AStopAndAPlayWithinOneSleepOfTheFrameClockHoldTheNewPlaysFirstFrame) {
    Attach();
    ApplyGraph();
    const auto shown = [&] {
        const std::lock_guard guard(listener.mutex);
        return listener.times.size();
    };
    std::vector<std::uint8_t> buffer(882);
    const auto mix = [&] {
        CRFEditablePreviewController::PreviewAudioCallback(controller.get(), buffer.data(),
                                                           int(buffer.size()));
    };
    // A play's start as the device takes 70 ms of sound at once, then frames as the clock runs.
    const auto playUntilShown = [&](std::size_t frames) {
        const std::size_t before = shown();
        controller->Play();
        for (int n = 0; n < 14; ++n)
            mix();
        for (int step = 0; step < 4000 && shown() < before + frames; ++step) {
            clock.Advance(250us);
            if (step % 20 == 0)
                mix();
            std::this_thread::sleep_for(200us);
        }
        return before;
    };
    playUntilShown(3);
    // The frame clock sleeps on the test's clock, which stands still through the stop and the
    // next play: it never sees the play stopped.
    controller->Stop(0, 0);
    const std::size_t first = playUntilShown(3) + 1;
    controller->Stop(0, 0);
    const std::lock_guard guard(listener.mutex);
    ASSERT_GT(listener.times.size(), first) << "the second play shows frames";
    const auto& at = listener.reportedAt;
    EXPECT_GE(at[first] - at[first - 1], 16ms) << "the second play's first frame is held too";
}

// --- the waits --------------------------------------------------------------------------------

// A frame clock driven by the pacer, its passes taking `work` and every sleep waking `late`
// after it was due; answers how far behind its schedule of whole periods each pass started.
std::vector<LONGLONG> PassLags(LONGLONG start, int passes, LONGLONG work, LONGLONG late,
                               LONGLONG stallAtPass = -1, LONGLONG stall = 0) {
    constexpr LONGLONG kPeriod = 33333;
    CFramePacer pacer(1'000'000'000, kPeriod); // the counter ticks in nanoseconds
    std::vector<LONGLONG> lags;
    LONGLONG now = start, due = start;
    for (int pass = 0; pass < passes; ++pass, due += kPeriod * 1000) {
        if (pass == stallAtPass)
            now += stall * 1000;
        lags.push_back((now - due) / 1000);
        const LONGLONG end = now + work * 1000;
        const LONGLONG wait = pacer.WaitAfterPass(now, end);
        now = end + (wait > 0 ? (wait + late) * 1000 : 0);
    }
    return lags;
}

TEST(FramePacer, LateWakesDoNotAddUpOverAMinute) {
    // Two minutes of passes from a counter a hundred days in, each sleep 60 us late: measured
    // from the end of each pass the lateness would add up to 108 ms by the last pass, past the
    // 0.1 s at which frames are dropped.
    const LONGLONG hundredDays = 100LL * 86400 * 1'000'000'000;
    const std::vector<LONGLONG> lags = PassLags(hundredDays, 3600, 1500, 60);
    EXPECT_LE(*std::max_element(lags.begin(), lags.end()), 60);
    EXPECT_GE(*std::min_element(lags.begin(), lags.end()), 0);
}

TEST(FramePacer, CatchesUpAfterAShortStallAndStartsAgainAfterALongOne) {
    // 50 ms late once: the next passes follow at once until the schedule is met again.
    const std::vector<LONGLONG> shortStall = PassLags(0, 20, 1000, 0, 5, 50000);
    EXPECT_EQ(shortStall[5], 50000);
    EXPECT_EQ(shortStall[10], 0) << "back on the schedule";
    // A second: the schedule starts again from the late pass, whose successors are a period
    // apart instead of a burst of the thirty passes missed.
    const std::vector<LONGLONG> longStall = PassLags(0, 20, 1000, 0, 5, 1'000'000);
    EXPECT_EQ(longStall[6] - longStall[5], 0) << "a period after the late pass";
    EXPECT_EQ(longStall[19], longStall[5]);
}

TEST(FramePacer, WhilePlayingThePassIsDueWhenTheFirstQueuedFrameIs) {
    const CFramePacer pacer(1'000'000'000, 33333);
    constexpr LONGLONG kLead = CFramePacer::kLeadMicroseconds;
    const struct {
        double now;
        bool hasFrame;
        double due;
        LONGLONG wait;
    } cases[] = {
        {1.0, false, 0.0, CFramePacer::kEmptyQueueMicroseconds}, // looked at again soon
        {1.0, true, 1.0, 0},                                     // due: at once
        {1.05, true, 1.0, 0},                                    // late: at once
        {1.0, true, 1.0 + 20e-6, 20},                            // close: to the frame
        {1.0, true, 1.0 + 1e-3, 1000},
        {1.0, true, 1.015625, 15625}, // within a period: one wake, at its time
        {1.0, true, 1.03125, 31250},
        {1.0, true, 5.0, 33333 - kLead},  // past a period: a period at most
        {100.0, true, 100.0 + 1.5e-6, 2}, // rounded up, never before it
    };
    for (const auto& c : cases)
        EXPECT_EQ(pacer.WaitForFrame(c.now, c.hasFrame, c.due), c.wait)
            << c.now << " " << c.hasFrame << " " << c.due;
}

TEST(FramePacer, APlaysFirstFrameIsHeldForWhatIsLeftOfHalfAPeriod) {
    const CFramePacer pacer(1'000'000'000, 33333); // the counter ticks in nanoseconds
    const struct {
        LONGLONG wait, passMicroseconds, held;
    } cases[] = {
        {0, 0, 16666},        // the next frame already due: held half a period
        {0, 6666, 10000},     // the pass counts towards it
        {5000, 1000, 15666},  // a frame due sooner waits as long
        {20000, 1000, 20000}, // one due later keeps its own wait
        {0, 40000, 0},        // a pass longer than the hold adds none
        {-300, 40000, -300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            pacer.HoldFirstShown(c.wait, 7'000'000'000, 7'000'000'000 + c.passMicroseconds * 1000),
            c.held)
            << c.wait << " " << c.passMicroseconds;
}

TEST(SleepMicroseconds, WaitsOnTheClockForTheWholeTime) {
    CManualClock clock;
    CClockOverride clockOverride(clock);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        SleepMicroseconds(33333);
        woke = true;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(33ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(woke.load()) << "333 us remain";
    clock.Advance(1ms);
    sleeper.join();
    EXPECT_TRUE(woke.load());
}

// Held up for 20 ms between reading the counter and sleeping, a sleep until a counter value
// still ends when the counter reaches it.
TEST(SleepUntilPerformanceCounter, EndsWhenTheCounterReachesItHoweverLateItBegan) {
    CManualClock clock;
    CClockOverride clockOverride(clock);
    LARGE_INTEGER read{};
    QueryPerformanceCounter(&read);
    const LONGLONG until = read.QuadPart + 33'333'000;
    clock.Advance(20ms);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        SleepUntilPerformanceCounter(until);
        woke = true;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(13ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(woke.load()) << "333 us remain";
    clock.Advance(1ms);
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!woke && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(woke.load());
    clock.Advance(1h); // a sleeper that missed its time is let go
    sleeper.join();
}

} // namespace
