/*
 * Tests the engine's picture and sound samples: the pixel layout, clearing, refused requests,
 * range clamping and reference counts. Frame-sized pixels come from a pool that hands a returned
 * block to the next taker of the same size. Several tests depend on that order: a first picture is
 * marked and released at the end of its scope, and the next one must then show the same address.
 * Nothing else of that size may be taken in between.
 */
#include "engine_api/Sample.h"

#include "engine/MediaSample.h"
#include "engine_api/ComPtr.h"
#include "platform/win/KeptBlocks.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace QorVE;

TEST(SampleTest, CreatedPictureIsZeroedWithPitchOfFourBytesAPixel) {
    ComPtr<QorVEMediaSample> picture(CreateVideoSample(33, 7, 32, 2), kAdopt);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Kind(), kSampleKindPicture);
    EXPECT_EQ(picture->Pitch(), 33 * 4);
    EXPECT_EQ(picture->ByteLength(), 33u * 4 * 7);
    // The rows take 33 x 4 = 132 bytes, so the seven of them end at index 923, the last byte that
    // must be readable and zero.
    EXPECT_EQ(picture->Pixels()[picture->ByteLength() - 1], 0);
}

// Frame-sized pixels are handed out again after a picture goes: a cleared picture on them must
// still be all zeros, whatever the last one left.
TEST(SampleTest, ACreatedPictureIsZeroedOnTheReusedPixelsOfOneThatWent) {
    constexpr int kW = 641, kH = 361; // odd sides, above the size whose pixels are kept
    const BYTE* reused = nullptr;
    {
        ComPtr<impl::PictureSample> dirty = impl::PictureSample::CreateUncleared(kW, kH);
        ASSERT_TRUE(dirty);
        std::memset(dirty->Pixels(), 0xAB, dirty->ByteLength());
        // Kept as an address to compare with; it is not read through once the picture has gone.
        reused = dirty->Pixels();
    }
    ComPtr<QorVEMediaSample> picture(CreateVideoSample(kW, kH, 32, 1), kAdopt);
    ASSERT_TRUE(picture);
    // Without this the count of zeros below would prove little, since a fresh block could be zero
    // anyway.
    EXPECT_EQ(picture->Pixels(), reused);
    const BYTE* p = picture->Pixels();
    EXPECT_EQ(std::count(p, p + picture->ByteLength(), BYTE(0)), std::ptrdiff_t(kW) * kH * 4);
}

// A picture to overwrite takes the pixels as they are, with the zeroed picture's size, pitch
// and refusals.
TEST(SampleTest, APictureToOverwriteKeepsTheReusedPixelsAndTheZeroedOnesShape) {
    constexpr int kW = 641, kH = 361;
    const BYTE* reused = nullptr;
    {
        ComPtr<impl::PictureSample> dirty = impl::PictureSample::CreateUncleared(kW, kH);
        ASSERT_TRUE(dirty);
        std::memset(dirty->Pixels(), 0xAB, dirty->ByteLength());
        reused = dirty->Pixels();
    }
    ComPtr<QorVEMediaSample> picture(CreateVideoSampleToOverwrite(kW, kH, 32, 1), kAdopt);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Pixels(), reused);
    // The leftover mark shows that nothing cleared the pixels on the way.
    EXPECT_EQ(picture->Pixels()[0], 0xAB);
    EXPECT_EQ(picture->Pitch(), kW * 4);
    EXPECT_EQ(picture->ByteLength(), std::size_t(kW) * 4 * kH);
    EXPECT_EQ(CreateVideoSampleToOverwrite(kW, kH, 24, 1), nullptr);
    EXPECT_EQ(CreateVideoSampleToOverwrite(0, kH, 32, 1), nullptr);
    EXPECT_EQ(CreateVideoSampleToOverwrite(kW, kH, 32, 3), nullptr);
}

// A pool block becomes a picture's pixels as they are, and goes back to the pool with it.
TEST(SampleTest, APictureOverAPoolBlockTakesItOverAndGivesItBack) {
    constexpr int kW = 641, kH = 361;
    // The block must hold the whole picture: 641 x 361 x 4 = 925604 bytes.
    BYTE* const block = rfmem::TakeBlock(std::size_t(kW) * kH * 4);
    ASSERT_TRUE(block);
    block[0] = 0x5A;
    {
        // From here the picture owns the block, so the test does not return it itself.
        ComPtr<QorVEMediaSample> picture(CreateVideoSampleOverBlock(kW, kH, block, 1), kAdopt);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Pixels(), block);
        EXPECT_EQ(picture->Pixels()[0], 0x5A);
        EXPECT_EQ(picture->Pitch(), kW * 4);
        EXPECT_EQ(picture->ByteLength(), std::size_t(kW) * 4 * kH);
    }
    // Asks for the same size straight after the release, so the pool answers with the block just
    // returned.
    ComPtr<QorVEMediaSample> next(CreateVideoSampleToOverwrite(kW, kH, 32, 1), kAdopt);
    EXPECT_EQ(next->Pixels(), block) << "the block went back to the pool";
    EXPECT_EQ(CreateVideoSampleOverBlock(kW, kH, nullptr, 1), nullptr);
    EXPECT_EQ(CreateVideoSampleOverBlock(kW, kH, rfmem::TakeBlock(64), 3), nullptr);
    EXPECT_EQ(CreateVideoSampleOverBlock(0, kH, rfmem::TakeBlock(64), 1), nullptr);
}

TEST(SampleTest, CreateVideoSampleRefusesBadRequests) {
    struct Case {
        int width, height, bits, model;
    };
    // Each row has a single bad value: a zero width, a negative height, 24 bits, a model that does
    // not exist, and a width beyond the limit.
    const Case cases[] = {
        {0, 10, 32, 1}, {10, -1, 32, 1}, {10, 10, 24, 1}, {10, 10, 32, 3}, {100000, 10, 32, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << "x" << c.bits << " model " << c.model);
        EXPECT_EQ(CreateVideoSample(c.width, c.height, c.bits, c.model), nullptr);
    }
}

TEST(SampleTest, SoundRangeIsClampedToTheSample) {
    auto sound = impl::SoundSample::Create(std::vector<BYTE>(400, 1), 44100, 2, 0.5, {});
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Length(), 400u);
    sound->SetRange(100, 50);
    EXPECT_EQ(sound->Offset(), 100u);
    EXPECT_EQ(sound->Length(), 50u);
    // The range is counted from the start of the whole sample, not within the previous range, so
    // 390 is accepted after 100 to 150. Only 10 of the 400 bytes remain there. An offset past the
    // end becomes 400 with a length of 0.
    sound->SetRange(390, 1000);
    EXPECT_EQ(sound->Length(), 10u);
    sound->SetRange(1000, 10);
    EXPECT_EQ(sound->Offset(), 400u);
    EXPECT_EQ(sound->Length(), 0u);
}

TEST(SampleTest, KeepAddsAReferenceForTheCaller) {
    ComPtr<QorVEMediaSample> picture(CreateVideoSample(2, 2, 32, 1), kAdopt);
    QorVEMediaSample* kept = picture->Keep();
    EXPECT_EQ(kept, picture.Get());
    // Release returns the count that remains. Whoever calls Keep owes one Release; leaving it out
    // would keep the picture alive after its holder.
    EXPECT_EQ(kept->Release(), 1u); // the holder's reference is left
}

} // namespace
