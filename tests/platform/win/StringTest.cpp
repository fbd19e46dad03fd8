/*
 * Exercises CString's slicing, searching, editing, trimming, tokenizing, raw buffer access, case
 * mapping, comparison and conversions. Many tests are tables whose rows are computed while the
 * table is built and then checked in a loop under a trace that names the failing row. Others run a
 * sequence of edits on one string, where each step starts from the text the step before left, so
 * their lines cannot be reordered. One test switches the process locale for a moment and puts it
 * back.
 */
#include "platform/win/String.h"

#include <clocale>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

TEST(String, LeftMidAndRightClampCountsAndPositions) {
    // A negative start moves to 0 without shortening the count: Mid(-1, 3) gives abc, not ab.
    // Negative counts give an empty string, and counts past the end stop at the end.
    const CString text(L"abcdef");
    struct Case {
        const char* what;
        CString actual;
        const wchar_t* expected;
    } cases[] = {
        {"Left(3)", text.Left(3), L"abc"},        {"Left(0)", text.Left(0), L""},
        {"Left(-2)", text.Left(-2), L""},         {"Left(99)", text.Left(99), L"abcdef"},
        {"Right(2)", text.Right(2), L"ef"},       {"Right(-1)", text.Right(-1), L""},
        {"Right(99)", text.Right(99), L"abcdef"}, {"Mid(2)", text.Mid(2), L"cdef"},
        {"Mid(-3)", text.Mid(-3), L"abcdef"},     {"Mid(6)", text.Mid(6), L""},
        {"Mid(99)", text.Mid(99), L""},           {"Mid(1,2)", text.Mid(1, 2), L"bc"},
        {"Mid(4,99)", text.Mid(4, 99), L"ef"},    {"Mid(-1,3)", text.Mid(-1, 3), L"abc"},
        {"Mid(2,-1)", text.Mid(2, -1), L""},      {"Mid(10,2)", text.Mid(10, 2), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual.str(), c.expected);
    }
}

TEST(String, FindAndReverseFindReturnMinusOneWhenAbsent) {
    // The dots sit at 4 and 9. Searching for p from 4 skips the one at 3 and finds 5. Unlike Mid,
    // Find does not clamp a negative start but reports -1. Empty text is found at 0, while null
    // text is not found.
    const CString text(L"clip.part.mp4");
    struct Case {
        const char* what;
        int actual;
        int expected;
    } cases[] = {
        {"Find char", text.Find(L'.'), 4},
        {"Find char from after it", text.Find(L'.', 5), 9},
        {"Find char absent", text.Find(L'x'), -1},
        {"Find char negative start", text.Find(L'c', -1), -1},
        {"Find char start past end", text.Find(L'c', 50), -1},
        {"Find text", text.Find(L"part"), 5},
        {"Find text from", text.Find(L"p", 4), 5},
        {"Find text absent", text.Find(L"avi"), -1},
        {"Find text past end", text.Find(L"mp4", 50), -1},
        {"Find empty text", text.Find(L""), 0},
        {"Find null text", text.Find(static_cast<const wchar_t*>(nullptr)), -1},
        {"ReverseFind", text.ReverseFind(L'.'), 9},
        {"ReverseFind absent", text.ReverseFind(L'/'), -1},
        {"FindOneOf", text.FindOneOf(L"/.\\"), 4},
        {"FindOneOf absent", text.FindOneOf(L"/\\"), -1},
        {"FindOneOf empty set", text.FindOneOf(L""), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(String, ReplaceAndRemoveReturnHowManyChanged) {
    CString text(L"a\\nb\\nc");
    EXPECT_EQ(text.Replace(L"\\n", L"\n"), 2);
    EXPECT_EQ(text.str(), L"a\nb\nc");

    // The matches are at 0 and 2. The inserted a is not searched again, or the result would shrink
    // further than aa.
    CString repeated(L"aaaa");
    EXPECT_EQ(repeated.Replace(L"aa", L"a"), 2); // left to right, never overlapping
    EXPECT_EQ(repeated.str(), L"aa");

    // The replacement contains the pattern, so searching the inserted text again would not end.
    CString growing(L"xx");
    EXPECT_EQ(growing.Replace(L"x", L"xx"), 2);
    EXPECT_EQ(growing.str(), L"xxxx");

    // A null replacement deletes the matches, just as an empty one would.
    CString removed(L"a-b-c");
    EXPECT_EQ(removed.Replace(L"-", nullptr), 2);
    EXPECT_EQ(removed.str(), L"abc");

    // An empty pattern matches nothing and leaves the text alone, rather than matching between
    // characters.
    CString untouched(L"abc");
    EXPECT_EQ(untouched.Replace(L"", L"x"), 0);
    EXPECT_EQ(untouched.Replace(L"z", L"x"), 0);
    EXPECT_EQ(untouched.str(), L"abc");

    CString chars(L"a.b.c");
    EXPECT_EQ(chars.Replace(L'.', L'/'), 2);
    EXPECT_EQ(chars.str(), L"a/b/c");
    // The text holds two slashes, yet replacing a character with itself counts as no change.
    EXPECT_EQ(chars.Replace(L'/', L'/'), 0);

    CString spaced(L" a b ");
    EXPECT_EQ(spaced.Remove(L' '), 3);
    EXPECT_EQ(spaced.str(), L"ab");
}

TEST(String, InsertAndDeleteClampAndReturnTheNewLength) {
    // The text goes ace, abce, abcefg, _abcefg, then abcefg, abc and bc. Delete(-2, 1) removes the
    // first character, as the position is clamped to 0. The last two calls change nothing and
    // still return the length, 2.
    CString text(L"ace");
    EXPECT_EQ(text.Insert(1, L'b'), 4);
    EXPECT_EQ(text.Insert(99, L"fg"), 6);
    EXPECT_EQ(text.Insert(-5, L'_'), 7);
    EXPECT_EQ(text.str(), L"_abcefg");
    EXPECT_EQ(text.Delete(0), 6);
    EXPECT_EQ(text.Delete(3, 99), 3);
    EXPECT_EQ(text.Delete(-2, 1), 2);
    EXPECT_EQ(text.Delete(10, 1), 2);
    EXPECT_EQ(text.Delete(0, -1), 2);
    EXPECT_EQ(text.str(), L"bc");
}

TEST(String, TrimVariantsRemoveOnlyFromTheirEnds) {
    // Without an argument, trimming covers Unicode white space such as U+3000 as well as tabs and
    // line ends. A set is a list of single characters to strip in whatever order they occur, and
    // an empty set strips nothing.
    struct Case {
        const char* what;
        CString actual;
        const wchar_t* expected;
    } cases[] = {
        {"Trim", CString(L" \t a b \r\n").Trim(), L"a b"},
        {"TrimLeft", CString(L"  a b  ").TrimLeft(), L"a b  "},
        {"TrimRight", CString(L"  a b  ").TrimRight(), L"  a b"},
        {"Trim ideographic space", CString(L"\u3000a\u3000").Trim(), L"a"},
        {"Trim char", CString(L"--a-b--").Trim(L'-'), L"a-b"},
        {"TrimLeft char", CString(L"00120").TrimLeft(L'0'), L"120"},
        {"TrimRight char", CString(L"1.500").TrimRight(L'0'), L"1.5"},
        {"Trim set", CString(L"\"'a'\"").Trim(L"\"'"), L"a"},
        {"TrimRight set", CString(L"path/\\").TrimRight(L"/\\"), L"path"},
        {"TrimLeft set", CString(L"/\\path").TrimLeft(L"/\\"), L"path"},
        {"Trim all", CString(L"   ").Trim(), L""},
        {"Trim empty set", CString(L" a ").Trim(L""), L" a "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual.str(), c.expected);
    }
}

TEST(String, TokenizeWalksTokensSkippingRunsOfDelimiters) {
    const CString text(L";a;;bc; d;");
    std::vector<std::wstring> tokens;
    int position = 0;
    // The loop ends on position, not on an empty token: Tokenize sets it to -1 once no token is
    // left. The leading, doubled and trailing semicolons therefore yield no empty entries, while
    // the space before d is kept.
    for (CString token = text.Tokenize(L";", position); position != -1;
         token = text.Tokenize(L";", position)) {
        tokens.push_back(token.str());
    }
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"bc", L" d"}));

    // Without delimiters the whole text is one token. The first call moves start past it, so the
    // second finds nothing and sets -1.
    int start = 0;
    EXPECT_EQ(CString(L"abc").Tokenize(L"", start).str(), L"abc");
    EXPECT_TRUE(CString(L"abc").Tokenize(L"", start).IsEmpty());
    EXPECT_EQ(start, -1);

    // A negative start counts as a finished walk, so no token comes back even though the text has
    // one.
    start = -3;
    EXPECT_TRUE(CString(L"abc").Tokenize(L",", start).IsEmpty());
    EXPECT_EQ(start, -1);
}

TEST(String, SpanIncludingAndExcludingTakeTheLeadingRun) {
    // When no character qualifies, SpanIncluding is empty; when no stop character occurs,
    // SpanExcluding returns the whole text.
    EXPECT_EQ(CString(L"123abc").SpanIncluding(L"0123456789").str(), L"123");
    EXPECT_EQ(CString(L"abc").SpanIncluding(L"0123456789").str(), L"");
    EXPECT_EQ(CString(L"name=value").SpanExcluding(L"=").str(), L"name");
    EXPECT_EQ(CString(L"name").SpanExcluding(L"=").str(), L"name");
}

TEST(String, ReleaseBufferTakesTheLengthUpToTheFirstNull) {
    CString text(L"old text");
    // Writing through the buffer does not update the string's length. ReleaseBuffer does that by
    // looking for the terminator, which wcscpy has written here.
    wchar_t* buffer = text.GetBuffer(260);
    std::wcscpy(buffer, L"/home/user/clip.mp4");
    text.ReleaseBuffer();
    EXPECT_EQ(text.str(), L"/home/user/clip.mp4");

    buffer = text.GetBuffer();
    // Index 5 is the slash after /home, so the text is cut there.
    buffer[5] = L'\0';
    text.ReleaseBuffer();
    EXPECT_EQ(text.str(), L"/home");

    buffer = text.GetBuffer(10);
    buffer[0] = L'H';
    // An explicit length needs no terminator: /home has become Hhome, and its first 3 characters
    // are kept.
    text.ReleaseBuffer(3);
    EXPECT_EQ(text.str(), L"Hho");

    // The length becomes 2 at once, leaving Hh, and the write then turns it into Hi.
    buffer = text.GetBufferSetLength(2);
    buffer[1] = L'i';
    text.ReleaseBuffer();
    EXPECT_EQ(text.str(), L"Hi");
}

TEST(String, GetBufferKeepsTheTextAndLeavesRoomForATerminator) {
    CString text(L"abc");
    wchar_t* buffer = text.GetBuffer(8);
    EXPECT_EQ(std::wstring(buffer, 3), L"abc");
    // Index 8 lies past the end of abc, whose own terminator at index 3 still decides the length.
    buffer[8] = L'\0'; // minLength characters plus a terminator fit
    text.ReleaseBuffer();
    EXPECT_EQ(text.str(), L"abc");
}

TEST(String, CaseMappingIsUnicodeWhateverTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C"); // towlower alone would leave non-ASCII letters alone here
    CString lower(L"CLIP \u00c4\u00d6\u0391 File.MP4");
    lower.MakeLower();
    CString upper(L"stra\u00dfe \u00e9t\u00e9");
    upper.MakeUpper();
    const int noCase = CString(L"\u00c9T\u00c9").CompareNoCase(L"\u00e9t\u00e9");
    // Restored before the checks, so that their output and the tests that follow run under the
    // earlier locale.
    std::setlocale(LC_CTYPE, previous.c_str());

    EXPECT_EQ(lower.str(), L"clip \u00e4\u00f6\u03b1 file.mp4");
    EXPECT_EQ(upper.str(), L"STRA\u00dfE \u00c9T\u00c9"); // no one-to-many mapping
    EXPECT_EQ(noCase, 0);
}

TEST(String, CompareAndCompareNoCaseOrderLikeTheRuntime) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int compare;
        int noCase;
    } cases[] = {
        {L"abc", L"abc", 0, 0},   {L"abc", L"ABC", 1, 0},  {L"Arial", L"arial", -1, 0},
        {L"abc", L"abd", -1, -1}, {L"ab", L"abc", -1, -1}, {L"abc", L"ab", 1, 1},
        {L"B", L"a", -1, 1},      {L"", L"", 0, 0},        {L"", L"a", -1, -1},
        {L"MP4", L"mp3", -1, 1},
    };
    // Reduces results to their sign, so the tests do not depend on how large a nonzero result is.
    // MP4 against mp3 shows both orders: M sorts before m by code, but without case 4 against 3
    // decides.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << CString(c.a).ToUtf8() << " vs " << CString(c.b).ToUtf8());
        EXPECT_EQ(sign(CString(c.a).Compare(c.b)), c.compare);
        EXPECT_EQ(sign(CString(c.a).CompareNoCase(c.b)), c.noCase);
    }
    EXPECT_EQ(sign(CString(L"a").CompareNoCase(nullptr)), 1);
}

TEST(String, ConstructorsAndConcatenation) {
    EXPECT_EQ(CString(L"abcdef", 3).str(), L"abc");
    EXPECT_EQ(CString(L"abc", -1).str(), L"");
    EXPECT_EQ(CString(L'-', 3).str(), L"---");
    EXPECT_EQ(CString(L'-', 0).str(), L"");
    // The casts choose between the wide and the narrow constructor, since a bare nullptr would fit
    // both.
    EXPECT_EQ(CString(static_cast<const wchar_t*>(nullptr)).str(), L"");
    EXPECT_EQ(CString(static_cast<const char*>(nullptr)).str(), L"");
    // Narrow text is read as UTF-8. The four bytes of U+1F3AC become a single wchar_t, which is
    // why its length below is 1.
    EXPECT_EQ(CString("caf\xc3\xa9 \xf0\x9f\x8e\xac").str(), L"caf\u00e9 \U0001F3AC");
    EXPECT_EQ(CString(L"caf\u00e9 \U0001F3AC").ToUtf8(), "caf\xc3\xa9 \xf0\x9f\x8e\xac");
    EXPECT_EQ(CString(L"\U0001F3AC").GetLength(), 1);

    const CString joined = L"a" + CString(L"b") + L'c' + L"d";
    EXPECT_EQ(joined.str(), L"abcd");
    EXPECT_TRUE(joined == L"abcd");
    EXPECT_TRUE(CString(L"a") < CString(L"b"));

    CString appended;
    // Only x is taken from xy, and the null append adds nothing, leaving xz after the last step.
    appended.Append(L"xy", 1);
    appended.Append(nullptr);
    appended += L'z';
    EXPECT_EQ(appended.str(), L"xz");
    EXPECT_EQ(CString(L"abc").MakeReverse().str(), L"cba");

    // Equal strings must also hash alike, or the two copies of a would both be kept.
    const std::unordered_set<CString> set{CString(L"a"), CString(L"a"), CString(L"b")};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
