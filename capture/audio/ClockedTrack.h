// A stereo 16-bit track at 48000 Hz whose length follows the monotonic clock from its start,
// not the sample clock of the device that feeds it: the device's rate is measured against the
// clock and corrected through the resampler's compensation, a stretch without input becomes
// silence, and a pause cuts the track at the clock time it was asked at.
#pragma once

#include "capture/audio/WavTrackFile.h"

#include <cstdint>
#include <vector>

struct SwrContext;

class CClockedTrack {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    // Input this much behind the clock counts as missing, and silence takes its place.
    // Sources differ: most deliver every few milliseconds, some (virtual ones, network ones)
    // in bursts a second or two apart.
    static constexpr std::int64_t kStallNs = 3'000'000'000;
    // Further from the clock than this, the track is put right at once (silence or a cut).
    static constexpr std::int64_t kHardLimitNs = 80'000'000;

    // Times are nanoseconds on the clock; the track's time 0 is `startNs`.
    CClockedTrack(ITrackOutput& output, std::int64_t startNs);
    ~CClockedTrack();
    CClockedTrack(const CClockedTrack&) = delete;
    CClockedTrack& operator=(const CClockedTrack&) = delete;

    // Interleaved frames at 48000 Hz by the device's clock, the first captured at firstNs.
    void Feed(const std::int16_t* frames, std::size_t count, std::int64_t firstNs);
    // The clock reads nowNs: fills a stall with silence and settles a pending cut.
    void Tick(std::int64_t nowNs);
    // Input from atNs on is left out until Resume; the track ends at atNs's place once the
    // input up to then arrived (or a stall says none comes).
    void Pause(std::int64_t atNs);
    void Resume(std::int64_t atNs);
    // Ends the track at atNs's place (as a pause), now.
    void Finish(std::int64_t atNs);
    bool Paused() const { return m_paused; }
    // No cut is waiting for its input.
    bool Settled() const { return !m_paused || m_segmentClosed; }

    // The track's frames for the clock time `ns` (only for times of the running segment).
    std::int64_t ClockFrames(std::int64_t ns) const;
    // The frames written plus those the resampler holds.
    std::int64_t Position() const;
    // The device's measured rate, frames per second of the clock; 0 until measured.
    double MeasuredRate() const { return m_measuredRate; }
    // How long after the clock time of a frame the track waits for it before it counts as
    // missing.
    static constexpr std::int64_t StallHorizonNs() { return kStallNs; }

private:
    bool Reset();
    void WriteSilence(std::int64_t frames);
    void Convert(const std::int16_t* frames, int count);
    void CloseSegment();

    ITrackOutput& m_output;
    SwrContext* m_swr = nullptr;
    std::vector<std::int16_t> m_buffer;

    std::int64_t m_startNs;
    std::int64_t m_pausedNs = 0;   // clock time spent paused before the running segment
    std::int64_t m_segmentStartNs; // where the running segment began
    std::int64_t m_pauseAtNs = 0;
    bool m_paused = false;
    bool m_segmentClosed = false;
    bool m_finished = false;

    // Alignment and the rate measurement of the running stretch of continuous input.
    bool m_aligned = false;
    std::int64_t m_lastEndNs = 0;   // when the last frame fed was captured (as reported)
    std::int64_t m_referenceNs = 0; // first frame of the stretch
    std::int64_t m_referenceFrames = 0;
    double m_measuredRate = 0;
};
