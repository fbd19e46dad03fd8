// The RAW decoder through the real host: colour-filter DNGs the tests write, their sensor
// samples with the black level subtracted, the pattern word, the levels, the white balance, the
// colour profile and the lens warp of the shot description, and its orientation; ordinary TIFF
// files left to the standard decoder.
#include "imaging/PixelFormat.h"
#include "platform/win/TextConversion.h"
#include "tests/plugins/modules/LibRawColours.h"
#include "tests/plugins/modules/ModuleTestSupport.h"
#include "tests/support/TestDng.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

using testdng::Shot;

std::u16string Text(const RawText& text) {
    return std::u16string(text);
}

// The word packs 16 cells of two bits, 8 rows by 2 columns, with the first cell in the lowest
// bits. Storage row 9 and column 3 fall on cell row 1, column 1, so the shift is 2 * (2 * 1 + 1) =
// 6. The word is made unsigned first so that a set top bit is not dragged down by the shift.
int PatternColour(std::int32_t word, int storageRow, int column) {
    return static_cast<int>(
        (static_cast<std::uint32_t>(word) >> (2 * (2 * (storageRow % 8) + column % 2))) & 3);
}

// The written values run row by row, so index 5 is compared with row 1, column 2. The shape is
// asserted first because an absent matrix has 0 rows and its values would mean nothing.
void ExpectMatrix(const PlugInRawMatrix& m, const testdng::Matrix3& written) {
    ASSERT_EQ(m.rows, 3u);
    ASSERT_EQ(m.cols, 3u);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.values[i / 3][i % 3], written[i], 1e-6) << i;
}

// Keeps at most one image open at a time. Decode closes the previous one before opening the next,
// and TearDown closes the last, so a test need not close what it decoded.
class RawModuleTest : public ModuleTest {
protected:
    // StartWith is not used here because it expects a single decoder in the folder. Both modules
    // must be copied before the scan, which then has to find two.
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
    void TearDown() override {
        // A failed SetUp may leave m_decoder null, but m_handle is then still 0 and the decoder is
        // not called. The image is closed before the base class takes its part down.
        if (m_handle != 0)
            m_decoder->CloseImage(m_handle);
        ModuleTest::TearDown();
    }

    // Decodes the shot whole; its description stays valid until the next decode.
    const PlugInRawInfo* Decode(const Shot& shot, DecodedDib& dib) {
        if (m_handle != 0)
            m_decoder->CloseImage(m_handle);
        // Cleared at once, so that a failure further down does not leave a closed handle for
        // TearDown to close again.
        m_handle = 0;
        m_bytes = testdng::WriteDng(shot);
        ID_PlugIn* decoder = nullptr;
        // Each shot gets a file name of its own. An open that succeeds through the other decoder
        // counts as a failure too, since the RAW decoder must be the one that claims the file.
        if (OpenFile("shot" + std::to_string(++m_files) + ".dng", m_bytes, &m_handle, &decoder) !=
                0 ||
            decoder != m_decoder)
            return nullptr;
        PlugInDecodeParams params{};
        params.flags = kDecodeFullSize;
        PlugInDecodeResult result{};
        // The checks run in this order: the DIB is read only once the decoder has succeeded and
        // flagged a shot description. Null therefore stands for a failure at any stage, and
        // callers assert on it before using the description.
        if (decoder->PageDecode(m_handle, &params, &result) != 0 ||
            (result.flags & kDecodeResultRawInfo) == 0 || ReadDecoded(result.packedDib, dib) != 0)
            return nullptr;
        return result.rawInfo;
    }

    // 0 means that no image is open.
    std::uint64_t m_handle = 0;
    // The file image of the latest shot, kept so that a test can give LibRaw the very bytes the
    // decoder saw.
    Bytes m_bytes;
    int m_files = 0;
};

// Four patterns times three sizes make 12 shots, and the orientation moves on by one with each.
// All eight orientations therefore occur, 1 to 4 of them twice, without every combination being
// run. The rows are compared unturned for each orientation: the turn is only reported in the
// description, and the DIB keeps the sensor's width and height.
TEST_F(RawModuleTest, EveryPatternSizeAndOrientationHandsOverBlackSubtractedSamples) {
    const std::vector<std::uint8_t> patterns[] = {
        {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}};
    // Even and odd sides are both needed, because the parity of the height decides which pattern
    // row is stored first.
    const std::pair<int, int> sizes[] = {{30, 24}, {31, 23}, {23, 27}};
    // TIFF orientation -> clockwise degrees after a left-to-right mirror, and the mirror.
    const int turns[9][2] = {{0, 0},   {0, 0},  {0, 1},  {180, 0}, {180, 1},
                             {270, 1}, {90, 0}, {90, 1}, {270, 0}};
    int orientation = 0;
    for (const auto& pattern : patterns)
        for (const auto& [width, height] : sizes) {
            // Runs 1, 2 and so on to 8 and then starts again at 1, as 8 % 8 + 1 is 1.
            orientation = orientation % 8 + 1;
            SCOPED_TRACE(testing::Message()
                         << int(pattern[0]) << int(pattern[1]) << int(pattern[2]) << int(pattern[3])
                         << " " << width << "x" << height << " orientation " << orientation);
            Shot shot;
            shot.width = width;
            shot.height = height;
            shot.pattern = pattern;
            shot.orientation = orientation;
            DecodedDib dib;
            const PlugInRawInfo* raw = Decode(shot, dib);
            ASSERT_NE(raw, nullptr);
            EXPECT_EQ(raw->flags, 0xFF);
            ASSERT_NE(raw->developText, nullptr);
            EXPECT_EQ(std::wstring(raw->developText),
                      L"<command><parameters></parameters></command>");
            // The word is taken from the result itself, so the list below proves only its place
            // among the values. What it says is checked for each pixel further down, against
            // LibRaw and against the shot as written.
            const std::int32_t word = raw->shotValues[kShotFilterPattern];
            const std::int32_t expected[8] = {1, 0, 3, 4200 - 64, word, 1, 1, -1};
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(raw->shotValues[i], expected[i]) << i;
            // The table is indexed by the TIFF value itself, which starts at 1; its row 0 is only
            // a filler.
            EXPECT_EQ(raw->sensorRotation, turns[orientation][0]);
            EXPECT_EQ(raw->sensorFlip, turns[orientation][1]);
            EXPECT_EQ(Text(raw->make), u"Qor");
            EXPECT_EQ(Text(raw->model), u"Test Camera");

            // LibRaw reads the same file on its own, which gives a second opinion beside the
            // colours the test wrote.
            const std::vector<int> libraw = LibRawColours(m_bytes, width, height);
            ASSERT_EQ(libraw.size(), static_cast<std::size_t>(width * height));
            ASSERT_EQ(dib.bits, 64);
            EXPECT_EQ(dib.compression, static_cast<std::uint32_t>(BI_RGBA64));
            ASSERT_EQ(dib.width, width);
            ASSERT_EQ(dib.height, height);
            for (int s = 0; s < height; ++s)
                for (int x = 0; x < width; ++x) {
                    // The word counts rows from the bottom. With 24 rows, storage row 0 is picture
                    // row 23, an odd one, so reading the word from the top would swap the two
                    // pattern rows; with 23 rows it is row 22 and the phase stays the same.
                    const int y = height - 1 - s; // the DIB stores the bottom row first
                    const int colour = PatternColour(word, s, x);
                    // LibRaw's second green is green in the word, where its sample lies.
                    const int seen = libraw[static_cast<std::size_t>(y * width + x)];
                    ASSERT_EQ(colour, seen == 3 ? 1 : seen) << x << "," << y;
                    ASSERT_EQ(colour, testdng::ColourAt(shot, x, y));
                    // The sample less the black level of 64 must come through exactly, with no
                    // scaling to the 16-bit range.
                    const int sample = testdng::SampleAt(shot, x, y) - 64;
                    // Only the channel of the pixel's own filter colour carries the sample. The
                    // other two must be 0, which shows that nothing has been interpolated yet.
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(dib.At(x, y, c), c == testdng::ColourAt(shot, x, y) ? sample : 0)
                            << x << "," << y << " channel " << c;
                }
        }
}

TEST_F(RawModuleTest, TheWhiteBalanceGoesOverAgainstGreenAndScaledForTheDemosaic) {
    Shot shot;
    shot.asShotNeutral = std::array<double, 3>{0.5, 1.0, 0.8};
    DecodedDib dib;
    const PlugInRawInfo* raw = Decode(shot, dib);
    ASSERT_NE(raw, nullptr);
    ASSERT_NE(raw->flags & kRawInfoMultipliers, 0);
    // Multipliers are the neutral's reciprocals: 2, 1, 1.25, and green 1 for the second green.
    const float multipliers[4] = {2.0f, 1.0f, 1.25f, 1.0f};
    // The multipliers divided by the largest of them, here 2: 2 / 2, 1 / 2, 1.25 / 2 and 1 / 2. No
    // factor goes above 1.
    const double factors[4] = {1.0, 0.5, 0.625, 0.5};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(raw->multipliers[c], multipliers[c], 1e-5) << c;
        EXPECT_NEAR(raw->demosaicFactors[c], factors[c], 1e-6) << c;
    }
}

// The white balance and the levels can be missing independently of each other. The cases take away
// one at a time and check that its flag goes while the other stays. The demosaic factors follow
// the levels: without a balance they are still flagged but are all 1.
TEST_F(RawModuleTest, ABalanceOrLevelsLibRawCannotGiveAreLeftOut) {
    struct Case {
        const char* what;
        std::optional<std::array<double, 3>> neutral;
        std::uint32_t white;
        bool balance;
        bool levels;
    };
    // The last case puts the white at 60, under the default black of 64, which leaves no usable
    // range between them.
    const Case cases[] = {
        {"no as-shot neutral", std::nullopt, 4200, false, true},
        {"a neutral with a zero", std::array<double, 3>{0.0, 1.0, 0.5}, 4200, false, true},
        {"a white level below the black", std::array<double, 3>{0.5, 1.0, 0.8}, 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shot shot;
        shot.asShotNeutral = c.neutral;
        shot.white = c.white;
        DecodedDib dib;
        const PlugInRawInfo* raw = Decode(shot, dib);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ((raw->flags & kRawInfoMultipliers) != 0, c.balance);
        EXPECT_EQ((raw->flags & kRawInfoShotValues) != 0, c.levels);
        EXPECT_EQ((raw->flags & kRawInfoDemosaicFactors) != 0, c.levels);
        for (int i = 0; i < 4; ++i) {
            // The reciprocal of a zero neutral would be infinite. The numbers have to stay finite
            // even where the flag tells the host not to use them.
            EXPECT_TRUE(std::isfinite(raw->multipliers[i]));
            // Without a balance the demosaic balances nothing.
            if (!c.balance) {
                EXPECT_EQ(raw->demosaicFactors[i], 1.0);
            }
        }
        // A profile white of 0 stands for no level.
        if (!c.levels) {
            EXPECT_EQ(raw->renderParams->profileWhiteLevel, 0);
        }
    }
}

TEST_F(RawModuleTest, ARepeatingBlackLevelIsSubtractedPerPosition) {
    Shot shot;
    // Four different values, so that a black taken from the wrong position shows up in the
    // samples. The lowest is 60, which makes the reported white 4200 - 60 = 4140.
    shot.black = {60, 64, 66, 70};
    DecodedDib dib;
    const PlugInRawInfo* raw = Decode(shot, dib);
    ASSERT_NE(raw, nullptr);
    // The white is measured from the lowest black.
    EXPECT_EQ(raw->shotValues[kShotWhiteLevel], 4200 - 60);
    EXPECT_EQ(raw->renderParams->profileWhiteLevel, 4200 - 60);
    // Each sample loses the black of its own position, not the lowest one: where the black is 70,
    // 70 is subtracted although the white is counted from 60.
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            ASSERT_EQ(dib.At(x, y, testdng::ColourAt(shot, x, y)),
                      testdng::SampleAt(shot, x, y) - testdng::BlackAt(shot, x, y))
                << x << "," << y;
}

TEST_F(RawModuleTest, TheColourProfileBaselineExposureAndWarpAreHandedOverAsWritten) {
    Shot shot;
    // None of the four matrices is symmetric and no two are alike, so a transposed matrix or two
    // that changed places would fail the comparison.
    shot.colorMatrix1 = testdng::Matrix3{0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6};
    shot.colorMatrix2 = testdng::Matrix3{0.7, -0.2, -0.05, -0.5, 1.3, 0.25, -0.1, 0.2, 0.7};
    shot.forwardMatrix1 = testdng::Matrix3{0.6, 0.3, 0.0642, 0.25, 0.7, 0.05, 0.0, 0.1, 0.7249};
    shot.forwardMatrix2 = testdng::Matrix3{0.65, 0.25, 0.0642, 0.3, 0.65, 0.05, 0.02, 0.08, 0.7249};
    shot.illuminant1 = 17;
    shot.illuminant2 = 21;
    shot.baselineExposure = -0.35;
    struct Case {
        testdng::Warp warp;
    };
    // One warp has a single plane and one has three with different coefficients, so a plane that
    // is mixed up with another or repeated is noticed.
    const Case cases[] = {
        {{{{1.0, -0.05, 0.01, 0.0, 0.001, -0.002}}, 0.48, 0.52}},
        {{{{1.0, -0.04, 0.0, 0.0, 0.0, 0.0},
           {0.999, -0.05, 0.002, 0.0, 0.0, 0.0},
           {1.001, -0.06, 0.003, 0.0001, 0.0, 0.0}},
          0.5,
          0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warp.planes.size());
        // Only the warp changes between the cases; the other tags stay in the shot and are checked
        // again each time.
        shot.warp = c.warp;
        DecodedDib dib;
        const PlugInRawInfo* raw = Decode(shot, dib);
        ASSERT_NE(raw, nullptr);
        ASSERT_NE(raw->flags & kRawInfoRenderParams, 0);
        ASSERT_NE(raw->renderParams, nullptr);
        const PlugInRawRenderParams& render = *raw->renderParams;
        ExpectMatrix(render.colorMatrix1, *shot.colorMatrix1);
        ExpectMatrix(render.colorMatrix2, *shot.colorMatrix2);
        ExpectMatrix(render.forwardMatrix1, *shot.forwardMatrix1);
        ExpectMatrix(render.forwardMatrix2, *shot.forwardMatrix2);
        EXPECT_EQ(render.illuminant1, 17u);
        EXPECT_EQ(render.illuminant2, 21u);
        // The exposure and the matrices are compared with a tolerance, while the warp values below
        // must match exactly.
        EXPECT_NEAR(render.baselineExposure, -0.35, 1e-6);
        EXPECT_EQ(render.profileWhiteLevel, 4200 - 64);
        // Asserted before the loop, which uses the written plane count to index the returned
        // arrays.
        ASSERT_EQ(render.warp.planes, c.warp.planes.size());
        EXPECT_EQ(render.warp.centerX, c.warp.centerX);
        EXPECT_EQ(render.warp.centerY, c.warp.centerY);
        // Each written plane holds six numbers: the first four are radial, the last two
        // tangential. In the first case tangential[0][1] is therefore number 5 of the plane,
        // -0.002.
        for (std::size_t p = 0; p < c.warp.planes.size(); ++p) {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(render.warp.radial[p][k], c.warp.planes[p][k]) << p << " " << k;
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(render.warp.tangential[p][k], c.warp.planes[p][4 + k]) << p << " " << k;
        }
    }
}

TEST_F(RawModuleTest, ADngWithoutColourTagsIsDescribedWithoutMatrices) {
    Shot shot;
    // A fresh shot has these two tags by default, so they have to be taken out.
    shot.colorMatrix1.reset();
    shot.asShotNeutral.reset();
    DecodedDib dib;
    const PlugInRawInfo* raw = Decode(shot, dib);
    ASSERT_NE(raw, nullptr);
    const PlugInRawRenderParams& render = *raw->renderParams;
    // A matrix that the file lacks is reported with 0 rows rather than as an identity matrix.
    for (const PlugInRawMatrix* m :
         {&render.colorMatrix1, &render.colorMatrix2, &render.forwardMatrix1,
          &render.forwardMatrix2, &render.calibration1, &render.calibration2})
        EXPECT_EQ(m->rows, 0u);
    EXPECT_EQ(render.warp.planes, 0u);
    EXPECT_EQ(render.baselineExposure, 0.0);
    // The samples and levels are there all the same.
    EXPECT_NE(raw->flags & kRawInfoShotValues, 0);
    // Channel 0 is red, so this line counts on the default pattern having red in the top left
    // corner.
    EXPECT_EQ(dib.At(0, 0, 0), testdng::SampleAt(shot, 0, 0) - 64);
}

// Each list breaks one thing in an otherwise valid opcode list. The shot must still decode each
// time and only the warp may be missing.
TEST_F(RawModuleTest, MalformedWarpOpcodesGiveNoWarp) {
    Shot shot;
    const Bytes good = testdng::WarpOpcodeList(testdng::Warp{});
    std::vector<Bytes> lists;
    lists.push_back(Bytes(good.begin(), good.begin() + 20)); // cut inside the parameters
    // Numbers in an opcode list are big-endian, so byte 19 is the low byte of the parameter length
    // and byte 23, changed below, that of the plane count.
    Bytes longer = good;
    longer[19] += 8; // a parameter length past the list
    lists.push_back(longer);
    Bytes noPlanes = good;
    noPlanes[23] = 0;
    lists.push_back(noPlanes);
    // The list was written for one plane. Five planes of six doubles would need another 4 * 48 =
    // 192 bytes, which the parameters do not have.
    Bytes fivePlanes = good;
    fivePlanes[23] = 5;
    lists.push_back(fivePlanes);
    // This list is well formed in every length and count; only the value of the centre makes it
    // unusable.
    testdng::Warp notANumber;
    notANumber.centerX = std::nan("");
    lists.push_back(testdng::WarpOpcodeList(notANumber));
    Bytes manyOpcodes = good;
    // Byte 0 is the highest byte of the count, which now claims more than four billion opcodes.
    manyOpcodes[0] = 0xFF; // a count far beyond the list
    manyOpcodes.resize(good.size());
    for (const Bytes& list : lists) {
        shot.opcodeList3 = list;
        DecodedDib dib;
        const PlugInRawInfo* raw = Decode(shot, dib);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->renderParams->warp.planes, 0u);
    }
    // A count beyond the list still finds the one opcode there is.
    shot.opcodeList3 = manyOpcodes;
    DecodedDib dib;
    const PlugInRawInfo* raw = Decode(shot, dib);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->renderParams->warp.planes, 1u);
}

TEST_F(RawModuleTest, XTransShotsAreHandedOverWithTheirPatternWord) {
    Shot shot;
    shot.patternRows = 6;
    shot.patternCols = 6;
    // The 6 by 6 pattern, written row by row.
    shot.pattern = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                    1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
    DecodedDib dib;
    const PlugInRawInfo* raw = Decode(shot, dib);
    ASSERT_NE(raw, nullptr);
    // Six columns do not fit the two-column cells of the word, so a fixed value stands in its
    // place and PatternColour cannot be used. The samples are checked against the colours the shot
    // was written with instead.
    EXPECT_EQ(raw->shotValues[kShotFilterPattern], kFilterPatternXTrans);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            ASSERT_EQ(dib.At(x, y, testdng::ColourAt(shot, x, y)),
                      testdng::SampleAt(shot, x, y) - 64)
                << x << "," << y;
}

TEST_F(RawModuleTest, OrdinaryTiffFilesGoToTheStandardDecoder) {
    std::uint64_t handle = 0;
    ID_PlugIn* decoder = nullptr;
    // The host has both decoders to choose from here, so this shows that the RAW decoder lets an
    // ordinary TIFF pass on to the standard one.
    ASSERT_EQ(OpenFile("plain.tif", WriteTiff({{12, 8, 2, 8}}), &handle, &decoder), 0);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(std::wstring(decoder->GetFileName()), L"IDE_QorStd.apl");
    // The handle is local and belongs to the other decoder, so TearDown does not close it.
    decoder->CloseImage(handle);
    // Asked directly, the RAW decoder must answer that the format is not its own, and not report a
    // damaged file.
    EXPECT_EQ(OpenBytes(m_decoder, WriteTiff({{12, 8, 2, 8}}), &handle), kModuleNotOurFormat);
    EXPECT_EQ(OpenBytes(m_decoder, WritePng(5, 5, 2, 8, false), &handle), kModuleNotOurFormat);
}

TEST_F(RawModuleTest, DamagedDngsFailWithoutCrashing) {
    Shot shot;
    shot.width = 26;
    shot.height = 22;
    shot.orientation = 6;
    shot.warp = testdng::Warp{};
    const Bytes original = testdng::WriteDng(shot);
    // The whole file has to decode first; otherwise the failures below would prove nothing.
    ASSERT_EQ(OpenAndDecodeAll(original), 0);
    for (int eighth = 0; eighth < 8; ++eighth) {
        const Bytes cut(original.begin(), original.begin() + original.size() * eighth / 8);
        // The first cut is empty and the last keeps seven eighths. A cut file may still decode or
        // may fail with a negative code, so both are accepted, but a positive result is not.
        EXPECT_LE(OpenAndDecodeAll(cut), 0);
    }
    // Sixteen bytes hold little more than the 8-byte TIFF header, so here a failure is required.
    EXPECT_LT(OpenAndDecodeAll(Bytes(original.begin(), original.begin() + 16)), 0);
    // A fixed seed repeats the same damage on each run with the same C library, so a failing round
    // can be found again.
    std::srand(19);
    for (int i = 0; i < 200; ++i) {
        Bytes flipped = original;
        // Three bytes are picked at random, and one may be picked twice. The mask runs from 1 to
        // 255 and is never 0, so each single step really changes its byte.
        for (int k = 0; k < 3; ++k)
            flipped[std::rand() % flipped.size()] ^=
                static_cast<std::uint8_t>(1 + std::rand() % 255);
        EXPECT_LE(OpenAndDecodeAll(flipped), 0);
    }
}

} // namespace
