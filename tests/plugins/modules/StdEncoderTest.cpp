// The standard module's encoder through the real host: packed DIBs of every layout written as
// PNG, JPEG and TIFF, read back by its decoder, and the DIBs and paths it refuses.
#include "imaging/PixelFormat.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInKinds.h"
#include "tests/plugins/modules/ModuleTestSupport.h"

#include <cstring>
#include <filesystem>

namespace {

// Packs four characters into a number with the first in the lowest byte: "TIFF" gives 0x46464954.
// The array of 5 counts the terminator, so shorter names are filled up to four characters with \0.
// The last character is made unsigned before the shift by 24, which could otherwise reach the sign
// bit.
constexpr std::uint32_t Code(const char (&text)[5]) {
    return static_cast<std::uint8_t>(text[0]) | (static_cast<std::uint8_t>(text[1]) << 8) |
           (static_cast<std::uint8_t>(text[2]) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24);
}
constexpr std::uint32_t kPng = Code("PNG\0");
constexpr std::uint32_t kJpeg = Code("JPG\0");
constexpr std::uint32_t kTiff = Code("TIFF");

// A packed DIB of the test picture; 8 bits with a grey ramp when grey, else a 16-colour table.
Bytes MakeDib(int width, int height, int bits, bool grey, bool topDown) {
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    const int table = bits == 8 ? 256 : 0;
    // The buffer starts out as zeros, so the row padding and the fourth byte of each table entry
    // stay 0. The round trip relies on this when it compares whole rows.
    Bytes dib(sizeof(BITMAPINFOHEADER) + table * 4 + stride * height, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A negative height marks a DIB whose top row is stored first.
    header.biHeight = topDown ? -height : height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    // The 16-bit grey and 64-bit layouts are told apart by their own compression codes; the others
    // are plain BI_RGB.
    header.biCompression = bits == 16 ? BI_GRAY16 : bits == 64 ? BI_RGBA64 : BI_RGB;
    header.biClrUsed = static_cast<DWORD>(table);
    std::memcpy(dib.data(), &header, sizeof header);
    std::uint8_t* colours = dib.data() + sizeof header;
    for (int i = 0; i < table; ++i) {
        std::uint8_t rgb[3];
        PaletteColour(i, rgb);
        // Table entries are stored blue, green, red, whereas PaletteColour gives red first.
        colours[4 * i + 0] = grey ? static_cast<std::uint8_t>(i) : rgb[2];
        colours[4 * i + 1] = grey ? static_cast<std::uint8_t>(i) : rgb[1];
        colours[4 * i + 2] = grey ? static_cast<std::uint8_t>(i) : rgb[0];
    }
    std::uint8_t* pixels = colours + table * 4;
    for (int y = 0; y < height; ++y) {
        // The same picture row lands at either end of the buffer: with 9 rows, y 0 is stored row 0
        // when top-down and row 8 otherwise.
        std::uint8_t* row = pixels + stride * (topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            switch (bits) {
            case 8:
                // With the grey ramp the index is the grey level itself; otherwise it stays within
                // the 16 colours in use.
                row[x] =
                    grey ? Sample8(x, y, 0) : static_cast<std::uint8_t>(PaletteIndex(x, y, 16));
                break;
            case 16: {
                const std::uint16_t v = Sample16(x, y, 0);
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            case 24:
            case 32:
                // Bytes are stored blue, green, red, alpha while the samples count from red, so c
                // 0 takes channel 2 and c 2 takes channel 0; alpha keeps its place.
                for (int c = 0; c < bits / 8; ++c)
                    row[bits / 8 * x + c] = Sample8(x, y, c == 3 ? 3 : 2 - c);
                break;
            case 64:
                // At 64 bits the order is red, green, blue, alpha, so nothing is swapped.
                for (int c = 0; c < 4; ++c) {
                    const std::uint16_t v = Sample16(x, y, c);
                    std::memcpy(row + 8 * x + 2 * c, &v, 2);
                }
                break;
            }
        }
    }
    return dib;
}

class StdEncoderTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        StartWith(L"IDE_QorStd.apl");
        // StartWith scanned for decoders only. Encoders are a kind of their own and need a scan
        // before they can be collected.
        ASSERT_GE(m_manager->Scan(kEncoderKind), 1);
        STable<IE_PlugIn> encoders;
        m_manager->CollectEncoders(encoders);
        for (int i = 0; i < encoders.GetCount(); ++i)
            if (std::wstring(encoders[i]->GetFileName()) == L"IDE_QorStd.apl")
                m_encoder = encoders[i];
        ASSERT_NE(m_encoder, nullptr);
    }

    // Returns the module's status as it is, so that a test can ask for a particular refusal. The
    // DIB and the path are passed as pointers that need to hold only for the call.
    std::int32_t Encode(std::uint32_t format, const Bytes& dib, const std::string& name,
                        int quality = 0) {
        const std::wstring path = Utf8ToWide(Path(name));
        PlugInEncodeParams params{};
        params.formatCode = format;
        params.quality = quality;
        params.packedDib = dib.data();
        params.packedDibSize = dib.size();
        params.path = path.c_str();
        return m_encoder->ImageEncode(&params);
    }

    // Opens the file through the host rather than m_decoder, so the written file must also be
    // recognised. Only the first page is read. If the open fails, the result is an empty DIB of 0
    // bits, which the callers' check of the depth then catches.
    DecodedDib ReadBack(const std::string& name) {
        std::uint64_t handle = 0;
        ID_PlugIn* decoder = nullptr;
        DecodedDib dib;
        const std::wstring wide = Utf8ToWide(Path(name));
        ImageOpenParams params{};
        params.path = wide.c_str();
        decoder = m_manager->OpenImage(&params, nullptr, &handle, 1);
        EXPECT_NE(decoder, nullptr) << name;
        if (decoder == nullptr)
            return dib;
        EXPECT_EQ(DecodePage(decoder, handle, 0, dib), 0);
        decoder->CloseImage(handle);
        return dib;
    }

    IE_PlugIn* m_encoder = nullptr;
};

struct RoundTrip {
    const char* name;
    int bits;
    bool grey;
    bool topDown;
    int decodedBits; // by PNG and TIFF; JPEG decodes to 8 or 24
};

TEST_F(StdEncoderTest, PngAndTiffRoundTripsAreExactAndJpegStaysClose) {
    const RoundTrip cases[] = {
        {"palette8", 8, false, false, 8}, {"grey8", 8, true, true, 8},
        {"grey16", 16, true, false, 16},  {"bgr24", 24, false, false, 24},
        {"bgra32", 32, false, true, 32},  {"rgba64", 64, false, false, 64},
    };
    const int width = 23;
    const int height = 9;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes dib = MakeDib(width, height, c.bits, c.grey, c.topDown);
        // Reads the rows straight out of the source buffer, without the module, so that the
        // decoded file is compared with what was really handed to the encoder.
        const DecodedDib original = [&] {
            // The source DIB read the way the host reads decoded ones, rows top-down.
            DecodedDib d;
            d.width = width;
            d.height = height;
            d.bits = c.bits;
            const std::size_t stride = ((static_cast<std::size_t>(width) * c.bits + 31) / 32) * 4;
            // The table of an 8-bit DIB takes 256 * 4 = 1024 bytes; the other depths have none.
            const std::uint8_t* pixels =
                dib.data() + sizeof(BITMAPINFOHEADER) + (c.bits == 8 ? 1024 : 0);
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* row = pixels + stride * (c.topDown ? y : height - 1 - y);
                d.rows.emplace_back(row, row + stride);
            }
            return d;
        }();
        for (const auto& [format, extension] :
             {std::pair{kPng, ".png"}, std::pair{kTiff, ".tif"}}) {
            const std::string name = std::string(c.name) + extension;
            ASSERT_EQ(Encode(format, dib, name), 0) << name;
            const DecodedDib back = ReadBack(name);
            ASSERT_EQ(back.bits, c.decodedBits) << name;
            // Whole rows are compared, padding included, so the decoder has to leave its padding
            // bytes at 0 as well.
            EXPECT_EQ(back.rows, original.rows) << name;
            // The pixels use only the first 16 entries, so only those are compared. A grey ramp is
            // left out, as its levels were already compared as indices.
            if (c.bits == 8 && !c.grey)
                for (int i = 0; i < 16; ++i) {
                    std::uint8_t rgb[3];
                    PaletteColour(i, rgb);
                    EXPECT_EQ(back.table.at(i).red, rgb[0]);
                    EXPECT_EQ(back.table.at(i).blue, rgb[2]);
                }
        }
        const std::string name = std::string(c.name) + ".jpg";
        ASSERT_EQ(Encode(kJpeg, dib, name, 98), 0);
        const DecodedDib back = ReadBack(name);
        // JPEG keeps neither a table, nor alpha, nor 16-bit samples: the 16-bit grey comes back
        // with 8 bits, and the palette and 64-bit pictures with 24.
        ASSERT_EQ(back.bits, c.grey ? 8 : 24);
        ASSERT_EQ(back.width, width);
        ASSERT_EQ(back.height, height);
        if (c.bits >= 24) {
            double error = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < 3; ++k)
                        error += std::abs(back.At(x, y, k) - Sample8(x, y, 2 - k));
            // The test picture is noisy; a lossy coder keeps it within a few levels.
            EXPECT_LT(error / (width * height * 3), 12.0);
        }
    }
}

TEST_F(StdEncoderTest, BadDibsFormatsAndPathsAreRefusedWithoutAFile) {
    // A valid DIB of 40 header bytes and 4 rows of 24 bytes, 136 in all. Each case below spoils a
    // single thing in it, so the code returned can be put down to that.
    const Bytes dib = MakeDib(8, 4, 24, false, false);
    EXPECT_EQ(Encode(Code("GIF\0"), dib, "no.gif"), kModuleNotOurFormat);
    EXPECT_EQ(Encode(kPng, Bytes(dib.begin(), dib.end() - 1), "short.png"), kModuleBadArguments);
    // Half of the 40-byte header: too short for its fields to be read at all.
    EXPECT_EQ(Encode(kPng, Bytes(dib.begin(), dib.begin() + 20), "header.png"),
              kModuleBadArguments);
    Bytes huge = dib;
    const std::int32_t tooWide = 1 << 21;
    // Offset 4 is the width, now 2097152 pixels. The buffer is far too short for that as well, so
    // the expected code also fixes the order: the size limit is tested before the length.
    std::memcpy(huge.data() + 4, &tooWide, 4);
    EXPECT_EQ(Encode(kTiff, huge, "huge.tif"), kModuleTooLarge);
    Bytes rle = dib;
    const std::uint32_t rle8 = 1;
    // Offset 16 is the compression field, and 1 is BI_RLE8.
    std::memcpy(rle.data() + 16, &rle8, 4);
    EXPECT_EQ(Encode(kJpeg, rle, "rle.jpg"), kModuleUnsupported);
    // A refusal must not leave an empty or half-written file behind.
    for (const char* name : {"no.gif", "short.png", "header.png", "huge.tif", "rle.jpg"})
        EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
    // The DIB is valid here, so the folder that does not exist is the only reason to fail.
    EXPECT_EQ(Encode(kPng, dib, "missing-folder/x.png"), kModuleCannotWrite);
    // Has a format but neither a DIB nor a path, so the encoder must check its pointers before
    // using them.
    PlugInEncodeParams none{};
    none.formatCode = kPng;
    EXPECT_EQ(m_encoder->ImageEncode(&none), kModuleBadArguments);
}

} // namespace
