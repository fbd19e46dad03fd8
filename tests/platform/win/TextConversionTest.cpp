/*
 * Checks conversions between wide text and UTF-8, UTF-16 and Windows-1252, first through the
 * string helpers and then through the two Windows-style calls with caller-supplied buffers. The
 * helper tests fix exact output, round trips and what stands in for input that cannot be
 * converted. The buffer tests fix the returned counts, the size probe and the error codes. Wide
 * text here holds a whole character in one element, so U+1F600 counts as one, not as a surrogate
 * pair.
 */
#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::string_literals;

// Makes bytes readable in a failed comparison: 0xAC becomes "AC ", with a space after the last
// byte too. The unsigned cast matters where char is signed, since a negative value would index
// before the digits.
std::string UpperHex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out += digits[u >> 4];
        out += digits[u & 0xF];
        out += ' ';
    }
    return out;
}

TEST(TextConversion, Utf8RoundTripsEveryPlane) {
    const std::wstring text = L"A \u00e9 \u20ac \u4e2d \U0001F600 \U0010FFFF";
    const std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "A \xc3\xa9 \xe2\x82\xac \xe4\xb8\xad \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf");
    EXPECT_EQ(Utf8ToWide(utf8), text);
    // The s suffix keeps the zero inside the string, so the length is 3; a plain literal would end
    // at "a".
    EXPECT_EQ(Utf8ToWide("a\0b"s), L"a\0b"s);
}

// A cut-off but so far valid sequence gives one replacement, and the byte that broke it is read
// afresh: E2 82 'z' gives U+FFFD and 'z'. Bytes that can never form a character give one each: C0
// cannot lead, and ED does not allow A0 after it, so ED A0 80 gives three.
TEST(TextConversion, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* what;
        std::string input;
        std::wstring expected;
    } cases[] = {
        {"stray continuation byte", "a\x80z", L"a\uFFFDz"},
        {"truncated two-byte character", "a\xc3", L"a\uFFFD"},
        {"truncated three-byte keeps the next character", "\xe2\x82z", L"\uFFFDz"},
        {"overlong slash", "\xc0\xaf", L"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xe0\x80\xaf", L"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead byte", "\xff", L"\uFFFD"},
        {"lead followed by ASCII",
         "\xf0\x9f"
         "A",
         L"\uFFFDA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToWide(c.input), c.expected);
    }
}

TEST(TextConversion, WideTextThatIsNoScalarValueBecomesReplacementInUtf8) {
    // The pair joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
    const std::wstring pair = {L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(WideToUtf8(pair), "a\xf0\x9f\x98\x80"); // a stray UTF-16 pair is joined
    // A low surrogate with no high one before it and a value just past U+10FFFF each turn into EF
    // BF BD, the UTF-8 form of U+FFFD.
    const std::wstring lone = {static_cast<wchar_t>(0xDC00), L'b', static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(WideToUtf8(lone), "\xef\xbf\xbd"
                                "b\xef\xbf\xbd");
}

TEST(TextConversion, Utf16LEBytesAreExactAndRoundTrip) {
    const std::wstring text = L"A\u20ac\U0001F600";
    const std::string bytes = WideToUtf16LEBytes(text);
    // The low byte comes first: U+20AC gives AC 20, and U+1F600 is split into D83D DE00, giving 3D
    // D8 00 DE.
    EXPECT_EQ(UpperHex(bytes), "41 00 AC 20 3D D8 00 DE ");
    EXPECT_EQ(Utf16LEBytesToWide(bytes), text);
    EXPECT_EQ(WideToUtf16(text), u"A\u20ac\U0001F600");
    EXPECT_EQ(Utf16ToWide(u"A\u20ac\U0001F600"), text);
}

// A high surrogate is replaced when no low one follows, and the next unit then gets its own
// chance: in D800 D83D DE00 the first is lost but the other two still join.
TEST(TextConversion, LoneSurrogatesInUtf16NeverReachWideText) {
    struct Case {
        const char* what;
        std::u16string input;
        std::wstring expected;
    } cases[] = {
        {"lone high at end", {u'a', char16_t(0xD800)}, L"a\uFFFD"},
        {"lone low", {char16_t(0xDC00), u'b'}, L"\uFFFDb"},
        {"high then high then low",
         {char16_t(0xD800), char16_t(0xD83D), char16_t(0xDE00)},
         L"\uFFFD\U0001F600"},
        {"reversed pair", {char16_t(0xDE00), char16_t(0xD83D)}, L"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf16ToWide(c.input), c.expected);
    }
    // Of the three bytes, 41 00 makes 'A' and the single 42 left over becomes one replacement.
    EXPECT_EQ(Utf16LEBytesToWide("A\0B"s), L"A\uFFFD"); // half a code unit at the end
}

TEST(TextConversion, Windows1252RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::wstring wide = Windows1252ToWide(all);
    // One element per byte lets the checks below index by byte value, so a wrong size has to stop
    // the test here.
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0x80], L'\u20ac');
    EXPECT_EQ(wide[0x8A], L'\u0160');
    EXPECT_EQ(wide[0x93], L'\u201c');
    EXPECT_EQ(wide[0x9F], L'\u0178');
    // Windows-1252 assigns no character to 0x81; it maps to the control code of the same number,
    // which lets the round trip below give the byte back.
    EXPECT_EQ(wide[0x81], L'\u0081');
    EXPECT_EQ(wide[0xE9], L'\u00e9');
    EXPECT_EQ(WideToWindows1252(wide), all);
}

TEST(TextConversion, CharactersOutsideWindows1252BecomeQuestionMarks) {
    EXPECT_EQ(WideToWindows1252(L"caf\u00e9 \u20ac \u4e2d\U0001F600"), "caf\xe9 \x80 ??");
}

TEST(TextConversion, MinusOneLengthCountsTheTerminator) {
    wchar_t wide[16] = {};
    // Length -1 reads up to the terminator and counts it: four characters plus one. With the
    // explicit length 5, below, the five source bytes give four characters and no terminator is
    // counted.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "caf\xc3\xa9", -1, wide, 16), 5);
    EXPECT_EQ(std::wstring(wide), L"caf\u00e9");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "caf\xc3\xa9", 5, wide, 16), 4);

    char narrow[16] = {};
    // Three ASCII bytes, two for the accented letter and one for the terminator make 6.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"caf\u00e9", -1, narrow, 16, nullptr, nullptr), 6);
    EXPECT_EQ(std::string(narrow), "caf\xc3\xa9");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"caf\u00e9", 4, narrow, 16, nullptr, nullptr), 5);
}

TEST(TextConversion, ZeroDestinationProbesTheSizeNeeded) {
    // The calls run while the array is filled. A -1 source adds one for the terminator, so the
    // euro sign and "!" need 3 + 1 + 1 = 5 bytes in UTF-8 but 1 + 1 + 1 = 3 in Windows-1252.
    struct Case {
        const char* what;
        int actual;
        int expected;
    } cases[] = {
        {"UTF-8 to wide, counted", MultiByteToWideChar(CP_UTF8, 0, "\xe2\x82\xac!", -1, nullptr, 0),
         3},
        {"UTF-8 to wide", MultiByteToWideChar(CP_UTF8, 0, "\xe2\x82\xac!", 4, nullptr, 0), 2},
        {"1252 to wide", MultiByteToWideChar(CP_ACP, 0, "\x80\x80", -1, nullptr, 0), 3},
        {"wide to UTF-8, counted",
         WideCharToMultiByte(CP_UTF8, 0, L"\u20ac!", -1, nullptr, 0, nullptr, nullptr), 5},
        {"wide to 1252, counted",
         WideCharToMultiByte(CP_1252, 0, L"\u20ac!", -1, nullptr, 0, nullptr, nullptr), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(TextConversion, TooSmallDestinationFailsWithInsufficientBuffer) {
    wchar_t wide[3] = {};
    // Clearing the last error first proves that the code read below comes from this call. "abc"
    // needs four places with its terminator, one more than offered.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char narrow[2] = {};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9", 1, narrow, 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9", 1, narrow, 2, nullptr, nullptr), 2);
}

TEST(TextConversion, BadArgumentsFailWithInvalidParameter) {
    wchar_t wide[4] = {};
    struct Case {
        const char* what;
        int actual;
    } cases[] = {
        {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4)},
        {"empty source", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4)},
        {"negative size", MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1)},
        {"unknown code page", MultiByteToWideChar(932, 0, "a", 1, wide, 4)},
        {"null wide source",
         WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, nullptr, 0, nullptr, nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(c.actual, 0);
    }
    // The array's calls all ran before the loop, so one is repeated here to read its error code
    // straight afterwards.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(TextConversion, DefaultCharacterReplacesWhatWindows1252CannotHold) {
    char narrow[8] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a\u4e2db", 3, narrow, 8, "#", &usedDefault), 3);
    EXPECT_EQ(std::string(narrow, 3), "a#b");
    EXPECT_TRUE(usedDefault);

    // The flag is still true from the call above, so this also proves that a conversion without a
    // replacement sets it back to false.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"\u20ac", 1, narrow, 8, nullptr, &usedDefault), 1);
    EXPECT_EQ(narrow[0], '\x80');
    EXPECT_FALSE(usedDefault);
}

} // namespace
