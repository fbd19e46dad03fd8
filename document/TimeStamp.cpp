/*
 * Compares, adds, subtracts and divides times, and converts them to and from frame counts.
 * Operations on two times first bring the operand to the receiver's rate with ConvertedToRateOf,
 * then work on Key, one 64-bit count of thousandths of a frame. FromKey splits a result back into
 * fields. Large values are narrowed through SaturatedInt32, so they stop at the 32-bit limits
 * instead of wrapping.
 */
#include "document/TimeStamp.h"

#include <cmath>
#include <limits>

std::int32_t SaturatedInt32(std::int64_t value) noexcept {
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
}

std::int32_t SaturatedInt32(double value) noexcept {
    // Comparisons with NaN are false, so it would get past the limits below and reach a cast that
    // is undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
}

CTimeStamp CTimeStamp::ConvertedToRateOf(const CTimeStamp& other) const noexcept {
    if (other.rate == rate)
        return other;
    // Converted times must match the values the stored projects were made with: the same
    // steps as ever, widened so that fields near their limits saturate instead of overflowing.
    const std::int64_t numerator =
        static_cast<std::int64_t>(other.frames) * 1000 + other.thousandths;
    const std::int64_t denominator = static_cast<std::int64_t>(other.rate) * 1000;
    // For 2 s 12 frames at 25 this is 12000 / 25000 + 2 = 2.48 s; at a rate of 30 the 0.48 s
    // become 14.4, cut to 14 frames.
    const double x =
        static_cast<double>(numerator) / static_cast<double>(denominator) + other.seconds;
    const std::int32_t wholeSeconds = SaturatedInt32(x);
    const std::int32_t wholeFrames = SaturatedInt32((x - wholeSeconds) * rate);
    return CTimeStamp(wholeSeconds, wholeFrames, 0, rate);
}

// Across rates the answer can depend on the receiver, because the conversion drops part of a
// frame: 2 s 12 frames at 25 is after 2 s 14 frames at 30, yet the latter is not before the
// former.
bool CTimeStamp::IsAfter(const CTimeStamp& other) const noexcept {
    return Key() > ConvertedToRateOf(other).Key();
}

bool CTimeStamp::IsBefore(const CTimeStamp& other) const noexcept {
    return Key() < ConvertedToRateOf(other).Key();
}

double CTimeStamp::RatioTo(const CTimeStamp& other) const noexcept {
    return static_cast<double>(Key()) / static_cast<double>(ConvertedToRateOf(other).Key());
}

// Division truncates towards zero, so all fields take the key's sign: -45500 at 30 gives -1 s, -15
// frames and -500 thousandths. The rate must not be 0.
CTimeStamp CTimeStamp::FromKey(std::int64_t key, std::int32_t r) noexcept {
    const std::int64_t perSecond = static_cast<std::int64_t>(r) * 1000;
    const std::int64_t wholeSeconds = key / perSecond;
    const std::int64_t remainder = key - wholeSeconds * perSecond;
    const std::int64_t wholeFrames = remainder / 1000;
    // Beyond the seconds field the time stays at its limit.
    if (wholeSeconds != SaturatedInt32(wholeSeconds))
        return CTimeStamp(SaturatedInt32(wholeSeconds), 0, 0, r);
    return CTimeStamp(static_cast<std::int32_t>(wholeSeconds),
                      static_cast<std::int32_t>(wholeFrames),
                      static_cast<std::int32_t>(remainder - wholeFrames * 1000), r);
}

// The sum is complete before anything is written, and out is written last, so other may be the
// same object as this or out.
CTimeStamp& CTimeStamp::Add(CTimeStamp& out, const CTimeStamp& other) noexcept {
    *this = FromKey(Key() + ConvertedToRateOf(other).Key(), rate);
    out = *this;
    return out;
}

CTimeStamp& CTimeStamp::Subtract(CTimeStamp& out, const CTimeStamp& other) noexcept {
    *this = FromKey(Key() - ConvertedToRateOf(other).Key(), rate);
    out = *this;
    return out;
}

CTimeStamp& CTimeStamp::Minus(CTimeStamp& out, const CTimeStamp& other) const noexcept {
    CTimeStamp copy = *this;
    return copy.Subtract(out, other);
}

CTimeStamp CTimeStamp::Plus(const CTimeStamp& other) const noexcept {
    CTimeStamp copy = *this;
    CTimeStamp result;
    return copy.Add(result, other);
}

CTimeStamp CTimeStamp::Minus(const CTimeStamp& other) const noexcept {
    CTimeStamp result;
    return Minus(result, other);
}

CTimeStamp CTimeStamp::RoundToFrame(const CTimeStamp& time) noexcept {
    std::int32_t s = time.seconds;
    std::int32_t f = time.frames;
    if (time.thousandths >= 500) {
        ++f;
        // 1 s 29 frames 600 thousandths at 30 becomes 2 s 0 frames. The carry needs frames to hit
        // the rate exactly, so the input should be normalised.
        if (f == time.rate) {
            f = 0;
            ++s;
        }
    }
    return CTimeStamp(s, f, 0, time.rate);
}

std::int32_t CTimeStamp::ToFrameCount() const noexcept {
    return SaturatedInt32(static_cast<std::int64_t>(rate) * seconds + frames);
}

std::int32_t ClampedReadFrameCount(std::int32_t count) noexcept {
    return count < -kMaxReadFrameCount  ? -kMaxReadFrameCount
           : count > kMaxReadFrameCount ? kMaxReadFrameCount
                                        : count;
}

CTimeStamp CTimeStamp::FromFrameCount(std::int32_t count) noexcept {
    count = ClampedReadFrameCount(count);
    return CTimeStamp(count / 30, count % 30, 0, 30);
}

CTimeStamp CTimeStamp::FromThousandthsCount(std::int64_t count) noexcept {
    // 95250 gives 95 whole frames, hence 3 s, 5 frames and 250 thousandths.
    const std::int64_t q = count / 1000;
    const std::int64_t s = q / 30;
    if (s != SaturatedInt32(s))
        return CTimeStamp(SaturatedInt32(s), 0, 0, 30);
    return CTimeStamp(static_cast<std::int32_t>(s), static_cast<std::int32_t>(q - s * 30),
                      static_cast<std::int32_t>(count - q * 1000), 30);
}

CTimeStamp& CTimeStamp::Modulo(CTimeStamp& out, const CTimeStamp& divisor) noexcept {
    const std::int64_t d = ConvertedToRateOf(divisor).Key();
    // An integer remainder by zero is undefined. Otherwise the result keeps the receiver's sign:
    // -45000 modulo 30000 leaves -15000, or -15 frames.
    if (d != 0)
        *this = FromKey(Key() % d, rate);
    out = *this;
    return out;
}
