// CTimeStamp: a timeline instant or length as whole seconds, frames within the second,
// thousandths of a frame and the frame rate they count at.
#pragma once

#include <cstdint>

// A plain value of four signed 32-bit fields, copied field by field. Any values are accepted;
// Add, Subtract and Minus leave their result normalised (|frames| < rate, |thousandths| < 1000,
// every field carrying the sign of the whole). A rate of 0 is not a valid time: every time made
// from nothing is at 30 per second.
struct CTimeStamp {
    std::int32_t seconds = 0;
    std::int32_t frames = 0;
    std::int32_t thousandths = 0;
    std::int32_t rate = 30;

    constexpr CTimeStamp() noexcept = default;
    constexpr CTimeStamp(std::int32_t s, std::int32_t f, std::int32_t t = 0,
                         std::int32_t r = 30) noexcept
        : seconds(s), frames(f), thousandths(t), rate(r) {}

    // One frame at 30 per second, the unit step of trims and minimum lengths.
    static constexpr CTimeStamp OneFrame() noexcept { return CTimeStamp(0, 1); }

    // Thousandths of a frame at the time's own rate: the ordering key of same-rate times.
    constexpr std::int64_t Key() const noexcept {
        return (static_cast<std::int64_t>(rate) * seconds + frames) * 1000 + thousandths;
    }

    // The operand at this time's rate. A different rate drops the operand's fraction of a frame
    // (2 s 12 frames at 25 becomes 2 s 14 frames at 30); the same rate keeps it unchanged.
    CTimeStamp ConvertedToRateOf(const CTimeStamp& other) const noexcept;

    // Compare instants across rates: the operand is first converted to this rate.
    bool IsAfter(const CTimeStamp& other) const noexcept;
    bool IsBefore(const CTimeStamp& other) const noexcept;
    // This length over the operand's; a zero operand gives a non-finite result.
    double RatioTo(const CTimeStamp& other) const noexcept;

    // In place: this becomes the normalised sum (difference) at its own rate; out receives a
    // copy and is returned.
    CTimeStamp& Add(CTimeStamp& out, const CTimeStamp& other) noexcept;
    CTimeStamp& Subtract(CTimeStamp& out, const CTimeStamp& other) noexcept;
    // The normalised difference into out; this is left unchanged.
    CTimeStamp& Minus(CTimeStamp& out, const CTimeStamp& other) const noexcept;

    // In place: this becomes its remainder modulo the divisor (converted to this rate first),
    // taken on the thousandths counts; out receives a copy and is returned. A divisor of no
    // length leaves this unchanged.
    CTimeStamp& Modulo(CTimeStamp& out, const CTimeStamp& divisor) noexcept;

    // Value forms of the three above, for expressions that want a result and no receiver change.
    CTimeStamp Plus(const CTimeStamp& other) const noexcept;
    CTimeStamp Minus(const CTimeStamp& other) const noexcept;

    // Whole frames: 500 thousandths and more round up (carrying into seconds), less is dropped,
    // negative thousandths included.
    static CTimeStamp RoundToFrame(const CTimeStamp& time) noexcept;

    // Splits a count of thousandths of a frame at the given rate into normalised fields.
    static CTimeStamp FromKey(std::int64_t key, std::int32_t rate) noexcept;

    // Project-file frame count: rate x seconds + frames of the time itself (thousandths
    // dropped), saturated to 32 bits. It is read back at 30 per second, with thousandths 0,
    // limited to +-kMaxReadFrameCount.
    std::int32_t ToFrameCount() const noexcept;
    static CTimeStamp FromFrameCount(std::int32_t count) noexcept;
    // Project-file thousandths count (freeze frames), read back at 30 per second.
    std::int64_t ToThousandthsCount() const noexcept { return Key(); }
    static CTimeStamp FromThousandthsCount(std::int64_t count) noexcept;

    // Field-by-field equality: the same instant at two rates is not equal under this test.
    friend constexpr bool operator==(const CTimeStamp&, const CTimeStamp&) noexcept = default;
};

// The nearest 32-bit value (NaN gives 0): conversions of times near the limits saturate.
std::int32_t SaturatedInt32(std::int64_t value) noexcept;
std::int32_t SaturatedInt32(double value) noexcept;

// The largest frame count a project file's time is read with: a clip's begin plus its length
// then still fits the 32-bit count it is written back as.
constexpr std::int32_t kMaxReadFrameCount = 0x3FFFFFFF;
// The count limited to +-kMaxReadFrameCount.
std::int32_t ClampedReadFrameCount(std::int32_t count) noexcept;
