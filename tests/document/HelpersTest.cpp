/*
 * Checks the document's small helper functions against exact expected results, then the tip
 * window's texts and delay and a flag that counts its changes. The helper tests mostly run a table
 * of rows through one function, with a trace that tells the rows apart. The expected values are
 * literals, not worked out with the code under test, so a changed table or rounding rule shows up
 * here. The tip window test moves a manual clock by hand, and the flag test runs ordered steps
 * whose counts build on each other.
 */
#include "document/CountedFlag.h"
#include "document/EngineFormatIds.h"
#include "document/FrameCacheKey.h"
#include "document/GeometryHelpers.h"
#include "document/TextHelpers.h"
#include "document/TimeCode.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// 3725 s is 1 x 3600 + 2 x 60 + 5, so 1:02:05, and the frame follows the semicolon. Hours do not
// wrap at a day: 360000 s shows as 100 h. A negative count keeps its sign in the seconds, and the
// 999 and 25 of the last row leave no trace in the text.
TEST(TimeCode, ShowsHoursMinutesSecondsAndFrames) {
    struct Case {
        CTimeStamp t;
        const wchar_t* text;
    } const cases[] = {
        {{0, 5}, L"0:00:00;05"},           {{3725, 7}, L"1:02:05;07"},
        {{360000, 0}, L"100:00:00;00"},    {{-1, 0}, L"0:00:-01;00"},
        {{1, 15, 999, 25}, L"0:00:01;15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        EXPECT_EQ(FormatTimeCode(c.t), CString(c.text));
    }
}

// The count is in thousandths of a frame: 45500 is 45 whole frames and 500 over, and 45 frames at
// 30 a second are 1 s and 15 frames.
TEST(TimeCode, ThousandthsCountDecodesAtThirty) {
    EXPECT_EQ(TimeStampFromThousandthsCount(45500), CTimeStamp(1, 15, 500, 30));
}

// The unit is picked from the byte count before rounding, so 1048575, one byte short of the next
// unit, shows as 1024.00 KB. Below 1024 the text is already exact and withCount adds nothing.
// 4294967301 is 2^32 + 5 and would come out as 5 bytes if the size passed through 32 bits.
TEST(FileSize, UsesBinaryUnitsAndGroupsTheExactCount) {
    struct Case {
        std::uint64_t bytes;
        bool withCount;
        const wchar_t* text;
    } const cases[] = {
        {1023, false, L"1023 bytes"},
        {1023, true, L"1023 bytes"},
        {1024, true, L"1.00 KB (1,024 bytes)"},
        {1536, true, L"1.50 KB (1,536 bytes)"},
        {1048575, false, L"1024.00 KB"},
        {1048576, true, L"1.00 MB (1,048,576 bytes)"},
        {5000000000ull, true, L"4.66 GB (5,000,000,000 bytes)"},
        {4294967301ull, true, L"4.00 GB (4,294,967,301 bytes)"},
        {1234567890123ull, true, L"1149.78 GB (1234567890123 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        EXPECT_EQ(FormatFileSize(c.bytes, c.withCount), CString(c.text));
    }
}

// The width is the total length wanted, not the number of spaces: 6 - 3 = 3 spaces are added.
TEST(PadRight, PadsToTheWidthAndNeverCuts) {
    EXPECT_EQ(PadRightWithSpaces(6, L"abc"), CString(L"abc   "));
    EXPECT_EQ(PadRightWithSpaces(2, L"abc"), CString(L"abc"));
}

// Pins the table row by row, order included, so an inserted or moved row fails here. GIFV and gif
// are two names for one id, 0x4005.
TEST(EngineFormatIds, TableRowsAreInLookupOrder) {
    const struct {
        const wchar_t* name;
        int id;
    } rows[] = {{L"H265", 0x200E}, {L"H264", 0x2007}, {L"MPEG4", 0x2004},  {L"VP8", 0x200C},
                {L"AAC", 0x1009},  {L"AC3", 0x1005},  {L"Vorbis", 0x1008}, {L"MP4", 0x3002},
                {L"WEBM", 0x300A}, {L"MP3", 0x1007},  {L"GIFV", 0x4005},   {L"gif", 0x4005}};
    // Stops the test on a size mismatch, before the loop could index past the shorter table.
    ASSERT_EQ(EngineFormatIds.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(EngineFormatIds[i].name, rows[i].name);
        EXPECT_EQ(EngineFormatIds[i].engineId, rows[i].id);
    }
    ASSERT_EQ(FormatAudioOptions.size(), 1u);
    EXPECT_STREQ(FormatAudioOptions[0].name, L"MP3");
    EXPECT_EQ(FormatAudioOptions[0].value, 8);
}

// The ids are the table's hexadecimal ones in decimal: 0x2007 is 8199. Apart from case the whole
// name has to match, so MP4 with a trailing space gives 0, the result for an unknown name.
TEST(EngineFormatIds, LooksNamesUpWithoutCase) {
    struct Case {
        const wchar_t* name;
        UINT id;
    } const cases[] = {
        {L"h264", 8199},  {L"H265", 8206}, {L"MPEG4", 8196},  {L"vp8", 8204},
        {L"AAC", 4105},   {L"AC3", 4101},  {L"vorbis", 4104}, {L"mP4", 12290},
        {L"webm", 12298}, {L"MP3", 4103},  {L"GIFV", 16389},  {L"GIF", 16389},
        {L"H.264", 0},    {L"FLV", 0},     {L"", 0},          {L"MP4 ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        EXPECT_EQ(GetCodecIdByName(c.name), c.id);
    }
}

// The option is found by the output format's whole name: MP3X does not match on its first three
// letters. 0 is the result when there is no option.
TEST(EngineFormatIds, OnlyTheMp3OutputCarriesAnAudioOption) {
    struct Case {
        const wchar_t* format;
        int value;
    } const cases[] = {{L"MP3", 8},  {L"mp3", 8},  {L"Mp3", 8}, {L"MP4", 0},
                       {L"WEBM", 0}, {L"GIFV", 0}, {L"", 0},    {L"MP3X", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.format).ToUtf8());
        EXPECT_EQ(GetFormatAudioOption(c.format), c.value);
    }
}

TEST(EngineFormatIds, ProduceJobFallsBackToH264AacAndMp4) {
    struct Case {
        const wchar_t *video, *audio, *format;
        // In the order video, audio, audio option, container: {8206, 4101, 0, 12298} is H265, AC3,
        // no option and WEBM. Each name falls back by itself, so the vp8 row keeps 8204 and 4104
        // although its unknown format turns into 12290.
        ProduceEngineFormats expected;
    } const cases[] = {
        {L"H265", L"AC3", L"WEBM", {8206, 4101, 0, 12298}},
        {L"FLV", L"", L"", {8199, 4105, 0, 12290}},
        // The MP3 output: its container id is the MP3 row's, and the audio takes setting 8.
        {L"H264", L"MP3", L"mp3", {8199, 4103, 8, 4103}},
        {L"", L"AAC", L"GIFV", {8199, 4105, 0, 16389}},
        {L"vp8", L"vorbis", L"unknown", {8204, 4104, 0, 12290}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.format).ToUtf8());
        const ProduceEngineFormats f = ResolveProduceEngineFormats(c.video, c.audio, c.format);
        EXPECT_EQ(f.videoCodecId, c.expected.videoCodecId);
        EXPECT_EQ(f.audioCodecId, c.expected.audioCodecId);
        EXPECT_EQ(f.audioOption, c.expected.audioOption);
        EXPECT_EQ(f.containerId, c.expected.containerId);
    }
}

// Positions count row by row from the top left: the column is position % 3 and the row is position
// / 3, so 6 is the bottom left cell. A position outside 0 to 8 gives (0, 0), without the margin.
TEST(PlaceInGrid, PlacesAnItemInEachCellWithAMargin) {
    const std::uint64_t item = PackSize(200, 100);
    const std::uint64_t area = PackSize(1920, 1080);
    struct Case {
        int position, x, y;
    } const cases[] = {
        // Right column: 1920 - 200 - 4 = 1716; bottom row: 1080 - 100 - 4 = 976.
        {8, 1716, 976},
        // Centre: (1920 - 200) / 2 = 860, (1080 - 100) / 2 = 490.
        {4, 860, 490},
        {0, 4, 4},
        {2, 1716, 4},
        {6, 4, 976},
        {9, 0, 0},
        {-1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const std::uint64_t p = PlaceInGrid(c.position, item, area);
        EXPECT_EQ(PackedLow(p), c.x);
        EXPECT_EQ(PackedHigh(p), c.y);
    }
}

// Every cell ends at the margin: the centre would be (100 - 500) / 2 = -200 and the right column
// 100 - 500 - 4 = -404, and both are raised to 4.
TEST(PlaceInGrid, KeepsAnOversizedItemAtTheMargin) {
    for (int position = 0; position < 9; ++position) {
        SCOPED_TRACE(position);
        const std::uint64_t p = PlaceInGrid(position, PackSize(500, 500), PackSize(100, 100));
        EXPECT_EQ(PackedLow(p), 4);
        EXPECT_EQ(PackedHigh(p), 4);
    }
}

// One side of zero or less, in the item or in the area, is enough for (0, 0) instead of the
// margin.
TEST(PlaceInGrid, GivesTheOriginForSizesThatAreNotPositive) {
    EXPECT_EQ(PlaceInGrid(4, PackSize(0, 10), PackSize(100, 100)), PackSize(0, 0));
    EXPECT_EQ(PlaceInGrid(4, PackSize(10, 10), PackSize(100, -1)), PackSize(0, 0));
}

// For the 100 x 50 item, column 1 is (1920 - 100) / 2 = 910 and column 2 is 1920 - 100 - 4 = 1816;
// row 1 is (1080 - 50) / 2 = 515 and row 2 is 1080 - 50 - 4 = 1026. Odd remainders are cut: (1920
// - 101) / 2 = 909.
TEST(WatermarkMargins, ColumnByModuloRowByDivisionWithFourPixelMargins) {
    struct Case {
        int position, w, h, x, m;
    } const cases[] = {
        {0, 100, 50, 4, 4},    {1, 100, 50, 910, 4},     {2, 100, 50, 1816, 4},
        {3, 100, 50, 4, 515},  {4, 101, 51, 909, 514},   {5, 100, 50, 1816, 515},
        {6, 100, 50, 4, 1026}, {8, 100, 50, 1816, 1026}, {9, 100, 50, 0, 0},
        {-3, 100, 50, 0, 0},   {4, 0, 50, 0, 0},         {4, 100, -1, 0, 0},
        {8, 4000, 3000, 4, 4}, // larger than the canvas: the margins stay at 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        const WatermarkMarginPair p = WatermarkMargins(c.position, c.w, c.h, 1920, 1080);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.m, c.m);
    }
    // The canvas is held to the same rule as the item: a width of 0 gives 0, not the margin.
    EXPECT_EQ(WatermarkMargins(4, 10, 10, 0, 1080).x, 0);
}

TEST(FrameCacheKey, PacksEachFieldIntoItsBits) {
    // 1 h 2 min 3 s = 3723 s, frame 4, index 3.
    const std::int64_t key = MakeFrameCacheKey(3, CTimeStamp(3723, 4));
    // From the low end: 16 bits of index, 5 of frame, 6 of seconds, 6 of minutes, then the hours.
    // Five bits hold frames 0 to 31, and the hours start at bit 33, so the key needs 64 bits.
    EXPECT_EQ(key & 0xFFFF, 3);
    EXPECT_EQ((key >> 16) & 0x1F, 4);
    EXPECT_EQ((key >> 21) & 0x3F, 3);
    EXPECT_EQ((key >> 27) & 0x3F, 2);
    EXPECT_EQ(key >> 33, 1);
    EXPECT_EQ(MakeFrameCacheKey(-1, CTimeStamp(3723, 4)), -1);
}

TEST(PointInQuad, AcceptsTheInsideInEitherWindingAndRejectsEdges) {
    const POINTF clockwise[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const POINTF counter[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // The centre gives a cross product of 50 with each edge in one winding and -50 in the other,
    // so what counts is that the four signs agree.
    EXPECT_TRUE(IsPointInQuad({5, 5}, clockwise));
    EXPECT_TRUE(IsPointInQuad({5, 5}, counter));
    EXPECT_FALSE(IsPointInQuad({5, 0}, clockwise));
    // 0.05 from the top edge: the cross product 10 x 0.05 = 0.5 truncates to 0.
    EXPECT_FALSE(IsPointInQuad({5, 0.05f}, clockwise));
    // Right of the quad the second edge gives -50 while the other three stay positive, so the
    // signs disagree.
    EXPECT_FALSE(IsPointInQuad({15, 5}, clockwise));
    EXPECT_FALSE(IsPointInQuad({5, 5}, nullptr));
}

// The folder comes back without its trailing separator. In a mixed path the last separator wins,
// whichever kind it is, and a path without one is returned whole by both functions.
TEST(PathParts, SplitAtTheLastSeparatorOfEitherKind) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
    } const cases[] = {
        {L"C:\\a\\b.rfpjx", L"C:\\a", L"b.rfpjx"},
        {L"/home/u/p.rfpjx", L"/home/u", L"p.rfpjx"},
        {L"/home/u\\old\\c.mp4", L"/home/u\\old", L"c.mp4"},
        {L"clip.mp4", L"clip.mp4", L"clip.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.path).ToUtf8());
        EXPECT_EQ(GetFolderPart(c.path), CString(c.folder));
        EXPECT_EQ(GetFileNamePart(c.path), CString(c.name));
    }
}

TEST(WideToUtf8, CountsTheTerminatorAndFillsTheText) {
    std::string out = "unchanged";
    // "é" is two bytes in UTF-8, "€" three: 1 + 2 + 3 + the null = 7.
    EXPECT_EQ(WideToUtf8(CString(L"a\u00e9\u20ac"), out), 7);
    // The string holds the 6 text bytes only; the null is part of the returned count but not of
    // the string's length.
    EXPECT_EQ(out, "a\xc3\xa9\xe2\x82\xac");
    // An empty text still counts its null and clears what the string held before.
    EXPECT_EQ(WideToUtf8(CString(), out), 1);
    EXPECT_EQ(out, "");
}

} // namespace

#include "platform/mfc/TestSupport.h"
#include "platform/mfc/TipWindow.h"
#include "settings/TipWindowText.h"

namespace {

TEST(TipWindowText, LanguageLineBreaksBecomeRealOnesAndReturnsGo) {
    // The doubled backslash in the source is a real backslash followed by n, which turns into a
    // line break; the real \r is dropped and its \n stays.
    EXPECT_EQ(MakeTipWindowBody(L"First\\nSecond\r\nThird"), CString(L"First\nSecond\nThird"));
    // A backslash that is not followed by n is kept, also as the last character.
    EXPECT_EQ(MakeTipWindowBody(L"C:\\data\\"), CString(L"C:\\data\\"));
}

// A second request while the first still waits for its delay replaces it: the window is hidden
// first, so the new texts show at the new point after the new delay.
TEST(TipWindowText, ANewRequestReplacesAPendingOneWithItsTextsAndTimes) {
    rf::mfc::test::EnsureApplication();
    // From here time moves only through AdvanceClock, so the delay can be checked to the
    // millisecond.
    rf::mfc::test::UseManualClock(true);
    CTipWindow tip;
    ASSERT_TRUE(tip.Create(nullptr));
    ShowTipWindowText(&tip, POINT{40, 50}, L"Old", L"", 1000, 5000, 0);
    ShowTipWindowText(&tip, POINT{60, 70}, L"Drop here\\nto add", L"Track", 300, 5000, 1);
    // The texts are in place at once, while the window itself still waits for its delay.
    EXPECT_EQ(tip.GetTitle(), CString(L"Track"));
    EXPECT_EQ(tip.GetText(), CString(L"Drop here\nto add"));
    // 299 + 1 = 300: the delay runs from the second request, and the first one's 1000 no longer
    // counts.
    rf::mfc::test::AdvanceClock(299);
    EXPECT_FALSE(tip.IsWindowVisible());
    rf::mfc::test::AdvanceClock(1);
    ASSERT_TRUE(tip.IsWindowVisible());
    CRect shown;
    tip.GetWindowRect(&shown);
    EXPECT_EQ(shown.TopLeft(), CPoint(60, 70));
    HideTipWindowText(&tip);
    EXPECT_FALSE(tip.IsWindowVisible());
    // Without a window both calls do nothing.
    ShowTipWindowText(nullptr, POINT{0, 0}, L"x", L"y", 0, 0, 0);
    HideTipWindowText(nullptr);
    rf::mfc::test::UseManualClock(false);
}

// Every way a flag comes, changes and goes is counted: a set flag made, copied, assigned over,
// cleared or destroyed.
TEST(CountedFlag, CountsEachChangeAndTheFlagsThatAreSet) {
    using Flag = CCountedFlag<struct CountedFlagTestTag>;
    // Optionals let a step construct and destroy a flag at a chosen moment.
    std::optional<Flag> a;
    std::optional<Flag> b;
    struct Step {
        const char* name;
        std::function<void()> change;
        long long set;
        bool changed;
    };
    // The steps run in this order on the same two flags, and each expected count includes what the
    // earlier ones left: a set is 1, its copy makes 2, clearing the copy goes back to 1. The
    // temporary in the clear assignment is never set, so it adds nothing to the count.
    const Step steps[] = {
        {"made clear", [&] { a.emplace(); }, 0, false},
        {"set", [&] { *a = 1; }, 1, true},
        {"set to another non-zero value", [&] { *a = 2; }, 1, true},
        {"set to the value it has", [&] { *a = 2; }, 1, false},
        {"copied", [&] { b.emplace(*a); }, 2, true},
        {"assigned a clear flag", [&] { *b = Flag(); }, 1, true},
        {"assigned a set flag", [&] { *b = *a; }, 2, true},
        {"cleared", [&] { *a = 0; }, 1, true},
        {"destroyed while set", [&] { b.reset(); }, 0, true},
        {"destroyed while clear", [&] { a.reset(); }, 0, false},
    };
    for (const Step& step : steps) {
        // Only whether the change counter moves is checked, so a step may raise it by more than
        // one.
        const std::uint64_t before = Flag::GetChanges();
        step.change();
        EXPECT_EQ(Flag::GetSetCount(), step.set) << step.name;
        EXPECT_EQ(Flag::GetChanges() != before, step.changed) << step.name;
    }
}

} // namespace
