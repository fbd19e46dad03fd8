/*
 * Keeps a sound track as long as the clock says it should be. Feed trims each block to the running
 * segment, compares the track's position with the block's clock time, and either jumps into place
 * with silence or a cut, or steers the resampler gently. Tick covers the case where no input
 * comes, and must be called regularly. Pause only sets a cut time; CloseSegment makes the cut once
 * the input has reached it, a stall has passed, or Resume or Finish forces it. Nothing here locks,
 * so calls must come from one thread at a time.
 */
#include "capture/audio/ClockedTrack.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
// How much of the distance to the clock one second of compensation closes.
constexpr double kErrorGain = 0.5;
// The largest compensation, as a fraction of the rate: below what an ear hears as pitch.
constexpr double kMaxCompensation = 0.005;
// The rate is taken from at least this much continuous input.
constexpr std::int64_t kMeasureNs = 5 * kSecondNs;

// Meant for durations, not raw clock readings: the product fits 64 bits up to about 53 hours.
std::int64_t FramesIn(std::int64_t ns) {
    return ns * CClockedTrack::kRate / kSecondNs;
}
std::int64_t NsOf(std::int64_t frames) {
    return frames * kSecondNs / CClockedTrack::kRate;
}
// The number of frames of a stretch from firstNs that were captured before ns.
std::int64_t FramesBefore(std::int64_t firstNs, std::int64_t ns) {
    if (ns <= firstNs)
        return 0;
    // Rounds up, because a frame captured at firstNs itself already counts: 1 ns later gives 1
    // frame, and 20,834 ns, just past one frame's length, gives 2.
    return ((ns - firstNs) * CClockedTrack::kRate + kSecondNs - 1) / kSecondNs;
}

} // namespace

CClockedTrack::CClockedTrack(ITrackOutput& output, std::int64_t startNs)
    : m_output(output), m_startNs(startNs), m_segmentStartNs(startNs), m_lastEndNs(startNs) {
    Reset();
}

CClockedTrack::~CClockedTrack() {
    swr_free(&m_swr);
}

// On failure m_swr stays null: Convert then drops its input, and Feed and Tick fill the growing
// gap with silence.
bool CClockedTrack::Reset() {
    swr_free(&m_swr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Input and output rates are equal, which would normally leave the resampling stage out; the
    // flag forces it in, as compensation works there.
    if (swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_S16, kRate, &stereo, AV_SAMPLE_FMT_S16,
                            kRate, 0, nullptr) < 0 ||
        av_opt_set_int(m_swr, "flags", SWR_FLAG_RESAMPLE, 0) < 0 || swr_init(m_swr) < 0) {
        LogError("capture", "sound track: the resampler cannot be set up");
        swr_free(&m_swr);
        return false;
    }
    return true;
}

std::int64_t CClockedTrack::ClockFrames(std::int64_t ns) const {
    return FramesIn(ns - m_startNs - m_pausedNs);
}

// Frames still inside the resampler count as placed; without them each block would look late by
// the resampler's delay.
std::int64_t CClockedTrack::Position() const {
    const std::int64_t held = m_swr ? swr_get_delay(m_swr, kRate) : 0;
    return m_output.Frames() + held;
}

// Null frames drain the resampler's tail. Callers follow that with Reset before feeding it again.
void CClockedTrack::Convert(const std::int16_t* frames, int count) {
    if (!m_swr)
        return;
    const int room = swr_get_out_samples(m_swr, count);
    if (room <= 0)
        return;
    m_buffer.resize(static_cast<std::size_t>(room) * kChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(m_buffer.data());
    const auto* in = reinterpret_cast<const std::uint8_t*>(frames);
    const int made = swr_convert(m_swr, &out, room, frames ? &in : nullptr, frames ? count : 0);
    if (made > 0)
        m_output.Write(m_buffer.data(), static_cast<std::size_t>(made));
}

void CClockedTrack::WriteSilence(std::int64_t frames) {
    // What the resampler holds goes first, then the silence, then a fresh resampler.
    Convert(nullptr, 0);
    Reset();
    const std::vector<std::int16_t> zeros(static_cast<std::size_t>(kRate) * kChannels / 10);
    while (frames > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(frames, kRate / 10));
        if (!m_output.Write(zeros.data(), n))
            return;
        frames -= static_cast<std::int64_t>(n);
    }
}

void CClockedTrack::Feed(const std::int16_t* frames, std::size_t count, std::int64_t firstNs) {
    if (m_finished || (m_paused && m_segmentClosed) || count == 0)
        return;
    auto n = static_cast<std::int64_t>(count);
    if (m_paused) {
        // Only frames captured before the pause are kept. If none are, the input has passed the
        // cut and the segment can close.
        n = std::min(n, FramesBefore(firstNs, m_pauseAtNs));
        if (n == 0) {
            CloseSegment();
            return;
        }
    }
    // Frames captured before the running segment began (before the start or the resume).
    const std::int64_t early = std::min(n, FramesBefore(firstNs, m_segmentStartNs));
    frames += early * kChannels;
    firstNs += NsOf(early);
    n -= early;
    if (n == 0)
        return;

    if (m_aligned && std::llabs(firstNs - m_lastEndNs) > kHardLimitNs)
        m_aligned = false; // input lost or held up in between
    // Positive when the track is ahead of the clock. At 80 ms, 3840 frames, steering gives way to
    // a jump: an error of -4800 writes 4800 frames of silence, while +4000 drops a block of 960
    // whole.
    const std::int64_t error = Position() - ClockFrames(firstNs);
    if (!m_aligned || std::llabs(error) > FramesIn(kHardLimitNs)) {
        if (error < 0) {
            WriteSilence(-error);
        } else if (error > 0) {
            // The place of these frames is written already.
            const std::int64_t late = std::min(n, error);
            frames += late * kChannels;
            firstNs += NsOf(late);
            n -= late;
        }
        m_aligned = true;
        m_referenceNs = firstNs;
        m_referenceFrames = 0;
    } else if (m_swr) {
        const std::int64_t elapsed = firstNs - m_referenceNs;
        // m_referenceFrames does not yet include this block, matching elapsed, which ends at its
        // first frame: 240,050 frames in 5 s give 48,010 per second.
        if (elapsed >= kMeasureNs)
            m_measuredRate = static_cast<double>(m_referenceFrames) * kSecondNs / elapsed;
        const double perInput = m_measuredRate > 0 ? kRate / m_measuredRate : 1.0;
        // The first term cancels the device's drift, the second closes half the error per second.
        // At 48,010 per second and 20 frames ahead, that is about -10 - 10 = -20 frames over the
        // next 48,000. The clamp limits it to 240 either way.
        double delta = kRate * (perInput - 1.0) - static_cast<double>(error) * kErrorGain;
        delta = std::clamp(delta, -kRate * kMaxCompensation, kRate * kMaxCompensation);
        swr_set_compensation(m_swr, static_cast<int>(std::lround(delta)), kRate);
    }
    if (n <= 0)
        return;
    Convert(frames, static_cast<int>(n));
    m_referenceFrames += n;
    m_lastEndNs = firstNs + NsOf(n);
    if (m_paused && m_lastEndNs >= m_pauseAtNs)
        CloseSegment();
}

void CClockedTrack::Tick(std::int64_t nowNs) {
    if (m_finished)
        return;
    const std::int64_t horizon = kStallNs;
    if (m_paused) {
        if (!m_segmentClosed && (m_lastEndNs >= m_pauseAtNs || nowNs - m_pauseAtNs >= horizon))
            CloseSegment();
        return;
    }
    const std::int64_t lastInput = std::max(m_lastEndNs, m_segmentStartNs);
    if (nowNs - lastInput < horizon)
        return;
    // Fills only up to 3 s ago, so that delayed input still finds its place. With input ending at
    // 10 s and the clock at 13.5 s, silence reaches 10.5 s.
    const std::int64_t missing = ClockFrames(nowNs - horizon) - Position();
    if (missing > 0) {
        WriteSilence(missing);
        m_aligned = false;
    }
}

// Makes the track end exactly at the pause. The resampler is drained first so that Frames() counts
// everything: a first pause 2 s after the start leaves 96,000 frames, padded or truncated.
void CClockedTrack::CloseSegment() {
    Convert(nullptr, 0);
    Reset();
    const std::int64_t end = ClockFrames(m_pauseAtNs);
    const std::int64_t written = m_output.Frames();
    if (written < end)
        WriteSilence(end - written);
    else if (written > end)
        m_output.Truncate(end);
    m_segmentClosed = true;
    m_aligned = false;
}

void CClockedTrack::Pause(std::int64_t atNs) {
    if (m_paused || m_finished)
        return;
    m_paused = true;
    m_pauseAtNs = atNs;
    m_segmentClosed = false;
    if (m_lastEndNs >= atNs)
        CloseSegment();
}

void CClockedTrack::Resume(std::int64_t atNs) {
    if (!m_paused || m_finished)
        return;
    // Must come before m_pausedNs grows, since CloseSegment places the cut by the old value. After
    // a pause from 10 s to 14 s, clock time 15 s maps to track time 11 s.
    if (!m_segmentClosed)
        CloseSegment();
    m_pausedNs += atNs - m_pauseAtNs;
    m_segmentStartNs = atNs;
    m_paused = false;
}

void CClockedTrack::Finish(std::int64_t atNs) {
    if (m_finished)
        return;
    // Does nothing on a paused track, whose earlier cut time therefore stands.
    Pause(atNs);
    if (!m_segmentClosed)
        CloseSegment();
    m_finished = true;
}
