// Picture files the module tests write with the same libraries the modules read them with,
// and bitmaps written by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The test picture's sample of channel c (0 R, 1 G, 2 B, 3 A) at (x, y), in 16 bits.
std::uint16_t Sample16(int x, int y, int c);
inline std::uint8_t Sample8(int x, int y, int c) {
    return static_cast<std::uint8_t>(Sample16(x, y, c) >> 8);
}
// The palette index of the test picture at (x, y), below the colour count.
int PaletteIndex(int x, int y, int colours);
// The colour of index i of the test palette: R, G, B.
void PaletteColour(int i, std::uint8_t rgb[3]);

// libpng colour types: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA.
Bytes WritePng(int width, int height, int colorType, int depth, bool interlaced,
               bool transparentIndexZero = false);
Bytes WriteJpeg(int width, int height, bool grey, bool progressive, int orientation = 0,
                int quality = 95);
// bits 1, 4, 8, 16 (5-5-5), 24 or 32; compression 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
// (5-6-5 for 16 bits, with alpha for 32).
Bytes WriteBmp(int width, int height, int bits, int compression, bool topDown);

void WriteFile(const std::string& path, const Bytes& bytes);
// Two frames over 16 colours: the whole screen (interlaced when asked), then the lower-right
// quarter with index 0 transparent and the pattern moved one column.
Bytes WriteGif(int width, int height, bool interlaced);
// One frame of width x height at the top left of a logical screen of its own size.
Bytes WriteGifOnScreen(int screenWidth, int screenHeight, int width, int height);

// One directory of a TIFF file the tests write; samples follow the test picture at the depth
// asked (palette files its palette indices), alpha as channel 3.
struct TiffPage {
    int width = 8;
    int height = 8;
    int photometric = 2; // 0 white is zero, 1 black is zero, 2 RGB, 3 palette, 6 YCbCr
    int bits = 8;
    bool alpha = false;
    bool associated = false; // alpha premultiplied into the colours
    bool tiled = false;      // 16 x 16 tiles, else strips of three rows
    bool separate = false;   // one plane a sample
    int compression = 1;     // libtiff's codes: 1 none, 5 LZW, 8 deflate, 7 JPEG
    int orientation = 0;     // 0: no tag
};
Bytes WriteTiff(const std::vector<TiffPage>& pages, bool bigEndian = false);
// The value a sample of the test picture is stored with at this depth.
inline std::uint32_t StoredSample(int x, int y, int c, int bits) {
    return Sample16(x, y, c) >> (16 - bits);
}

Bytes WriteWebp(int width, int height, bool lossless, bool alpha, int orientation = 0);

// A smooth picture for lossy coders of narrow fixtures (up to 28 columns and 36 rows): R, G, B,
// A in 8 bits.
inline std::uint8_t SmoothSample(int x, int y, int c) {
    switch (c) {
    case 0:
        return static_cast<std::uint8_t>(Sample16(x, y, 0) >> 8);
    case 1:
        return static_cast<std::uint8_t>(Sample16(x, y, 1) >> 8);
    case 2:
        return static_cast<std::uint8_t>(Sample16(x, y, 2) >> 8);
    default:
        return static_cast<std::uint8_t>(255 - 3 * x - 2 * y);
    }
}

// One top-level image of a HEIF file: the smooth picture at 8 or 10 bits, turned on decode by
// an orientation (1 to 8).
struct HeicImage {
    int width = 16;
    int height = 16;
    bool alpha = false;
    int bits = 8;
    int orientation = 1;
};
// primary: the index of the image marked primary.
Bytes WriteHeic(const std::vector<HeicImage>& images, int primary = 0);
