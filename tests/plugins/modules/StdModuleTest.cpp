// The standard decoder through the real host: sizes, depths and probe pixels of PNG, JPEG and
// BMP files the tests write, orientation, the caller's bytes, stepwise rows, and damaged files.
#include "imaging/PixelFormat.h"
#include "tests/plugins/modules/ModuleTestSupport.h"

#include <cstdlib>
#include <functional>

namespace {

// Runs pictures through the standard decoder module and compares what comes back with the formulas
// the fixture writers draw from, so no reference images are stored. SetUp starts the module, and
// tests then use m_decoder or open a named file through the host. DecodeFile carries the common
// sequence of open, query, decode whole, decode stepwise and close twice, and returns the whole
// picture. A test that calls it has only the pixels, the colour table and the compression left to
// check.
class StdModuleTest : public ModuleTest {
protected:
    // The base set-up has to come first, since StartWith works on the fixture it prepares. Tests
    // use m_decoder straight afterwards without starting anything themselves.
    void SetUp() override {
        ModuleTest::SetUp();
        StartWith(L"IDE_QorStd.apl");
    }

    // Opens the file through the host and decodes page 0; checks the page information against
    // the decoded picture.
    DecodedDib DecodeFile(const std::string& name, const Bytes& bytes, int expectedBits) {
        // The checks here are EXPECTs because a gtest ASSERT cannot be used in a function that
        // returns a value. Failures are therefore recorded and the sequence goes on to the close.
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        DecodedDib dib;
        EXPECT_EQ(OpenFile(name, bytes, &handle, &decoder), 0) << name;
        // Without a decoder the calls below would go through a null pointer. The untouched picture
        // goes back instead, and callers ASSERT its width and height before they read pixels.
        if (decoder == nullptr)
            return dib;
        EXPECT_EQ(decoder, m_decoder);
        PlugInImageInfo image{};
        EXPECT_EQ(decoder->GetImageInfo(handle, &image), 0);
        EXPECT_EQ(image.pageCount, 1);
        PlugInPageInfo page{};
        // The flag is an input in a structure that the call otherwise fills in, so it is set after
        // the zeroing and before GetPageInfo.
        page.flags = kPageInfoRequestSingleDecode;
        EXPECT_EQ(decoder->GetPageInfo(handle, 0, &page), 0);
        // The depth is reported as a product of two factors. Only the product is checked, so 24
        // passes however it is split between them.
        EXPECT_EQ(page.depthFactor0 * page.depthFactor1, expectedBits) << name;
        // This holds for the files with an orientation tag too, as their tests also come through
        // here: the pixels arrive already turned and the answer is still 0.
        EXPECT_EQ(decoder->IsAutoRotated(handle), 0);
        EXPECT_EQ(DecodePage(decoder, handle, 0, dib), 0) << name;
        EXPECT_EQ(dib.width, page.width);
        EXPECT_EQ(dib.height, page.height);
        // The image as a whole reports the size of page 0, so for a file turned by a quarter both
        // sizes have to be swapped alike.
        EXPECT_EQ(image.width, page.width);
        EXPECT_EQ(image.height, page.height);
        EXPECT_EQ(dib.bits, expectedBits) << name;
        DecodedDib steps;
        // The same page is decoded a second time on the same handle, so the first decode must
        // leave the handle able to start the page again.
        EXPECT_EQ(DecodeStepwise(decoder, handle, 0, steps), 0);
        EXPECT_EQ(steps.rows, dib.rows) << name << ": stepwise rows differ";
        EXPECT_EQ(decoder->CloseImage(handle), 0);
        // The first close ends the handle's life. A second one has to report an error rather than
        // succeed quietly.
        EXPECT_NE(decoder->CloseImage(handle), 0);
        return dib;
    }
};

// Widens a sample of the given depth to 0..255, rounding to the nearest value by adding half the
// divisor. For 5 bits, 16 becomes (4080 + 15) / 31 = 132, while 0 stays 0 and 31 becomes 255.
std::uint8_t Scale(int value, int bits) {
    const int maximum = (1 << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + maximum / 2) / maximum);
}

// One PNG to write and what it should decode to. colorType and depth are the values of the PNG
// header (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA), bits is the decoded depth and
// compression the decoded header's field.
struct PngCase {
    const char* name;
    int width, height, colorType, depth;
    bool interlaced, transparent;
    int bits;
    std::uint32_t compression;
};

TEST_F(StdModuleTest, PngLayoutsAndProbePixels) {
    // The bits column records the widening rules: grey below 8 bits becomes 8, palettes become 8,
    // 16-bit RGB gains an alpha channel and becomes 64, and grey with alpha or a transparent
    // palette becomes 32.
    const PngCase cases[] = {
        {"rgb8", 17, 9, 2, 8, false, false, 24, BI_RGB},
        {"rgb8-interlaced", 17, 9, 2, 8, true, false, 24, BI_RGB},
        {"rgba8", 13, 7, 6, 8, false, false, 32, BI_RGB},
        {"grey8", 11, 5, 0, 8, false, false, 8, BI_RGB},
        {"grey1", 19, 3, 0, 1, false, false, 8, BI_RGB},
        {"grey16", 9, 4, 0, 16, false, false, 16, BI_GRAY16},
        {"rgb16", 7, 3, 2, 16, false, false, 64, BI_RGBA64},
        {"rgba16-interlaced", 6, 6, 6, 16, true, false, 64, BI_RGBA64},
        {"greyalpha8", 5, 5, 4, 8, false, false, 32, BI_RGB},
        {"palette8", 10, 3, 3, 8, false, false, 8, BI_RGB},
        {"palette4", 15, 4, 3, 4, false, false, 8, BI_RGB},
        {"palette2-transparent", 9, 2, 3, 2, false, true, 32, BI_RGB},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDib dib = DecodeFile(
            std::string(c.name) + ".png",
            WritePng(c.width, c.height, c.colorType, c.depth, c.interlaced, c.transparent), c.bits);
        // A wrong size has to end the test here, because the loops below read pixels by the size
        // of the case and not by that of the picture.
        ASSERT_EQ(dib.width, c.width);
        ASSERT_EQ(dib.height, c.height);
        EXPECT_EQ(dib.compression, c.compression);
        // A palette of depth 4 has 16 colours. The other colour types get 0, which is not read, as
        // PaletteIndex is called only in the colour type 3 branch.
        const int colours = c.colorType == 3 ? 1 << c.depth : 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                if (c.colorType == 3) {
                    const int index = PaletteIndex(x, y, colours);
                    std::uint8_t rgb[3];
                    PaletteColour(index, rgb);
                    // A transparent palette cannot stay an index picture, so its colours are
                    // expanded to B, G, R, A. The colour of a fully transparent pixel is still
                    // compared, so it must not be cleared or multiplied by its alpha.
                    if (c.transparent) {
                        EXPECT_EQ(dib.At(x, y, 2), rgb[0]);
                        EXPECT_EQ(dib.At(x, y, 0), rgb[2]);
                        EXPECT_EQ(dib.At(x, y, 3), index == 0 ? 0 : 255);
                    } else {
                        // The index itself must survive, even when the file packs several to a
                        // byte. The table is then looked up by the expected index, and at() throws
                        // if the table is too short for it.
                        ASSERT_EQ(dib.At(x, y, 0), index);
                        EXPECT_EQ(dib.table.at(index).red, rgb[0]);
                        EXPECT_EQ(dib.table.at(index).green, rgb[1]);
                        EXPECT_EQ(dib.table.at(index).blue, rgb[2]);
                    }
                } else if (c.colorType == 0 && c.depth < 8) {
                    // The stored sample is the top bits of the 16-bit one, and the decoder must
                    // spread it over 0..255. For grey1 that leaves the values 0 and 255, not 0 and
                    // 1.
                    ASSERT_EQ(dib.At(x, y, 0), Scale(Sample16(x, y, 0) >> (16 - c.depth), c.depth));
                    // Widened grey comes with a colour table, and its last entry has to be full
                    // brightness for the value 255 to show as white.
                    EXPECT_EQ(dib.table.at(255).red, 255);
                } else if (c.depth == 16) {
                    const bool grey = c.colorType == 0;
                    // Deep pixels keep the order R, G, B, A, so channel 0 is red here, while in
                    // the 8-bit branches below red is channel 2.
                    ASSERT_EQ(dib.At(x, y, 0), Sample16(x, y, 0));
                    if (!grey) {
                        EXPECT_EQ(dib.At(x, y, 1), Sample16(x, y, 1));
                        EXPECT_EQ(dib.At(x, y, 2), Sample16(x, y, 2));
                        // rgb16 has no alpha in the file, yet its 64-bit pixel has room for one,
                        // which must be filled as opaque and not left at 0.
                        EXPECT_EQ(dib.At(x, y, 3), c.colorType == 6 ? Sample16(x, y, 3) : 0xFFFF);
                    }
                } else if (c.colorType == 0) {
                    ASSERT_EQ(dib.At(x, y, 0), Sample8(x, y, 0));
                } else if (c.colorType == 4) {
                    // Grey is repeated in the colour channels of the 32-bit pixel. The writer's
                    // alpha comes from component 3 of the sample formula, although it is the
                    // second channel in the file.
                    ASSERT_EQ(dib.At(x, y, 0), Sample8(x, y, 0));
                    EXPECT_EQ(dib.At(x, y, 2), Sample8(x, y, 0));
                    EXPECT_EQ(dib.At(x, y, 3), Sample8(x, y, 3));
                } else {
                    // The first channel is an ASSERT so that a wrong picture stops at its first
                    // bad pixel. The others are EXPECTs, which show whether one channel or the
                    // whole pixel is wrong.
                    ASSERT_EQ(dib.At(x, y, 2), Sample8(x, y, 0));
                    EXPECT_EQ(dib.At(x, y, 1), Sample8(x, y, 1));
                    EXPECT_EQ(dib.At(x, y, 0), Sample8(x, y, 2));
                    // A 24-bit pixel has no fourth channel to read.
                    if (c.bits == 32) {
                        EXPECT_EQ(dib.At(x, y, 3), Sample8(x, y, 3));
                    }
                }
            }
        }
    }
}

// One BMP to write and its decoded depth. bits is the depth in the file, outBits the one after
// decoding, and compression is the header's own code: 0 plain, 1 RLE8, 2 RLE4, 3 bit fields.
struct BmpCase {
    const char* name;
    int width, height, bits, compression;
    bool topDown;
    int outBits;
};

TEST_F(StdModuleTest, BmpDepthsRunLengthsBitFieldsAndTopDown) {
    // Two pairs differ by compression alone. At 16 bits, 0 means 5-5-5 and 3 is used for 5-6-5. At
    // 32 bits, 0 drops the fourth byte and gives 24 bits, while 3 keeps it as alpha.
    const BmpCase cases[] = {
        {"1bit", 19, 5, 1, 0, false, 8},   {"4bit", 13, 4, 4, 0, false, 8},
        {"8bit", 11, 6, 8, 0, false, 8},   {"8bit-topdown", 11, 6, 8, 0, true, 8},
        {"rle8", 23, 7, 8, 1, false, 8},   {"rle4", 21, 5, 4, 2, false, 8},
        {"555", 9, 4, 16, 0, false, 24},   {"565", 10, 3, 16, 3, false, 24},
        {"24bit", 7, 5, 24, 0, false, 24}, {"24bit-topdown", 7, 5, 24, 0, true, 24},
        {"32bit", 6, 3, 32, 0, false, 24}, {"32bit-alpha", 5, 4, 32, 3, false, 32},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDib dib =
            DecodeFile(std::string(c.name) + ".bmp",
                       WriteBmp(c.width, c.height, c.bits, c.compression, c.topDown), c.outBits);
        ASSERT_EQ(dib.width, c.width);
        ASSERT_EQ(dib.height, c.height);
        // y counts from the top of the picture, and no expected value depends on topDown. Both
        // storage orders must therefore decode to the same rows.
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Indices are compared as they are, without scaling, so a 1-bit file yields 0 and
                // 1 in 8-bit pixels and the colours stay in the table.
                if (c.bits <= 8) {
                    const int index = PaletteIndex(x, y, 1 << c.bits);
                    ASSERT_EQ(dib.At(x, y, 0), index) << x << "," << y;
                    std::uint8_t rgb[3];
                    PaletteColour(index, rgb);
                    EXPECT_EQ(dib.table.at(index).red, rgb[0]);
                    EXPECT_EQ(dib.table.at(index).blue, rgb[2]);
                    continue;
                }
                const int r = Sample8(x, y, 0), g = Sample8(x, y, 1), b = Sample8(x, y, 2);
                if (c.bits == 16) {
                    // Green has a sixth bit in the 5-6-5 layout only. A green of 200 is stored
                    // there as 50 and comes back as 202; in 5-5-5 it is stored as 25 and comes
                    // back as 206.
                    const int gBits = c.compression == 3 ? 6 : 5;
                    ASSERT_EQ(dib.At(x, y, 2), Scale(r >> 3, 5));
                    EXPECT_EQ(dib.At(x, y, 1), Scale(g >> (8 - gBits), gBits));
                    EXPECT_EQ(dib.At(x, y, 0), Scale(b >> 3, 5));
                } else {
                    ASSERT_EQ(dib.At(x, y, 2), r);
                    EXPECT_EQ(dib.At(x, y, 1), g);
                    EXPECT_EQ(dib.At(x, y, 0), b);
                    if (c.outBits == 32) {
                        EXPECT_EQ(dib.At(x, y, 3), Sample8(x, y, 3));
                    }
                }
            }
        }
    }
}

TEST_F(StdModuleTest, JpegColourGreyAndProgressiveStayCloseToTheirPicture) {
    struct Case {
        const char* name;
        int width, height;
        bool grey, progressive;
    };
    const Case cases[] = {{"colour", 33, 17, false, false},
                          {"grey", 21, 11, true, false},
                          {"progressive", 35, 19, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDib dib =
            DecodeFile(std::string(c.name) + ".jpg",
                       WriteJpeg(c.width, c.height, c.grey, c.progressive), c.grey ? 8 : 24);
        ASSERT_EQ(dib.width, c.width);
        ASSERT_EQ(dib.height, c.height);
        // JPEG does not return the exact samples, so the differences are summed and judged by
        // their mean.
        double error = 0;
        // k counts R, G, B of the source picture, and 2 - k finds the same colour in the B, G, R
        // pixel. A grey picture has just channel 0. The wanted value, half the sample plus 64,
        // maps 0 to 64 and 255 to 191.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < (c.grey ? 1 : 3); ++k)
                    error +=
                        std::abs(dib.At(x, y, c.grey ? 0 : 2 - k) - (Sample8(x, y, k) / 2 + 64));
        // The sum is divided by the number of samples added, one per pixel for grey and three for
        // colour. The limit is thus a mean of under 4 levels per sample, whatever the picture's
        // size.
        EXPECT_LT(error / (c.width * c.height * (c.grey ? 1 : 3)), 4.0);
    }
}

TEST_F(StdModuleTest, JpegOrientationsAreApplied) {
    const int width = 24;
    const int height = 16;
    // The reference is the decoded upright file and not the sample formula. Both sides then carry
    // the same JPEG loss, and turned pixels can be compared exactly. The unequal sides make a
    // forgotten swap show up in the size.
    const DecodedDib upright =
        DecodeFile("upright.jpg", WriteJpeg(width, height, false, false, 1), 24);
    ASSERT_EQ(upright.width, width);
    // Where pixel (x, y) of the turned picture comes from in the stored picture.
    const std::function<void(int, int, int, int&, int&)> source = [&](int o, int x, int y, int& sx,
                                                                      int& sy) {
        switch (o) {
        case 2:
            sx = width - 1 - x;
            sy = y;
            break;
        case 3:
            sx = width - 1 - x;
            sy = height - 1 - y;
            break;
        case 4:
            sx = x;
            sy = height - 1 - y;
            break;
        case 5:
            sx = y;
            sy = x;
            break;
        // A quarter turn clockwise. The turned picture is 16 wide and 24 high, and its top left
        // pixel (0, 0) comes from (0, 15), the stored bottom left corner.
        case 6:
            sx = y;
            sy = height - 1 - x;
            break;
        case 7:
            sx = width - 1 - y;
            sy = height - 1 - x;
            break;
        // A quarter turn the other way: (0, 0) comes from (23, 0), the stored top right corner.
        case 8:
            sx = width - 1 - y;
            sy = x;
            break;
        default:
            sx = x;
            sy = y;
            break;
        }
    };
    // Orientation 1 is included as the control: it takes the default branch and must equal the
    // upright picture unchanged.
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const DecodedDib turned = DecodeFile("turned" + std::to_string(o) + ".jpg",
                                             WriteJpeg(width, height, false, false, o), 24);
        // Orientations 5 to 8 exchange rows and columns, so the decoded size is 16 x 24 for them
        // and 24 x 16 for 1 to 4.
        ASSERT_EQ(turned.width, o >= 5 ? height : width);
        ASSERT_EQ(turned.height, o >= 5 ? width : height);
        for (int y = 0; y < turned.height; ++y)
            for (int x = 0; x < turned.width; ++x) {
                int sx = 0, sy = 0;
                source(o, x, y, sx, sy);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(turned.At(x, y, c), upright.At(sx, sy, c)) << x << "," << y;
            }
    }
}

TEST_F(StdModuleTest, TheCallersBytesDecodeAsTheFileDoes) {
    // No pixel is compared with a formula here. The test asks only that the two ways in agree, on
    // one file each of PNG, progressive JPEG and run-length BMP.
    const std::pair<const char*, Bytes> files[] = {{"same.png", WritePng(12, 5, 6, 8, false)},
                                                   {"same.jpg", WriteJpeg(9, 9, false, true)},
                                                   {"same.bmp", WriteBmp(7, 3, 4, 2, false)}};
    for (const auto& [name, bytes] : files) {
        std::uint64_t handle = 0;
        // This way in goes straight to the module with bytes in memory. The handle is closed
        // before the variable is used again for the file opened through the host.
        ASSERT_EQ(OpenBytes(m_decoder, bytes, &handle), 0);
        DecodedDib fromBytes;
        ASSERT_EQ(DecodePage(m_decoder, handle, 0, fromBytes), 0);
        EXPECT_EQ(m_decoder->CloseImage(handle), 0);
        ID_PlugIn* decoder = nullptr;
        ASSERT_EQ(OpenFile(name, bytes, &handle, &decoder), 0);
        DecodedDib fromFile;
        ASSERT_EQ(DecodePage(decoder, handle, 0, fromFile), 0);
        EXPECT_EQ(decoder->CloseImage(handle), 0);
        EXPECT_EQ(fromBytes.rows, fromFile.rows);
        EXPECT_EQ(fromBytes.bits, fromFile.bits);
    }
}

TEST_F(StdModuleTest, HandlesShareNothing) {
    // Two formats and two sizes are used so that anything leaking from one handle into the other
    // would show in the format code or the width.
    const Bytes first = WritePng(4, 4, 2, 8, false);
    const Bytes second = WriteBmp(6, 2, 24, 0, false);
    std::uint64_t a = 0, b = 0;
    ASSERT_EQ(OpenBytes(m_decoder, first, &a), 0);
    ASSERT_EQ(OpenBytes(m_decoder, second, &b), 0);
    EXPECT_NE(a, b);
    PlugInImageInfo infoA{}, infoB{};
    ASSERT_EQ(m_decoder->GetImageInfo(a, &infoA), 0);
    ASSERT_EQ(m_decoder->GetImageInfo(b, &infoB), 0);
    // The format code holds the letters from the lowest byte up: 'P', 'N', 'G' give 0x474E50.
    EXPECT_EQ(infoA.formatCode, 'P' | ('N' << 8) | ('G' << 16));
    EXPECT_EQ(infoB.formatCode, 'B' | ('M' << 8) | ('P' << 16));
    // The first handle is closed while the second has yet to decode, so closing must release
    // nothing that the second one needs.
    EXPECT_EQ(m_decoder->CloseImage(a), 0);
    DecodedDib dib;
    EXPECT_EQ(DecodePage(m_decoder, b, 0, dib), 0);
    EXPECT_EQ(dib.width, 6);
    PlugInPageInfo page{};
    // Page numbers start at 0, so 1 is the first number past a single page. The next check asks
    // for a valid page on the closed handle and must get the handle error instead.
    EXPECT_EQ(m_decoder->GetPageInfo(b, 1, &page), kModuleNoSuchPage);
    EXPECT_EQ(m_decoder->GetPageInfo(a, 0, &page), kModuleBadHandle);
    EXPECT_EQ(m_decoder->CloseImage(b), 0);
}

TEST_F(StdModuleTest, HeadersClaimingMorePixelsThanTheDataHoldAreRefused) {
    Bytes bmp = WriteBmp(8, 8, 24, 0, false);
    // The width is stored low byte first in bytes 18 to 21, and byte 21 is still 0 from the width
    // of 8. The header now claims 65535 pixels, a row of 196608 bytes, against eight stored rows
    // of 24.
    bmp[18] = 0xFF; // width 0x...FF
    bmp[19] = 0xFF;
    bmp[20] = 0x00;
    std::uint64_t handle = 0;
    EXPECT_EQ(OpenBytes(m_decoder, bmp, &handle), kModuleTooLarge);
    // PNG stores the width high byte first, so changing byte 16 makes it 0x7F000008. Only a
    // negative result is asked for, as the checksum and the size are both reasons to refuse.
    Bytes png = WritePng(8, 8, 2, 8, false);
    // The IHDR width, with its checksum left wrong: libpng refuses it.
    png[16] = 0x7F;
    EXPECT_LT(OpenBytes(m_decoder, png, &handle), 0);
    // Three letters without the version that follows them in a GIF do not make a signature, so the
    // answer is that the format is unknown and not that the file is corrupt.
    EXPECT_EQ(OpenBytes(m_decoder, Bytes{'G', 'I', 'F'}, &handle), kModuleNotOurFormat);
}

// The PNG chunk checksum (CRC-32 of ISO 3309), bit by bit.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // Starting from all ones makes leading zero bytes count. The inversion at the end belongs to
    // the same definition, and leaving out either gives a checksum that libpng rejects.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The low bit goes out first. 0 - (crc & 1) is all ones when that bit is set and 0
        // otherwise, so the polynomial is mixed in only when a 1 leaves.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The file with its header's size changed and its checksum made right again.
Bytes PngDeclaring(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Width and height are four bytes each, high byte first: 16000 is 0x3E80 and goes in as 00 00
    // 3E 80. The PNG was taken by value, so the caller's copy keeps its true size for the next
    // call.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk's four type letters and 13 data bytes, 17 bytes from offset
    // 12, and is stored right behind them at 29. If it stayed stale, the file would be refused for
    // that and the size check would not be reached.
    const std::uint32_t crc = Crc32(png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST_F(StdModuleTest, APngTooSmallForTheRowsItDeclaresIsRefusedBeforeAnyPixel) {
    const Bytes small = WritePng(8, 8, 0, 8, false);
    std::uint64_t handle = 0;
    // 16000 x 16000 grey, under the pixel limit: 256 MB of rows from about a hundred bytes.
    EXPECT_EQ(OpenBytes(m_decoder, PngDeclaring(small, 16000, 16000), &handle), kModuleTooLarge);
    // 4000 x 4000 asks for 16 MB, a modest picture in itself. It is refused because of how little
    // data stands behind it, so the bound has to follow the file's size and not just a fixed
    // limit.
    EXPECT_EQ(OpenBytes(m_decoder, PngDeclaring(small, 4000, 4000), &handle), kModuleTooLarge);
    // A size its data could hold opens (its decode then fails as damaged).
    ASSERT_EQ(OpenBytes(m_decoder, PngDeclaring(small, 40, 40), &handle), kModuleOk);
    EXPECT_EQ(m_decoder->CloseImage(handle), 0);
    ASSERT_EQ(OpenBytes(m_decoder, small, &handle), kModuleOk);
    EXPECT_EQ(m_decoder->CloseImage(handle), 0);
}

TEST_F(StdModuleTest, TruncatedAndFlippedFilesFailWithoutCrashing) {
    const Bytes fixtures[] = {WritePng(31, 17, 6, 8, false),  WritePng(17, 13, 2, 16, true),
                              WritePng(20, 10, 3, 4, false),  WriteJpeg(40, 24, false, false),
                              WriteJpeg(40, 24, false, true), WriteBmp(19, 9, 8, 1, false),
                              WriteBmp(21, 7, 4, 2, false),   WriteBmp(13, 9, 32, 3, true),
                              WriteBmp(11, 5, 1, 0, false)};
    for (const Bytes& original : fixtures) {
        // The intact file must decode first; otherwise the failures counted below would prove
        // nothing about the damage.
        ASSERT_EQ(OpenAndDecodeAll(original), 0);
        int failures = 0;
        for (int eighth = 0; eighth < 8; ++eighth) {
            // The copies keep 0/8 to 7/8 of the file, so the first is empty and none is whole.
            // Some may still decode, which is why the failures are counted and not demanded of
            // each copy.
            const Bytes cut(original.begin(), original.begin() + original.size() * eighth / 8);
            failures += OpenAndDecodeAll(cut) < 0 ? 1 : 0;
        }
        // The empty and the one-eighth copies lose their headers.
        EXPECT_GE(failures, 2);
        // Seeding inside the loop gives each fixture the same sequence from its start, so adding
        // or removing a fixture does not change the damage done to the others.
        std::srand(7);
        for (int i = 0; i < 150; ++i) {
            Bytes flipped = original;
            // The mask lies between 1 and 255 and is never 0, so each of the three steps does
            // change the byte it hits.
            for (int k = 0; k < 3; ++k)
                flipped[std::rand() % flipped.size()] ^=
                    static_cast<std::uint8_t>(1 + std::rand() % 255);
            const std::int32_t result = OpenAndDecodeAll(flipped);
            // A change may fall on pixel data and leave a file that still decodes, so 0 is
            // accepted as well as an error. A positive result would be neither.
            EXPECT_LE(result, 0);
        }
    }
}

} // namespace

namespace {

TEST_F(StdModuleTest, AVastLogicalScreenAroundASmallFrameIsNotAllocated) {
    // The first screen has 257,304,696 pixels, over 1 GB at four bytes each, while the frame has
    // 120. For the two vast screens the picture must shrink to the frame; the modest third one
    // keeps the size of its screen.
    const struct {
        int screenWidth, screenHeight;
        int width, height; // the picture
    } cases[] = {
        {10252, 25098, 12, 10}, // a few bytes asking for a gigabyte
        {4000, 1000, 12, 10},   // 4 million pixels of background from a hundred bytes
        {40, 30, 40, 30},       // a plain margin around the frame stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        const Bytes gif = WriteGifOnScreen(c.screenWidth, c.screenHeight, 12, 10);
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        ASSERT_EQ(OpenFile("screen.gif", gif, &handle, &decoder), 0);
        PlugInImageInfo image{};
        ASSERT_EQ(decoder->GetImageInfo(handle, &image), 0);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        DecodedDib dib;
        ASSERT_EQ(DecodePage(decoder, handle, 0, dib), 0);
        EXPECT_EQ(dib.height, c.height);
        // (11, 9) is the last pixel of the 12 x 10 frame. It must be opaque in each case, also in
        // the third, where the picture is larger than the frame.
        EXPECT_EQ(dib.At(11, 9, 3), 255);
        EXPECT_EQ(decoder->CloseImage(handle), 0);
    }
}

TEST_F(StdModuleTest, GifFramesArePagesWithTransparencyAsAlpha) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        const int width = 13;
        const int height = 11;
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        ASSERT_EQ(OpenFile(interlaced ? "laced.gif" : "plain.gif",
                           WriteGif(width, height, interlaced), &handle, &decoder),
                  0);
        ASSERT_EQ(decoder, m_decoder);
        PlugInImageInfo image{};
        ASSERT_EQ(decoder->GetImageInfo(handle, &image), 0);
        EXPECT_EQ(image.pageCount, 2);
        EXPECT_EQ(image.width, width);
        for (int page = 0; page < 2; ++page) {
            PlugInPageInfo info{};
            ASSERT_EQ(decoder->GetPageInfo(handle, page, &info), 0);
            EXPECT_EQ(info.width, width);
            // Pages are 32 bits deep even where nothing is transparent, as on page 0, so the
            // frames of one file share a pixel layout.
            EXPECT_EQ(info.depthFactor0 * info.depthFactor1, 32);
            DecodedDib dib;
            ASSERT_EQ(DecodePage(decoder, handle, page, dib), 0);
            ASSERT_EQ(dib.height, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The second frame covers only the lower right part, from (6, 5) on in a 13 x
                    // 11 picture. The rest of page 1 must be transparent, so the first frame is
                    // not to show through.
                    const bool inside = page == 0 || (x >= width / 2 && y >= height / 2);
                    // The second frame's pattern is shifted by one column. Page 1 returned with
                    // the pixels of page 0 would therefore not pass.
                    const int index = PaletteIndex(x + page, y, 16);
                    // Index 0 is see-through on page 1 only; on page 0 it is an ordinary opaque
                    // colour. Transparency thus belongs to the frame and not to the file's colour
                    // table.
                    const bool opaque = inside && !(page == 1 && index == 0);
                    ASSERT_EQ(dib.At(x, y, 3), opaque ? 255 : 0) << page << ":" << x << "," << y;
                    // The colour under a transparent pixel is left open; only its alpha is fixed.
                    if (opaque) {
                        std::uint8_t rgb[3];
                        PaletteColour(index, rgb);
                        EXPECT_EQ(dib.At(x, y, 2), rgb[0]);
                        EXPECT_EQ(dib.At(x, y, 1), rgb[1]);
                        EXPECT_EQ(dib.At(x, y, 0), rgb[2]);
                    }
                }
        }
        PlugInPageInfo info{};
        EXPECT_EQ(decoder->GetPageInfo(handle, 2, &info), kModuleNoSuchPage);
        EXPECT_EQ(decoder->CloseImage(handle), 0);
    }
}

TEST_F(StdModuleTest, DamagedGifsFailWithoutCrashing) {
    const Bytes original = WriteGif(17, 9, true);
    ASSERT_EQ(OpenAndDecodeAll(original), 0);
    // A GIF's signature and screen descriptor take 13 bytes, so 10 bytes end inside them and must
    // give an error.
    EXPECT_LT(OpenAndDecodeAll(Bytes(original.begin(), original.begin() + 10)), 0);
    // A longer cut may still hold the whole first frame, so here success is allowed along with
    // failure.
    for (int eighth = 1; eighth < 8; ++eighth)
        EXPECT_LE(OpenAndDecodeAll(
                      Bytes(original.begin(), original.begin() + original.size() * eighth / 8)),
                  0);
    std::srand(11);
    for (int i = 0; i < 200; ++i) {
        Bytes flipped = original;
        // One byte is changed in each copy, by a mask that cannot be 0, so none of the 200 copies
        // equals the original.
        flipped[std::rand() % flipped.size()] ^= static_cast<std::uint8_t>(1 + std::rand() % 255);
        EXPECT_LE(OpenAndDecodeAll(flipped), 0);
    }
}

} // namespace

namespace {

// Rounds like Scale but to a depth of choice: 2048 of 12 bits becomes 32776 of 16 bits, and 1 of 4
// bits becomes 17 of 8. Equal depths return the sample untouched.
std::uint32_t Scaled(std::uint32_t v, int bits, int toBits) {
    const std::uint32_t maximum = (1u << bits) - 1;
    const std::uint32_t target = (1u << toBits) - 1;
    return bits == toBits ? v : (v * target + maximum / 2) / maximum;
}

// The colour (R, G, B, A at the decoded depth) a TIFF page of the fixtures should decode to.
void ExpectedTiffPixel(const TiffPage& page, int x, int y, int deepBits, std::uint32_t out[4]) {
    const std::uint32_t full = (1u << deepBits) - 1;
    // Photometric 0 stores white as 0 and 1 stores black as 0. The value is scaled first and then
    // inverted, so a stored 1 of one bit becomes 255 and then 0, which is black.
    if (page.photometric == 0 || page.photometric == 1) {
        std::uint32_t v = Scaled(StoredSample(x, y, 0, page.bits), page.bits, deepBits);
        if (page.photometric == 0)
            v = full - v;
        out[0] = out[1] = out[2] = v;
    } else {
        // YCbCr pages also come here, because they too should decode to R, G, B. Palette pages do
        // not: ExpectTiffPicture deals with them before it calls this function.
        for (int c = 0; c < 3; ++c)
            out[c] = Scaled(StoredSample(x, y, c, page.bits), page.bits, deepBits);
    }
    // Alpha is component 3 of the sample formula even for grey pages, which have no components 1
    // and 2 in between.
    out[3] = page.alpha ? Scaled(StoredSample(x, y, 3, page.bits), page.bits, deepBits) : full;
}

// Compares the decoded picture with the fixture's; tolerance 0 for lossless pages.
void ExpectTiffPicture(const DecodedDib& dib, const TiffPage& page, int tolerance) {
    // An ASSERT in a helper leaves only the helper. The calling test goes on after a mismatch, to
    // its next page or case.
    ASSERT_EQ(dib.width, page.width);
    ASSERT_EQ(dib.height, page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            // Only the index is compared for palette pages. The colours behind it are checked in
            // the test of the layouts.
            if (page.photometric == 3) {
                const int index = PaletteIndex(x, y, 1 << page.bits);
                ASSERT_EQ(dib.At(x, y, 0), index) << x << "," << y;
                continue;
            }
            std::uint32_t want[4];
            // 16-bit grey and 64-bit pixels have 16-bit channels; the other depths have 8-bit
            // ones. The expected value must be scaled to the same depth before it is compared.
            const int deep = dib.bits == 16 || dib.bits == 64 ? 16 : 8;
            ExpectedTiffPixel(page, x, y, deep, want);
            if (dib.bits == 8 || dib.bits == 16) {
                ASSERT_NEAR(dib.At(x, y, 0), want[0], tolerance) << x << "," << y;
                continue;
            }
            // Colours stored multiplied by their alpha lose precision when divided again: 200 at
            // alpha 10 is stored as 8 and returns as 204. Below a quarter of full alpha the
            // colours are skipped and only the alpha is checked; above it the tolerance grows by
            // 4.
            const bool weakAlpha = page.associated && want[3] < (deep == 8 ? 64u : 16384u);
            for (int c = 0; c < (dib.bits == 24 ? 3 : 4); ++c) {
                // 24 and 32 bits store B, G, R; 64 bits R, G, B.
                const int channel = dib.bits == 64 || c == 3 ? c : 2 - c;
                if (weakAlpha && c < 3)
                    continue;
                ASSERT_NEAR(dib.At(x, y, c), want[channel], tolerance + (page.associated ? 4 : 0))
                    << x << "," << y << " channel " << c;
            }
        }
}

// One single-page TIFF with its byte order, decoded depth and allowed difference per channel. The
// tolerance is 0 except for associated alpha, which rounds, and JPEG, which is lossy.
struct TiffCase {
    const char* name;
    TiffPage page;
    bool bigEndian;
    int bits;
    int tolerance;
};

TEST_F(StdModuleTest, TiffLayoutsStripsTilesAndByteOrders) {
    // The page values are width, height, photometric and bits, then alpha, associated alpha,
    // tiles, separate planes and the compression code, where 5 is LZW, 7 JPEG and 8 deflate. Sizes
    // such as 37 x 21 leave partly filled tiles at the edges.
    const TiffCase cases[] = {
        {"rgb8", {17, 11, 2, 8}, false, 24, 0},
        {"rgb8-big-endian", {17, 11, 2, 8}, true, 24, 0},
        {"rgb8-tiled", {37, 21, 2, 8, false, false, true}, false, 24, 0},
        {"rgb8-separate", {13, 7, 2, 8, false, false, false, true}, false, 24, 0},
        {"rgb8-tiled-separate", {19, 18, 2, 8, true, false, true, true}, true, 32, 0},
        {"rgba8", {15, 9, 2, 8, true}, false, 32, 0},
        {"rgba8-premultiplied", {15, 9, 2, 8, true, true}, false, 32, 1},
        {"rgb16", {9, 5, 2, 16}, false, 64, 0},
        {"rgb16-big-endian-lzw", {9, 5, 2, 16, false, false, false, false, 5}, true, 64, 0},
        {"rgba16-tiled", {20, 17, 2, 16, true, false, true}, true, 64, 0},
        {"grey8-deflate", {21, 6, 1, 8, false, false, false, false, 8}, false, 8, 0},
        {"grey1", {19, 5, 1, 1}, false, 8, 0},
        {"grey1-white-is-zero", {19, 5, 0, 1}, true, 8, 0},
        {"grey2", {11, 4, 1, 2}, false, 8, 0},
        {"grey4-tiled", {33, 17, 1, 4, false, false, true}, false, 8, 0},
        {"grey12", {7, 6, 1, 12}, true, 16, 0},
        {"grey16", {10, 3, 1, 16}, false, 16, 0},
        {"grey16-big-endian", {10, 3, 1, 16}, true, 16, 0},
        {"grey-alpha8", {9, 9, 1, 8, true}, false, 32, 0},
        {"palette4", {15, 4, 3, 4}, false, 8, 0},
        {"palette8-big-endian", {12, 5, 3, 8}, true, 8, 0},
        {"rgb8-jpeg", {32, 16, 2, 8, false, false, false, false, 7}, false, 24, 32},
        {"ycbcr-jpeg", {32, 16, 6, 8, false, false, false, false, 7}, false, 24, 32},
    };
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDib dib =
            DecodeFile(std::string(c.name) + ".tif", WriteTiff({c.page}, c.bigEndian), c.bits);
        ExpectTiffPicture(dib, c.page, c.tolerance);
        if (c.page.photometric == 3) {
            // The table has 256 entries even for a 16-colour page, since its indices are widened
            // to 8 bits. The ASSERT also keeps the unchecked table[i] below within bounds.
            ASSERT_EQ(dib.table.size(), 256u);
            for (int i = 0; i < (1 << c.page.bits); ++i) {
                std::uint8_t rgb[3];
                PaletteColour(i, rgb);
                EXPECT_EQ(dib.table[i].red, rgb[0]);
                EXPECT_EQ(dib.table[i].green, rgb[1]);
                EXPECT_EQ(dib.table[i].blue, rgb[2]);
            }
        }
    }
}

TEST_F(StdModuleTest, TiffDirectoriesArePagesAndStepwiseRowsEqualTheWholePage) {
    // The four pages differ in size, depth and layout, so a size or buffer kept from one page
    // would spoil the next.
    const std::vector<TiffPage> pages = {{23, 19, 2, 8, false, false, true},
                                         {9, 4, 1, 16},
                                         {14, 6, 3, 4},
                                         {40, 33, 2, 8, true, false, false, false, 5}};
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        ASSERT_EQ(OpenFile("pages.tif", WriteTiff(pages, bigEndian), &handle, &decoder), 0);
        PlugInImageInfo image{};
        ASSERT_EQ(decoder->GetImageInfo(handle, &image), 0);
        EXPECT_EQ(image.formatCode,
                  'T' | ('I' << 8) | ('F' << 16) | (static_cast<std::uint32_t>('F') << 24));
        ASSERT_EQ(image.pageCount, 4);
        // The image width is that of page 0, although the last page is 40 wide.
        EXPECT_EQ(image.width, 23);
        // The expected depths in page order: RGB 24, 16-bit grey 16, a 4-bit palette widened to 8,
        // and RGB with alpha 32.
        const int bits[] = {24, 16, 8, 32};
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE(page);
            PlugInPageInfo info{};
            ASSERT_EQ(decoder->GetPageInfo(handle, page, &info), 0);
            EXPECT_EQ(info.width, pages[page].width);
            EXPECT_EQ(info.height, pages[page].height);
            EXPECT_EQ(info.depthFactor0 * info.depthFactor1, bits[page]);
            DecodedDib whole;
            ASSERT_EQ(DecodePage(decoder, handle, page, whole), 0);
            ExpectTiffPicture(whole, pages[page], 0);
            DecodedDib steps;
            // The stepwise decode runs on the handle that has just decoded the page whole, so each
            // page must be able to start again.
            ASSERT_EQ(DecodeStepwise(decoder, handle, page, steps), 0);
            EXPECT_EQ(steps.rows, whole.rows);
            EXPECT_EQ(steps.bits, whole.bits);
        }
        PlugInPageInfo info{};
        EXPECT_EQ(decoder->GetPageInfo(handle, 4, &info), kModuleNoSuchPage);
        EXPECT_EQ(decoder->CloseImage(handle), 0);
    }
}

TEST_F(StdModuleTest, TiffOrientationsAreApplied) {
    const int width = 13;
    const int height = 7;
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        TiffPage page{width, height, 2, 8};
        page.orientation = o;
        const DecodedDib turned =
            DecodeFile("turned" + std::to_string(o) + ".tif", WriteTiff({page}), 24);
        ASSERT_EQ(turned.width, o >= 5 ? height : width);
        ASSERT_EQ(turned.height, o >= 5 ? width : height);
        for (int y = 0; y < turned.height; ++y)
            for (int x = 0; x < turned.width; ++x) {
                // The swap comes first, then the mirroring in stored coordinates. For orientation
                // 6 the pixel (0, 0) gives sx = 0 and sy = 0, then sy = 6, the stored bottom left
                // corner. Mirroring before the swap would use the wrong side lengths.
                const bool swaps = o >= 5;
                int sx = swaps ? y : x;
                int sy = swaps ? x : y;
                // Orientations 2, 3, 7, 8 mirror the stored columns, 3, 4, 6, 7 its rows.
                if (o == 2 || o == 3 || o == 7 || o == 8)
                    sx = width - 1 - sx;
                if (o == 3 || o == 4 || o == 6 || o == 7)
                    sy = height - 1 - sy;
                // These pages are uncompressed, so the turned pixels are compared with the sample
                // formula itself, where the JPEG test needs a decoded reference.
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(turned.At(x, y, 2 - c), StoredSample(sx, sy, c, 8)) << x << "," << y;
            }
    }
}

TEST_F(StdModuleTest, WebpLossyLosslessAlphaAndOrientation) {
    // bits is the decoded depth and meanError the largest allowed mean difference, which is 0 for
    // lossless files. An orientation of 0 leaves the picture as stored.
    struct Case {
        const char* name;
        bool lossless, alpha;
        int orientation;
        int bits;
        double meanError;
    };
    const Case cases[] = {
        {"lossless", true, false, 0, 24, 0},         {"lossless-alpha", true, true, 0, 32, 0},
        {"lossy", false, false, 0, 24, 6},           {"lossy-alpha", false, true, 0, 32, 6},
        {"lossless-turned6", true, false, 6, 24, 0}, {"lossless-turned3", true, true, 3, 32, 0}};
    const int width = 19;
    const int height = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDib dib =
            DecodeFile(std::string(c.name) + ".webp",
                       WriteWebp(width, height, c.lossless, c.alpha, c.orientation), c.bits);
        const bool swaps = c.orientation >= 5;
        ASSERT_EQ(dib.width, swaps ? height : width);
        ASSERT_EQ(dib.height, swaps ? width : height);
        double error = 0;
        for (int y = 0; y < dib.height; ++y)
            for (int x = 0; x < dib.width; ++x) {
                int sx = x, sy = y;
                // Only the orientations that occur in the table, 6 and 3, are mapped back to the
                // stored picture. A case with another one needs its own branch here.
                if (c.orientation == 6) {
                    sx = y;
                    sy = height - 1 - x;
                } else if (c.orientation == 3) {
                    sx = width - 1 - x;
                    sy = height - 1 - y;
                }
                for (int k = 0; k < (c.alpha ? 4 : 3); ++k) {
                    // The fixture squeezes alpha in the same way as the colours, so a sample of 0
                    // is wanted as 64 and one of 255 as 191. Full opacity put in its place would
                    // fail.
                    const int want = Sample8(sx, sy, k) / 2 + 64;
                    const int got = dib.At(x, y, k == 3 ? 3 : 2 - k);
                    if (c.lossless) {
                        ASSERT_EQ(got, want) << x << "," << y << " " << k;
                    }
                    error += std::abs(got - want);
                }
            }
        // The comparison has to admit equality, because the lossless cases have a limit of 0 and a
        // mean of exactly 0.
        EXPECT_LE(error / (width * height * (c.alpha ? 4 : 3)), c.meanError);
    }
    std::uint64_t handle = 0;
    const Bytes small = WriteWebp(4, 4, true, false);
    // The first 12 bytes are the RIFF header with its WebP mark and no chunk after it. The format
    // is recognised, so the answer is corrupt and not unknown.
    EXPECT_EQ(OpenBytes(m_decoder, Bytes(small.begin(), small.begin() + 12), &handle),
              kModuleCorrupt);
}

TEST_F(StdModuleTest, DamagedTiffAndWebpFilesFailWithoutCrashing) {
    const Bytes fixtures[] = {
        WriteTiff({{31, 17, 2, 8, true, false, true}}),
        WriteTiff({{23, 9, 1, 16}, {12, 12, 3, 8}}, true),
        WriteTiff({{20, 10, 2, 8, false, false, false, true, 5}}),
        WriteTiff({{32, 16, 6, 8, false, false, false, false, 7}}),
        WriteTiff({{19, 7, 1, 1, false, false, false, false, 8}}),
        WriteWebp(29, 13, true, true),
        WriteWebp(29, 13, false, false, 6),
    };
    for (const Bytes& original : fixtures) {
        ASSERT_EQ(OpenAndDecodeAll(original), 0);
        int failures = 0;
        for (int eighth = 0; eighth < 8; ++eighth) {
            const Bytes cut(original.begin(), original.begin() + original.size() * eighth / 8);
            failures += OpenAndDecodeAll(cut) < 0 ? 1 : 0;
        }
        // One failure is enough here, against the two asked for in the test of PNG, JPEG and BMP
        // files; the empty copy is among the eight.
        EXPECT_GE(failures, 1);
        std::srand(13);
        for (int i = 0; i < 150; ++i) {
            Bytes flipped = original;
            for (int k = 0; k < 3; ++k)
                flipped[std::rand() % flipped.size()] ^=
                    static_cast<std::uint8_t>(1 + std::rand() % 255);
            EXPECT_LE(OpenAndDecodeAll(flipped), 0);
        }
    }
}

// A strip-less little-endian header written by hand: one 8-bit grey page of the size given,
// its single strip where and as long as given, and no pixel data.
Bytes TiffHeader(std::uint32_t width, std::uint32_t height, int compression,
                 std::uint32_t stripOffset, std::uint32_t stripBytes) {
    // Little-endian mark, the number 42, the directory's offset 8, and then its entry count. The 7
    // must match the number of entry calls below.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 7, 0};
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        // Twelve bytes: tag, type, a count of 1 and the value. Low byte first, a 16-bit value
        // (type 3) sits at the start of the field just like a 32-bit one (type 4), so one writer
        // serves both.
        const std::uint8_t bytes[12] = {static_cast<std::uint8_t>(tag),
                                        static_cast<std::uint8_t>(tag >> 8),
                                        static_cast<std::uint8_t>(type),
                                        0,
                                        1,
                                        0,
                                        0,
                                        0,
                                        static_cast<std::uint8_t>(value),
                                        static_cast<std::uint8_t>(value >> 8),
                                        static_cast<std::uint8_t>(value >> 16),
                                        static_cast<std::uint8_t>(value >> 24)};
        tiff.insert(tiff.end(), bytes, bytes + 12);
    };
    // TIFF wants the entries of a directory in ascending order of tag, so a new one has to go in
    // at its place and raise the count above.
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, static_cast<std::uint32_t>(compression));
    entry(262, 3, 1);
    entry(273, 4, stripOffset);
    entry(279, 4, stripBytes);
    // A next-directory offset of 0 ends the chain after one page. The whole file is 10 + 7 * 12 +
    // 4 = 98 bytes.
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    return tiff;
}

TEST_F(StdModuleTest, TiffHeadersClaimingMoreThanTheLimitOrTheirDataAreRefused) {
    // The first case has 2^40 pixels, which a 32-bit product would turn into 0. The files are 98
    // bytes long, so a strip at 5000 lies wholly outside and is refused, while one at 8 with 1600
    // bytes starts inside, runs past the end and still opens.
    const struct {
        const char* what;
        Bytes file;
        std::int32_t expected;
    } cases[] = {
        {"2^20 x 2^20: past the pixel limit", TiffHeader(1u << 20, 1u << 20, 1, 8, 1),
         kModuleTooLarge},
        {"16000 x 16000 uncompressed from one byte", TiffHeader(16000, 16000, 1, 8, 1),
         kModuleTooLarge},
        {"16000 x 16000 deflated from one byte", TiffHeader(16000, 16000, 8, 8, 1),
         kModuleTooLarge},
        {"16000 x 16000 in LZW from one byte", TiffHeader(16000, 16000, 5, 8, 1), kModuleTooLarge},
        {"its strip past the end of the file", TiffHeader(40, 40, 1, 5000, 1600), kModuleTooLarge},
        // Sizes the data could hold open; their decode then fails as damaged.
        {"40 x 40 with its strip cut short", TiffHeader(40, 40, 1, 8, 1600), kModuleOk},
        {"JPEG coding has no such bound", TiffHeader(16000, 16000, 7, 8, 1), kModuleOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t handle = 0;
        EXPECT_EQ(OpenBytes(m_decoder, c.file, &handle), c.expected);
        // A refused file leaves no handle to close.
        if (c.expected == kModuleOk) {
            EXPECT_EQ(m_decoder->CloseImage(handle), 0);
        }
    }
}

} // namespace

namespace {

// Overwrites two bytes, low byte first, and drops any higher bits of v. The buffer must already
// reach at + 1, as nothing is appended.
void Put16At(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32At(Bytes& b, std::size_t at, std::uint32_t v) {
    // The halves go low one first: 262145, or 0x40001, is written as 01 00 04 00.
    Put16At(b, at, static_cast<int>(v & 0xFFFF));
    Put16At(b, at + 2, static_cast<int>(v >> 16));
}

// A 67-byte bitmap: its header, a two-colour palette and a few bytes of rows.
Bytes TinyBmp(int width, int height, int bits, int compression) {
    // The writer makes a real 1 x 1 bitmap, and the claims are then written over its header.
    // Asking it for the claimed size would produce the very rows that must be absent.
    Bytes b = WriteBmp(1, 1, bits, 0, false);
    b.resize(67, 0);
    Put32At(b, 18, static_cast<std::uint32_t>(width));
    Put32At(b, 22, static_cast<std::uint32_t>(height));
    Put32At(b, 30, static_cast<std::uint32_t>(compression));
    // Two colours keep the palette at 8 bytes even for 8-bit pixels. The rows then start at 14 +
    // 40 + 8 = 62, which leaves 5 bytes for them.
    Put32At(b, 46, 2); // colours used
    Put32At(b, 10, 14 + 40 + 8);
    return b;
}

// The GIF of one 59 x 8 frame with its screen and frame declaring another size.
Bytes GifDeclaring(int width, int height) {
    Bytes b = WriteGifOnScreen(59, 8, 59, 8);
    // The screen size is changed along with the frame's. A large screen around a small frame is
    // cut down to the frame and opens, so the screen alone would not bring about the refusal.
    Put16At(b, 6, width);
    Put16At(b, 8, height);
    const std::size_t frame = 13 + 16 * 3; // after the global 16-colour table
    // This confirms that the frame descriptor starts at byte 61. Its left and top positions take
    // the next four bytes, which puts the width at + 5 and the height at + 7.
    EXPECT_EQ(b[frame], 0x2C);
    Put16At(b, frame + 5, width);
    Put16At(b, frame + 7, height);
    return b;
}

// A plain lossy WebP of 16 x 16 whose key frame declares another size.
Bytes WebpDeclaring(int width, int height) {
    Bytes b = WriteWebp(16, 16, /*lossless=*/false, /*alpha=*/false);
    // The offsets below hold only when the lossy chunk follows the RIFF header directly. 12 bytes
    // of RIFF header, 8 of chunk header, 3 of frame tag and 3 of start code put the width at 26.
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "VP8 ");
    Put16At(b, 26, width);
    Put16At(b, 28, height);
    return b;
}

TEST_F(StdModuleTest, SmallFilesClaimingMoreRowsThanTheirDataHoldAreRefusedBeforeAnyPixel) {
    const Bytes lossless = WriteWebp(40, 40, /*lossless=*/true, /*alpha=*/false);
    const Bytes lossy = WriteWebp(40, 40, /*lossless=*/false, /*alpha=*/true);
    // Two kinds of refusal are told apart: a claim beyond what the data can make is too large, and
    // a file cut off inside its data is corrupt. For the one-bit BMP, rows of 8 bytes times 262145
    // come to about 2 MB, against the 5 bytes present.
    const struct {
        const char* name;
        Bytes bytes;
        std::int32_t opened;
    } cases[] = {
        {"59 x 262145 one-bit BMP", TinyBmp(59, 262145, 1, 0), kModuleTooLarge},
        {"59 x 262145 eight-bit BMP", TinyBmp(59, 262145, 8, 0), kModuleTooLarge},
        {"59 x 262145 RLE8 BMP", TinyBmp(59, 262145, 8, 1), kModuleTooLarge},
        {"8000 x 2000 GIF from 59 x 8 of data", GifDeclaring(8000, 2000), kModuleTooLarge},
        {"59 x 8000 GIF from 59 x 8 of data", GifDeclaring(59, 8000), kModuleTooLarge},
        {"8000 x 2000 lossy WebP from 16 x 16 of data", WebpDeclaring(8000, 2000), kModuleTooLarge},
        {"lossless WebP cut in half",
         Bytes(lossless.begin(), lossless.begin() + lossless.size() / 2), kModuleCorrupt},
        {"extended lossy WebP cut short by a byte", Bytes(lossy.begin(), lossy.end() - 1),
         kModuleCorrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t handle = 0;
        EXPECT_EQ(OpenBytes(m_decoder, c.bytes, &handle), c.opened);
        // The same bytes also go through the helper that opens and decodes in one go, which must
        // end in an error too.
        EXPECT_LT(OpenAndDecodeAll(c.bytes), 0);
    }
    // Sizes their data can make still open and decode.
    for (const Bytes& whole : {GifDeclaring(59, 8), WebpDeclaring(16, 16), lossless, lossy})
        EXPECT_EQ(OpenAndDecodeAll(whole), 0);
}

} // namespace
