// A minimal DNG of one 16-bit colour-filter plane, written with libtiff, for the peers that
// demosaic from files (LibRaw): a repeating pattern of pw x ph cells, identity colour matrix,
// neutral white balance, white level 65535. row(y, samples) fills picture row y, top first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tiffio.h>
#include <vector>

namespace rfbench {

inline bool WriteCfaDng(const std::string& path, int width, int height, int pw, int ph,
                        const std::vector<std::uint8_t>& pattern,
                        const std::function<void(int, std::uint16_t*)>& row) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    const std::uint16_t repeat[2] = {std::uint16_t(ph), std::uint16_t(pw)};
    const std::uint8_t version[4] = {1, 4, 0, 0};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    const std::uint32_t white = 65535;
    bool ok = TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0) &&
              TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64) &&
              TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat) &&
              TIFFSetField(tiff, TIFFTAG_CFAPATTERN, int(pattern.size()), pattern.data()) &&
              TIFFSetField(tiff, TIFFTAG_DNGVERSION, version) &&
              TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "reelforge bench") &&
              TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, identity) &&
              TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral) &&
              TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(width));
    for (int y = 0; ok && y < height; ++y) {
        row(y, samples.data());
        ok = TIFFWriteScanline(tiff, samples.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

} // namespace rfbench
