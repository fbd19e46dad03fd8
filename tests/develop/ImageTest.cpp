// The still-image source over the real plug-in host and our modules from the program folder's
// "PlugIns": information, whole-page and band-by-band decodes, RAW files and unreadable ones,
// all read from the mapped file.
#include "develop/Image.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "tests/develop/StillImageHost.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/plugins/modules/Fixtures.h"
#include "tests/support/TestDng.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The tests write encoded pictures to a temporary folder, open them by path through Image, and
// compare the decoded bitmaps with the sample functions that give the expected colour at each
// position. Decoding runs either in one DecodePage call or as BeginDecode, repeated DecodeRows and
// FinishDecode. The plug-in host has to be running before an Image is used, so it is started for
// the whole suite; the size-fitting test at the end needs neither host nor files.
class ImageTest : public ::testing::Test {
protected:
    // Google Test calls this once, before the first test of the suite, so all the image tests
    // share one host.
    static void SetUpTestSuite() { StartStillImageHost(); }

    std::wstring Write(const std::string& name, const Bytes& bytes) {
        const std::string path = m_folder.File(name);
        WriteFile(path, bytes);
        return Utf8ToWide(path);
    }

    TempFolder m_folder;
};

// Packs the first character into the lowest byte: 'P', 'N', 'G', 0 gives 0x00474E50. The casts to
// unsigned bytes keep a negative char from spreading its sign over the other bytes, and the last
// one is widened first so that shifting by 24 cannot reach the sign bit of an int.
constexpr std::uint32_t Code(char a, char b, char c, char d) {
    return static_cast<std::uint8_t>(a) | (static_cast<std::uint8_t>(b) << 8) |
           (static_cast<std::uint8_t>(c) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

TEST_F(ImageTest, OpenReadsFormatAndSizesAndDecodePageGivesThePicture) {
    const std::wstring path = Write("alpha.png", WritePng(21, 13, 6, 8, false));
    Image image(path.c_str(), 0);
    // The format is known before the explicit Open. The tests below also call GetHeight and
    // DecodePage on images that were never opened explicitly.
    EXPECT_EQ(image.GetFormatCode(), Code('P', 'N', 'G', 0));
    ASSERT_TRUE(image.Open());
    EXPECT_EQ(image.GetWidth(-1), 21);
    EXPECT_EQ(image.GetHeight(-1), 13);
    EXPECT_EQ(image.GetBitDepth(-1), 32);
    EXPECT_EQ(image.GetPageCount(), 1);
    EXPECT_FALSE(image.IsRawDecoder());
    // Open supplies sizes and depth only; until a decode the page has no bitmap.
    EXPECT_FALSE(image.IsPageDecoded(-1));
    EXPECT_FALSE(image.GetPageBitmap(-1));
    ASSERT_TRUE(image.DecodePage(DecodeRequest::ForStills()));
    EXPECT_TRUE(image.IsPageDecoded(-1));
    const CDIBPtr bitmap = image.GetPageBitmap(-1);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->GetWidth(), 21);
    ASSERT_EQ(bitmap->GetHeight(), 13);
    ASSERT_EQ(bitmap->GetBitCount(), 32);
    // Both ends of the first row and a point in the last one, so that a picture flipped or shifted
    // by a row would show.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{20, 0}, std::pair{7, 12}}) {
        DWORD pixel = 0;
        bitmap->GetPixel(x, y, nullptr, &pixel);
        // The pixel holds blue in its lowest byte, then green, red and alpha, while the samples
        // are numbered red 0 to alpha 3. The low byte is therefore compared with sample 2, and
        // bits 16 to 23 with sample 0.
        EXPECT_EQ(pixel & 0xFF, Sample8(x, y, 2)) << x << "," << y;
        EXPECT_EQ((pixel >> 16) & 0xFF, Sample8(x, y, 0)) << x << "," << y;
        EXPECT_EQ(pixel >> 24, Sample8(x, y, 3)) << x << "," << y;
    }
    image.ReleasePages(0);
    EXPECT_FALSE(image.IsPageDecoded(-1));
    EXPECT_FALSE(image.GetPageBitmap(-1));
    // Releasing the pages frees the pixels but keeps what Open learned, so the size is still
    // answered.
    EXPECT_EQ(image.GetWidth(-1), 21);
}

TEST_F(ImageTest, TiffDecodedInBandsEqualsTheWholePage) {
    const TiffPage page{37, 230, 2, 16, true};
    const std::wstring path = Write("bands.tif", WriteTiff({page}, true));
    Image whole(path.c_str(), 0);
    // The page decoded in one go is the reference for the bands below.
    ASSERT_TRUE(whole.DecodePage(DecodeRequest::ForStills()));
    const CDIBPtr reference = whole.GetPageBitmap(-1);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->GetBitCount(), 64);

    Image bands(path.c_str(), 0);
    ASSERT_EQ(bands.GetFormatCode(), Code('T', 'I', 'F', 'F'));
    const int height = bands.GetHeight(-1);
    ASSERT_EQ(height, 230);
    ASSERT_TRUE(bands.BeginDecode(DecodeRequest::ForStills()));
    // The refused call must also leave the running decode intact, because the bands that follow
    // still have to succeed.
    EXPECT_FALSE(bands.DecodePage(DecodeRequest::ForStills())) << "one decode at a time";
    // Rounds up: (230 + 99) / 100 = 3 bands. The third asks for 100 rows although only 30 are
    // left, and this must succeed too.
    for (int i = 0; i < (height + 99) / 100; ++i)
        ASSERT_TRUE(bands.DecodeRows(100, nullptr, nullptr));
    // FinishDecode ends what BeginDecode started and returns 1 for success; the page then counts
    // as decoded, just as after DecodePage.
    EXPECT_EQ(bands.FinishDecode(1), 1);
    EXPECT_TRUE(bands.IsPageDecoded(-1));
    const CDIBPtr stepped = bands.GetPageBitmap(-1);
    ASSERT_TRUE(stepped);
    ASSERT_EQ(stepped->GetBitCount(), 64);
    // Equal sizes are required first, because the memcmp below reads that many bytes from both
    // bitmaps. A row of 37 pixels at 8 bytes is 296 bytes, a multiple of four, so there is no row
    // padding whose content could differ.
    ASSERT_EQ(stepped->GetImageSize(), reference->GetImageSize());
    EXPECT_EQ(std::memcmp(stepped->GetBits(), reference->GetBits(), reference->GetImageSize()), 0);
    UINT64 pixel = 0;
    // Row 200 is the first row of the third band, so a band written at the wrong offset would show
    // here. In 64-bit pixels red is the lowest word, unlike the 32-bit ones, where blue comes
    // first.
    stepped->GetPixel(5, 200, &pixel);
    EXPECT_EQ(pixel & 0xFFFF, Sample16(5, 200, 0));
}

TEST_F(ImageTest, ThePlainRequestBringsDeepPagesToEightBits) {
    const std::wstring path = Write("deep.tif", WriteTiff({{9, 7, 2, 16}}));
    Image image(path.c_str(), 0);
    // A default request reduces 16-bit samples to 8 bits and gives 24 bits per pixel, where
    // ForStills keeps the depth.
    ASSERT_TRUE(image.DecodePage(DecodeRequest{}));
    const CDIBPtr bitmap = image.GetPageBitmap(-1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetBitCount(), 24);
    const RGBQUAD pixel = bitmap->GetPixel(4, 3);
    // One level of tolerance covers the rounding from 16 to 8 bits.
    EXPECT_NEAR(pixel.rgbRed, Sample8(4, 3, 0), 1);
}

TEST_F(ImageTest, JpegAndHeicDecodeWholeFromTheMappedFile) {
    struct Case {
        std::wstring path;
        std::uint32_t code;
        int width, height;
        std::uint8_t (*sample)(int x, int y, int c);
    };
    // Both files are written while the table is initialised, before the loop runs. For the JPEG
    // the expected sample is squeezed from 0..255 into 64..191, so 200 becomes 164.
    const Case cases[] = {
        {Write("photo.jpg", WriteJpeg(24, 16, false, false)), Code('J', 'P', 'G', 0), 24, 16,
         [](int x, int y, int c) { return static_cast<std::uint8_t>(Sample8(x, y, c) / 2 + 64); }},
        {Write("photo.heic", WriteHeic({HeicImage{}})), Code('H', 'E', 'I', 'C'), 16, 16,
         SmoothSample}};
    for (const Case& c : cases) {
        Image image(c.path.c_str(), 0);
        EXPECT_EQ(image.GetFormatCode(), c.code);
        ASSERT_TRUE(image.DecodePage(DecodeRequest::ForStills())) << WideToUtf8(c.path);
        const CDIBPtr bitmap = image.GetPageBitmap(-1);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), c.width);
        EXPECT_EQ(bitmap->GetHeight(), c.height);
        const RGBQUAD pixel = bitmap->GetPixel(5, 7);
        // Both formats are compressed with loss, so a sample may be up to 12 levels off.
        EXPECT_NEAR(pixel.rgbRed, c.sample(5, 7, 0), 12) << WideToUtf8(c.path);
        EXPECT_NEAR(pixel.rgbBlue, c.sample(5, 7, 2), 12) << WideToUtf8(c.path);
        EXPECT_EQ(image.GetPage(-1)->width, c.width);
    }
}

TEST_F(ImageTest, RawFilesAreDevelopedIntoTurnedPictures) {
    testdng::Shot shot;
    shot.orientation = 6; // turned a quarter clockwise for showing
    const std::wstring path = Write("shot.dng", testdng::WriteDng(shot));
    Image image(path.c_str(), 0);
    ASSERT_TRUE(image.Open());
    EXPECT_EQ(image.GetFormatCode(), Code('D', 'N', 'G', 0));
    // The page information gives the size as stored, 30 x 24. Only the decoded bitmap below is
    // turned, to 24 x 30.
    EXPECT_EQ(image.GetWidth(-1), 30);
    EXPECT_EQ(image.GetHeight(-1), 24);
    EXPECT_TRUE(image.IsRawDecoder());
    ASSERT_TRUE(image.DecodePage(DecodeRequest::ForStills()));
    const CDIBPtr bitmap = image.GetPageBitmap(-1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetWidth(), 24);
    EXPECT_EQ(bitmap->GetHeight(), 30);
    // The loop below steps through raw 16-bit words, four to a pixel, and would read wrong
    // positions at any other depth, so the test stops here if it differs.
    ASSERT_EQ(bitmap->GetBitCount(), 64);
    // Developed: every pixel has all three colours, none is a lone sensor sample.
    int mosaicLike = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 24; ++x) {
            const auto* p = reinterpret_cast<const WORD*>(bitmap->GetRow(y)) + 4 * x;
            // The sum is taken before the comparison, so a pixel counts when at least two of its
            // colours are zero. An undeveloped sample such as (0, 900, 0) adds 1, while (0, 900,
            // 700) adds nothing.
            mosaicLike += (p[0] == 0) + (p[1] == 0) + (p[2] == 0) > 1;
            EXPECT_EQ(p[3], 0xFFFF);
        }
    EXPECT_EQ(mosaicLike, 0);
}

TEST_F(ImageTest, FilesNoPlugInOpensAnswerNothing) {
    // Two ways to fail with different statuses: text maps well but no plug-in accepts it, despite
    // its ".png" name, and a file without bytes cannot be mapped at all.
    for (const auto& [bytes, status] :
         {std::pair{Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
                    Image::kNoDecoder},
          std::pair{Bytes{}, Image::kCannotOpenSource}}) {
        const std::wstring path = Write("text.png", bytes);
        Image image(path.c_str(), 0);
        EXPECT_FALSE(image.Open());
        EXPECT_EQ(image.GetStatus(), status);
        // After a failed Open the queries answer 0 and the decode calls answer false, so a caller
        // that ignores the failure gets no stale values.
        EXPECT_EQ(image.GetWidth(-1), 0);
        EXPECT_EQ(image.GetBitDepth(-1), 0);
        EXPECT_FALSE(image.DecodePage(DecodeRequest::ForStills()));
        EXPECT_FALSE(image.BeginDecode(DecodeRequest::ForStills()));
        EXPECT_FALSE(image.DecodeRows(100, nullptr, nullptr));
        // The result is the same for both files, since it depends on no decode having begun and
        // not on why Open failed.
        EXPECT_EQ(image.FinishDecode(1), Image::kNoSource) << "no decode in progress";
    }
    Image missing(L"", 0);
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.GetStatus(), Image::kCannotOpenSource);
}

TEST(FitImageSize, FitsIntoTheBoxWithoutEnlarging) {
    struct Case {
        int maxWidth, maxHeight, width, height, fittedWidth, fittedHeight;
    };
    // A limit of 0 leaves that side free: a width of 320 alone turns 480 into 480 x 320 / 640 =
    // 240. With two limits the tighter one decides: in a 100 x 10 box the height does, and 640 x
    // 10 / 480 = 13.3 gives 13. A side that would round to 0 becomes 1, as for 5000 x 2 in a 1 x 1
    // box, and a picture with a zero side is left as it is.
    const Case cases[] = {{0, 0, 640, 480, 640, 480},
                          {320, 0, 640, 480, 320, 240},
                          {100, 100, 640, 480, 100, 75},
                          {1000, 1000, 640, 480, 640, 480},
                          {100, 10, 640, 480, 13, 10},
                          {1, 1, 5000, 2, 1, 1},
                          {50, 50, 0, 480, 0, 480},
                          // MulDiv rounds: 480 x 100 / 640 = 74.6 and 333 x 100 / 1000 = 33.3
                          {100, 0, 640, 479, 100, 75},
                          {0, 100, 333, 1000, 33, 100},
                          // a tall picture in a wide box is fitted by its height
                          {200, 100, 300, 600, 50, 100}};
    for (const Case& c : cases) {
        // FitImageSize changes its last two arguments in place, so it gets copies of the constant
        // table's values.
        int width = c.width;
        int height = c.height;
        FitImageSize(c.maxWidth, c.maxHeight, width, height);
        EXPECT_EQ(width, c.fittedWidth) << c.maxWidth << "x" << c.maxHeight;
        EXPECT_EQ(height, c.fittedHeight) << c.maxWidth << "x" << c.maxHeight;
    }
}

} // namespace
