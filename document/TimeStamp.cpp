#include "document/TimeStamp.h"

CTimeStamp CTimeStamp::ConvertedToRateOf(const CTimeStamp& other) const noexcept {
    if (other.rate == rate)
        return other;
    // The numerator and denominator are 32-bit on purpose: converted times must match the
    // values the stored projects were made with.
    const std::int32_t numerator = other.frames * 1000 + other.thousandths;
    const std::int32_t denominator = other.rate * 1000;
    const double x = static_cast<double>(numerator) / denominator + other.seconds;
    const auto wholeSeconds = static_cast<std::int32_t>(x);
    const auto wholeFrames = static_cast<std::int32_t>((x - wholeSeconds) * rate);
    return CTimeStamp(wholeSeconds, wholeFrames, 0, rate);
}

bool CTimeStamp::IsAfter(const CTimeStamp& other) const noexcept {
    return Key() > ConvertedToRateOf(other).Key();
}

bool CTimeStamp::IsBefore(const CTimeStamp& other) const noexcept {
    return Key() < ConvertedToRateOf(other).Key();
}

double CTimeStamp::RatioTo(const CTimeStamp& other) const noexcept {
    return static_cast<double>(Key()) / static_cast<double>(ConvertedToRateOf(other).Key());
}

CTimeStamp CTimeStamp::FromKey(std::int64_t key, std::int32_t r) noexcept {
    const std::int64_t perSecond = static_cast<std::int64_t>(r) * 1000;
    const std::int64_t wholeSeconds = key / perSecond;
    const std::int64_t remainder = key - wholeSeconds * perSecond;
    const std::int64_t wholeFrames = remainder / 1000;
    return CTimeStamp(static_cast<std::int32_t>(wholeSeconds),
                      static_cast<std::int32_t>(wholeFrames),
                      static_cast<std::int32_t>(remainder - wholeFrames * 1000), r);
}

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
        if (f == time.rate) {
            f = 0;
            ++s;
        }
    }
    return CTimeStamp(s, f, 0, time.rate);
}

std::int32_t CTimeStamp::ToFrameCount() const noexcept {
    return rate * seconds + frames;
}

CTimeStamp CTimeStamp::FromFrameCount(std::int32_t count) noexcept {
    return CTimeStamp(count / 30, count % 30, 0, 30);
}

CTimeStamp CTimeStamp::FromThousandthsCount(std::int64_t count) noexcept {
    const std::int64_t q = count / 1000;
    const std::int64_t s = q / 30;
    return CTimeStamp(static_cast<std::int32_t>(s), static_cast<std::int32_t>(q - s * 30),
                      static_cast<std::int32_t>(count - q * 1000), 30);
}
