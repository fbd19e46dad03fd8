/*
 * Builds TIFF and WebP pictures in memory and returns their bytes. For TIFF, libtiff works through
 * callbacks over one growing buffer, so its reads, writes and seeks share a single position. A
 * page first gets its format tags, then its sample rows are generated in full, and last they are
 * written out as tiles or strips. For WebP, a generated RGBA picture is encoded and, when an
 * orientation is asked for, put in a container with an EXIF chunk. A failure to open, encode or
 * assemble throws std::runtime_error.
 */
#include "tests/plugins/modules/Fixtures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace {

// A growing file in memory for libtiff to write.
struct MemoryOut {
    Bytes bytes;
    std::uint64_t at = 0;
};

// Needed although the file is being written: libtiff reads back earlier directories to link the
// next page to them. At or past the end it returns 0.
tmsize_t OutRead(thandle_t handle, void* buffer, tmsize_t count) {
    auto* out = static_cast<MemoryOut*>(handle);
    const std::uint64_t n = out->at >= out->bytes.size()
                                ? 0
                                : std::min<std::uint64_t>(static_cast<std::uint64_t>(count),
                                                          out->bytes.size() - out->at);
    std::memcpy(buffer, out->bytes.data() + out->at, n);
    out->at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t OutWrite(thandle_t handle, void* buffer, tmsize_t count) {
    auto* out = static_cast<MemoryOut*>(handle);
    // Grows but never shrinks, because libtiff goes back to patch earlier offsets and the bytes
    // after them must stay.
    if (out->bytes.size() < out->at + count)
        out->bytes.resize(out->at + count);
    std::memcpy(out->bytes.data() + out->at, buffer, count);
    out->at += count;
    return count;
}
toff_t OutSeek(thandle_t handle, toff_t offset, int whence) {
    auto* out = static_cast<MemoryOut*>(handle);
    // The position may land past the end; the next write then resizes the buffer, which fills the
    // gap with zeros.
    out->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out->at : out->bytes.size()) + offset;
    return out->at;
}
// The buffer belongs to whoever opened the TIFF, so there is nothing to release here.
int OutClose(thandle_t) {
    return 0;
}
toff_t OutSize(thandle_t handle) {
    return static_cast<MemoryOut*>(handle)->bytes.size();
}
// Returning 0 reports that the file cannot be mapped, which leaves libtiff with the read callback.
int NoMap(thandle_t, void**, toff_t*) {
    return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}

// Packs samples of `bits` bits, most significant bit first.
void PutSample(Bytes& row, std::size_t index, int bits, std::uint32_t value) {
    if (bits == 8) {
        row[index] = static_cast<std::uint8_t>(value);
        return;
    }
    // Stored in the host's byte order; libtiff swaps the samples while writing when the file's
    // order differs.
    if (bits == 16) {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(row.data() + 2 * index, &v, 2);
        return;
    }
    // Bits are ORed in, so the row must start zeroed. With 4 bits, index 1 and value 10 (binary
    // 1010), bits 4 and 6 of the row are set and byte 0 becomes 0x0A.
    for (int b = 0; b < bits; ++b) {
        const std::uint64_t bit = static_cast<std::uint64_t>(index) * bits + b;
        if (value & (1u << (bits - 1 - b)))
            row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    }
}

std::uint32_t StoredValue(const TiffPage& page, int x, int y, int c) {
    if (page.photometric == 3)
        return static_cast<std::uint32_t>(PaletteIndex(x, y, 1 << page.bits));
    std::uint32_t v = StoredSample(x, y, c, page.bits);
    if (page.associated && c < 3) {
        const std::uint32_t a = StoredSample(x, y, 3, page.bits);
        // Associated alpha means colours are stored multiplied by alpha, here rounded to nearest:
        // at 8 bits, 200 with alpha 128 gives (200 * 128 + 127) / 255 = 100. At 16 bits the
        // largest sum, 65535 * 65535 + 32767, still fits in 32 unsigned bits.
        const std::uint32_t full = (1u << page.bits) - 1;
        v = (v * a + full / 2) / full;
    }
    return v;
}

} // namespace

Bytes WriteTiff(const std::vector<TiffPage>& pages, bool bigEndian) {
    MemoryOut out;
    // In libtiff's mode string "b" asks for big-endian output, not binary, and "l" for
    // little-endian.
    TIFF* tiff = TIFFClientOpen("fixture", bigEndian ? "wb" : "wl", &out, OutRead, OutWrite,
                                OutSeek, OutClose, OutSize, NoMap, NoUnmap);
    if (tiff == nullptr)
        throw std::runtime_error("tiff open");
    for (const TiffPage& page : pages) {
        // RGB (2) and YCbCr (6) have three colour samples; other photometric values are treated as
        // one sample, grey or palette index.
        const int colours = page.photometric == 2 || page.photometric == 6 ? 3 : 1;
        const int samples = colours + (page.alpha ? 1 : 0);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                     page.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
        if (pages.size() > 1) {
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            // The page number comes from the element's place in the vector, so the loop must
            // iterate by reference.
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<int>(&page - pages.data()),
                         static_cast<int>(pages.size()));
        }
        if (page.orientation != 0)
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
        if (page.alpha) {
            const std::uint16_t type =
                page.associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &type);
        }
        if (page.photometric == 3) {
            const int count = 1 << page.bits;
            std::vector<std::uint16_t> red(count), green(count), blue(count);
            for (int i = 0; i < count; ++i) {
                std::uint8_t rgb[3];
                PaletteColour(i, rgb);
                // Colour map entries are 16 bits wide; multiplying by 257 maps 0 to 0 and 255 to
                // 65535 exactly.
                red[i] = rgb[0] * 257;
                green[i] = rgb[1] * 257;
                blue[i] = rgb[2] * 257;
            }
            TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
        // These tags belong to the JPEG codec, so libtiff knows them only after the compression
        // tag is set. With the RGB colour mode, libtiff takes RGB rows and converts them to YCbCr
        // itself.
        if (page.compression == COMPRESSION_JPEG) {
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
            if (page.photometric == 6) {
                TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
                TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            }
        }
        const int planes = page.separate ? samples : 1;
        const int perRow = page.separate ? 1 : samples;
        // Rows are padded to whole bytes: 5 pixels of 3 samples at 4 bits are 60 bits, so 8 bytes.
        const std::size_t rowBytes =
            (static_cast<std::size_t>(page.width) * perRow * page.bits + 7) / 8;
        // rows[plane][y]
        std::vector<std::vector<Bytes>> rows(planes, std::vector<Bytes>(page.height));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < page.height; ++y) {
                Bytes& row = rows[plane][y];
                row.assign(rowBytes, 0);
                for (int x = 0; x < page.width; ++x)
                    for (int s = 0; s < perRow; ++s) {
                        const int sample = page.separate ? plane : s;
                        // The sample generator has alpha at channel 3, even for a grey page where
                        // alpha is the second sample.
                        const int channel = sample >= colours ? 3 : sample;
                        PutSample(row, static_cast<std::size_t>(x) * perRow + s, page.bits,
                                  StoredValue(page, x, y, channel));
                    }
            }
        if (page.tiled) {
            const int tile = 16;
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
            const std::size_t tileRow =
                (static_cast<std::size_t>(tile) * perRow * page.bits + 7) / 8;
            Bytes buffer(tileRow * tile);
            for (int plane = 0; plane < planes; ++plane)
                for (int ty = 0; ty < page.height; ty += tile)
                    for (int tx = 0; tx < page.width; tx += tile) {
                        // Clearing first keeps the previous tile's pixels out of the padding of
                        // tiles that overhang the right or bottom edge.
                        std::fill(buffer.begin(), buffer.end(), 0);
                        for (int r = 0; r < tile && ty + r < page.height; ++r) {
                            // The division is exact: tx is a multiple of 16, so a tile starts on a
                            // byte boundary at any bit depth.
                            const std::size_t from =
                                static_cast<std::size_t>(tx) * perRow * page.bits / 8;
                            // Cuts the copy at the row's end. For 20 RGB pixels at 8 bits, the
                            // second tile starts at byte 48 and copies 12 bytes, not 48.
                            const std::size_t n = std::min(tileRow, rowBytes - from);
                            std::memcpy(buffer.data() + tileRow * r,
                                        rows[plane][ty + r].data() + from, n);
                        }
                        TIFFWriteTile(tiff, buffer.data(), tx, ty, 0,
                                      static_cast<std::uint16_t>(plane));
                    }
        } else {
            // JPEG strips need a height that is a multiple of 8 rows. Elsewhere 3 rows give
            // several strips even on a small page.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.compression == COMPRESSION_JPEG ? 16 : 3);
            // One plane is finished before the next begins, since compressed strips must be
            // written row by row in order.
            for (int plane = 0; plane < planes; ++plane)
                for (int y = 0; y < page.height; ++y)
                    TIFFWriteScanline(tiff, rows[plane][y].data(), y,
                                      static_cast<std::uint16_t>(plane));
        }
        // Ends this page and starts an empty directory, so the next page must set its tags again.
        TIFFWriteDirectory(tiff);
    }
    // Closing flushes what libtiff still holds, so it has to come before the bytes are returned.
    TIFFClose(tiff);
    return out.bytes;
}

Bytes WriteWebp(int width, int height, bool lossless, bool alpha, int orientation) {
    Bytes rgba(static_cast<std::size_t>(width) * height * 4);
    // Halving and adding 64 keeps samples away from the extremes: 200 becomes 164. Without alpha
    // the fourth byte is 255, fully opaque.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
                    c == 3 && !alpha ? 255 : static_cast<std::uint8_t>(Sample8(x, y, c) / 2 + 64);
    std::uint8_t* encoded = nullptr;
    // The encoder allocates the output and returns its size, 0 on failure. It is copied into a
    // vector so that WebPFree can release it at once.
    const std::size_t size =
        lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded)
                 : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 95, &encoded);
    if (size == 0)
        throw std::runtime_error("webp encode");
    Bytes out(encoded, encoded + size);
    WebPFree(encoded);
    if (orientation == 0)
        return out;
    const std::uint8_t exif[] = {
        'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
        0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation),
        0,    0,    0, 0,  0, 0};
    WebPMux* mux = WebPMuxNew();
    const WebPData image{out.data(), out.size()};
    const WebPData chunk{exif, sizeof exif};
    // The last argument, 1, makes the mux copy the data, so it does not depend on these local
    // buffers.
    WebPMuxSetImage(mux, &image, 1);
    WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
    WebPData assembled{};
    if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK)
        throw std::runtime_error("webp mux");
    // The assembled file is libwebp's memory; it has to be copied before WebPDataClear frees it.
    Bytes withExif(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return withExif;
}
