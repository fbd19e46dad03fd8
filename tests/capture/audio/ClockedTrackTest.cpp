/*
 * Runs CClockedTrack against a simulated sample clock and a manual nanosecond clock, so an hour of
 * recording needs no waiting. FakeDevice derives capture times from the frames it has handed over
 * and feeds the track, which writes into Output. The timing loops take the next delivery time as
 * now and read Position() before the chunk is delivered, since that is where its first frame will
 * land. They then tick the track and compare the landing with ClockFrames() of the chunk's true
 * time. Finish() comes last and fixes the length that the tests compare with the clock.
 */
#include "capture/audio/ClockedTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMs = 1'000'000;
// The start is far from zero, so a track that took times as counted from zero would miss by 1000
// s.
constexpr std::int64_t kStart = 1000 * kSecond;

// Counts what the track writes, and keeps it when asked.
class Output : public ITrackOutput {
public:
    explicit Output(bool keep = false) : m_keep(keep) {}
    bool Write(const std::int16_t* frames, std::size_t count) override {
        // count is in frames of two interleaved samples, so 10 frames append 20 values.
        if (m_keep)
            samples.insert(samples.end(), frames, frames + count * 2);
        m_frames += static_cast<std::int64_t>(count);
        return true;
    }
    bool Truncate(std::int64_t frames) override {
        // The smaller of the two counts is kept, so a cut beyond the end changes nothing and never
        // pads the track. The kept samples are resized from the same count and stay in step with
        // it.
        m_frames = std::min(m_frames, frames);
        if (m_keep)
            samples.resize(static_cast<std::size_t>(m_frames) * 2);
        return true;
    }
    std::int64_t Frames() const override { return m_frames; }

    std::vector<std::int16_t> samples;

private:
    bool m_keep;
    std::int64_t m_frames = 0;
};

// A device whose sample clock runs at `rate` frames per second of the manual clock. It hands
// over 20 ms chunks late by its latency, and reports their times with some jitter.
class FakeDevice {
public:
    // 960 frames are 20 ms at 48000 frames per second; at another rate the chunk keeps its size
    // and lasts a little longer or shorter.
    static constexpr std::size_t kChunk = 960;
    static constexpr std::int64_t kLatency = 25 * kMs;

    explicit FakeDevice(double rate, std::int16_t value = 1000)
        : m_rate(rate), m_frames(kChunk * 2, value) {}

    // When the next chunk's first frame is captured.
    std::int64_t NextFirstNs() const {
        // Worked out from the total handed over, not by adding up chunk lengths, so rounding can't
        // pile up over an hour. At 48000 frames per second, 960 delivered frames put the next
        // chunk 20 ms after kStart.
        return kStart + static_cast<std::int64_t>(std::llround(m_delivered * 1e9 / m_rate));
    }
    // A chunk is handed over once its last frame is captured and the latency has passed: at 48000
    // frames per second that is 20 ms plus 25 ms, 45 ms after its first frame.
    std::int64_t NextDeliveryNs() const {
        return NextFirstNs() + static_cast<std::int64_t>(kChunk * 1e9 / m_rate) + kLatency;
    }
    // Feeds the next chunk (or drops it) and returns its true first-frame time.
    std::int64_t Deliver(CClockedTrack& track, bool lost = false) {
        const std::int64_t first = NextFirstNs();
        // The jitter goes only to the track; callers get the true time back to measure against.
        const std::int64_t reported =
            first + std::uniform_int_distribution<std::int64_t>(-2 * kMs, 2 * kMs)(m_jitter);
        if (!lost)
            track.Feed(m_frames.data(), kChunk, reported);
        // A lost chunk still counts, because the device went on sampling. Without this the next
        // chunk would carry the lost one's time and there would be no gap.
        m_delivered += kChunk;
        return first;
    }
    void SetValue(std::int16_t value) { std::fill(m_frames.begin(), m_frames.end(), value); }

private:
    double m_rate;
    std::vector<std::int16_t> m_frames;
    std::int64_t m_delivered = 0;
    // The fixed seed repeats the same sequence for each device, so a failure can be reproduced.
    std::mt19937 m_jitter{7};
};

double Ms(std::int64_t frames) {
    return frames * 1000.0 / CClockedTrack::kRate;
}

TEST(ClockedTrack, OverAnHourEachTrackStaysWithinAFewMillisecondsOfTheClock) {
    // Written out uncorrected, a device off by 0.2 % would be 7.2 s off after an hour, and one off
    // by 20 ppm 72 ms, both far beyond the 3 ms allowed.
    const struct {
        const char* name;
        double rate;
    } devices[] = {
        {"fast by 0.2 %", 48096.0}, {"slow by 0.2 %", 47904.0}, {"fast by 20 ppm", 48000.96}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        Output output;
        CClockedTrack track(output, kStart);
        FakeDevice device(d.rate);
        double worst = 0;
        const std::int64_t end = kStart + 3600 * kSecond;
        while (device.NextDeliveryNs() < end) {
            const std::int64_t now = device.NextDeliveryNs();
            // Where the chunk lands against where the clock puts it.
            const std::int64_t landing = track.Position();
            const std::int64_t first = device.Deliver(track);
            track.Tick(now);
            // The first 20 s are not judged: early on the track has few chunks to tell the rate
            // from, and their times are up to 2 ms wrong either way.
            if (first - kStart > 20 * kSecond)
                worst = std::max(worst, std::abs(Ms(landing - track.ClockFrames(first))));
        }
        EXPECT_LT(worst, 3.0) << "milliseconds off the clock at worst";
        // The tolerance is 20 ppm of the rate, about one frame per second.
        EXPECT_NEAR(track.MeasuredRate(), d.rate, d.rate * 2e-5);
        track.Finish(end);
        EXPECT_EQ(output.Frames(), 3600ll * CClockedTrack::kRate) << "the length is the clock's";
    }
}

TEST(ClockedTrack, InputLostOrHeldUpBecomesSilenceAndTheTrackStaysOnTheClock) {
    const struct {
        const char* name;
        bool lost;          // the chunks of the stretch never come
        std::int64_t stall; // how long the stretch lasts
    } cases[] = {{"an underrun of two seconds", true, 2 * kSecond},
                 {"a source gone for ten seconds", true, 10 * kSecond},
                 {"a delivery held up one second", false, 1 * kSecond},
                 {"a hiccup shorter than the stall limit", true, 100 * kMs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Output output(true);
        CClockedTrack track(output, kStart);
        FakeDevice device(48000.0);
        const std::int64_t gapFrom = kStart + 5 * kSecond;
        const std::int64_t gapTo = gapFrom + c.stall;
        double worst = 0;
        while (device.NextFirstNs() < kStart + 30 * kSecond) {
            const std::int64_t first = device.NextFirstNs();
            if (first >= gapFrom && first < gapTo) {
                if (c.lost) {
                    // Lost chunks move the device's time on and the track is still ticked, so it
                    // sees the clock run without input.
                    device.Deliver(track, true);
                    track.Tick(device.NextDeliveryNs());
                    continue;
                }
                // Held up: nothing arrives until the stretch is over, while the clock runs.
                for (std::int64_t t = first; t < gapTo; t += 50 * kMs)
                    track.Tick(t + FakeDevice::kLatency);
                // The whole backlog comes at once with its old capture times and no tick between:
                // 50 chunks for the stall of one second.
                while (device.NextFirstNs() < gapTo)
                    device.Deliver(track);
                continue;
            }
            const std::int64_t now = device.NextDeliveryNs();
            const std::int64_t landing = track.Position();
            device.Deliver(track);
            track.Tick(now);
            // Chunks in the gap and in the 2 s after it are left out, which gives the track time
            // to find its place again.
            if (first > gapTo + 2 * kSecond || first < gapFrom)
                worst = std::max(worst, std::abs(Ms(landing - track.ClockFrames(first))));
        }
        EXPECT_LT(worst, 3.0);
        const std::int64_t end = kStart + 30 * kSecond;
        track.Finish(end);
        ASSERT_EQ(output.Frames(), 30ll * CClockedTrack::kRate);
        // Silence is expected only where the stretch is long enough for its middle to lie more
        // than a stall horizon from both ends; shorter losses are judged by the other checks
        // alone.
        if (c.lost && c.stall > 2 * track.StallHorizonNs()) {
            // The middle of the stretch is silent; outside it the device's value stands.
            const std::size_t middle =
                static_cast<std::size_t>(track.ClockFrames(gapFrom + c.stall / 2)) * 2;
            EXPECT_EQ(output.samples[middle], 0);
        }
        const std::size_t after = static_cast<std::size_t>(track.ClockFrames(gapTo + kSecond)) * 2;
        EXPECT_NEAR(output.samples[after], 1000, 2);
    }
}

TEST(ClockedTrack, APauseCutsTheTrackAtItsClockTimeAndLeavesOutWhatCameMeanwhile) {
    Output output(true);
    CClockedTrack track(output, kStart);
    FakeDevice device(48010.0);
    const std::int64_t pauseAt = kStart + 10 * kSecond + 7 * kMs;
    const std::int64_t resumeAt = kStart + 12 * kSecond + 3 * kMs;
    const std::int64_t end = kStart + 20 * kSecond;
    bool paused = false, resumed = false;
    while (device.NextDeliveryNs() < end) {
        const std::int64_t now = device.NextDeliveryNs();
        if (!paused && now >= pauseAt) {
            // The pause is noticed only at a delivery but passed with its own time. Chunks
            // captured before it are still fed afterwards, and their part up to the cut belongs to
            // the track.
            track.Pause(pauseAt);
            paused = true;
        }
        if (!resumed && now >= resumeAt) {
            track.Resume(resumeAt);
            resumed = true;
        }
        // What is captured while paused is marked, and must not reach the track.
        const std::int64_t first = device.NextFirstNs();
        // Only chunks wholly inside the pause get 7777. One that straddles an edge holds frames
        // that belong to the track, so marking it would fail the count below even for a correct
        // track.
        device.SetValue(first >= pauseAt && first + 20 * kMs <= resumeAt ? 7777 : 1000);
        device.Deliver(track);
        track.Tick(now);
    }
    track.Finish(end);
    // The pause lasts 1.996 s, so of the 20 s on the clock 18.004 s must remain.
    EXPECT_EQ(output.Frames(),
              (end - kStart - (resumeAt - pauseAt)) * CClockedTrack::kRate / kSecond);
    const int marked = static_cast<int>(std::count_if(output.samples.begin(), output.samples.end(),
                                                      [](std::int16_t v) { return v > 5000; }));
    EXPECT_EQ(marked, 0) << "input captured during the pause reached the track";
}

TEST(ClockedTrack, AStopWhilePausedEndsTheTrackAtThePause) {
    Output output;
    CClockedTrack track(output, kStart);
    FakeDevice device(48000.0);
    const std::int64_t pauseAt = kStart + 3 * kSecond;
    while (device.NextDeliveryNs() < kStart + 5 * kSecond) {
        const std::int64_t now = device.NextDeliveryNs();
        // Called again at each later delivery with the same time, so repeated pauses must leave
        // the cut at 3 s.
        if (now >= pauseAt)
            track.Pause(pauseAt);
        device.Deliver(track);
        track.Tick(now);
    }
    EXPECT_TRUE(track.Settled());
    // Finish() is given 5 s while the track is paused at 3 s; the pause decides the length.
    track.Finish(kStart + 5 * kSecond);
    EXPECT_EQ(output.Frames(), 3 * CClockedTrack::kRate);
}

TEST(ClockedTrack, WithoutAnyInputTheTrackIsSilenceAsLongAsTheClock) {
    Output output(true);
    CClockedTrack track(output, kStart);
    const std::int64_t horizon = track.StallHorizonNs();
    for (std::int64_t t = kStart; t < kStart + 5 * kSecond; t += 50 * kMs)
        track.Tick(t);
    EXPECT_GT(output.Frames(), 0) << "silence came once no input was due any more";
    // Silence may not reach into the last horizon before the clock, as input for that time could
    // still arrive.
    EXPECT_LE(output.Frames(), track.ClockFrames(kStart + 5 * kSecond - horizon));
    track.Pause(kStart + 5 * kSecond);
    EXPECT_FALSE(track.Settled()) << "input up to the pause may still come";
    // One horizon after the pause, input from before it is no longer due, so this tick can
    // complete the track.
    track.Tick(kStart + 5 * kSecond + horizon);
    EXPECT_TRUE(track.Settled());
    track.Finish(kStart + 5 * kSecond);
    ASSERT_EQ(output.Frames(), 5 * CClockedTrack::kRate);
    EXPECT_TRUE(std::all_of(output.samples.begin(), output.samples.end(),
                            [](std::int16_t s) { return s == 0; }));
}

} // namespace
