#include "platform/win/CheckedNumber.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t kMin = INT64_MIN, kMax = INT64_MAX;

struct Case {
    const wchar_t* text;
    std::int64_t lowest, highest;
    std::optional<std::int64_t> leading, whole;
};

const Case kCases[] = {
    {L"42", kMin, kMax, 42, 42},
    {L"007", kMin, kMax, 7, 7},
    {L"-17", kMin, kMax, -17, -17},
    // Signs: the leading form takes one of either, the whole form a minus alone.
    {L"+5", kMin, kMax, 5, std::nullopt},
    {L"--5", kMin, kMax, 0, std::nullopt},
    {L"-", kMin, kMax, 0, std::nullopt},
    // Junk: the leading form stops at it, the whole form refuses it.
    {L"  \t-17xyz", kMin, kMax, -17, std::nullopt},
    {L" 5", kMin, kMax, 5, std::nullopt},
    {L"5 ", kMin, kMax, 5, std::nullopt},
    {L"2x", kMin, kMax, 2, std::nullopt},
    {L"0x2", kMin, kMax, 0, std::nullopt},
    {L"12 34", kMin, kMax, 12, std::nullopt},
    {L"abc", kMin, kMax, 0, std::nullopt},
    {L"", kMin, kMax, 0, std::nullopt},
    // The ends of 64 bits, and one past them.
    {L"9223372036854775807", kMin, kMax, kMax, kMax},
    {L"9223372036854775808", kMin, kMax, std::nullopt, std::nullopt},
    {L"-9223372036854775808", kMin, kMax, kMin, kMin},
    {L"-9223372036854775809", kMin, kMax, std::nullopt, std::nullopt},
    {L"99999999999999999999", kMin, kMax, std::nullopt, std::nullopt},
    {L"-00000000000000000000009223372036854775808", kMin, kMax, kMin, kMin},
    // The caller's range, at both of its ends.
    {L"2147483647", 1, INT32_MAX, INT32_MAX, INT32_MAX},
    {L"2147483648", 1, INT32_MAX, std::nullopt, std::nullopt},
    {L"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN},
    {L"-2147483649", INT32_MIN, INT32_MAX, std::nullopt, std::nullopt},
    {L"0", 1, INT32_MAX, std::nullopt, std::nullopt},
    {L"-1", 1, INT32_MAX, std::nullopt, std::nullopt},
    {L"3", 5, 10, std::nullopt, std::nullopt},
    {L"-3", -10, -5, std::nullopt, std::nullopt},
    {L"-7", -10, -5, -7, -7},
    {L"x", 1, 10, std::nullopt, std::nullopt}, // no digits read as 0, which is outside
    {L"4", 0, 3, std::nullopt, std::nullopt},
};

TEST(CheckedNumber, BothFormsReadTheirNumberAndRefuseWhatDoesNotFit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::wstring(L"\"") + c.text + L"\" in [" + std::to_wstring(c.lowest) + L", " +
                     std::to_wstring(c.highest) + L"]");
        EXPECT_EQ(ReadLeadingDecimal(c.text, c.lowest, c.highest), c.leading);
        EXPECT_EQ(ReadWholeDecimal(c.text, c.lowest, c.highest), c.whole);
    }
}

} // namespace
