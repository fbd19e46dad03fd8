#include "PropertyTestSupport.h"
#include "properties/AudioProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "tests/document/PaintTestSupport.h"
#include "tests/document/SoundClipSupport.h"

#include <vector>

namespace {

// A sound clip of 5 s at the start of the timeline, playing the first 5 s of a 10 s file, laid
// out 500 x 60 at the top of the track area (100 pixels a second at the default zoom); the view
// shows 1000 pixels.
class WaveformTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        document.SetView(&view);
        clip = std::make_unique<TestSoundClip>(&document, sound.item.get(), 1);
        clip->Span(Sec(0), Sec(5), Sec(0), Sec(5));
        clip->Place(0, 0, 500, 60);
    }
    void TearDown() override {
        clip.reset();
        PropertyTest::TearDown();
    }
    CAudioProperty& Audio() const { return clip->Audio(); }
    void Append(const std::vector<std::int32_t>& samples) {
        Audio().AppendWaveformSamples(samples, 1.0, 100, counter);
    }
    void SetWholeEnvelope(int percent) {
        Audio().GetPoints().front()->percent = percent;
        Audio().PointsChanged();
    }
    // The heights inside the outline (without the two closing points).
    static std::vector<LONG> InnerHeights(const std::vector<POINT>& polygon) {
        std::vector<LONG> heights;
        for (size_t i = 1; i + 1 < polygon.size(); ++i)
            heights.push_back(polygon[i].y);
        return heights;
    }

    FakeTrackView view;
    CTDocument document;
    ProbedSound sound{10.0};
    std::unique_ptr<TestSoundClip> clip;
    std::int32_t counter = 0;
};

std::vector<std::int32_t> Steady(int count, int value) {
    return std::vector<std::int32_t>(static_cast<size_t>(count), value);
}

TEST_F(WaveformTest, AppendingClampsEachSampleAndCountsOn) {
    struct Case {
        double scale;
        int cap;
        std::vector<CWaveformSample> expected;
    };
    // int(s x scale) within 0 ... cap, for s = -5, 0, 37, 100, 250.
    const Case cases[] = {
        {1.0, 100, {{7, 0}, {8, 0}, {9, 37}, {10, 100}, {11, 100}}},
        // 150 % screen scale: ScaleY(100) / 100 and a cap of 150; int(37 x 1.5) = 55.
        {1.5, 150, {{7, 0}, {8, 0}, {9, 55}, {10, 150}, {11, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        TestSoundClip fresh(&document, sound.item.get());
        std::int32_t next = 7;
        fresh.Audio().AppendWaveformSamples({-5, 0, 37, 100, 250}, c.scale, c.cap, next);
        EXPECT_EQ(next, 12);
        const std::vector<CWaveformSample> got = fresh.Audio().GetWaveformSamples();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].index, c.expected[i].index);
            EXPECT_EQ(got[i].amplitude, c.expected[i].amplitude);
        }
    }
}

TEST_F(WaveformTest, ClipsOfOneSoundShareItsSamplesAndEachSeesWhatItReceived) {
    auto store = std::make_shared<CWaveformSampleStore>(1.0, 100);
    TestSoundClip first(&document, sound.item.get());
    TestSoundClip second(&document, sound.item.get());
    first.Audio().ShareWaveformSamples(store);
    second.Audio().ShareWaveformSamples(store);
    std::int32_t a = 0, b = 0;
    first.Audio().AppendWaveformSamples({10, 20, 30}, 1.0, 100, a);
    second.Audio().AppendWaveformSamples({10, 20, 30, 40, 50}, 1.0, 100, b);
    EXPECT_EQ(store->Size(), 5u) << "the three samples both received are kept once";
    EXPECT_EQ(first.Audio().GetWaveformSamples().size(), 3u);
    ASSERT_EQ(second.Audio().GetWaveformSamples().size(), 5u);
    EXPECT_EQ(second.Audio().GetWaveformSamples()[4].amplitude, 50);
    first.Audio().AppendWaveformSamples({40, 50, 60}, 1.0, 100, a);
    EXPECT_EQ(store->Size(), 6u);
    EXPECT_EQ(first.Audio().GetWaveformSamples().size(), 6u);
    EXPECT_EQ(a, 6);
    // Peaks of another scale (another screen scale) go to a list of the clip's own.
    TestSoundClip scaled(&document, sound.item.get());
    scaled.Audio().ShareWaveformSamples(store);
    std::int32_t c = 0;
    scaled.Audio().AppendWaveformSamples({10, 20}, 1.5, 150, c);
    EXPECT_NE(scaled.Audio().GetWaveformSampleStore(), store.get());
    EXPECT_EQ(scaled.Audio().GetWaveformSamples()[1].amplitude, 30);
    EXPECT_EQ(store->Size(), 6u);
}

TEST_F(WaveformTest, NothingIsBuiltBeforeTheFirstSamples) {
    Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
    EXPECT_TRUE(Audio().GetPeakPoints().empty());
    EXPECT_TRUE(Audio().GetPolygonPoints().empty());
}

TEST_F(WaveformTest, TheShapeGrowsWithTheDecodedColumns) {
    // One sample per column (s = 1): n samples fill columns 0 ... n - 1, closed by (0, 60)
    // in front and (n - 1, 60) behind.
    for (const int total : {200, 300}) {
        SCOPED_TRACE(total);
        Append(Steady(total - static_cast<int>(Audio().GetWaveformSamples().size()), 50));
        Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
        const std::vector<POINT> polygon = Audio().GetPolygonPoints();
        ASSERT_EQ(polygon.size(), static_cast<size_t>(total + 2));
        EXPECT_EQ(polygon.front().x, 0);
        EXPECT_EQ(polygon.front().y, 60);
        EXPECT_EQ(polygon.back().x, total - 1);
        EXPECT_EQ(polygon.back().y, 60);
        EXPECT_EQ(Audio().GetPeakPoints().size(), polygon.size());
    }
}

TEST_F(WaveformTest, EachColumnTakesTheLoudestSampleOfItsStretch) {
    // Samples 0, 10, 20, ...: with s = 2 column i reads list positions 2i - 2 ... 2i, whose
    // loudest is the last, 20 i.
    std::vector<std::int32_t> ramp;
    for (int k = 0; k < 11; ++k)
        ramp.push_back(k * 10 > 100 ? 100 : k * 10);
    Append(ramp);
    Audio().BuildScreenPoints(2.0, Audio().GetPixelsPerPercent());
    const std::vector<POINT> peaks = Audio().GetPeakPoints();
    // Columns 0 ... 5 (j = 0, 2, ... 10 < 11 samples), then the two closing points.
    ASSERT_EQ(peaks.size(), 8u);
    for (int i = 0; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(peaks[static_cast<size_t>(i) + 1].x, i);
        EXPECT_EQ(peaks[static_cast<size_t>(i) + 1].y, std::min(100, 20 * i));
    }
}

TEST_F(WaveformTest, TheEnvelopeScalesEveryColumn) {
    struct Case {
        int percent;
        LONG y;
    };
    // Full-scale peaks (100) with 0.6 pixels per unit: y = 60 - int(p x (100 x 0.6) x 0.01).
    const Case cases[] = {{0, 60}, {50, 30}, {100, 0}, {150, -30}};
    Append(Steady(400, 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        SetWholeEnvelope(c.percent);
        Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
        for (const LONG y : InnerHeights(Audio().GetPolygonPoints()))
            ASSERT_EQ(y, c.y);
    }
}

TEST_F(WaveformTest, AnEnvelopeEditRescalesTheStoredPeaks) {
    Append(Steady(400, 100));
    Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
    const std::vector<POINT> before = Audio().GetPolygonPoints();
    SetWholeEnvelope(50);
    Audio().UpdateLinePoints(Audio().GetPixelsPerPercent());
    const std::vector<POINT> after = Audio().GetPolygonPoints();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 1; i + 1 < after.size(); ++i) {
        ASSERT_EQ(after[i].x, before[i].x);
        ASSERT_EQ(after[i].y, 30);
    }
    EXPECT_EQ(after.front().y, 60);
    EXPECT_EQ(after.back().y, 60);
}

TEST_F(WaveformTest, AFreezeFrameIsAFlatGapAndTheWaveformGoesOnAfterIt) {
    // Sample k has amplitude k / 4, so a column shows which samples it read.
    std::vector<std::int32_t> ramp;
    for (int k = 0; k < 500; ++k)
        ramp.push_back(k / 4);
    Append(ramp);
    auto freeze = std::make_shared<CFreezeFrameProperty>(&clip->Controller());
    freeze->SetRange(Sec(1), Sec(2));
    ASSERT_TRUE(clip->Controller().m_freezeFrameController->AddFreezeFrame(freeze));
    Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
    const std::vector<POINT> peaks = Audio().GetPeakPoints();
    ASSERT_EQ(peaks.size(), 502u);
    // Columns 100 ... 200 lie in the freeze (1 s ... 2 s, both ends included): at the bottom.
    for (int i = 100; i <= 200; ++i)
        ASSERT_EQ(peaks[static_cast<size_t>(i) + 1].y, 60) << i;
    // Column 250 reads sample 250 - 100 (the freeze's 100 pixels are skipped): the loudest of
    // samples 149 and 150 is 150 / 4 = 37, not the 62 of sample 250.
    EXPECT_EQ(peaks[251].y, 37);
    // Column 99 is 29.7 frames, the nearest frame the freeze's first; column 98 reads its sample.
    EXPECT_EQ(peaks[100].y, 60);
    EXPECT_EQ(peaks[99].y, 98 / 4);
    EXPECT_EQ(Audio().GetPolygonPoints()[151].y, 60);
}

TEST_F(WaveformTest, AClipOutOfViewKeepsItsOldShape) {
    Append(Steady(300, 50));
    Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
    const std::vector<POINT> before = Audio().GetPolygonPoints();
    ASSERT_FALSE(before.empty());
    document.SetScroll(5000, 0);
    Append(Steady(100, 100));
    SetWholeEnvelope(20);
    Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
    const std::vector<POINT> after = Audio().GetPolygonPoints();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].x, before[i].x);
        EXPECT_EQ(after[i].y, before[i].y);
    }
}

TEST_F(WaveformTest, ClosingPointsAreAddedOnlyToListsWithPoints) {
    Audio().SetScreenPoints({{3, 9}}, {}, 40, 60);
    const std::vector<POINT> peaks = Audio().GetPeakPoints();
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_EQ(peaks[0].x, 0);
    EXPECT_EQ(peaks[0].y, 60);
    EXPECT_EQ(peaks[2].x, 40);
    EXPECT_EQ(peaks[2].y, 60);
    EXPECT_TRUE(Audio().GetPolygonPoints().empty());
}

TEST_F(WaveformTest, PixelsPerPercentFollowTheBodyAndTheScreenScale) {
    EXPECT_DOUBLE_EQ(Audio().GetPixelsPerPercent(), 0.6);
    CDpiScale::SetScreenDpi(144, 144);
    // ScaleY(100) = 150 at 150 %: 60 / 150.
    EXPECT_DOUBLE_EQ(Audio().GetPixelsPerPercent(), 60.0 / 150.0);
}

class WaveformRenderTest : public WaveformTest {
protected:
    void SetUp() override {
        EnsurePaintTheme();
        WaveformTest::SetUp();
    }
};

TEST_F(WaveformRenderTest, TheShapeIsFilledInsideTheClipBody) {
    // 300 columns of half-scale peaks: filled from 30 px below the body's top (client y 46,
    // under the ruler band) down to its bottom, columns 0 ... 299.
    Append(Steady(300, 50));
    Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
    PaintCanvas canvas(1000, 300, RGB(0, 0, 0));
    Audio().DrawWaveform(canvas.dc, POINT{0, 0});
    const COLORREF fill = CUITheme::GetColor106();
    for (const POINT probe : {POINT{20, 95}, POINT{150, 80}, POINT{280, 100}})
        EXPECT_TRUE(ColorNear(canvas.At(probe.x, probe.y), fill, 8)) << probe.x << "," << probe.y;
    // Above the peaks, past the last decoded column and below the body the paper shows.
    for (const POINT probe : {POINT{150, 60}, POINT{400, 95}, POINT{150, 120}})
        EXPECT_TRUE(ColorNear(canvas.At(probe.x, probe.y), RGB(0, 0, 0), 8))
            << probe.x << "," << probe.y;
}

TEST_F(WaveformRenderTest, AClipScrolledDownDrawsEachRowFromItsSourceRow) {
    // Scrolled down by 30: the body shows from client y 16 to 76. Nothing is cut up or down
    // (the view's clip and its ruler band cover what lies above the view), so a bar drawn
    // once serves every vertical offset; each row comes from the right source row.
    Append(Steady(300, 100));
    Audio().BuildScreenPoints(1.0, Audio().GetPixelsPerPercent());
    document.SetScroll(0, 30);
    view.client = CRect(0, 40, 1000, 300);
    PaintCanvas canvas(1000, 300, RGB(0, 0, 0));
    Audio().DrawWaveform(canvas.dc, POINT{0, 0});
    const COLORREF fill = CUITheme::GetColor106();
    EXPECT_TRUE(ColorNear(canvas.At(100, 45), fill, 8));
    EXPECT_TRUE(ColorNear(canvas.At(100, 70), fill, 8));
    EXPECT_TRUE(ColorNear(canvas.At(100, 30), fill, 8));
    EXPECT_TRUE(ColorNear(canvas.At(100, 10), RGB(0, 0, 0), 8)) << "above the body";
    EXPECT_TRUE(ColorNear(canvas.At(100, 80), RGB(0, 0, 0), 8)) << "below the body";
}

} // namespace
