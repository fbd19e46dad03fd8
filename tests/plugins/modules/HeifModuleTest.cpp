// The HEIF decoder through the real host: HEIC files libheif's encoder writes, their pages,
// alpha, depth and orientation, and damaged copies.
#include "imaging/PixelFormat.h"
#include "tests/plugins/modules/ModuleTestSupport.h"

#include <cstdlib>

namespace {

class HeifModuleTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        StartWith(L"ID_DUVA.apl");
    }
};

// Mean difference per sample between the decoded page and the smooth picture, stored
// positions mapped through the orientation.
double MeanError(const DecodedDib& dib, const HeicImage& image) {
    // Alpha counts as a fourth channel when present. An empty page would divide zero by zero, and
    // the resulting NaN fails the callers' EXPECT_LT.
    double error = 0;
    const int channels = image.alpha ? 4 : 3;
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x) {
            // Orientations 5 to 8 exchange the axes; the mirroring below then works in stored
            // coordinates. With orientation 6 and a 27 x 19 picture, the decoded page is 19 x 27
            // and its pixel (0, 0) comes from stored (0, 18), the bottom left corner.
            const bool swaps = image.orientation >= 5;
            int sx = swaps ? y : x;
            int sy = swaps ? x : y;
            const int o = image.orientation;
            if (o == 2 || o == 3 || o == 7 || o == 8)
                sx = image.width - 1 - sx;
            if (o == 3 || o == 4 || o == 6 || o == 7)
                sy = image.height - 1 - sy;
            for (int c = 0; c < channels; ++c) {
                const int want = SmoothSample(sx, sy, c);
                // 64-bit pages hold red first in 16 bits, so the high byte is compared. The others
                // hold blue first, so colour c is at 2 - c, while alpha stays at 3.
                const int got =
                    dib.bits == 64 ? dib.At(x, y, c) >> 8 : dib.At(x, y, c == 3 ? 3 : 2 - c);
                error += std::abs(got - want);
            }
        }
    return error / (dib.width * dib.height * channels);
}

TEST_F(HeifModuleTest, ColourAlphaDepthAndOrientation) {
    struct Case {
        const char* name;
        HeicImage image;
        int bits;
    };
    // The sizes stay within the range where SmoothSample does not wrap, as a jump in the ramp
    // would raise the coding error. Width and height differ, so exchanged axes show in the size
    // checks.
    const Case cases[] = {
        {"colour", {27, 19}, 24},
        {"alpha", {25, 17, true}, 32},
        {"ten-bit", {21, 13, false, 10}, 64},
        {"ten-bit-alpha", {19, 11, true, 10}, 64},
        {"mirrored", {27, 19, false, 8, 2}, 24},
        {"half-turn", {27, 19, false, 8, 3}, 24},
        {"quarter-turn", {27, 19, false, 8, 6}, 24},
        {"three-quarter-turn", {23, 15, false, 8, 8}, 24},
        {"transposed", {23, 15, false, 8, 5}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        ASSERT_EQ(OpenFile(std::string(c.name) + ".heic", WriteHeic({c.image}), &handle, &decoder),
                  0);
        ASSERT_EQ(decoder, m_decoder);
        PlugInImageInfo image{};
        ASSERT_EQ(decoder->GetImageInfo(handle, &image), 0);
        EXPECT_EQ(image.pageCount, 1);
        // The four letters are packed with the first in the lowest byte.
        EXPECT_EQ(image.formatCode, 'H' | ('E' << 8) | ('I' << 16) | (std::uint32_t{'C'} << 24));
        const bool swaps = c.image.orientation >= 5;
        EXPECT_EQ(image.width, swaps ? c.image.height : c.image.width);
        EXPECT_EQ(image.height, swaps ? c.image.width : c.image.height);
        PlugInPageInfo page{};
        ASSERT_EQ(decoder->GetPageInfo(handle, 0, &page), 0);
        EXPECT_EQ(page.depthFactor0 * page.depthFactor1, c.bits);
        // The reported size is already the turned one, yet the decoder answers 0 here.
        EXPECT_EQ(decoder->IsAutoRotated(handle), 0);
        DecodedDib dib;
        ASSERT_EQ(DecodePage(decoder, handle, 0, dib), 0);
        // Depth and size are asserted before MeanError, which chooses its sample layout and its
        // loop bounds from them.
        ASSERT_EQ(dib.bits, c.bits);
        ASSERT_EQ(dib.width, image.width);
        ASSERT_EQ(dib.height, image.height);
        if (c.bits == 64) {
            EXPECT_EQ(dib.compression, static_cast<std::uint32_t>(BI_RGBA64));
        }
        EXPECT_LT(MeanError(dib, c.image), 3.0);
        DecodedDib steps;
        // Decoding in steps must give exactly the same rows as decoding at once, with no
        // tolerance.
        ASSERT_EQ(DecodeStepwise(decoder, handle, 0, steps), 0);
        EXPECT_EQ(steps.rows, dib.rows);
        EXPECT_EQ(decoder->CloseImage(handle), 0);
    }
}

TEST_F(HeifModuleTest, ThePrimaryImageComesFirstAndTheOthersArePages) {
    const std::vector<HeicImage> images = {{17, 9}, {25, 13, true}, {11, 21}};
    // The module reads the caller's bytes in place while the image is open.
    const Bytes file = WriteHeic(images, 1);
    std::uint64_t handle = 0;
    ASSERT_EQ(OpenBytes(m_decoder, file, &handle), 0);
    PlugInImageInfo info{};
    ASSERT_EQ(m_decoder->GetImageInfo(handle, &info), 0);
    ASSERT_EQ(info.pageCount, 3);
    EXPECT_EQ(info.width, 25);
    EXPECT_EQ(info.height, 13);
    // The primary, index 1, becomes page 0 and the others follow in file order, so pages 0, 1 and
    // 2 are images 1, 0 and 2.
    const int order[] = {1, 0, 2};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const HeicImage& expected = images[order[page]];
        PlugInPageInfo pageInfo{};
        ASSERT_EQ(m_decoder->GetPageInfo(handle, page, &pageInfo), 0);
        EXPECT_EQ(pageInfo.width, expected.width);
        EXPECT_EQ(pageInfo.height, expected.height);
        DecodedDib dib;
        const std::int32_t decoded = DecodePage(m_decoder, handle, page, dib);
        ASSERT_EQ(decoded, 0);
        // Depth follows each page's own alpha, so one file yields both 24-bit and 32-bit pages.
        EXPECT_EQ(dib.bits, expected.alpha ? 32 : 24);
        EXPECT_LT(MeanError(dib, expected), 3.0);
    }
    PlugInPageInfo none{};
    // Pages count from 0, so 3 is the first index past the end.
    EXPECT_EQ(m_decoder->GetPageInfo(handle, 3, &none), kModuleNoSuchPage);
    EXPECT_EQ(m_decoder->CloseImage(handle), 0);
}

TEST_F(HeifModuleTest, OtherFilesAndDamagedCopiesFailWithoutCrashing) {
    std::uint64_t handle = 0;
    EXPECT_EQ(OpenBytes(m_decoder, WritePng(4, 4, 2, 8, false), &handle), kModuleNotOurFormat);
    for (const Bytes& original :
         {WriteHeic({{23, 11, true}}), WriteHeic({{9, 9, false, 10}, {13, 7}})}) {
        // The intact file must decode first; otherwise the failures counted below would say
        // nothing about the damage.
        ASSERT_EQ(OpenAndDecodeAll(original), 0);
        int failures = 0;
        for (int eighth = 0; eighth < 8; ++eighth) {
            // Multiplying before dividing keeps the cuts even: 1000 bytes at 3 eighths give 375.
            // The first cut is empty and the longest keeps seven eighths.
            const Bytes cut(original.begin(), original.begin() + original.size() * eighth / 8);
            failures += OpenAndDecodeAll(cut) < 0 ? 1 : 0;
        }
        // Of the eight cuts, one may still decode.
        EXPECT_GE(failures, 7);
        // A fixed seed gives the same damage on each run with the same C library, provided the
        // encoded bytes are the same.
        std::srand(17);
        for (int i = 0; i < 100; ++i) {
            Bytes flipped = original;
            // The XOR value is 1 to 255, never 0, so each step changes its byte, though a later
            // step may hit the same byte again.
            for (int k = 0; k < 3; ++k)
                flipped[std::rand() % flipped.size()] ^=
                    static_cast<std::uint8_t>(1 + std::rand() % 255);
            // A flipped byte may leave the file decodable, so both 0 and a negative error code
            // pass.
            EXPECT_LE(OpenAndDecodeAll(flipped), 0);
        }
    }
}

} // namespace
