/*
 * Checks how option groups decode registry values into fields and write them back. The timing
 * cases store raw values under kProductKey, call Load on an options object for that key and
 * compare the durations in seconds, while the save case runs the other way and reads the stored
 * numbers back. The registry rule cases borrow the canvas, caption and track groups to pin down
 * how integers and texts of odd types and sizes are treated. Canvas and caption values are
 * compared right after construction, without a Load call.
 */
#include "settings/TimingOptions.h"

#include "settings/CanvasOptions.h"
#include "settings/CaptionOptions.h"
#include "settings/TrackOptions.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using TimingOptionsTest = SettingsTest;
using RegistryRulesTest = SettingsTest;

TEST_F(TimingOptionsTest, ReadsMillisecondsThenTheOlderSecondsThenTheDefault) {
    const struct {
        const char* what;
        const wchar_t* name;
        DWORD value;
        // A pointer to member lets one loop check a different field per row. It applies to a
        // CTimingOptions object because that type shares the CTimingDefaults fields.
        double CTimingDefaults::*field;
        double seconds;
    } cases[] = {
        {"new name", L"TransitionDuration", 2500, &CTimingDefaults::transitionDuration, 2.5},
        {"older name", L"TransitionTiming", 3, &CTimingDefaults::transitionDuration, 3.0},
        {"older image name", L"ImageTiming", 7, &CTimingDefaults::imageDuration, 7.0},
        {"older caption name", L"CaptionTiming", 1, &CTimingDefaults::captionDuration, 1.0},
        {"zero", L"CaptionDuration", 0, &CTimingDefaults::captionDuration, 0.0},
        {"animation", L"AnimationDuration", 1500, &CTimingDefaults::animationDuration, 1.5},
        {"freeze frame", L"FreezeFrameDuration", 250, &CTimingDefaults::freezeFrameDuration, 0.25},
        {"annotation", L"AnnotationDuration", 10000, &CTimingDefaults::annotationDuration, 10.0},
        {"an unknown older animation name is not read", L"AnimationTiming", 9,
         &CTimingDefaults::animationDuration, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows must start from an empty key. Otherwise the 2500 stored as TransitionDuration by
        // the first row would win over TransitionTiming in the second, giving 2.5 instead of 3.0.
        RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        StoreDword(c.name, c.value);
        CTimingOptions options(kProductKey);
        options.Load();
        EXPECT_DOUBLE_EQ(options.*c.field, c.seconds);
    }
}

TEST_F(TimingOptionsTest, TheNewNameWinsOverTheOlderOne) {
    // The two values disagree on purpose: 1200 milliseconds give 1.2, while the older name would
    // give 9.0.
    StoreDword(L"ImageDuration", 1200);
    StoreDword(L"ImageTiming", 9);
    CTimingOptions options(kProductKey);
    options.Load();
    EXPECT_DOUBLE_EQ(options.imageDuration, 1.2);
}

TEST_F(TimingOptionsTest, SavesWholeMillisecondsAndNeverTheOlderNames) {
    StoreDword(L"TransitionTiming", 3);
    CTimingOptions options(kProductKey);
    options.Load();
    // Fractions of a millisecond are cut off, not rounded: 1.9999 becomes 1999 and 2.0004 becomes
    // 2000. Even so, 0.29 has to come out as 290 and not slip to 289.
    options.imageDuration = 0.15;
    options.captionDuration = 2.0004;
    options.animationDuration = 0.29;
    options.freezeFrameDuration = 1.9999;
    options.Save();
    const struct {
        const wchar_t* name;
        DWORD ms;
    } saved[] = {{L"TransitionDuration", 3000},  {L"ImageDuration", 150},
                 {L"CaptionDuration", 2000},     {L"AnimationDuration", 290},
                 {L"FreezeFrameDuration", 1999}, {L"AnnotationDuration", 5000}};
    for (const auto& s : saved) {
        SCOPED_TRACE(std::wstring(s.name));
        DWORD value = 0;
        ASSERT_TRUE(ReadDword(s.name, value));
        EXPECT_EQ(value, s.ms);
    }
    // Saving copies the older 3 seconds to TransitionDuration as 3000 but neither deletes nor
    // updates the older value. A later load takes the new name first.
    DWORD older = 0;
    ASSERT_TRUE(ReadDword(L"TransitionTiming", older));
    EXPECT_EQ(older, 3u) << "left where it was";
    EXPECT_EQ(Values().count(L"ImageTiming"), 0u);
    EXPECT_EQ(Values().count(L"CaptionTiming"), 0u);
}

TEST_F(TimingOptionsTest, ResetGivesTheSixDefaults) {
    // Loading 9000 first moves captionDuration to 9.0, so the 4.0 below must come from the reset.
    StoreDword(L"CaptionDuration", 9000);
    CTimingOptions options(kProductKey);
    options.Load();
    options.ResetToDefaults();
    EXPECT_EQ(options.transitionDuration, 2.0);
    EXPECT_EQ(options.imageDuration, 5.0);
    EXPECT_EQ(options.captionDuration, 4.0);
    EXPECT_EQ(options.animationDuration, 1.0);
    EXPECT_EQ(options.freezeFrameDuration, 1.0);
    EXPECT_EQ(options.annotationDuration, 5.0);
}

// The size decides, not the type. Up to four bytes fill an integer from the low end, so 20 03 is
// 0x0320, or 800, and no bytes at all give 0. Longer values count as missing and leave the default
// 1920.
TEST_F(RegistryRulesTest, IntegersAreAnyTypeOfAtMostFourBytes) {
    const struct {
        const char* what;
        DWORD type;
        std::string bytes;
        int width;
    } cases[] = {
        {"dword", REG_DWORD, std::string("\x00\x05\0\0", 4), 1280},
        {"four binary bytes", REG_BINARY, std::string("\x20\x03\0\0", 4), 800},
        {"a four-byte string", REG_SZ, std::string("A\0\0\0", 4), 0x41},
        {"negative", REG_DWORD, std::string("\xff\xff\xff\xff", 4), -1},
        {"eight bytes: missing", REG_QWORD, std::string("\x20\x03\0\0\0\0\0\0", 8), 1920},
        {"five bytes: missing", REG_BINARY, std::string("\x20\x03\0\0\0", 5), 1920},
        {"two bytes: what they spell", REG_BINARY, std::string("\x20\x03", 2), 800},
        {"no bytes", REG_BINARY, std::string(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreBytes(L"Width", c.type, c.bytes);
        const CCanvasOptions options(kProductKey);
        EXPECT_EQ(options.width, c.width);
    }
}

TEST_F(RegistryRulesTest, IntegersAreWrittenAsFourByteDwords) {
    CTrackOptions options(kProductKey);
    options.Load();
    // Minus two is 0xFFFFFFFE in two's complement, stored low byte first as fe ff ff ff.
    options.trackHeightFactor = -2;
    options.Save();
    const Stored stored = Values().at(L"TrackHeightFactor");
    EXPECT_EQ(stored.type, REG_DWORD);
    EXPECT_EQ(stored.bytes, std::string("\xfe\xff\xff\xff", 4));
}

// Reading stops at the first terminator or at the end of the stored bytes, whichever comes first,
// and half a character is dropped: 11 bytes still give the five letters of Arial. An empty value
// ends up as Tahoma, not as an empty name.
TEST_F(RegistryRulesTest, TextsAreReadWithinTheirSize) {
    const struct {
        const char* what;
        std::string bytes;
        std::wstring font;
    } cases[] = {
        {"terminated", WideToUtf16LEBytes(L"Arial") + std::string(2, '\0'), L"Arial"},
        {"no terminator", WideToUtf16LEBytes(L"Arial"), L"Arial"},
        {"odd byte count", WideToUtf16LEBytes(L"Arial") + std::string(1, 'x'), L"Arial"},
        {"text after the terminator",
         WideToUtf16LEBytes(L"Arial") + std::string(2, '\0') + WideToUtf16LEBytes(L"junk"),
         L"Arial"},
        {"empty: not installed", std::string(), L"Tahoma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreBytes(L"CaptionFontType", REG_SZ, c.bytes);
        const CCaptionOptions options(kProductKey);
        EXPECT_EQ(options.fontType.str(), c.font);
    }
}

} // namespace
