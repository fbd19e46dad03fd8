/*
 * Checks a timeline clip against the media item behind it: names, trimming, saving, tooltip and
 * thumbnail. A clip is built on an item and given its times by Place; the test then changes one
 * thing and reads the clip back. Times are seconds and frames at 30 frames a second. The duration
 * tests stand apart and cover the static conversion from a length in seconds, up to its numeric
 * limits.
 */
#include "MediaTestSupport.h"
#include "document/MediaInfoManager.h"
#include "imaging/DIBFactory.h"

#include <cmath>
#include <limits>

namespace {

using MediaElementTest = VideoClipTest;

TEST_F(MediaElementTest, TakesItsNamesFromTheItem) {
    TestMedia clip(nullptr, nullptr, item.get(), kElementVideo);
    EXPECT_EQ(clip.GetName(), item->GetPath());
    EXPECT_EQ(clip.GetDisplayName(), CString(L"clip.mp4"));
    EXPECT_EQ(clip.GetMediaId(), item->GetId());
    EXPECT_TRUE(clip.IsMediaElement());
}

TEST_F(MediaElementTest, TrimsNeverLeaveTheFileOrMakeTheClipShorterThanAFrame) {
    // Place puts the clip at 10 s to 15 s on the track, playing 2 s to 7 s of a file 10.5 s long.
    // An end asked for at 30 s therefore stops at 10 + 10.5 - 2 = 18.5 s, written {18, 15}. A
    // begin can go back only by the 2 s in front of the in point, to 8 s. Edges that would cross
    // stop one frame apart, as in {14, 29} before {15, 0}.
    const struct {
        const char* what;
        int atBegin;
        CTimeStamp to, begin, end, in, internalEnd;
    } cases[] = {
        {"end past the file's end", 0, {30, 0}, {10, 0}, {18, 15}, {2, 0}, {10, 15}},
        {"end within the file", 0, {17, 0}, {10, 0}, {17, 0}, {2, 0}, {9, 0}},
        {"end shortened", 0, {12, 0}, {10, 0}, {12, 0}, {2, 0}, {4, 0}},
        {"end onto the begin", 0, {9, 0}, {10, 0}, {10, 1}, {2, 0}, {2, 1}},
        {"begin before the file's start", 1, {5, 0}, {8, 0}, {15, 0}, {0, 0}, {7, 0}},
        {"begin within the file", 1, {9, 0}, {9, 0}, {15, 0}, {1, 0}, {7, 0}},
        {"begin past the end", 1, {20, 0}, {14, 29}, {15, 0}, {6, 29}, {7, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new clip, so the trims do not add up.
        TestMedia clip(nullptr, nullptr, item.get(), kElementVideo);
        Place(clip);
        clip.TrimTo(c.atBegin, c.to);
        EXPECT_EQ(clip.GetBegin(), c.begin);
        EXPECT_EQ(clip.GetEnd(), c.end);
        EXPECT_EQ(clip.GetInPoint(), c.in);
        EXPECT_EQ(clip.GetInternalEnd(), c.internalEnd);
    }
}

TEST_F(MediaElementTest, ShorteningAtDoubleSpeedTakesTwiceTheMediaTime) {
    SpeedMedia clip(nullptr, item.get(), 2.0);
    Place(clip);
    // At double speed the 5 s on the track use 10 s of media, 2 s to 12 s. Moving the end from 15
    // s to 14 s takes off 1 s there and 2 s here, which leaves 10 s.
    clip.SetInternalEnd(CTimeStamp(12, 0));
    clip.TrimTo(0, CTimeStamp(14, 0));
    EXPECT_EQ(clip.GetInternalEnd(), CTimeStamp(10, 0));
}

TEST_F(MediaElementTest, StretchesAStillToAnyLengthWithItsSourceTimesAtZero) {
    CImageInfo still(folder.File("still.png"));
    TestMedia clip(nullptr, nullptr, &still, kElementImage);
    Place(clip);
    // A still has no length of its own to stop either edge, so an hour is accepted and the begin
    // can go back to 0.
    clip.TrimTo(0, CTimeStamp(3600, 0));
    clip.TrimTo(1, CTimeStamp(0, 0));
    EXPECT_EQ(clip.GetBegin(), CTimeStamp(0, 0));
    EXPECT_EQ(clip.GetEnd(), CTimeStamp(3600, 0));
    EXPECT_EQ(clip.GetInPoint(), CTimeStamp());
    EXPECT_EQ(clip.GetInternalEnd(), CTimeStamp());
}

TEST(MediaDuration, CountsTheFractionOfASecondInWholeFrames) {
    EXPECT_EQ(CTMedia::MediaDurationToTime(10.5), CTimeStamp(10, 15));
    // 0.999 x 30 = 29.97 is cut to 29; rounding up would give frame 30, which belongs to the next
    // second. A negative length becomes zero.
    EXPECT_EQ(CTMedia::MediaDurationToTime(0.999), CTimeStamp(0, 29));
    EXPECT_EQ(CTMedia::MediaDurationToTime(-1.0), CTimeStamp());
}

TEST(MediaDuration, AHugeLengthIsCappedWithTheFramesOfItsOwnFraction) {
    // The largest number of seconds whose frame count still fits a 32-bit int with 29 frames on
    // top: 71582787 x 30 + 29 = 2147483639.
    constexpr std::int32_t kMaxSeconds = (2147483647 - 29) / 30;
    EXPECT_EQ(CTMedia::MediaDurationToTime(1e12), CTimeStamp(kMaxSeconds, 0));
    // This is 2^32 + 0.5. The seconds are capped, but the half second still counts as 15 frames;
    // infinity has no usable fraction and gets 0.
    EXPECT_EQ(CTMedia::MediaDurationToTime(4294967296.5), CTimeStamp(kMaxSeconds, 15));
    EXPECT_EQ(CTMedia::MediaDurationToTime(1e300), CTimeStamp(kMaxSeconds, 0));
    EXPECT_EQ(CTMedia::MediaDurationToTime(std::numeric_limits<double>::infinity()),
              CTimeStamp(kMaxSeconds, 0));
    // NaN is no length at all and gives zero rather than the cap.
    EXPECT_EQ(CTMedia::MediaDurationToTime(std::nan("")), CTimeStamp());
    // An overflow in the frame count would come out far smaller or negative.
    EXPECT_GE(CTMedia::MediaDurationToTime(1e12).ToFrameCount(), kMaxSeconds * 30);
}

TEST_F(MediaElementTest, WritesTheFileNameAloneForAPackedProject) {
    TestMedia clip(nullptr, nullptr, item.get(), kElementVideo);
    Place(clip);
    Json::Value full, packed;
    clip.WriteJson(full, 0);
    clip.WriteJson(packed, 1);
    EXPECT_EQ(full["attributesMediaFile"]["filename"].asString(), folder.path + "/clip.mp4");
    EXPECT_EQ(packed["attributesMediaFile"]["filename"].asString(), "clip.mp4");
    EXPECT_EQ(full["attributesMediaFile"]["size"].asUInt64(), 1234u);
    // Only the length of the text is checked, since the file is made during the test and its time
    // differs from run to run.
    EXPECT_EQ(full["attributesMediaFile"]["lastmodification"].asString().size(), 19u);
    // Saved times are frame counts: the in point 2 s is 60 and the length of 5 s is 150.
    EXPECT_EQ(full["internalbegintimestamp"].asInt(), 60);
    EXPECT_EQ(full["internalduration"].asInt(), 150);
}

TEST_F(MediaElementTest, LinesUpTheTooltipValuesInOneColumn) {
    TestMedia clip(nullptr, nullptr, item.get(), kElementVideo);
    Place(clip);
    const CString text = clip.GetTooltipText();
    std::vector<CString> lines;
    int start = 0;
    for (int at; (at = text.Find(L'\n', start)) >= 0; start = at + 1)
        lines.push_back(text.Mid(start, at - start));
    // The last line has no line break after it, so the loop does not collect it.
    lines.push_back(text.Mid(start));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], CString(L"Name:") + CString(L' ', 8) + L"clip.mp4");
    for (const CString& line : lines) {
        SCOPED_TRACE(line.GetString());
        // Columns 11 and 12 must be blank in each line. "Name:" with its 8 spaces puts the value
        // at column 13, so a label can have at most 11 characters.
        EXPECT_EQ(line.Find(L"  ", 11), 11) << "the values start in one column";
    }
}

TEST_F(MediaElementTest, FitsAFullHdThumbnailInto71By39AndHasNoneWhileNotLoaded) {
    // The clip fits the item's thumbnail: here one of the stream's own size.
    CreateDIBFactory();
    CMediaProbeResult facts = item->GetProbeResult();
    facts.thumbnail = GetDIBFactory()->GetDIB(1920, 1080, 32, 0, nullptr, nullptr, FALSE, 0);
    // The item takes the result over whole, so the facts were copied from it first and only the
    // thumbnail differs.
    item->TakeProbeResult(std::move(facts));
    TestMedia clip(nullptr, nullptr, item.get(), kElementVideo);
    clip.LayoutOnTrack(CRect(100, 200, 400, 255));
    // The thumbnail is placed from the clip's position, so LayoutOnTrack has to run before this.
    clip.LayoutThumbnailRect();
    EXPECT_EQ(clip.GetThumbnailRect().Width(), 71);
    // The height follows from the width and is cut, not rounded: 71 x 1080 / 1920 = 39.9 gives 39.
    EXPECT_EQ(clip.GetThumbnailRect().Height(), 39);
    EXPECT_EQ(clip.GetThumbnailRect().left, clip.GetX() + 6);
    // The item keeps its picture; the load state alone empties the rectangle at the next layout.
    item->SetLoadState(MediaLoadState::Unsupported);
    clip.LayoutThumbnailRect();
    EXPECT_TRUE(clip.GetThumbnailRect().IsRectEmpty());
}

} // namespace
