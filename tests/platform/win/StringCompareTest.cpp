/*
 * Pins down the order StrCmpLogicalW gives names: digit runs compare by value, letters without
 * case, and leading zeros break a tie when nothing else differs. A table checks pairs in both
 * directions, null arguments get their own test, and the last test uses the function to sort.
 */
#include "platform/win/StringCompare.h"

#include "platform/win/String.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(StringCompare, LogicalOrderComparesDigitRunsByValueAndIgnoresCase) {
    // The x999... row holds numbers too large for a 64-bit integer. In a01b1 against a1b01 both
    // runs tie by value, and the first run's extra zero decides, giving 1.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int expected;
    } cases[] = {
        {L"clip2", L"clip10", -1},
        {L"clip10", L"clip2", 1},
        {L"clip10", L"clip10", 0},
        {L"Clip2", L"clip2", 0},
        {L"CLIP2.MP4", L"clip10.mp4", -1},
        {L"a9b", L"a10a", -1},
        {L"2", L"10", -1},
        {L"clip", L"clip1", -1},
        {L"clip1", L"clip", 1},
        {L"", L"", 0},
        {L"", L"a", -1},
        {L"1", L"a", -1},
        {L"v1.9", L"v1.10", -1},
        {L"x99999999999999999999999", L"x100000000000000000000000", -1},
        {L"abc", L"abd", -1},
        {L"\u00e9t\u00e92", L"\u00c9T\u00c910", -1},
        // Equal values: fewer leading zeros first, but only when nothing else decides.
        {L"clip1", L"clip01", -1},
        {L"clip01", L"clip1", 1},
        {L"clip007", L"clip7", 1},
        {L"clip01b", L"clip1a", 1},
        {L"a01b1", L"a1b01", 1},
        {L"clip0", L"clip00", -1},
        {L"clip01", L"clip2", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << CString(c.a).ToUtf8() << " vs " << CString(c.b).ToUtf8());
        EXPECT_EQ(StrCmpLogicalW(c.a, c.b), c.expected);
        // Swapping the arguments must negate the result, which std::sort relies on.
        EXPECT_EQ(StrCmpLogicalW(c.b, c.a), -c.expected);
    }
}

TEST(StringCompare, NullIsTakenAsEmpty) {
    EXPECT_EQ(StrCmpLogicalW(nullptr, L""), 0);
    EXPECT_EQ(StrCmpLogicalW(nullptr, L"a"), -1);
    EXPECT_EQ(StrCmpLogicalW(L"a", nullptr), 1);
}

TEST(StringCompare, SortingFileNamesGivesTheShellOrder) {
    std::vector<std::wstring> names = {L"clip10.mp4", L"Clip2.mp4", L"clip1.mp4",
                                       L"clip01.mp4", L"b.mp4",     L"clip2a.mp4"};
    // Clip2.mp4 lands before clip2a.mp4 because, after the equal 2, the dot sorts before the
    // letter.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return StrCmpLogicalW(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b.mp4", L"clip1.mp4", L"clip01.mp4", L"Clip2.mp4",
                                                L"clip2a.mp4", L"clip10.mp4"}));
}

} // namespace
