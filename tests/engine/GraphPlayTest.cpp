/*
 * Plays small layer graphs and checks what comes out: the frame number read back from each
 * picture, and the level and length of the mixed sound. A test builds cells and layers, turns them
 * into an option with MakePlayOption and opens a player on it. It then reads frame sets or sound
 * blocks in order until a read returns false, seeking first where a later position matters. Frame
 * counts are at 30 per second throughout, so one frame matches 1470 samples per channel at 44100.
 * The last tests cover unreadable files, a graph without layers, the decode-ahead bound and the
 * number of decoder threads.
 */
#include "engine/GraphFrames.h"
#include "engine/LayerPlayer.h"
#include "engine/PlayerService.h"
#include "engine_api/PlayOptions.h"
#include "tests/engine/GraphTestSupport.h"
#include "tests/engine/MediaFixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace QorVE;
using namespace rf::testmedia;

// Kept apart from -1, which NumberOf gives for a null picture, so that a failure shows whether a
// layer was empty or its number could not be read.
constexpr int kNone = -2; // no picture on the layer

// Builds an option of 16-bit stereo at 44100 and 30 frames per second. The tests pass temporary
// layers that are gone once the call's statement ends, so they depend on the option holding the
// layers itself from SetLayers on.
ComPtr<options::QorVELayerPlayOption>
MakePlayOption(const std::vector<ComPtr<layer::QorVELayer>>& layers, int durationFrames) {
    ComPtr<options::QorVELayerPlayOption> option(CreateLayerPlayOption(), kAdopt);
    option->SetFrameWidth(1920);
    option->SetFrameHeight(1920);
    option->SetFrameRate(30);
    option->SetFormatCode(21);
    option->SetAspectHorizontal(16);
    option->SetAspectVertical(9);
    option->SetBitsPerSample(16);
    option->SetChannels(2);
    option->SetSampleRate(44100);
    option->SetDuration(Frames(durationFrames));
    std::vector<layer::QorVELayer*> raw;
    for (const auto& l : layers)
        raw.push_back(l.Get());
    option->SetLayers(raw);
    return option;
}

// Layer 0: a clip at double speed for frames 0-19. Layer 1: a clip from frame 10 to 39 that
// starts 5 frames into its file, holds its picture for 6 frames after 4 frames, and carries
// an attached mask clip.
class TwoLayerGraph : public testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can take an
    // open player at frame 0 for granted.
    void SetUp() override {
        const auto& file = SharedMedia("mp4");
        if (file.path.empty())
            GTEST_SKIP() << "test media not made: " << file.reason;
        auto fast = MakeCell({.path = file.path, .begin = 0, .duration = 20, .speed = 2.0});
        auto frozen = MakeCell({.path = file.path,
                                .begin = 10,
                                .duration = 30,
                                .inPoint = 5,
                                .freezes = {{Frames(4), Frames(6)}}});
        // Has no in-point and no freeze of its own, so its numbers differ from the clip it is
        // attached to: at timeline frame 10 the mask shows 0 while the clip shows 5. A mask that
        // wrongly took over the clip's timing would be noticed.
        auto mask = MakeCell({.path = file.path, .begin = 10, .duration = 30});
        mask->SetAttached(true);
        frozen->AttachCell(mask.Get());
        // The mask is both attached to the clip and listed in its layer. Read expects it among the
        // masks, not as a further image, so there are still two entries for two layers.
        option_ = MakePlayOption({MakeLayer({fast}), MakeLayer({frozen, mask})}, 40);
        ASSERT_TRUE(player_.Open(option_.Get()));
    }

    // Frame numbers out of one frame set, with kNone where a layer has no picture or mask.
    struct Shown {
        int bottom;
        int top;
        int mask;
    };
    // Reads the next set in order and does not seek: expectedFrame is only compared with the time
    // of the set. A caller must therefore read every frame in turn or seek beforehand.
    Shown Read(int expectedFrame) {
        EngineFrameSetRecord record;
        EXPECT_TRUE(player_.ReadVideoFrameSet(&record));
        if (record.images.size() != 2 || record.masks.size() != 2) {
            // Returning here keeps the indexing below inside the vectors. ASSERT macros cannot be
            // used because the function returns a value, so the caller goes on with zeros after
            // the recorded failure.
            ADD_FAILURE() << "one entry per layer expected";
            return {};
        }
        // Puts whole seconds and left-over frames together again: frame 39 arrives as 1 second and
        // 9 frames, 1 * 30 + 9.
        EXPECT_EQ(record.time.seconds * 30 + record.time.frames, expectedFrame);
        EXPECT_EQ(record.masks[0], nullptr);
        auto number = [](QorVEMediaSample* s) { return s ? NumberOf(s) : kNone; };
        return {number(record.images[0]), number(record.images[1]), number(record.masks[1])};
    }

    // Declared before option_ and so destroyed after it: the fixture's reference to the option
    // goes first.
    impl::PlayerService player_;
    ComPtr<options::QorVELayerPlayOption> option_;
};

// One row of the timeline table. Rows must stay in rising order of frame, because the playing test
// walks them with a single cursor.
struct Expected {
    int frame;
    int bottom;
    int top;
    int mask;
};

// Source frames each layer shows: the fast clip at 2 x frame; the other at 5 + its own frame,
// held at 9 during the freeze (its frames 4-9) and 6 frames behind after it.
const Expected kTimeline[] = {
    {0, 0, kNone, kNone}, {5, 10, kNone, kNone}, {10, 20, 5, 0},     {12, 24, 7, 2},
    {14, 28, 9, 4},       {19, 38, 9, 9},        {20, kNone, 9, 10}, {21, kNone, 10, 11},
    {25, kNone, 14, 15},  {39, kNone, 28, 29},
};

// Reads all 40 frames, also those without a row, since each read moves the player on by one and
// has its time checked. A row out of order would hold the cursor back, and the rows after it would
// be passed over without a failure.
TEST_F(TwoLayerGraph, EachLayerShowsTheFrameItsClipTimingGives) {
    size_t next = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const Shown shown = Read(frame);
        if (next < std::size(kTimeline) && kTimeline[next].frame == frame) {
            const Expected& e = kTimeline[next++];
            SCOPED_TRACE(testing::Message() << "timeline frame " << frame);
            EXPECT_EQ(shown.bottom, e.bottom);
            EXPECT_EQ(shown.top, e.top);
            EXPECT_EQ(shown.mask, e.mask);
        }
    }
    // Frames 0-39 have been delivered, so the 41st read must report the end.
    EngineFrameSetRecord record;
    EXPECT_FALSE(player_.ReadVideoFrameSet(&record));
}

// The rows lead to frames 14, 5, 25 and 0, so the seeks go backwards as well as forwards, and into
// and out of the time where the second layer is empty.
TEST_F(TwoLayerGraph, SeekMovesBothLayersToTheFrameHoldingThePosition) {
    for (const Expected& e : {kTimeline[4], kTimeline[1], kTimeline[8], kTimeline[0]}) {
        SCOPED_TRACE(testing::Message() << "seek to frame " << e.frame);
        // Half a frame in still lies in the frame.
        VETimeStamp position = Frames(e.frame);
        // The seek has to round down. Going to the nearest or next frame from 14.5 would give 15,
        // where the fast clip shows 30 instead of 28.
        position.thousandths = 500;
        ASSERT_TRUE(player_.Seek(&position));
        const Shown shown = Read(e.frame);
        EXPECT_EQ(shown.bottom, e.bottom);
        EXPECT_EQ(shown.top, e.top);
    }
}

// The play end is exclusive: an end of 3 lets frames 0, 1 and 2 through. Clearing it with null
// lets reading go on without a seek, whereas after Close both kinds of read fail.
TEST_F(TwoLayerGraph, ReadsStopAtThePlayEndAndAfterClose) {
    const VETimeStamp end = Frames(3);
    player_.SetPlayEnd(&end);
    for (int frame = 0; frame < 3; ++frame)
        Read(frame);
    EngineFrameSetRecord record;
    EXPECT_FALSE(player_.ReadVideoFrameSet(&record));
    player_.SetPlayEnd(nullptr);
    EXPECT_TRUE(player_.ReadVideoFrameSet(&record));
    player_.Close();
    EXPECT_FALSE(player_.ReadVideoFrameSet(&record));
    EXPECT_FALSE(player_.ReadAudioSample(&record));
}

// One cell on one layer, read at a single timeline frame. Width and height are those of the
// delivered picture, after any turn.
struct SingleCellCase {
    const char* what;
    int kind;
    int durationFrames;
    UINT rotation;
    int readAt;   // timeline frame
    int expected; // burnt-in number, -1 when unreadable (turned)
    int width;
    int height;
};

class SingleCellGraph : public testing::TestWithParam<SingleCellCase> {};

// Seeks before the first read, so the picture must follow from the position alone and not from
// frames read earlier.
TEST_P(SingleCellGraph, ShowsThePictureTheCellKindAndTimingGive) {
    const SingleCellCase& c = GetParam();
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    auto cell =
        MakeCell({.path = file.path, .kind = c.kind, .begin = 0, .duration = c.durationFrames});
    cell->SetRotation(c.rotation);
    auto option = MakePlayOption({MakeLayer({cell})}, c.durationFrames);
    impl::PlayerService player;
    ASSERT_TRUE(player.Open(option.Get()));
    const VETimeStamp position = Frames(c.readAt);
    ASSERT_TRUE(player.Seek(&position));
    EngineFrameSetRecord record;
    ASSERT_TRUE(player.ReadVideoFrameSet(&record));
    ASSERT_EQ(record.images.size(), 1u);
    ASSERT_NE(record.images[0], nullptr);
    EXPECT_EQ(record.images[0]->Width(), c.width);
    EXPECT_EQ(record.images[0]->Height(), c.height);
    // A negative number marks a turned picture whose digits cannot be read; for those cases only
    // the size is checked.
    if (c.expected >= 0) {
        EXPECT_EQ(NumberOf(record.images[0]), c.expected);
    }
}

// The long cell is read at frame 75 and expects 59, the last picture of a file numbered 0-59. A
// quarter turn makes 120 x 160 out of 160 x 120, while a half turn leaves the sides as they are.
INSTANTIATE_TEST_SUITE_P(
    Cells, SingleCellGraph,
    testing::Values(SingleCellCase{"StillImageHoldsItsPicture", layer::kMediaKindStillImage, 40, 0,
                                   33, 0, 160, 120},
                    SingleCellCase{"CellLongerThanItsFileHoldsTheLastPicture",
                                   layer::kMediaKindVideo, 80, 0, 75, 59, 160, 120},
                    SingleCellCase{"TurnedCellSwapsItsSides", layer::kMediaKindVideo, 30, 90, 5, -1,
                                   120, 160},
                    SingleCellCase{"TurnedUpsideDownKeepsItsSides", layer::kMediaKindVideo, 30, 180,
                                   5, -1, 160, 120}),
    [](const testing::TestParamInfo<SingleCellCase>& info) { return info.param.what; });

float ConstantHalfGain(VETimeStamp, void*) {
    return 0.5f;
}

// Steps from silence to full level at 0.5 s, which is frame 15 or value 44100 of the interleaved
// stereo sound.
float SilentUntilHalfSecond(VETimeStamp time, void*) {
    return TimeStampToSeconds(time) < 0.5 ? 0.0f : 1.0f;
}

// Root mean square of the values from `from` up to but not including `to`. The indexes count
// interleaved values, two per stereo sample, and the range must not be empty, or the division is 0
// / 0.
double Rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Collects the sound from the player's present position to its end as interleaved values. Length()
// counts bytes, hence the halving for 16-bit values.
std::vector<int16_t> ReadAllSound(impl::PlayerService& player) {
    std::vector<int16_t> all;
    EngineFrameSetRecord record;
    while (player.ReadAudioSample(&record)) {
        EXPECT_EQ(record.images.size(), 1u);
        QorVEMediaSample* s = record.images[0];
        EXPECT_EQ(s->Kind(), kSampleKindSound);
        EXPECT_EQ(s->SampleRate(), 44100);
        const auto* d = reinterpret_cast<const int16_t*>(s->Data());
        all.insert(all.end(), d, d + s->Length() / 2);
        // Done only after the values have been copied out, as `d` points into the sample of this
        // record.
        record = {};
    }
    return all;
}

TEST(GraphSoundTest, TwoTonesWithGainsOneAndAHalfSumToOneAndAHalfTimesTheTone) {
    const auto& file = SharedMedia("wav");
    RF_REQUIRE_MEDIA(file);
    const int audio = layer::kMediaKindAudio;
    auto full = MakeCell({.path = file.path, .kind = audio, .begin = 0, .duration = 30});
    auto half = MakeCell(
        {.path = file.path, .kind = audio, .begin = 0, .duration = 30, .gain = ConstantHalfGain});
    auto option = MakePlayOption({MakeLayer({full}), MakeLayer({half})}, 30);
    impl::PlayerService player;
    ASSERT_TRUE(player.Open(option.Get()));
    const std::vector<int16_t> all = ReadAllSound(player);
    ASSERT_EQ(all.size(), 44100u * 2); // one second of stereo
    // The test tone peaks at half of full scale: its RMS is 0.5 / sqrt(2) of 32767.
    const double tone = 0.5 / std::sqrt(2.0) * 32767;
    // Both cells play the same tone in step, so amplitudes add: 1 + 0.5 gives a peak of 0.75 of
    // full scale, which does not clip. Leaving out 4410 values, 50 ms of stereo, at each end keeps
    // the edges out of the level.
    EXPECT_NEAR(Rms(all, 4410, all.size() - 4410), 1.5 * tone, 0.02 * tone);
}

// The gain is expected to hold for a whole block, so the level changes at a block's start. Frame
// 15 starts at sample 15 * 1470 = 22050, exactly half a second in.
TEST(GraphSoundTest, TheGainCallbackIsAskedPerBlockAtTheTimelineTime) {
    const auto& file = SharedMedia("wav");
    RF_REQUIRE_MEDIA(file);
    auto cell = MakeCell({.path = file.path,
                          .kind = layer::kMediaKindAudio,
                          .begin = 0,
                          .duration = 30,
                          .gain = SilentUntilHalfSecond});
    auto option = MakePlayOption({MakeLayer({cell})}, 30);
    impl::PlayerService player;
    ASSERT_TRUE(player.Open(option.Get()));
    const std::vector<int16_t> all = ReadAllSound(player);
    ASSERT_EQ(all.size(), 44100u * 2);
    const double tone = 0.5 / std::sqrt(2.0) * 32767;
    // The silent part must be exactly zero, up to the last stereo pair before the step. The loud
    // part is measured only from 50 ms after the step.
    EXPECT_EQ(Rms(all, 0, 44100 - 2), 0.0);
    EXPECT_NEAR(Rms(all, 44100 + 4410, all.size() - 4410), tone, 0.02 * tone);
}

// Checks the time of the first block and the amount of sound left. The first block is read by hand
// for its time, so its values have to be added to what ReadAllSound still finds.
TEST(GraphSoundTest, SeekStartsTheSoundAtThePosition) {
    const auto& file = SharedMedia("wav");
    RF_REQUIRE_MEDIA(file);
    auto cell =
        MakeCell({.path = file.path, .kind = layer::kMediaKindAudio, .begin = 0, .duration = 30});
    auto option = MakePlayOption({MakeLayer({cell})}, 30);
    impl::PlayerService player;
    ASSERT_TRUE(player.Open(option.Get()));
    const VETimeStamp position = Frames(15);
    ASSERT_TRUE(player.Seek(&position));
    EngineFrameSetRecord record;
    ASSERT_TRUE(player.ReadAudioSample(&record));
    EXPECT_NEAR(record.images[0]->TimeSeconds(), 0.5, 1e-9);
    const size_t first = record.images[0]->Length() / 2;
    const std::vector<int16_t> rest = ReadAllSound(player);
    // Half a second of stereo is left from the position.
    EXPECT_EQ(first + rest.size(), 22050u * 2);
}

} // namespace

namespace {

// A file that cannot be read must neither fail Open nor shorten playback: all 10 frames come with
// a null picture, and the sound is 14700 silent samples per channel. The sound is read in full
// after the video has run out, so the two must keep separate positions.
TEST(GraphBadInputTest, CellsOfMissingOrDeviceFilesGiveNoPictureAndSilence) {
    const std::string missing = ScratchFolder() + "/missing.mp4";
    for (const std::string& path : {missing, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        auto cell = MakeCell({.path = path, .begin = 0, .duration = 10});
        auto option = MakePlayOption({MakeLayer({cell})}, 10);
        impl::PlayerService player;
        ASSERT_TRUE(player.Open(option.Get()));
        int frames = 0;
        EngineFrameSetRecord record;
        while (player.ReadVideoFrameSet(&record)) {
            ASSERT_EQ(record.images.size(), 1u);
            EXPECT_EQ(record.images[0], nullptr);
            ++frames;
            record = {};
        }
        EXPECT_EQ(frames, 10);
        const std::vector<int16_t> sound = ReadAllSound(player);
        EXPECT_EQ(sound.size(), 44100u / 3 * 2);
        EXPECT_EQ(Rms(sound, 0, sound.size()), 0.0);
    }
}

// The set follows the number of layers, here none, while the duration alone decides that there are
// frames to read.
TEST(GraphBadInputTest, AGraphWithoutLayersDeliversEmptyFrameSets) {
    auto option = MakePlayOption({}, 3);
    impl::PlayerService player;
    ASSERT_TRUE(player.Open(option.Get()));
    EngineFrameSetRecord record;
    ASSERT_TRUE(player.ReadVideoFrameSet(&record));
    EXPECT_TRUE(record.images.empty());
    EXPECT_TRUE(record.masks.empty());
}

// The caller's bound of the pictures decoded ahead reaches the graph; without one the
// engine's own holds.
TEST(GraphAheadTest, TheOptionsAheadBoundReachesTheGraph) {
    // Zero stands for no bound given and must yield kGraphAheadBytes; the other value, 48 MiB,
    // must arrive unchanged.
    for (const UINT64 bytes : {UINT64{0}, UINT64{48} << 20}) {
        SCOPED_TRACE(bytes);
        auto option = MakePlayOption({}, 3);
        option->SetAheadBytes(bytes);
        EXPECT_EQ(option->GetAheadBytes(), bytes);
        impl::LayerPlayer player;
        ASSERT_TRUE(player.Open(*option.Get()));
        EXPECT_EQ(player.AheadBytes(), bytes ? size_t(bytes) : impl::kGraphAheadBytes);
        player.Close();
        // A closed player has no graph, so it reports 0 rather than the last bound.
        EXPECT_EQ(player.AheadBytes(), 0u);
    }
}

// A preview decodes each cell on one thread whatever the cores; a produce shares the cores left
// beside one worker per layer out among its layers, never below one thread.
TEST(GraphDecoderThreadsTest, APreviewKeepsOneThreadPerCellAndAProduceSharesTheFreeCores) {
    struct Case {
        impl::GraphKind kind;
        size_t layers;
        int cores;
        int threads;
    };
    // For a produce of 3 layers on 8 cores, 5 cores are left beside the workers, which is one more
    // for each layer: 2 threads. Four layers on 2 cores leave nothing and still get 1, and so does
    // a graph with no layers, where a plain division by the layer count would fail.
    const Case cases[] = {
        {impl::GraphKind::Preview, 1, 8, 1}, {impl::GraphKind::Preview, 2, 2, 1},
        {impl::GraphKind::Preview, 0, 8, 1}, {impl::GraphKind::Produce, 1, 8, 8},
        {impl::GraphKind::Produce, 2, 8, 4}, {impl::GraphKind::Produce, 3, 8, 2},
        {impl::GraphKind::Produce, 2, 2, 1}, {impl::GraphKind::Produce, 4, 2, 1},
        {impl::GraphKind::Produce, 1, 1, 1}, {impl::GraphKind::Produce, 0, 8, 1},
        {impl::GraphKind::Produce, 1, 2, 2}, {impl::GraphKind::Produce, 3, 7, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(impl::CellDecoderThreads(c.kind, c.layers, c.cores), c.threads)
            << "kind " << int(c.kind) << ", " << c.layers << " layers, " << c.cores << " cores";
}

} // namespace
