/*
 * Checks how a sound item sizes, fills and hands out its waveform peaks. The length in seconds
 * fixes the peak count, DecodeWaveform asks the engine for that many and keeps what it delivers,
 * and CopyPeaks reads them back. The decodes run on the test's own thread, so results are there
 * when the call returns. Set engine.peaks before decoding, because a decoded item does not ask
 * again.
 */
#include "SoundClipSupport.h"
#include "TestElements.h"
#include "document/AudioInfoDecodeService.h"
#include "document/MediaInfo.h"

#include <vector>

namespace {

class AudioInfoTest : public ModelTest {
protected:
    ProbedSound sound{10.0};
    PeakEngine engine;
};

TEST_F(AudioInfoTest, ThePeakCountIsTheLengthAtTheFinestZoom) {
    struct Case {
        double seconds;
        std::int32_t expected;
    };
    // The finest unit at 100 % draws a frame 11 pixels wide: 2.5 s is 2 s 15 frames, 75 x 11
    // pixels; 2.99 s truncates to 2 s 29 frames.
    const Case cases[] = {{2.5, 75 * 11}, {10.0, 300 * 11}, {2.99, 89 * 11}, {0.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CAudioInfo item(CString(L"/tmp/none.wav"));
        item.SetPeakCountFromDuration(c.seconds);
        EXPECT_EQ(item.GetPeakCount(), c.expected);
    }
    // Probing sets it from the length found.
    EXPECT_EQ(sound.item->GetPeakCount(), 300 * 11);
    EXPECT_EQ(sound.item->GetSampleMaximum(), 100);
}

TEST_F(AudioInfoTest, CopyingPeaksAppendsFromTheStartToTheEnd) {
    engine.peaks = {5, 6, 7, 8};
    sound.item->DecodeWaveform(engine, nullptr);
    struct Case {
        std::int32_t start;
        std::vector<std::int32_t> appended;
    };
    // A start equal to the size (4), past it (9) or negative (-1) appends nothing.
    const Case cases[] = {{0, {5, 6, 7, 8}}, {2, {7, 8}}, {4, {}}, {9, {}}, {-1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The leading 1 shows that CopyPeaks leaves earlier contents in place.
        std::vector<std::int32_t> out{1};
        sound.item->CopyPeaks(c.start, out);
        std::vector<std::int32_t> expected{1};
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(out, expected);
    }
}

TEST_F(AudioInfoTest, ADecodedItemDoesNotCallTheEngineAgain) {
    EXPECT_EQ(sound.item->GetDecodeState(), kAudioDecodeNotStarted);
    engine.peaks = {50, 60};
    sound.item->DecodeWaveform(engine, nullptr);
    EXPECT_EQ(sound.item->GetDecodeState(), kAudioDecoded);
    // The request is for 10 s x 30 frames x 11 = 3300 peaks, however few the engine delivers.
    EXPECT_EQ(engine.askedCount.load(), 300 * 11);
    sound.item->DecodeWaveform(engine, nullptr);
    EXPECT_EQ(engine.calls.load(), 1);
    std::vector<std::int32_t> out;
    sound.item->CopyPeaks(0, out);
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(AudioInfoTest, AnAbandonedDecodeKeepsWhatItDelivered) {
    engine.peaks = {10, 20, 30};
    // A false result still ends in kAudioDecoded, so that state does not prove the peaks are
    // complete.
    engine.result = false;
    sound.item->DecodeWaveform(engine, nullptr);
    EXPECT_EQ(sound.item->GetDecodeState(), kAudioDecoded);
    std::vector<std::int32_t> out;
    sound.item->CopyPeaks(0, out);
    EXPECT_EQ(out, (std::vector<std::int32_t>{10, 20, 30}));
}

TEST_F(AudioInfoTest, StoppingTheServiceAsksTheDecodeToEnd) {
    CAudioInfoDecodeService service;
    EXPECT_TRUE(service.Continue());
    service.Stop();
    EXPECT_FALSE(service.Continue());
    // Once stopped, the service takes no new decode, and the caller learns it from the false
    // result.
    EXPECT_FALSE(sound.item->QueueWaveformDecode(service));
}

} // namespace
