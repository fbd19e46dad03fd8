/*
 * Checks the printf-style formatter behind FormatString, Format and AppendFormat against fixed
 * wide texts that follow the Windows rules. Most tests build a table of FormatCase rows and hand
 * it to ExpectAll, which compares text that is already formatted. Tests that look at a length, a
 * side effect or the string's own buffer call the formatter directly. One test changes the
 * process's numeric locale through CommaLocale, whose destructor puts it back before the next test
 * runs.
 */
#include "platform/win/String.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// One row of a table. The text is formatted while the table is being built, so every call of a
// table has finished before ExpectAll compares its first row.
struct FormatCase {
    const char* what;
    CString actual;
    std::wstring expected;
};

void ExpectAll(std::initializer_list<FormatCase> cases) {
    for (const auto& c : cases) {
        // Names the row in a failure message. EXPECT_EQ does not stop the loop, so one wrong row
        // does not hide those after it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual.str(), c.expected);
    }
}

TEST(Format, FormatsUsedByTheEditorGiveTheWindowsResults) {
    // Above INT_MAX, so %d reads the same 32 bits as 3000000000 - 4294967296 = -1294967296.
    const DWORD ticksPast2To31 = 3000000000u;
    // Precision counts digits and leaves out the sign: %.2d turns -1 into -01, three characters,
    // which is why the first time code holds "-01".
    ExpectAll({
        {"time code of minus one second", FormatString(L"%.1d:%.2d:%.2d;%.2d", 0, 0, -1, 0),
         L"0:00:-01;00"},
        {"time code", FormatString(L"%.1d:%.2d:%.2d;%.2d", 1, 2, 3, 4), L"1:02:03;04"},
        {"thousands group", FormatString(L"%d,%.3d", 12, 5), L"12,005"},
        {"two decimals", FormatString(L"%.2f", 3.14159), L"3.14"},
        {"two decimals negative", FormatString(L"%.2f", -0.5), L"-0.50"},
        {"caption time", FormatString(L"%02i:%02i:%02i;%02i", 1, 2, 3, 4), L"01:02:03;04"},
        {"speed factor", FormatString(L" %.2lfx", 1.5), L" 1.50x"},
        {"key text", FormatString(L"%d:%d:%d", 7, 0, 12345), L"7:0:12345"},
        {"tick count past 2^31 reads as signed", FormatString(L"%d:%d:%d", 1, 2, ticksPast2To31),
         L"1:2:-1294967296"},
        {"seconds since 1970", FormatString(L"%u", 4000000000u), L"4000000000"},
        {"percent tooltip", FormatString(L"%d%%", 50), L"50%"},
        {"registry value name", FormatString(L"LUTFile%d", 3), L"LUTFile3"},
        {"colour hex", FormatString(L"%02X%02X%02X", 255, 8, 171), L"FF08AB"},
        {"display area", FormatString(L" (%dx%d)", 1920, 1080), L" (1920x1080)"},
        {"track name", FormatString(L" %d", 2), L" 2"},
        {"default folder", FormatString(L"%s/Qor Systems", L"/home/u"), L"/home/u/Qor Systems"},
    });
}

TEST(Format, StringAndCharacterConversionsFollowTheWindowsWidths) {
    // In a wide format of standard C %s takes a narrow string; here it takes a wide one, and %S or
    // %hs takes the narrow one. Narrow bytes are decoded as UTF-8, so \xc3\xaf becomes the single
    // character U+00EF. The null rows need their casts, as the pointer's type tells wide from
    // narrow.
    ExpectAll({
        {"%s is wide", FormatString(L"[%s]", L"h\u00e9llo \U0001F600"), L"[h\u00e9llo \U0001F600]"},
        {"%ls is wide", FormatString(L"[%ls]", L"wide"), L"[wide]"},
        {"%ws is wide", FormatString(L"[%ws]", L"wide"), L"[wide]"},
        {"%S is narrow UTF-8", FormatString(L"[%S]", "na\xc3\xafve"), L"[na\u00efve]"},
        {"%hs is narrow UTF-8", FormatString(L"[%hs]", "\xc3\xb1"), L"[\u00f1]"},
        {"%c is wide", FormatString(L"[%c]", L'\u20ac'), L"[\u20ac]"},
        {"%lc is wide", FormatString(L"[%lc]", L'\u00e9'), L"[\u00e9]"},
        {"%hc is narrow", FormatString(L"[%hc]", 'A'), L"[A]"},
        {"%C is narrow", FormatString(L"[%C]", 'z'), L"[z]"},
        {"null wide string", FormatString(L"[%s]", static_cast<const wchar_t*>(nullptr)),
         L"[(null)]"},
        {"null narrow string", FormatString(L"[%S]", static_cast<const char*>(nullptr)),
         L"[(null)]"},
        {"width", FormatString(L"[%6s]", L"ab"), L"[    ab]"},
        {"left in width", FormatString(L"[%-6s]", L"ab"), L"[ab    ]"},
        {"precision cuts", FormatString(L"[%.3s]", L"abcdef"), L"[abc]"},
        {"zero pads a string", FormatString(L"[%05s]", L"ab"), L"[000ab]"},
        {"character in width", FormatString(L"[%3c]", L'x'), L"[  x]"},
    });
}

TEST(Format, IntegerSizesReadTheArgumentsWindowsPasses) {
    const INT64 big = INT64_MIN;
    const UINT64 huge = UINT64_MAX;
    const LONG negative = -5;
    const DWORD dword = 0xFFFFFFFFu;
    const INT_PTR pointerSized = -1;
    const size_t count = 123456789012ULL;
    // The 7 after a bar shows that the conversion before it used up exactly its own argument, so
    // the next one starts at the right place. Short sizes keep only the low bits: 70000 - 65536 =
    // 4464 for %hd, and 200 - 256 = -56 for %hhd.
    ExpectAll({
        {"%I64d", FormatString(L"%I64d|%d", big, 7), L"-9223372036854775808|7"},
        {"%I64u", FormatString(L"%I64u|%d", huge, 7), L"18446744073709551615|7"},
        {"%I64x", FormatString(L"%I64x", UINT64{0x1234567890abcdefULL}), L"1234567890abcdef"},
        {"%I64X", FormatString(L"%I64X", UINT64{0xabcULL}), L"ABC"},
        {"%lld", FormatString(L"%lld|%d", 9000000000LL, 7), L"9000000000|7"},
        {"%ld is 32-bit", FormatString(L"%ld|%d", negative, 7), L"-5|7"},
        {"%lu is 32-bit", FormatString(L"%lu|%d", dword, 7), L"4294967295|7"},
        {"%lx is 32-bit", FormatString(L"%lx", dword), L"ffffffff"},
        {"%Id", FormatString(L"%Id|%d", pointerSized, 7), L"-1|7"},
        {"%Iu", FormatString(L"%Iu|%d", count, 7), L"123456789012|7"},
        {"%zu", FormatString(L"%zu", count), L"123456789012"},
        {"%I32d", FormatString(L"%I32d", -3), L"-3"},
        {"%hd truncates to short", FormatString(L"%hd", 70000), L"4464"},
        {"%hu", FormatString(L"%hu", -1), L"65535"},
        {"%hhd", FormatString(L"%hhd", 200), L"-56"},
        {"%x of negative int", FormatString(L"%x", -1), L"ffffffff"},
        {"%o", FormatString(L"%o", 8), L"10"},
    });
}

TEST(Format, FlagsWidthAndPrecisionIncludingStars) {
    // A star takes its number from the arguments before the value, width first and then precision:
    // 7, 2, 3.14159 gives 3.14 padded to seven characters. With a precision the zero flag no
    // longer counts, so %05.3d makes 007 and fills up with spaces. A negative star precision falls
    // back to the default six decimals.
    ExpectAll({
        {"left justify", FormatString(L"[%-5d]", 42), L"[42   ]"},
        {"plus", FormatString(L"[%+d]", 5), L"[+5]"},
        {"space", FormatString(L"[% d]", 5), L"[ 5]"},
        {"zero pad negative", FormatString(L"[%05d]", -42), L"[-0042]"},
        {"precision beats zero flag", FormatString(L"[%05.3d]", 7), L"[  007]"},
        {"zero with precision zero", FormatString(L"[%.0d]", 0), L"[]"},
        {"precision of negative", FormatString(L"[%.2d]", -1), L"[-01]"},
        {"alternate hex", FormatString(L"[%#x]", 255), L"[0xff]"},
        {"star width", FormatString(L"[%*d]", 5, 42), L"[   42]"},
        {"negative star width left-justifies", FormatString(L"[%*d]", -4, 7), L"[7   ]"},
        {"star precision", FormatString(L"[%.*f]", 3, 1.0), L"[1.000]"},
        {"negative star precision is none", FormatString(L"[%.*f]", -1, 1.0), L"[1.000000]"},
        {"star width and precision", FormatString(L"[%*.*f]", 7, 2, 3.14159), L"[   3.14]"},
        {"star string precision", FormatString(L"[%.*s]", 2, L"abc"), L"[ab]"},
        {"exponent", FormatString(L"%e", 12345.678), L"1.234568e+04"},
        {"general", FormatString(L"%g", 0.0001), L"0.0001"},
        {"percent", FormatString(L"100%%"), L"100%"},
        {"lone percent at the end", FormatString(L"100%"), L"100"},
        {"unknown conversion kept", FormatString(L"a%yb"), L"a%yb"},
    });
}

TEST(Format, PointerIsSixteenUpperCaseHexDigits) {
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t{0x12ab});
    EXPECT_EQ(FormatString(L"%p", pointer).str(), L"00000000000012AB");
    // The sixteen digits are fixed, so a width of 20 adds four spaces in front and no further
    // zeros.
    EXPECT_EQ(FormatString(L"[%20p]", pointer).str(), L"[    00000000000012AB]");
}

TEST(Format, PercentNWritesNothingThroughItsArgument) {
    int written = 7;
    // %n must still use up its pointer though it stores nothing: otherwise %d would read the
    // pointer and not the 1.
    EXPECT_EQ(FormatString(L"ab%ncd%d", &written, 1).str(), L"abcd1");
    EXPECT_EQ(written, 7);
}

TEST(Format, LongResultsAreNeverTruncated) {
    const std::wstring longText(100000, L'x');
    // 100000 characters and the two brackets.
    EXPECT_EQ(FormatString(L"<%s>", longText.c_str()).GetLength(), 100002);
    const CString wide = FormatString(L"%5000d", 1);
    // Fatal on purpose, because the next line reads index 4999.
    ASSERT_EQ(wide.GetLength(), 5000);
    EXPECT_EQ(wide[4999], L'1');
    // One digit, the point and 300 decimals make 302.
    EXPECT_EQ(FormatString(L"%.300f", 1.0).GetLength(), 302);
}

// A numeric locale with a decimal comma, compiled by the test itself into a temporary folder
// (no such locale need be installed) and made the process's LC_NUMERIC for its lifetime.
class CommaLocale {
public:
    CommaLocale() {
        char folder[] = "/tmp/rf-comma-locale-XXXXXX";
        // Leaves m_folder empty and m_active false, so the destructor has no folder to remove and
        // the test is skipped.
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        m_folder = folder;
        // The stream is a temporary that closes at the end of this statement, so the source is
        // fully written before localedef reads it.
        std::ofstream(m_folder + "/comma.src") << "LC_NUMERIC\n"
                                                  "decimal_point \"<U002C>\"\n"
                                                  "thousands_sep \"<U002E>\"\n"
                                                  "grouping 3\n"
                                                  "END LC_NUMERIC\n";
        const std::string compile =
            "localedef -c -i '" + m_folder + "/comma.src' '" + m_folder + "/xx_XX' >/dev/null 2>&1";
        // The exit status is dropped because the setlocale call below decides whether a usable
        // locale came out.
        static_cast<void>(std::system(compile.c_str()));
        // A null locale only asks for the current name. It is copied, since a later setlocale may
        // overwrite the returned text.
        m_previous = std::setlocale(LC_NUMERIC, nullptr);
        // Has to come before setlocale, which searches this folder for xx_XX.
        setenv("LOCPATH", m_folder.c_str(), 1);
        m_active = std::setlocale(LC_NUMERIC, "xx_XX") != nullptr;
    }
    ~CommaLocale() {
        // If the constructor returned early, m_previous is still "C" and that is what gets set.
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        unsetenv("LOCPATH");
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder);
        }
    }
    bool Active() const { return m_active; }

private:
    std::string m_folder;
    std::string m_previous = "C";
    bool m_active = false;
};

TEST(Format, NumbersIgnoreTheProcessNumericLocale) {
    const CommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "localedef could not build a test locale";
    }
    char probe[16];
    // Proves that the comma is really in force; without it the expectation below could pass in a
    // locale that changed nothing.
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50"); // the C library itself now writes a comma
    EXPECT_EQ(FormatString(L"%.2f|%g|%d", 1.5, 0.25, 1000).str(), L"1.50|0.25|1000");
}

TEST(Format, FormatReplacesAndAppendFormatAppends) {
    CString text(L"old");
    text.Format(L"%d-%s", 1, L"a");
    EXPECT_EQ(text.str(), L"1-a");
    text.AppendFormat(L"+%.1f", 2.5);
    EXPECT_EQ(text.str(), L"1-a+2.5");
}

TEST(Format, FormatMayTakeItsOwnTextAsAnArgument) {
    CString text(L"abc");
    // Both arguments point into the text being replaced, so the result must be complete before the
    // old buffer is changed or freed.
    text.Format(L"%s|%s", text.GetString(), text.GetString());
    EXPECT_EQ(text.str(), L"abc|abc");
}

TEST(Format, StringObjectsPassAsTheirText) {
    const CString name(L"clip");
    const std::wstring folder = L"/media";
    const std::string narrow = "caf\xc3\xa9";
    // Objects go in without a cast, but the letter must still fit their width: %s for CString and
    // std::wstring, %S for std::string.
    EXPECT_EQ(FormatString(L"%s/%s.%S", folder, name, narrow).str(), L"/media/clip.caf\u00e9");
    CString text;
    // The temporary CString lives until the end of the whole statement, so its text is valid
    // throughout the call.
    text.Format(L"%s %d", CString(L"temporary"), 3);
    EXPECT_EQ(text.str(), L"temporary 3");
    text.AppendFormat(L"|%-6s|", name);
    EXPECT_EQ(text.str(), L"temporary 3|clip  |");
}

TEST(Format, NullFormatGivesAnEmptyString) {
    CString text(L"x");
    // A null format counts as an empty one: the old "x" is replaced and not kept.
    text.Format(nullptr);
    EXPECT_TRUE(text.IsEmpty());
}

} // namespace
