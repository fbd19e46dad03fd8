/*
 * Checks a store that holds opened FFmpeg inputs by path, so that the next open of the same file
 * can take one over. Taking passes on ownership, so an input comes out at most once, and one that
 * is too old or whose file has changed is closed instead. The first three tests use a store of
 * their own and pass the time in, so ages are tested without waiting. The last one goes through
 * the process-wide store that the probe fills and the decoder empties.
 */
#include "engine/KeptInputs.h"

#include "engine/MediaFile.h"
#include "engine/MediaSample.h"
#include "engine/StreamInfoImpl.h"
#include "engine/VideoDecoder.h"
#include "tests/engine/MediaFixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace QorVE::impl;
using rf::testmedia::MediaSpec;
using Clock = KeptInputs::Clock;

// A small clip of its own at path, width pixels wide.
bool WriteClip(const std::filesystem::path& path, int width) {
    MediaSpec spec;
    spec.width = width;
    spec.frameCount = 12;
    std::string why;
    const bool written = rf::testmedia::WriteMedia(path.string(), spec, &why);
    // Reports the writer's reason here and still returns the result, so that callers can stop with
    // ASSERT_TRUE.
    EXPECT_TRUE(written) << why;
    return written;
}

// The width of the first video stream, or 0 when the input has none.
int VideoWidth(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return input->streams[i]->codecpar->width;
    return 0;
}

TEST(KeptInputsTest, TheNextOpenOfTheSameFileTakesTheKeptInputOnce) {
    const auto folder = rf::testmedia::FreshFolder("kept-once");
    const auto clip = folder / "clip.mp4";
    ASSERT_TRUE(WriteClip(clip, 160));
    KeptInputs kept;
    FormatInputPtr input = OpenMediaInput(clip.string());
    ASSERT_TRUE(input);
    // The address is noted before the move empties input. Comparing it later shows that the very
    // same context came back, not a second open of the file.
    const AVFormatContext* const opened = input.get();
    const Clock::time_point now = Clock::now();
    kept.Keep(clip.string(), std::move(input), now);
    EXPECT_EQ(kept.Count(), 1u);
    // Asking for another path returns null and must leave the kept input in place, as the next
    // Take relies on.
    EXPECT_EQ(kept.Take((folder / "other.mp4").string(), now), nullptr);
    const FormatInputPtr taken = kept.Take(clip.string(), now);
    EXPECT_EQ(taken.get(), opened);
    EXPECT_EQ(kept.Take(clip.string(), now), nullptr);
    EXPECT_EQ(kept.Count(), 0u);
}

TEST(KeptInputsTest, AnInputIsHandedOutOnlyForTheSameFileWithinItsAge) {
    struct Case {
        const char* name;
        bool rewrite;              // the file written again, at another size, once kept
        Clock::duration afterKeep; // when it is asked for
        bool handedOut;
    };
    const Case cases[] = {
        {"at once", false, {}, true},
        {"just inside its age", false, KeptInputs::kMaxAge - std::chrono::milliseconds(1), true},
        {"past its age", false, KeptInputs::kMaxAge + std::chrono::milliseconds(1), false},
        {"file rewritten", true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = rf::testmedia::FreshFolder("kept-identity");
        const auto clip = folder / "clip.mp4";
        ASSERT_TRUE(WriteClip(clip, 160));
        KeptInputs kept;
        // One time point serves both Keep and Take, so the age is exactly afterKeep however long
        // the file work between them lasts.
        const Clock::time_point when = Clock::now();
        kept.Keep(clip.string(), OpenMediaInput(clip.string()), when);
        ASSERT_EQ(kept.Count(), 1u);
        // The rewrite has to follow Keep: the kept input then describes the 160 wide file while
        // the path holds a 320 wide one.
        if (c.rewrite) {
            ASSERT_TRUE(WriteClip(clip, 320));
        }
        const FormatInputPtr taken = kept.Take(clip.string(), when + c.afterKeep);
        EXPECT_EQ(taken != nullptr, c.handedOut);
        if (taken) {
            EXPECT_EQ(VideoWidth(taken.get()), 160);
        }
        EXPECT_EQ(kept.Count(), 0u); // an input not handed out is closed
    }
}

TEST(KeptInputsTest, AtMostTheBoundAreKeptTheOldestClosedFirst) {
    const auto folder = rf::testmedia::FreshFolder("kept-bound");
    const auto clip = folder / "clip0.mp4";
    ASSERT_TRUE(WriteClip(clip, 160));
    KeptInputs kept;
    const Clock::time_point now = Clock::now();
    // Two more than the bound, so exactly the first two inputs have to go: were the bound 4, six
    // would be kept in turn, 0 and 1 closed, and 2 to 5 handed out.
    const std::size_t count = KeptInputs::kMaxKept + 2;
    for (std::size_t i = 0; i < count; ++i) {
        // Links: another name for the same file is another path to keep it under.
        const auto name = folder / ("clip" + std::to_string(i) + ".mp4");
        // clip0.mp4 is the file itself, and making a link under a name that exists would throw.
        if (i > 0)
            std::filesystem::create_hard_link(clip, name);
        // All are kept with the same time, so the oldest can only be told by the order of keeping.
        kept.Keep(name.string(), OpenMediaInput(name.string()), now);
    }
    EXPECT_EQ(kept.Count(), KeptInputs::kMaxKept);
    for (std::size_t i = 0; i < count; ++i) {
        const auto name = folder / ("clip" + std::to_string(i) + ".mp4");
        EXPECT_EQ(kept.Take(name.string(), now) != nullptr, i >= count - KeptInputs::kMaxKept)
            << name;
    }
}

// A probe keeps its input for the decoder opened next, which must see every picture from the
// first, as it would from a fresh open.
TEST(KeptInputsTest, ADecoderOpenedAfterAProbeDecodesEveryPictureFromTheFirst) {
    const auto& file = rf::testmedia::SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    for (const bool probedFirst : {false, true}) {
        SCOPED_TRACE(probedFirst ? "after a probe" : "fresh");
        // Each input taken here is a temporary and is closed at once; the loop ends on the first
        // null. It has to run before the probe, or it would throw away the input the decoder is
        // meant to find.
        while (ProcessKeptInputs().Take(file.path)) {
        } // nothing kept by earlier tests
        if (probedFirst) {
            ASSERT_TRUE(ProbeMediaFile(file.path, /*firstFrame=*/false));
        }
        VideoDecoder decoder;
        ASSERT_TRUE(decoder.Open(file.path, 0, 0, 0, 1));
        EXPECT_EQ(ProcessKeptInputs().Take(file.path), nullptr); // the decoder took it
        int count = 0;
        // Each picture carries its number in its pixels. If the decoder went on from where the
        // probe stopped reading, the first number would not be 0.
        for (ComPtr<PictureSample> picture = decoder.Next(); picture; picture = decoder.Next()) {
            EXPECT_EQ(rf::testmedia::ReadFrameNumber(picture->ReadOnlyPixels(), picture->Width(),
                                                     picture->Height(), picture->Pitch()),
                      count);
            ++count;
        }
        EXPECT_EQ(count, file.spec.frameCount);
    }
}

} // namespace
