/*
 * Builds small picture files in memory, PNG, JPEG and GIF through their libraries and BMP byte by
 * byte. Nearly every pixel comes from a few pure functions of position, channel or palette index,
 * so a test can compute the expected value without keeping reference files. The library writers
 * hand their output to a growing byte vector or a memory buffer, and the result is complete only
 * after the library's finishing call.
 */
#include "tests/plugins/modules/Fixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>

// Each channel is a linear ramp that wraps at 65536, with different slopes so that swapped
// channels or axes show. For example, x = 30, y = 0, c = 0 gives 69330, which wraps to 3794, or 14
// in 8 bits.
std::uint16_t Sample16(int x, int y, int c) {
    switch (c) {
    case 0:
        return static_cast<std::uint16_t>((x * 2311 + y * 97) & 0xFFFF);
    case 1:
        return static_cast<std::uint16_t>((y * 1733 + x * 31) & 0xFFFF);
    case 2:
        return static_cast<std::uint16_t>(((x + y) * 997 + 12345) & 0xFFFF);
    default:
        return static_cast<std::uint16_t>((x * 4099 + y * 8191 + 777) & 0xFFFF);
    }
}

// The count must be above zero. With 16 colours, (3, 2) gives 19 % 16 = 3.
int PaletteIndex(int x, int y, int colours) {
    return (x * 3 + y * 5) % colours;
}

// The casts keep the low byte, so large indices wrap: red of index 7 is 270, stored as 14.
void PaletteColour(int i, std::uint8_t rgb[3]) {
    rgb[0] = static_cast<std::uint8_t>(i * 37 + 11);
    rgb[1] = static_cast<std::uint8_t>(255 - i * 13);
    rgb[2] = static_cast<std::uint8_t>(i * 101 + 7);
}

namespace {

// The io pointer is the vector given to png_set_write_fn; libpng calls this in file order, so
// appending is enough.
void AppendPng(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

} // namespace

Bytes WritePng(int width, int height, int colorType, int depth, bool interlaced,
               bool transparentIndexZero) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("png write");
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, width, height, depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette is as large as the depth allows, and the same count bounds PaletteIndex, so an
    // index always fits its bits: depth 4 gives 16 colours and indices 0 to 15.
    const int colours = colorType == 3 ? (1 << depth) : 0;
    if (colorType == 3) {
        std::vector<png_color> palette(colours);
        for (int i = 0; i < colours; ++i) {
            std::uint8_t rgb[3];
            PaletteColour(i, rgb);
            palette[i] = {rgb[0], rgb[1], rgb[2]};
        }
        png_set_PLTE(png, info, palette.data(), colours);
        if (transparentIndexZero) {
            // A one-entry tRNS chunk covers index 0 only; PNG treats palette entries beyond it as
            // opaque.
            png_byte alpha = 0;
            png_set_tRNS(png, info, &alpha, 1, nullptr);
        }
    }
    png_write_info(png, info);
    const int channels = colorType == 0 || colorType == 3 ? 1
                         : colorType == 4                 ? 2
                         : colorType == 2                 ? 3
                                                          : 4;
    // Bits are rounded up to whole bytes, with 8 to spare: 5 pixels of 4 bits need (20 + 7) / 8 =
    // 3 bytes. The rows must start at zero because packed pixels are ORed in.
    std::vector<Bytes> rows(height, Bytes((width * channels * depth + 7) / 8 + 8, 0));
    for (int y = 0; y < height; ++y) {
        Bytes& row = rows[y];
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < channels; ++k) {
                // Grey takes the red sample; its alpha the alpha sample.
                const int c = colorType == 4 && k == 1 ? 3 : k;
                if (colorType == 3 || (colorType == 0 && depth < 8)) {
                    // Shallow grey keeps the top bits of the 16-bit sample, so depth 2 shifts by
                    // 14.
                    const int value = colorType == 3 ? PaletteIndex(x, y, colours)
                                                     : Sample16(x, y, 0) >> (16 - depth);
                    const int bit = x * depth;
                    // The leftmost pixel takes the highest bits of a byte. At depth 4, x = 0
                    // shifts by 4 and x = 1 shifts by 0, both in byte 0; a depth 8 palette index
                    // shifts by 0 and fills its byte.
                    row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - depth - bit % 8));
                } else if (depth == 8) {
                    row[x * channels + k] = Sample8(x, y, c);
                } else {
                    const std::uint16_t v = Sample16(x, y, c);
                    // PNG stores 16-bit samples high byte first.
                    row[(x * channels + k) * 2] = static_cast<std::uint8_t>(v >> 8);
                    row[(x * channels + k) * 2 + 1] = static_cast<std::uint8_t>(v);
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows)
        pointers.push_back(row.data());
    // With all rows at hand, this call makes the seven Adam7 passes itself, which is why the whole
    // picture is built before any row is written.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// An APP1 "Exif" block holding only the orientation, big-endian.
Bytes ExifWithOrientation(int orientation) {
    // After the Exif mark come the TIFF header, with its directory at offset 8, and one entry: tag
    // 0x0112, type 3 (SHORT), count 1. A big-endian SHORT sits at the front of the four-byte value
    // field, so the orientation is that field's second byte. The last four zeros say that no
    // directory follows.
    Bytes exif = {
        'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
        8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, static_cast<std::uint8_t>(orientation),
        0,   0,   0,   0,    0,    0};
    return exif;
}

} // namespace

Bytes WriteJpeg(int width, int height, bool grey, bool progressive, int orientation, int quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer and size 0, libjpeg allocates and grows the memory itself; the
    // caller owns it afterwards and releases it with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also overwrite
    // quality and sampling factors, so those come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (!grey) {
        // No chroma subsampling, so that probe pixels stay close.
        for (int i = 0; i < 3; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    }
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Extra markers belong between jpeg_start_compress and the first scanline. Orientation 0
    // writes no Exif block at all.
    if (orientation != 0) {
        const Bytes exif = ExifWithOrientation(orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    Bytes row(width * 3);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        // Halving and adding 64 squeezes samples into 64 to 191, so a test must apply the same
        // formula to Sample8 before comparing.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < (grey ? 1 : 3); ++c)
                row[x * (grey ? 1 : 3) + c] = Sample8(x, y, c) / 2 + 64; // smooth enough
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return out;
}

namespace {

// Both helpers store little-endian values, as BMP needs, over bytes that must already exist; they
// never grow the vector.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

// The headers and palette are laid out first at their final size, then rows are appended in file
// order, and the file size is patched in at the end. Compressions 1 and 2 take the run-length
// branch; the others write padded plain rows.
Bytes WriteBmp(int width, int height, int bits, int compression, bool topDown) {
    const bool indexed = bits <= 8;
    const int colours = indexed ? (1 << bits) : 0;
    const bool fields = compression == 3;
    // The file header has 14 bytes and the info header 40; bit fields add three masks, or four
    // with alpha at 32 bits. A plain 8-bit file thus has its palette at 54 and its pixels at 54 +
    // 1024 = 1078.
    const std::size_t headerEnd = 14 + 40 + (fields ? (bits == 32 ? 16 : 12) : 0);
    const std::size_t pixelOffset = headerEnd + colours * 4;
    Bytes b(pixelOffset, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, static_cast<std::uint32_t>(pixelOffset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    // A negative height marks rows stored from the top; the cast keeps its two's complement bits.
    Put32(b, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(bits));
    // Four masks follow the header at 32 bits, so the header holds 6, the bit-field code that
    // includes an alpha mask, in place of 3.
    Put32(b, 30, bits == 32 && fields ? 6 : static_cast<std::uint32_t>(compression));
    if (fields) {
        if (bits == 16) {
            Put32(b, 54, 0xF800);
            Put32(b, 58, 0x07E0);
            Put32(b, 62, 0x001F);
        } else {
            Put32(b, 54, 0x00FF0000);
            Put32(b, 58, 0x0000FF00);
            Put32(b, 62, 0x000000FF);
            Put32(b, 66, 0xFF000000);
        }
    }
    for (int i = 0; i < colours; ++i) {
        std::uint8_t rgb[3];
        PaletteColour(i, rgb);
        // Palette entries are stored blue, green, red and a reserved byte that stays zero.
        b[headerEnd + 4 * i] = rgb[2];
        b[headerEnd + 4 * i + 1] = rgb[1];
        b[headerEnd + 4 * i + 2] = rgb[0];
    }
    // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes, and (120 + 31) / 32 * 4
    // gives 16.
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    for (int n = 0; n < height; ++n) {
        const int y = topDown ? n : height - 1 - n;
        if (compression == 1 || compression == 2) {
            // Absolute runs of six pixels alternate with repeats of one (RLE8) or two
            // alternating (RLE4) pixels.
            const bool four = compression == 2;
            int x = 0;
            while (x < width) {
                const int run = std::min(width - x, 6);
                // An absolute run needs at least three pixels, because 0 to 2 after a zero byte
                // are escape codes. At width 14, columns 0 to 5 are absolute, 6 to 11 are repeats,
                // and the last two, too few for a run, are repeats as well.
                if (run >= 3 && (x / 6) % 2 == 0) {
                    b.push_back(0);
                    b.push_back(static_cast<std::uint8_t>(run));
                    // RLE4 packs two pixels in a byte, so a run of 5 takes 3 bytes and the last
                    // low half is zero.
                    const int dataBytes = four ? (run + 1) / 2 : run;
                    for (int i = 0; i < dataBytes; ++i) {
                        if (four) {
                            const int hi = PaletteIndex(x + 2 * i, y, colours);
                            const int lo =
                                2 * i + 1 < run ? PaletteIndex(x + 2 * i + 1, y, colours) : 0;
                            b.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
                        } else {
                            b.push_back(static_cast<std::uint8_t>(PaletteIndex(x + i, y, colours)));
                        }
                    }
                    // Absolute data is padded to an even byte count; without this the reader would
                    // take the next code from the wrong place.
                    if (dataBytes % 2 != 0)
                        b.push_back(0);
                    x += run;
                } else {
                    // An RLE4 repeat alternates the high and low halves of its byte, so one code
                    // carries two different pixels. In the last column only one is left.
                    const int count = four && x + 1 < width ? 2 : 1;
                    const int hi = PaletteIndex(x, y, colours);
                    const int lo = count == 2 ? PaletteIndex(x + 1, y, colours) : 0;
                    b.push_back(static_cast<std::uint8_t>(count));
                    b.push_back(static_cast<std::uint8_t>(four ? (hi << 4 | lo) : hi));
                    x += count;
                }
            }
            // The pair 0, 0 ends a row and 0, 1 ends the bitmap, so the last row written gets the
            // second form.
            b.push_back(0);
            b.push_back(n == height - 1 ? 1 : 0);
            continue;
        }
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t r = Sample8(x, y, 0), g = Sample8(x, y, 1), bl = Sample8(x, y, 2);
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const int index = PaletteIndex(x, y, colours);
                const int bit = x * bits;
                row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
                break;
            }
            case 16: {
                // For r = 255, g = 128, b = 0, the 5-6-5 form gives 0xFC00 and the 5-5-5 form
                // 0x7E00; green has one bit more in the first.
                const std::uint32_t v = fields ? ((r >> 3) << 11 | (g >> 2) << 5 | (bl >> 3))
                                               : ((r >> 3) << 10 | (g >> 3) << 5 | (bl >> 3));
                Put16(row, 2 * x, v);
                break;
            }
            case 24:
                row[3 * x] = bl;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
                break;
            case 32:
                row[4 * x] = bl;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                // The fourth byte is alpha only when a mask declares it; otherwise it is reserved
                // and stays zero.
                row[4 * x + 3] = fields ? Sample8(x, y, 3) : 0;
                break;
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    // The size is known only now, since run-length rows vary in length.
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// Binary mode keeps newline bytes as they are. The stream is a temporary, so the file is closed
// before the function returns.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

namespace {

// giflib compares the returned count with the size it asked for and takes a difference as a failed
// write.
int AppendGif(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// The sixteen fixture colours as a GIF colour map (freed with GifFreeMapObject).
ColorMapObject* SixteenColourMap() {
    std::vector<GifColorType> colours(16);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t rgb[3];
        PaletteColour(i, rgb);
        colours[i] = {rgb[0], rgb[1], rgb[2]};
    }
    // giflib copies the colours, so the local vector may go; the count must be a power of two.
    return GifMakeMapObject(16, colours.data());
}

} // namespace

Bytes WriteGifOnScreen(int screenWidth, int screenHeight, int width, int height) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    ColorMapObject* map = SixteenColourMap();
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 4, 0, map);
    // The null colour map makes the image use the screen's map.
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<GifPixelType>(PaletteIndex(x, y, 16));
        EGifPutLine(gif, row.data(), width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes WriteGif(int width, int height, bool interlaced) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    ColorMapObject* map = SixteenColourMap();
    EGifPutScreenDesc(gif, width, height, 4, 0, map);
    // Frame one: the whole screen. Frame two: the lower-right quarter, index 0 transparent.
    const int frameX[] = {0, width / 2};
    const int frameY[] = {0, height / 2};
    for (int f = 0; f < 2; ++f) {
        // The second frame takes what remains beyond the halved offset: at width 9 it starts at
        // column 4 and is 5 wide.
        const int w = width - frameX[f];
        const int h = height - frameY[f];
        // Bit 0 of the first byte turns transparency on, the next two bytes are the delay, and the
        // last is the transparent index, 0.
        GifByteType control[4] = {static_cast<GifByteType>(f == 1 ? 1 : 0), 0, 0, 0};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        const bool lace = interlaced && f == 0;
        EGifPutImageDesc(gif, frameX[f], frameY[f], w, h, lace, nullptr);
        std::vector<std::vector<GifPixelType>> rows(h, std::vector<GifPixelType>(w));
        // The added f moves frame two by one column, which changes the index by 3 modulo 16, so
        // its pixels differ from those of frame one beneath.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rows[y][x] =
                    static_cast<GifPixelType>(PaletteIndex(frameX[f] + x + f, frameY[f] + y, 16));
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        // giflib writes lines in the order it is given them, so an interlaced frame must be sent
        // pass by pass. For 10 rows that is 0, 8, then 4, then 2, 6, then the odd rows.
        for (int pass = 0; pass < (lace ? 4 : 1); ++pass)
            for (int y = lace ? kStart[pass] : 0; y < h; y += lace ? kStep[pass] : 1)
                EGifPutLine(gif, rows[y].data(), w);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}
