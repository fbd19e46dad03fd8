// Our side of the RAW develop comparison as a whole process: a camera RAW file opened through
// the still-image source over the plug-in host's "PlugIns" folder, developed, and written as a
// 16-bit RGB TIFF. Also writes the benchmark's DNG of the known scene.
//   raw_develop_still <PlugIns folder> <in.dng> <out.tif>
//   raw_develop_still --write-dng <out.dng> <width> <height>
//   raw_develop_still --rows   (prints which rows the develop's vector steps take)
//   raw_develop_still --store-unsharpened-defaults   (stores "Generic" develop defaults that
//       turn the camera default's sharpening off, in the registry of $QOR_REGISTRY_PATH)
#include "develop/Image.h"
#include "develop/RawDevelopRows.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DefaultDevelopSettings.h"
#include "platform/win/CpuFeatures.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "tests/support/RawScene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

int WriteDng(const char* path, int width, int height) {
    const testdng::Bytes bytes = testdng::WriteDng(rawscene::Shot(width, height));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}

// R, G, B, A to R, G, B over a row of 16-bit samples.
void DropAlphaGeneral(const WORD* in, int count, std::uint16_t* out) {
    for (int x = 0; x < count; ++x)
        for (int c = 0; c < 3; ++c)
            out[std::size_t(x) * 3 + c] = in[4 * x + c];
}

#if defined(__x86_64__)
// Four pixels a step: each 128-bit half's two pixels packed to 12 bytes, stored side by side.
__attribute__((target("avx2"))) void DropAlphaAvx2(const WORD* in, int count, std::uint16_t* out) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1, 0,
                                          1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
    int x = 0;
    // A 16-byte store reaches 4 bytes past its 12, which the next step or the tail overwrites.
    for (; x + 5 <= count; x += 4) {
        const __m256i four = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x)), pack);
        auto* to = reinterpret_cast<std::uint8_t*>(out + std::size_t(x) * 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(four));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm256_extracti128_si256(four, 1));
    }
    DropAlphaGeneral(in + 4 * x, count - x, out + std::size_t(x) * 3);
}
#endif

void DropAlpha(const WORD* in, int count, std::uint16_t* out) {
#if defined(__x86_64__)
    if (rfcpu::HasAvx2())
        return DropAlphaAvx2(in, count, out);
#endif
    DropAlphaGeneral(in, count, out);
}

// Strips of kStripRows rows, each turned from R, G, B, A to R, G, B in bands on the row pool and
// written as it is: uncompressed samples in the machine's order need no encoding, so libtiff's
// copy into its own buffer is left out.
bool WriteTiff16(const CDIBPtr& dib, const char* path) {
    constexpr int kStripRows = 64;
    const int w = dib->GetWidth(), h = dib->GetHeight();
    TIFF* tiff = TIFFOpen(path, "w");
    if (!tiff)
        return false;
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kStripRows);
    const bool native = !TIFFIsByteSwapped(tiff);
    const std::size_t rowWords = std::size_t(w) * 3;
    std::vector<std::uint16_t> strip(rowWords * kStripRows);
    for (int first = 0; ok && first < h; first += kStripRows) {
        const int rows = std::min(kStripRows, h - first);
        rfpar::ForEach(0, rows, 4, [&](int i) {
            DropAlpha(reinterpret_cast<const WORD*>(dib->GetRow(h - 1 - (first + i))), w,
                      strip.data() + rowWords * std::size_t(i));
        });
        const tmsize_t bytes = tmsize_t(rowWords * std::size_t(rows) * sizeof(std::uint16_t));
        const std::uint32_t index = std::uint32_t(first / kStripRows);
        ok = (native ? TIFFWriteRawStrip(tiff, index, strip.data(), bytes)
                     : TIFFWriteEncodedStrip(tiff, index, strip.data(), bytes)) == bytes;
    }
    TIFFClose(tiff);
    return ok;
}

// The user's stored "Generic" develop defaults, which a camera develop reads over the built-in
// ones: the same path a user takes to develop without the default sharpening.
int StoreUnsharpenedDefaults() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDefaultDevelopSettingsKey, 0, nullptr, 0,
                        KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        std::fprintf(stderr, "raw_develop_still: the default develop settings key was not made\n");
        return 1;
    }
    std::string bytes = WideToUtf16LEBytes(
        L"<command><parameters><int id=\"Sharpening.Active\">0</int></parameters></command>");
    bytes.append(2, '\0');
    const LONG stored =
        RegSetValueExW(key, L"Generic", 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                       DWORD(bytes.size()));
    RegCloseKey(key);
    if (stored != ERROR_SUCCESS) {
        std::fprintf(stderr, "raw_develop_still: the \"Generic\" defaults were not stored\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--rows") {
        std::printf("%s\n", RawDevelopRowsName());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--store-unsharpened-defaults")
        return StoreUnsharpenedDefaults();
    if (argc == 5 && std::string(argv[1]) == "--write-dng")
        return WriteDng(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc != 4) {
        std::fprintf(stderr, "usage: raw_develop_still <PlugIns folder> <in.dng> <out.tif>\n"
                             "       raw_develop_still --write-dng <out.dng> <width> <height>\n");
        return 2;
    }
    CreateDIBFactory();
    CPlugInManager& manager = GetPlugInManager();
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    manager.Init(params, 0);
    manager.AddFolder(Utf8ToWide(argv[1]).c_str());
    manager.Scan(kDecoderKind);
    Image image(Utf8ToWide(argv[2]).c_str(), 0);
    if (!image.Open() || !image.DecodePage(DecodeRequest::ForStills())) {
        std::fprintf(stderr, "raw_develop_still: %s was not developed\n", argv[2]);
        return 1;
    }
    const CDIBPtr picture = image.GetPageBitmap(-1);
    if (!picture || picture->GetBitCount() != 64 || !WriteTiff16(picture, argv[3])) {
        std::fprintf(stderr, "raw_develop_still: no 16-bit picture written to %s\n", argv[3]);
        return 1;
    }
    return 0;
}
