/*
 * Checks continued-fraction approximation, in-place trimming of wide strings and two fixed switch
 * values, mostly through tables of inputs and expected results.
 */
#include "imaging/NumericTextUtilities.h"

#include "imaging/ImagingSwitches.h"

#include <gtest/gtest.h>
#include <numbers>
#include <string>

namespace {

TEST(ApproximateRational, GivesTheLastConvergentWithinTheDenominator) {
    struct Row {
        double x;
        int maxDen;
        int num;
        int den;
    } rows[] = {
        {1.5, 200, 3, 2},
        {0.75, 200, 3, 4},
        {2.0, 200, 2, 1},
        {1.7777777777777777, 200, 16, 9},
        {std::numbers::pi, 200, 355, 113},
        // 22/7 is the convergent below 106; the semiconvergents 25/8 ... 311/99 are never given
        {std::numbers::pi, 105, 22, 7},
        {std::numbers::pi, 1, 3, 1},
        {0.0, 200, 0, 1},
        {1.0 / 3.0, 0, 0, 1}, // a bound below 1 is 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        // Starting from -1, which no row expects, shows that both outputs are written even when
        // the answer is 0/1.
        int num = -1, den = -1;
        ApproximateRational(row.x, row.maxDen, &num, &den);
        EXPECT_EQ(num, row.num);
        EXPECT_EQ(den, row.den);
    }
}

TEST(TrimChars, RemovesSetCharactersAtBothEnds) {
    struct Row {
        const wchar_t* text;
        const wchar_t* expected;
    } rows[] = {
        {L" \r\n word \n", L"word"},
        {L"    ", L""},
        {L"word", L"word"},
        {L"a b", L"a b"},
        {L"", L""},
        {L"\nx", L"x"},
    };
    for (const Row& row : rows) {
        std::wstring text = row.text;
        // The added NUL is an ordinary element, so TrimChars may overwrite it while editing the
        // buffer. Trimming in place does not change size(), hence the comparison through c_str(),
        // which ends at the first NUL.
        text.push_back(L'\0');
        TrimChars(text.data(), L" \r\n");
        EXPECT_STREQ(text.c_str(), row.expected);
    }
}

TEST(ImagingSwitch, FixedValues) {
    EXPECT_EQ(GetImagingSwitch(93), 1);
    EXPECT_EQ(GetImagingSwitch(50), 0);
}

} // namespace
