// The RAW decoder through the real host: a colour-filter DNG the tests write, its sensor
// samples, shot description and orientation; ordinary TIFF files left to the standard decoder.
#include "imaging/PixelFormat.h"
#include "platform/win/TextConversion.h"
#include "tests/plugins/modules/ModuleTestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::u16string Text(const RawText& text) {
    return std::u16string(text);
}

class RawModuleTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The standard decoder beside it, as in the program's folder.
        for (const char* file : {"ID_QorRaw.apl", "IDE_QorStd.apl"})
            std::filesystem::copy_file(std::filesystem::path(RF_PROGRAM_PLUGINS_DIR) / file,
                                       std::filesystem::path(WideToUtf8(Folder("a"))) / file,
                                       std::filesystem::copy_options::overwrite_existing);
        Start({"a"});
        ASSERT_EQ(m_manager->Scan(kDecoderKind), 2);
        m_decoder = Decoder(L"ID_QorRaw.apl");
        ASSERT_NE(m_decoder, nullptr);
    }
};

TEST_F(RawModuleTest, SensorSamplesShotAndOrientationOfADng) {
    // LibRaw takes nothing smaller than 22 x 22 for a camera picture.
    const int width = 30;
    const int height = 24;
    const std::pair<int, int> orientations[] = {{0, 0}, {6, 90}, {3, 180}, {8, 270}};
    for (const auto& [orientation, degrees] : orientations) {
        SCOPED_TRACE(orientation);
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        ASSERT_EQ(OpenFile("shot" + std::to_string(orientation) + ".dng",
                           WriteDng(width, height, orientation), &handle, &decoder),
                  0);
        ASSERT_EQ(decoder, m_decoder);
        PlugInImageInfo image{};
        ASSERT_EQ(decoder->GetImageInfo(handle, &image), 0);
        EXPECT_EQ(image.formatCode, 'D' | ('N' << 8) | ('G' << 16));
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        PlugInPageInfo page{};
        ASSERT_EQ(decoder->GetPageInfo(handle, 0, &page), 0);
        EXPECT_EQ(page.depthFactor0 * page.depthFactor1, 64);
        PlugInDecodeParams params{};
        params.flags = kDecodeFullSize;
        PlugInDecodeResult result{};
        ASSERT_EQ(decoder->PageDecode(handle, &params, &result), 0);
        ASSERT_NE(result.flags & kDecodeResultRawInfo, 0u);
        ASSERT_NE(result.rawInfo, nullptr);
        const PlugInRawInfo& raw = *result.rawInfo;
        EXPECT_EQ(raw.flags & 0x1F, 0x1F);
        ASSERT_NE(raw.developText, nullptr);
        EXPECT_EQ(std::wstring(raw.developText), L"<command><parameters></parameters></command>");
        // As-shot neutral (0.5, 1, 0.8): multipliers 2, 1, 1.25 against green.
        EXPECT_NEAR(raw.multipliers[0], 2048u, 2u);
        EXPECT_NEAR(raw.multipliers[1], 1024u, 2u);
        EXPECT_NEAR(raw.multipliers[2], 1280u, 2u);
        EXPECT_NEAR(raw.multipliers[3], 1024u, 2u);
        EXPECT_EQ(raw.shotValues[3], 4200);
        EXPECT_EQ(raw.sampleMaximum, 4200u);
        EXPECT_EQ(raw.blackLevel, 64u);
        EXPECT_EQ(raw.shotValues[5], 1);
        EXPECT_EQ(raw.shotValues[6], 1);
        EXPECT_EQ(Text(raw.make), u"Qor");
        EXPECT_EQ(Text(raw.model), u"Test Camera");
        EXPECT_EQ(raw.sensorRotation, degrees);
        EXPECT_EQ(raw.sensorFlip, 0);
        // RGGB: R at (0, 0), G at (1, 0), G2 at (0, 1), B at (1, 1).
        for (int i = 0; i < 16; ++i) {
            const int row = i / 4;
            const int column = i % 4;
            const int expected =
                (row & 1) == 0 ? ((column & 1) == 0 ? 0 : 1) : ((column & 1) == 0 ? 3 : 2);
            EXPECT_EQ((raw.filterPattern >> (2 * i)) & 3, static_cast<std::uint32_t>(expected))
                << row << "," << column;
        }
        DecodedDib dib;
        ASSERT_EQ(ReadDecoded(result.packedDib, dib), 0);
        ASSERT_EQ(dib.bits, 64);
        EXPECT_EQ(dib.compression, static_cast<std::uint32_t>(BI_RGBA64));
        ASSERT_EQ(dib.width, width);
        ASSERT_EQ(dib.height, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int channel = (x & 1) + (y & 1) == 1 ? 1 : (y & 1) == 0 ? 0 : 2;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(dib.At(x, y, c), c == channel ? DngSample(x, y) : 0)
                        << x << "," << y << " channel " << c;
            }
        EXPECT_EQ(decoder->CloseImage(handle), 0);
    }
}

TEST_F(RawModuleTest, OrdinaryTiffFilesGoToTheStandardDecoder) {
    std::uint64_t handle = 0;
    ID_PlugIn* decoder = nullptr;
    ASSERT_EQ(OpenFile("plain.tif", WriteTiff({{12, 8, 2, 8}}), &handle, &decoder), 0);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(std::wstring(decoder->GetFileName()), L"IDE_QorStd.apl");
    decoder->CloseImage(handle);
    EXPECT_EQ(OpenBytes(m_decoder, WriteTiff({{12, 8, 2, 8}}), &handle), kModuleNotOurFormat);
    EXPECT_EQ(OpenBytes(m_decoder, WritePng(5, 5, 2, 8, false), &handle), kModuleNotOurFormat);
}

TEST_F(RawModuleTest, DamagedDngsFailWithoutCrashing) {
    const Bytes original = WriteDng(26, 22, 6);
    ASSERT_EQ(OpenAndDecodeAll(original), 0);
    for (int eighth = 0; eighth < 8; ++eighth) {
        const Bytes cut(original.begin(), original.begin() + original.size() * eighth / 8);
        EXPECT_LE(OpenAndDecodeAll(cut), 0);
    }
    EXPECT_LT(OpenAndDecodeAll(Bytes(original.begin(), original.begin() + 16)), 0);
    std::srand(19);
    for (int i = 0; i < 200; ++i) {
        Bytes flipped = original;
        for (int k = 0; k < 3; ++k)
            flipped[std::rand() % flipped.size()] ^=
                static_cast<std::uint8_t>(1 + std::rand() % 255);
        EXPECT_LE(OpenAndDecodeAll(flipped), 0);
    }
}

} // namespace
