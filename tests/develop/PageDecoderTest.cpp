// The page decoder and the still-image source driven through every branch by the scripted test
// decoder (tests/plugins/modules/TestModule.cpp, TM_SCRIPTED): whole-page results of each
// depth, metafile pages, straight alpha, rows and columns both ways, positioned rows, the
// whole-page fallback, early ends, bad steps and scaling while the rows arrive.
#include "develop/PageDecoder.h"

#include "develop/Image.h"
#include "imaging/DIB.h"
#include "imaging/StreamingRowScaler.h"
#include "platform/mfc/WinGdiDib.h"
#include "plugins/ID_PlugIn.h"
#include "tests/develop/StillImageHost.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint8_t Pattern8(int x, int y, int c) {
    return static_cast<std::uint8_t>((7 * x + 13 * y + 50 * c) & 0xFF);
}
std::uint16_t Pattern16(int x, int y, int c) {
    return static_cast<std::uint16_t>((700 * x + 1300 * y + 5000 * c) & 0xFFFF);
}

class PageDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartStillImageHost(); }

    // A scripted file: "IMG" and the lines of the script.
    std::wstring Script(const std::string& lines, const std::string& name = "page.scr") {
        const std::string path = m_folder.File(name);
        std::ofstream(path, std::ios::binary) << "IMG\n" << lines;
        return Utf8ToWide(path);
    }

    // A stepwise decode as the still loading does it: bands of 100 rows.
    static CDIBPtr DecodeInBands(Image& image, const DecodeRequest& request) {
        if (!image.BeginDecode(request))
            return CDIBPtr();
        for (int i = 0; i < (image.GetHeight(-1) + 99) / 100; ++i)
            if (!image.DecodeRows(100, nullptr, nullptr))
                break;
        image.FinishDecode(1);
        return image.GetPageBitmap(-1);
    }

    // Image row y (from the top) of a buffer.
    static const BYTE* Row(const CDIBPtr& dib, int y) {
        return dib->GetRow(dib->GetHeight() - 1 - y);
    }

    static void ExpectPattern24(const CDIBPtr& dib, int width, int height) {
        ASSERT_TRUE(dib);
        ASSERT_EQ(dib->GetWidth(), width);
        ASSERT_EQ(dib->GetHeight(), height);
        ASSERT_EQ(dib->GetBitCount(), 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(Row(dib, y)[3 * x + c], Pattern8(x, y, c)) << x << "," << y;
    }

    TempFolder m_folder;
};

TEST_F(PageDecoderTest, EveryDeliveryFillsTheSamePicture) {
    for (const char* start :
         {"rows-down", "rows-up", "cols-right", "cols-left", "positions", "fail"}) {
        SCOPED_TRACE(start);
        Image image(Script(std::string("size 9 7\nstart ") + start + "\n").c_str(), 0);
        const int stopsBefore = ScriptedDecoderCount("TM_StopCount");
        const CDIBPtr bitmap = DecodeInBands(image, DecodeRequest::ForStills());
        ExpectPattern24(bitmap, 9, 7);
        EXPECT_TRUE(image.IsPageDecoded(-1));
        // The plug-in's own stepwise decode is stopped exactly once; the fallback never starts one.
        EXPECT_EQ(ScriptedDecoderCount("TM_StopCount") - stopsBefore,
                  std::strcmp(start, "fail") == 0 ? 0 : 1);
    }
}

TEST_F(PageDecoderTest, PalettePagesKeepTheirIndicesAndThePaletteIsFreedOnce) {
    for (const char* start : {"rows-down", "cols-left"}) {
        Image image(Script(std::string("size 6 5\nbits 8\nstart ") + start + "\n").c_str(), 0);
        const CDIBPtr bitmap = DecodeInBands(image, DecodeRequest::ForStills());
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->GetBitCount(), 8);
        EXPECT_EQ(Row(bitmap, 3)[4], Pattern8(4, 3, 0)) << start;
        EXPECT_EQ(bitmap->GetPalette()[10].rgbGreen, 245) << start;
        const HPALETTE palette = image.GetPage(-1)->palette;
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(image.GetPage(-1)->flags & Image::kPageOwnsPalette);
        PALETTEENTRY entry{};
        ASSERT_EQ(GetPaletteEntries(palette, 10, 1, &entry), 1u);
        EXPECT_EQ(entry.peGreen, 245);
        image.ReleasePages(0);
        EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u) << "deleted with the page";
    }
}

TEST_F(PageDecoderTest, WholePageResultsByDepth) {
    {
        Image image(Script("size 5 4\nbits 24\nresultflags e\n").c_str(), 0);
        ASSERT_TRUE(image.DecodePage(DecodeRequest::ForStills()));
        ExpectPattern24(image.GetPageBitmap(-1), 5, 4);
        EXPECT_EQ(image.GetPage(-1)->flags & Image::kPageResultFlags, 0x1C0u);
    }
    {
        Image image(Script("size 5 4\nbits 64\n").c_str(), 0);
        ASSERT_TRUE(image.DecodePage(DecodeRequest::ForStills()));
        const Image::Page& page = *image.GetPage(-1);
        ASSERT_TRUE(page.highDepth);
        EXPECT_FALSE(page.image) << "no GDI bitmap for 16-bit samples";
        EXPECT_EQ(page.bitsPerPixel, 64);
        UINT64 pixel = 0;
        page.highDepth->GetPixel(3, 2, &pixel);
        EXPECT_EQ(pixel & 0xFFFF, Pattern16(3, 2, 0));
        EXPECT_EQ((pixel >> 32) & 0xFFFF, Pattern16(3, 2, 2));
    }
    {
        DecodeRequest plain; // not full size: 64 bits come down to 24
        Image image(Script("size 5 4\nbits 64\n").c_str(), 0);
        ASSERT_TRUE(image.DecodePage(plain));
        EXPECT_EQ(image.GetPageBitmap(-1)->GetBitCount(), 24);
        EXPECT_NEAR(image.GetPageBitmap(-1)->GetPixel(3, 2).rgbRed, Pattern16(3, 2, 0) >> 8, 1);
    }
}

TEST_F(PageDecoderTest, PremultipliedAlphaIsMadeStraightWhenAsked) {
    for (const bool straight : {true, false}) {
        DecodeRequest request = DecodeRequest::ForStills();
        request.straightAlpha = straight ? 1 : 0;
        Image image(Script("size 4 3\nbits 32\npremultiplied 1\n").c_str(), 0);
        ASSERT_TRUE(image.DecodePage(request));
        DWORD pixel = 0;
        image.GetPageBitmap(-1)->GetPixel(3, 1, nullptr, &pixel);
        const int stored = Pattern8(3, 1, 0) * 200 / 255;
        EXPECT_EQ(pixel >> 24, 200u);
        if (straight)
            EXPECT_NEAR(static_cast<int>(pixel & 0xFF), Pattern8(3, 1, 0), 2);
        else
            EXPECT_EQ(static_cast<int>(pixel & 0xFF), stored);
    }
}

TEST_F(PageDecoderTest, MetafilePagesRenderOnTheWindowColourAtOneOrFourTimesTheSize) {
    for (const int supersample : {1, 0}) {
        DecodeRequest request = DecodeRequest::ForStills();
        request.supersample = supersample;
        Image image(Script("size 8 6\nwhole metafile\n").c_str(), 0);
        ASSERT_TRUE(image.DecodePage(request));
        const int scale = supersample ? 4 : 1;
        const CDIBPtr bitmap = image.GetPageBitmap(-1);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), 8 * scale);
        EXPECT_EQ(bitmap->GetHeight(), 6 * scale);
        EXPECT_EQ(bitmap->GetBitCount(), 24);
        const RGBQUAD drawn = bitmap->GetPixel(scale, 5 * scale);
        const RGBQUAD untouched = bitmap->GetPixel(7 * scale, 0);
        EXPECT_EQ(drawn.rgbRed, 255);
        EXPECT_EQ(drawn.rgbGreen, 0);
        const DWORD window = GetSysColor(COLOR_WINDOW);
        EXPECT_EQ(untouched.rgbRed, GetRValue(window));
        EXPECT_EQ(untouched.rgbBlue, GetBValue(window));
        const Image::Page& page = *image.GetPage(-1);
        EXPECT_NE(page.metafile, nullptr);
        EXPECT_EQ(page.flags & (Image::kPageOwnsMetafile | Image::kPageScalable),
                  Image::kPageOwnsMetafile | Image::kPageScalable);
        image.ReleasePages(0); // the metafile is deleted here, once (address sanitizer)
        EXPECT_EQ(image.GetPage(-1)->metafile, nullptr);
    }
}

TEST_F(PageDecoderTest, FailedWholeDecodes) {
    for (const auto& [script, status] :
         {std::pair{"whole fail -11\n", -11}, std::pair{"whole fail -21\n", -1},
          std::pair{"whole empty\n", -1}}) {
        Image image(Script(script).c_str(), 0);
        EXPECT_FALSE(image.DecodePage(DecodeRequest::ForStills())) << script;
        EXPECT_EQ(image.GetStatus(), status) << script;
        EXPECT_FALSE(image.GetPageBitmap(-1)) << script;
        EXPECT_FALSE(image.IsPageDecoded(-1)) << script;
    }
}

TEST_F(PageDecoderTest, AnEarlyEndFillsTheLastRowsWithTheLastLine) {
    for (const char* start : {"rows-down", "cols-right"}) {
        Image image(Script(std::string("size 6 8\nendafter 3\nstart ") + start + "\n").c_str(), 0);
        const CDIBPtr bitmap = DecodeInBands(image, DecodeRequest::ForStills());
        ASSERT_TRUE(bitmap);
        EXPECT_TRUE(image.IsPageDecoded(-1)) << start;
        const bool rows = std::strcmp(start, "rows-down") == 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 6; ++x) {
                const int fromX = rows ? x : std::min(x, 2);
                const int fromY = rows ? std::min(y, 2) : y;
                ASSERT_EQ(Row(bitmap, y)[3 * x], Pattern8(fromX, fromY, 0)) << start << x << y;
            }
    }
}

TEST_F(PageDecoderTest, AStepOutsideThePageFailsTheDecode) {
    for (const char* kind : {"left", "top", "right", "bottom", "nullline"}) {
        Image image(Script(std::string("size 5 5\nbadstep 2 ") + kind + "\n").c_str(), 0);
        ASSERT_TRUE(image.BeginDecode(DecodeRequest::ForStills()));
        EXPECT_FALSE(image.DecodeRows(100, nullptr, nullptr)) << kind;
        EXPECT_EQ(image.GetStatus(), PageDecoder::kBadStep) << kind;
        EXPECT_EQ(image.FinishDecode(1), 1);
        EXPECT_FALSE(image.IsPageDecoded(-1)) << kind;
    }
    Image image(Script("size 5 5\nstart noflags\n").c_str(), 0);
    ASSERT_TRUE(image.BeginDecode(DecodeRequest::ForStills()));
    EXPECT_FALSE(image.DecodeRows(100, nullptr, nullptr));
    EXPECT_EQ(image.GetStatus(), PageDecoder::kBadStep);
    image.FinishDecode(1);
}

TEST_F(PageDecoderTest, AnUnfinishedPageKeepsItsImage) {
    Image image(Script("size 5 6\n").c_str(), 0);
    ASSERT_TRUE(image.BeginDecode(DecodeRequest::ForStills()));
    EXPECT_FALSE(image.BeginDecode(DecodeRequest::ForStills())) << "one decode at a time";
    EXPECT_FALSE(image.DecodePage(DecodeRequest::ForStills()));
    int count = -1;
    RECT written{};
    ASSERT_TRUE(image.DecodeRows(2, &count, &written));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(written.top, 0);
    EXPECT_EQ(written.bottom, 2);
    EXPECT_EQ(image.FinishDecode(1), 1);
    EXPECT_FALSE(image.IsPageDecoded(-1));
    const CDIBPtr bitmap = image.GetPageBitmap(-1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Row(bitmap, 1)[3], Pattern8(1, 1, 0));
    EXPECT_GE(image.GetDecodeTime(), 0);
}

// What the decoder makes of the page when it is reduced while the rows arrive: the streaming
// scaler fed the rows in delivery order, the last one again until every output row is there.
CDIBPtr ScaledReference(int width, int height, SIZE target, bool sharpen) {
    CStreamingRowScaler scaler;
    EXPECT_EQ(scaler.Init(SIZE{width, height}, target, 24, 0, nullptr, sharpen ? 1 : 0), 0);
    CDIBPtr out = GetDIBFactory()->GetDIB(target.cx, target.cy, 24, 0, nullptr, nullptr, FALSE, 0);
    std::vector<BYTE> line(3 * width), scaled(3 * target.cx + 4);
    int rows = 0;
    for (int y = 0; rows < target.cy && y < height + 8; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                line[3 * x + c] = Pattern8(x, std::min(y, height - 1), c);
        if (scaler.PushRow(line.data(), scaled.data()) != 0)
            std::memcpy(out->GetRow(target.cy - 1 - rows++), scaled.data(), 3 * target.cx);
    }
    return out;
}

TEST_F(PageDecoderTest, SmallerTargetsAreScaledAsTheRowsArriveSharpenedBeyondThreefold) {
    struct Case {
        int width, height, boxWidth, boxHeight;
        bool sharpened;
    };
    for (const Case& c : {Case{16, 12, 8, 6, false}, Case{40, 28, 10, 7, true}}) {
        DecodeRequest request = DecodeRequest::ForStills();
        request.maxWidth = c.boxWidth;
        request.maxHeight = c.boxHeight;
        Image image(
            Script("size " + std::to_string(c.width) + " " + std::to_string(c.height) + "\n")
                .c_str(),
            0);
        const CDIBPtr bitmap = DecodeInBands(image, request);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->GetWidth(), c.boxWidth);
        ASSERT_EQ(bitmap->GetHeight(), c.boxHeight);
        const SIZE box{c.boxWidth, c.boxHeight};
        const CDIBPtr expected = ScaledReference(c.width, c.height, box, c.sharpened);
        const CDIBPtr other = ScaledReference(c.width, c.height, box, !c.sharpened);
        const std::size_t bytes = 3 * static_cast<std::size_t>(c.boxWidth);
        bool differs = false;
        for (int y = 0; y < c.boxHeight; ++y) {
            EXPECT_EQ(std::memcmp(bitmap->GetRow(y), expected->GetRow(y), bytes), 0) << y;
            differs |= std::memcmp(bitmap->GetRow(y), other->GetRow(y), bytes) != 0;
        }
        EXPECT_TRUE(differs) << "sharpening decides the result";
    }
}

TEST_F(PageDecoderTest, ScaledGreyPagesKeepEightBitsWithAGreyRamp) {
    DecodeRequest request = DecodeRequest::ForStills();
    request.maxWidth = 4;
    Image image(Script("size 8 6\nbits 8\ngrey 1\n").c_str(), 0);
    const CDIBPtr bitmap = DecodeInBands(image, request);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetWidth(), 4);
    EXPECT_EQ(bitmap->GetHeight(), 3);
    EXPECT_EQ(bitmap->GetBitCount(), 8);
    EXPECT_EQ(bitmap->GetPalette()[77].rgbRed, 77);
    EXPECT_EQ(bitmap->GetPalette()[77].rgbBlue, 77);
}

// The decoder on its own, over a page the host opened from the mapped file.
class OpenedPage {
public:
    explicit OpenedPage(const std::wstring& path) : m_source(path.c_str(), 0, 0) {
        EXPECT_TRUE(m_source.Open());
        PlugInOpenParams params{};
        params.path = path.c_str();
        params.data = m_source.GetData();
        params.size = m_source.GetSize();
        params.read = ImageSourceReadCallback;
        params.source = &m_source;
        m_decoder = GetPlugInManager().OpenImage(&params, nullptr, &m_handle, 1);
        EXPECT_NE(m_decoder, nullptr);
    }
    ~OpenedPage() {
        if (m_decoder != nullptr)
            m_decoder->CloseImage(m_handle);
    }
    ID_PlugIn* Decoder() const { return m_decoder; }
    std::uint64_t Handle() const { return m_handle; }

private:
    FileImageSource m_source;
    ID_PlugIn* m_decoder = nullptr;
    std::uint64_t m_handle = 0;
};

PageDecodeParams Target(int width, int height) {
    PageDecodeParams params;
    params.targetWidth = width;
    params.targetHeight = height;
    params.maxBitsPerPixel = 64;
    params.fullSize = 1;
    return params;
}

TEST_F(PageDecoderTest, TheFallbackHandsOutTheWholePageBottomRowFirstWithItsProgress) {
    OpenedPage opened(Script("size 5 4\nstart fail\nresultflags 4\n"));
    PageDecoder decoder(opened.Decoder(), opened.Handle());
    ASSERT_EQ(decoder.Start(Target(5, 4), SIZE{}), 0);
    EXPECT_EQ(decoder.GetStartFlags(), kStepRowsBottomUp | 0x400u);
    EXPECT_EQ(decoder.GetProgress(0), 0);
    for (int k = 0; k < 4; ++k) {
        int count = 0;
        RECT written{};
        ASSERT_EQ(decoder.Step(1, &count, &written), 0);
        EXPECT_EQ(decoder.GetProgress(0), (k + 1) * 10000 / 4);
        EXPECT_EQ(decoder.GetProgress(1), (k + 1) * 10000 / 4);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(written.top, 3 - k) << "bottom row first";
        EXPECT_EQ(written.bottom, 4 - k);
    }
    ExpectPattern24(decoder.GetOutputImage(), 5, 4);
    EXPECT_EQ(decoder.Step(1, nullptr, nullptr), 0) << "a finished page takes no more steps";
}

TEST_F(PageDecoderTest, MetafileProgressAndOwnership) {
    OpenedPage opened(Script("size 4 4\nwhole metafile\n"));
    PageDecoder decoder(opened.Decoder(), opened.Handle());
    PageDecodeParams params = Target(4, 4); // no rendering asked: the page stays a metafile
    ASSERT_EQ(decoder.DecodeWholePage(params, SIZE{}), 0);
    EXPECT_EQ(decoder.GetProgress(0), 10000);
    EXPECT_FALSE(decoder.GetOutputImage());
    const HENHMETAFILE kept = decoder.TakeMetafile(false);
    ASSERT_NE(kept, nullptr);
    const HENHMETAFILE taken = decoder.TakeMetafile(true);
    EXPECT_EQ(taken, kept);
    decoder.Stop();
    EXPECT_TRUE(DeleteEnhMetaFile(taken)) << "given up, so the decoder left it alone";
}

TEST_F(PageDecoderTest, AFileShortenedDuringTheDecodeEndsItAsAReadFailure) {
    const std::wstring path = Script("size 6 4\nreadall 1\n#" + std::string(3 * 65536, '-') + "\n");
    Image image(path.c_str(), 0);
    ASSERT_TRUE(image.BeginDecode(DecodeRequest::ForStills()));
    ASSERT_EQ(truncate(WideToUtf8(path).c_str(), 4096), 0);
    EXPECT_FALSE(image.DecodeRows(100, nullptr, nullptr));
    EXPECT_EQ(image.GetStatus(), Image::kSourceShortened);
    EXPECT_EQ(image.FinishDecode(1), 1);
    EXPECT_FALSE(image.GetPageBitmap(-1)) << "no picture from a file that lost its end";
    // The decoder did nothing wrong: it stays in use.
    Image next(Script("size 3 3\nreadall 1\n", "next.scr").c_str(), 0);
    EXPECT_TRUE(next.DecodePage(DecodeRequest::ForStills()));
}

TEST(CopyRawInfo, TakesThePartsItsFlagsSelect) {
    PlugInRawInfo raw{};
    const wchar_t* text = L"Develop.Exposure=1";
    raw.developText = text;
    raw.multipliers[0] = 2.0f;
    for (int i = 0; i < 8; ++i)
        raw.shotValues[i] = 10 + i;
    raw.shotValues2[4] = 7;
    raw.make[0] = u'Q';
    raw.value1840 = 9;
    raw.sensorRotation = 90;
    raw.sensorFlip = 1;
    raw.values1856[3] = 5;
    raw.demosaicFactors[2] = 0.5;
    for (const std::uint8_t flags : {std::uint8_t{0xFF}, std::uint8_t{0x04}, std::uint8_t{0}}) {
        raw.flags = flags;
        PageDecodeParams settings;
        CopyRawInfo(settings, raw);
        const bool all = flags == 0xFF;
        EXPECT_EQ(settings.rawDevelopText, all ? std::wstring(text) : std::wstring());
        EXPECT_EQ(settings.rawFactors[0], all ? 2.0f : 0.0f);
        EXPECT_EQ(settings.rawInfo.ReductionPower, flags & 0x04 ? 17 : -1);
        EXPECT_EQ(settings.rawInfo.DemosaicFactors[2], all ? 0.5 : 0.0);
        EXPECT_EQ(settings.rawInfo.CameraValues[4], all ? 7 : 0);
        EXPECT_EQ(settings.rawInfo.CameraMaker[0], all ? L'Q' : L'\0');
        EXPECT_EQ(settings.rawInfo.CameraValue, all ? 9 : 0);
        EXPECT_EQ(settings.rawInfo.SensorRotation, all ? 90 : 0);
        EXPECT_EQ(settings.rawInfo.SensorFlip, all ? 1 : 0);
        EXPECT_EQ(settings.rawInfo.SensorValues[3], all ? 5 : 0);
    }
}

TEST_F(PageDecoderTest, RepeatedQueriesOpenTheFileOnce) {
    Image image(Script("size 7 3\nbits 32\n").c_str(), 0);
    const int before = ScriptedDecoderCount("TM_OpenCount");
    EXPECT_EQ(image.GetWidth(-1), 7);
    EXPECT_EQ(image.GetHeight(-1), 3);
    EXPECT_EQ(image.GetBitDepth(-1), 32);
    EXPECT_EQ(image.GetFormatCode(),
              static_cast<std::uint32_t>('S' | 'C' << 8 | 'R' << 16 | 'P' << 24));
    EXPECT_FALSE(image.IsRawDecoder());
    EXPECT_EQ(ScriptedDecoderCount("TM_OpenCount") - before, 1);
    ASSERT_TRUE(image.DecodePage(DecodeRequest::ForStills()));
    image.ReleasePages(0);
    EXPECT_EQ(image.GetWidth(-1), 7) << "sizes stay after a release";
    EXPECT_EQ(ScriptedDecoderCount("TM_OpenCount") - before, 2);
}

} // namespace
