#include "engine/GraphFrames.h"

#include "engine/LayerPictureSource.h"
#include "engine/SoundMixer.h"
#include "engine_api/PlayOptions.h"
#include "platform/win/ParallelRows.h"
#include "tests/engine/GraphTestSupport.h"
#include "tests/engine/MediaFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace QorVE;
using namespace rf::testmedia;

int ThreadsNow() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::vector<impl::LayerSpec> Layers(const std::vector<ComPtr<layer::QorVECell>>& cells) {
    std::vector<ComPtr<layer::QorVELayer>> layers;
    std::vector<layer::QorVELayer*> raw;
    for (const auto& cell : cells) {
        layers.push_back(MakeLayer({cell}));
        raw.push_back(layers.back().Get());
    }
    return impl::CopyLayers(raw);
}

// Every layer keeps its own clip timing (layer i starts i % 50 frames into the file) while all
// of them are decoded on the graph's one thread and the row pool.
TEST(GraphFramesTest, FiveHundredLayersDecodeOnABoundedNumberOfThreadsEachShowingItsFrame) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    constexpr int kLayers = 500;
    constexpr int kInPoints = 50;
    std::vector<ComPtr<layer::QorVECell>> cells;
    for (int i = 0; i < kLayers; ++i)
        cells.push_back(
            MakeCell({.path = file.path, .begin = 0, .duration = 10, .inPoint = i % kInPoints}));
    const std::vector<impl::LayerSpec> layers = Layers(cells);
    const int before = ThreadsNow();
    impl::GraphFrames graph(layers, {1920, 1920}, 30, 0, 8, impl::GraphKind::Preview);
    int most = ThreadsNow();
    for (int n = 0; n < 5; ++n) {
        const std::vector<impl::LayerPictures> pictures = graph.Take(n);
        most = std::max(most, ThreadsNow());
        ASSERT_EQ(pictures.size(), size_t{kLayers});
        for (int i = 0; i < kLayers; ++i) {
            ASSERT_TRUE(pictures[i].image) << "layer " << i << ", frame " << n;
            EXPECT_EQ(NumberOf(pictures[i].image.Get()), i % kInPoints + n)
                << "layer " << i << ", frame " << n;
        }
    }
    // The decoding thread and, at most, a pool worker for every core beside the caller.
    EXPECT_LE(most - before, 1 + rfpar::UsableCores()) << "threads before: " << before;
    // One reader per distinct in-point: the layers that show the same picture share it.
    EXPECT_EQ(graph.OpenedCount(), uint64_t{kInPoints});
}

// A frame asked for just past a full queue drops what is queued; the decoding thread, waiting for
// room, must hear of it, or both wait for ever.
TEST(GraphFramesTest, AFramePastAFullQueueIsDecodedAfterTheQueueIsDropped) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    const std::vector<impl::LayerSpec> layers =
        Layers({MakeCell({.path = file.path, .begin = 0, .duration = 10})});
    constexpr int kAhead = 2;
    impl::GraphFrames graph(layers, {1920, 1920}, 30, 0, kAhead, impl::GraphKind::Preview);
    ASSERT_FALSE(graph.Take(0).empty());
    // Time for frames 1 and 2 to fill the queue and the decoding thread to wait for room.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto taken = std::async(std::launch::async, [&graph] { return graph.Take(kAhead + 1); });
    const bool answered = taken.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the frame past the queue was never decoded";
    if (!answered)
        graph.Restart(kAhead + 1); // frees the waiting call so that the test can end
    const std::vector<impl::LayerPictures> pictures = taken.get();
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_TRUE(pictures[0].image);
    EXPECT_EQ(NumberOf(pictures[0].image.Get()), kAhead + 1);
}

struct ShareCase {
    const char* what;
    CellSettings second; // beside a clip of the file at frames 0-9 from its start
    int frame;
    bool shared;
    uint64_t readers;
};

class GraphSharingTest : public testing::TestWithParam<ShareCase> {};

TEST_P(GraphSharingTest, LayersShowingTheSameMediaAtTheSameTimeShareOneDecodedPicture) {
    const ShareCase& c = GetParam();
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    CellSettings second = c.second;
    second.path = file.path;
    const std::vector<impl::LayerSpec> layers =
        Layers({MakeCell({.path = file.path, .begin = 0, .duration = 10}), MakeCell(second)});
    impl::GraphFrames graph(layers, {1920, 1920}, 30, 0, 1, impl::GraphKind::Preview);
    graph.Restart(c.frame);
    const std::vector<impl::LayerPictures> pictures = graph.Take(c.frame);
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_TRUE(pictures[0].image);
    ASSERT_TRUE(pictures[1].image);
    EXPECT_EQ(pictures[0].image.Get() == pictures[1].image.Get(), c.shared);
    EXPECT_EQ(NumberOf(pictures[0].image.Get()), c.frame);
    EXPECT_EQ(graph.OpenedCount(), c.readers);

    // One decode for a shared picture.
    impl::SharedCellReaders readers({1920, 1920}, {});
    std::vector<impl::CellRequest> requests;
    for (const impl::LayerSpec& layer : layers)
        requests.push_back(impl::LayerRequestAt(layer, c.frame / 30.0).image);
    const std::vector<int> decodes = readers.Plan(requests);
    EXPECT_EQ(readers.PlannedCount(), c.shared ? 1u : 2u);
    EXPECT_EQ(decodes[0] == decodes[1], c.shared);
    for (size_t i = 0; i < readers.PlannedCount(); ++i)
        EXPECT_TRUE(readers.Decode(i));
    EXPECT_EQ(readers.DecodedCount(), c.shared ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphSharingTest,
    testing::Values(
        ShareCase{"SameClipOnTwoTracks", {.path = {}, .begin = 0, .duration = 10}, 3, true, 1},
        ShareCase{"LaterClipAtTheSameSourceTime",
                  {.path = {}, .begin = 2, .duration = 8, .inPoint = 2},
                  4,
                  true,
                  1},
        ShareCase{
            "OtherInPoint", {.path = {}, .begin = 0, .duration = 10, .inPoint = 5}, 3, false, 2},
        ShareCase{
            "TurnedClip", {.path = {}, .begin = 0, .duration = 10, .rotation = 180}, 3, false, 2},
        // One frame long: the next one, decoded ahead meanwhile, would need a reader of its own.
        ShareCase{"DoubleSpeedAtItsFirstFrame",
                  {.path = {}, .begin = 0, .duration = 1, .speed = 2.0},
                  0,
                  true,
                  1},
        ShareCase{"DoubleSpeedLater",
                  {.path = {}, .begin = 0, .duration = 10, .speed = 2.0},
                  3,
                  false,
                  2}),
    [](const testing::TestParamInfo<ShareCase>& info) { return info.param.what; });

// Two clips of one sound at the same time share one reader and sum as twice the one; a third
// one that starts later at the file's start reads on its own.
TEST(GraphSoundSharingTest, ClipsPlayingTheSameSoundAtTheSameTimeShareOneReader) {
    const auto& file = SharedMedia("wav");
    RF_REQUIRE_MEDIA(file);
    const int audio = layer::kMediaKindAudio;
    const auto cell = [&](int begin) {
        return MakeCell({.path = file.path, .kind = audio, .begin = begin, .duration = 20});
    };
    impl::SoundMixer one(Layers({cell(0)}), 44100, 2);
    impl::SoundMixer three(Layers({cell(0), cell(0), cell(10)}), 44100, 2);
    constexpr int kBlock = 1470; // a frame at 30 per second
    const std::vector<int16_t> single = one.Mix(0, kBlock);
    const std::vector<int16_t> both = three.Mix(0, kBlock);
    ASSERT_EQ(both.size(), single.size());
    for (size_t i = 0; i < single.size(); ++i)
        ASSERT_EQ(both[i], std::clamp(2 * single[i], -32768, 32767)) << "value " << i;
    EXPECT_EQ(three.OpenedCount(), 1u);
    for (int frame = 1; frame <= 12; ++frame)
        three.Mix(int64_t{frame} * kBlock, kBlock);
    EXPECT_EQ(three.OpenedCount(), 2u);
}

// Three layers of the file at in-points 0, 10 and 20 frames, over frames 0-29 of the graph; a
// hides-below test names the layer that hides those below it in frames 8-19.
struct OcclusionCase {
    const char* what;
    size_t hider;
    bool pictureHides; // what the test answers once the hider's picture is decoded
    size_t hidden;     // layers without a picture in frames 8-19
};

class GraphOcclusionTest : public testing::TestWithParam<OcclusionCase> {};

TEST_P(GraphOcclusionTest, LayersUnderAHidingPictureAreNotDecodedAndReadOnAfterwards) {
    const OcclusionCase& c = GetParam();
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    constexpr int kFrames = 30, kFrom = 8, kTo = 20;
    const int inPoints[] = {0, 10, 20};
    std::vector<ComPtr<layer::QorVECell>> cells;
    for (const int in : inPoints)
        cells.push_back(
            MakeCell({.path = file.path, .begin = 0, .duration = kFrames, .inPoint = in}));
    const std::vector<impl::LayerSpec> layers = Layers(cells);
    std::atomic<int> askedWithPicture{0};
    const impl::HidesBelowTest hides = [&](size_t layer, double seconds,
                                           const QorVEMediaSample* picture) {
        const int n = static_cast<int>(std::lround(seconds * 30));
        if (layer != c.hider || n < kFrom || n >= kTo)
            return false;
        if (!picture)
            return true;
        ++askedWithPicture;
        return c.pictureHides;
    };
    uint64_t decoded = 0;
    {
        impl::GraphFrames graph(layers, {160, 120}, 30, 0, 2, impl::GraphKind::Produce,
                                impl::kGraphAheadBytes, hides);
        for (int n = 0; n < kFrames; ++n) {
            SCOPED_TRACE(n);
            size_t hiddenBelow = 99;
            const std::vector<impl::LayerPictures> pictures = graph.Take(n, &hiddenBelow);
            ASSERT_EQ(pictures.size(), 3u);
            const bool covered = n >= kFrom && n < kTo;
            EXPECT_EQ(hiddenBelow, covered ? c.hidden : 0u);
            for (size_t i = 0; i < 3; ++i) {
                const bool shown = !covered || i >= c.hidden;
                ASSERT_EQ(bool(pictures[i].image), shown) << "layer " << i;
                // Right after the hidden frames the readers seek to the frame they are at.
                if (shown) {
                    EXPECT_EQ(NumberOf(pictures[i].image.Get()), inPoints[i] + n) << "layer " << i;
                }
            }
        }
        decoded = graph.DecodedCount(); // the frames past 29 have no cells and decode nothing
    }
    const uint64_t covered = kTo - kFrom;
    EXPECT_EQ(decoded, 3 * (kFrames - covered) + (3 - c.hidden) * covered);
    EXPECT_EQ(askedWithPicture.load(), int(covered));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphOcclusionTest,
    testing::Values(OcclusionCase{"TheTopPictureHidesBothBelow", 2, true, 2},
                    OcclusionCase{"TheMiddlePictureHidesTheBottomOne", 1, true, 1},
                    OcclusionCase{"APictureThatTurnsOutNotToHideLeavesAllDecoded", 2, false, 0}),
    [](const testing::TestParamInfo<OcclusionCase>& info) { return info.param.what; });

} // namespace
