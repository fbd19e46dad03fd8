// The time record that crosses the engine boundary.
#pragma once

#include <cmath>
#include <cstdint>

namespace QorVE {

// Whole seconds, frames within the second, thousandths of a frame, frames per second: the same
// four signed 32-bit fields, in the same order, as the timeline's time stamp, so the document
// converts field by field at its boundary. The engine itself only reads it through the named
// conversions below.
struct VETimeStamp {
    std::int32_t seconds = 0;
    std::int32_t frames = 0;
    std::int32_t thousandths = 0;
    std::int32_t rate = 30;
};

// The instant in seconds; a rate of 0 or less counts the frame fields as nothing.
constexpr double TimeStampToSeconds(const VETimeStamp& t) noexcept {
    if (t.rate <= 0)
        return t.seconds;
    return t.seconds + (static_cast<double>(t.frames) * 1000.0 + t.thousandths) /
                           (static_cast<double>(t.rate) * 1000.0);
}

// The instant as a count of thousandths of a frame at its own rate (the timeline's ordering
// key).
constexpr std::int64_t TimeStampKey(const VETimeStamp& t) noexcept {
    return (static_cast<std::int64_t>(t.rate) * t.seconds + t.frames) * 1000 + t.thousandths;
}

// Seconds at the given rate (a rate of 0 or less counts as 30), to the nearest thousandth of a
// frame.
inline VETimeStamp TimeStampFromSeconds(double seconds, std::int32_t rate) noexcept {
    if (rate <= 0)
        rate = 30;
    // Rounded, not truncated: a time computed as n / rate must come back as exactly n frames
    // rather than n - 1 frames and 999 thousandths.
    const auto key = static_cast<std::int64_t>(std::llround(seconds * rate * 1000.0));
    const std::int64_t frames = key / 1000;
    VETimeStamp t;
    t.rate = rate;
    t.seconds = static_cast<std::int32_t>(frames / rate);
    t.frames = static_cast<std::int32_t>(frames % rate);
    t.thousandths = static_cast<std::int32_t>(key % 1000);
    return t;
}

} // namespace QorVE
