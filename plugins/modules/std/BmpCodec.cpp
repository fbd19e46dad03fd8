// Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits, RLE4 and RLE8, bit fields, top-down rows.
#include "plugins/modules/std/Codecs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rfmod {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

std::uint32_t U16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
// The last byte is widened before its shift, since moving a set top bit into the sign of an int
// must be avoided.
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One channel of a bit-field pixel scaled to 8 bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Finds the lowest set bit and the length of the run of ones from there: 0x03E0 gives shift 5
    // and bits 5. A zero mask returns early, because the first loop would never meet a set bit;
    // bits then stays 0 and Get answers 0.
    static Field Of(std::uint32_t mask) {
        Field field;
        field.mask = mask;
        if (mask == 0)
            return field;
        while (((mask >> field.shift) & 1u) == 0)
            ++field.shift;
        while (field.shift + field.bits < 32 && ((mask >> (field.shift + field.bits)) & 1u) != 0)
            ++field.bits;
        return field;
    }
    std::uint8_t Get(std::uint32_t pixel) const {
        if (bits == 0)
            return 0;
        const std::uint32_t value = (pixel & mask) >> shift;
        // A shift by 32 is undefined, so a full-width mask gets its maximum directly.
        const std::uint32_t maximum = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Scales with rounding to the nearest value: in a 5-bit field, 31 gives 255 and 16 gives
        // (16 * 255 + 15) / 31 = 132. The product needs 64 bits for wide fields.
        return static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) * 255 + maximum / 2) /
                                         maximum);
    }
};

// Decodes a bitmap straight from the caller's bytes, which it does not copy, so they must outlive
// the codec. Prepare parses and checks the header and sets every member the other methods read;
// Describe and Decode rely on its success and do not check the header again.
class BmpCodec final : public Codec {
public:
    BmpCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint32_t FormatCode() const override { return kBmpCode; }

    std::int32_t Prepare() override {
        // 26 bytes are the file header and the shortest info header, so the fixed-offset reads for
        // that form stay inside the data.
        if (m_size < 14 + 12)
            return kModuleCorrupt;
        m_pixelOffset = U32(m_data + 10);
        const std::uint8_t* info = m_data + 14;
        m_headerSize = U32(info);
        if (m_headerSize == 12) {
            m_width = static_cast<std::int16_t>(U16(info + 4));
            m_height = static_cast<std::int16_t>(U16(info + 6));
            m_bits = static_cast<int>(U16(info + 10));
            m_compression = kRgb;
            m_entrySize = 3;
        } else if (m_headerSize >= 40 && m_headerSize <= 124 && 14 + m_headerSize <= m_size) {
            // The header is known to lie wholly in the file and to have at least 40 bytes, which
            // covers the reads up to info + 35.
            m_width = static_cast<std::int32_t>(U32(info + 4));
            m_height = static_cast<std::int32_t>(U32(info + 8));
            m_bits = static_cast<int>(U16(info + 14));
            m_compression = U32(info + 16);
            m_colorsUsed = U32(info + 32);
            m_entrySize = 4;
            if (m_compression == kBitFields || m_compression == kAlphaBitFields) {
                // The masks follow a 40-byte header, or lie inside a longer one.
                const std::size_t at = 14 + 40;
                // A header of 56 bytes or more has room for a fourth mask, for alpha; a shorter
                // one has it only when the compression value says so.
                const int count = m_compression == kAlphaBitFields || m_headerSize >= 56 ? 4 : 3;
                if (at + 4 * count > m_size)
                    return kModuleCorrupt;
                m_red = Field::Of(U32(m_data + at));
                m_green = Field::Of(U32(m_data + at + 4));
                m_blue = Field::Of(U32(m_data + at + 8));
                if (count == 4)
                    m_alpha = Field::Of(U32(m_data + at + 12));
                // Masks behind a 40-byte header push the colour table back: it starts at 14 + 40 +
                // 12 = 66 with three masks and at 70 with four. In a longer header the masks are
                // already counted in its size.
                m_tableStart =
                    14 + m_headerSize +
                    (m_headerSize == 40 ? (m_compression == kAlphaBitFields ? 16 : 12) : 0);
            }
        } else {
            return kModuleUnsupported;
        }
        if (m_tableStart == 0)
            m_tableStart = 14 + m_headerSize;
        // A negative height marks rows stored top-down. The sign is kept here, before the height
        // is made positive.
        m_topDown = m_height < 0;
        // The lowest 32-bit value has no positive counterpart, so it must be refused before
        // std::abs.
        if (m_height == INT32_MIN)
            return kModuleCorrupt;
        m_height = std::abs(m_height);
        if (!SizeAcceptable(m_width, m_height))
            return kModuleTooLarge;
        const bool bitFields = m_compression == kBitFields || m_compression == kAlphaBitFields;
        if (m_compression == kRle8 && m_bits != 8)
            return kModuleCorrupt;
        if (m_compression == kRle4 && m_bits != 4)
            return kModuleCorrupt;
        // Run-length rows are accepted bottom-up only, so TargetRow always flips them.
        if ((m_compression == kRle8 || m_compression == kRle4) && m_topDown)
            return kModuleCorrupt;
        if (bitFields && m_bits != 16 && m_bits != 32)
            return kModuleCorrupt;
        if (!bitFields && m_compression != kRgb && m_compression != kRle8 && m_compression != kRle4)
            return kModuleUnsupported;
        switch (m_bits) {
        case 1:
        case 2:
        case 4:
        case 8:
            m_layout = PixelLayout::Palette8;
            break;
        case 16:
        case 24:
            m_layout = PixelLayout::Bgr24;
            break;
        case 32:
            // Alpha is handed over only when a mask describes it; the fourth byte of a plain
            // 32-bit pixel is ignored.
            m_layout = bitFields && m_alpha.mask != 0 ? PixelLayout::Bgra32 : PixelLayout::Bgr24;
            break;
        default:
            return kModuleUnsupported;
        }
        // Without masks in the file, 16-bit pixels are read as five bits each of red, green and
        // blue, with the top bit unused.
        if (m_bits == 16 && !bitFields) {
            m_red = Field::Of(0x7C00);
            m_green = Field::Of(0x03E0);
            m_blue = Field::Of(0x001F);
        }
        if (m_bits == 32 && !bitFields) {
            m_red = Field::Of(0x00FF0000);
            m_green = Field::Of(0x0000FF00);
            m_blue = Field::Of(0x000000FF);
        }
        // Rows the data cannot hold are refused before anything is allocated.
        if (m_compression == kRgb || bitFields) {
            // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, which
            // gives 151 / 32 = 4 words, or 16 bytes. The 64-bit type keeps the product with the
            // height from overflowing.
            const std::uint64_t stride =
                ((static_cast<std::uint64_t>(m_width) * m_bits + 31) / 32) * 4;
            // Half the rows must be there: a shorter file is taken for a lying header.
            if (m_pixelOffset > m_size || stride * m_height > 2 * (m_size - m_pixelOffset) + stride)
                return kModuleTooLarge;
        } else if (m_pixelOffset > m_size || static_cast<std::uint64_t>(m_width) * m_height >
                                                 256ull * (m_size - m_pixelOffset + 2)) {
            // Run-length data has no fixed row size, so the claimed area is held to 256 pixels per
            // byte of data, plus two bytes' worth: 1000 bytes allow 256512 pixels. This bounds the
            // allocation a small file can ask for.
            return kModuleTooLarge;
        }
        return kModuleOk;
    }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page != 0)
            return kModuleNoSuchPage;
        summary.width = m_width;
        summary.height = m_height;
        summary.layout = m_layout;
        return kModuleOk;
    }

    std::int32_t Decode(int page, Raster& raster) override {
        if (page != 0)
            return kModuleNoSuchPage;
        const std::int32_t allocated = raster.Allocate(m_width, m_height, m_layout);
        if (allocated != kModuleOk)
            return allocated;
        if (m_layout == PixelLayout::Palette8)
            ReadPalette(raster);
        if (m_compression == kRle8 || m_compression == kRle4)
            DecodeRle(raster);
        else
            DecodeRows(raster);
        return kModuleOk;
    }

private:
    void ReadPalette(Raster& raster) const {
        // Only reached for 1 to 8 bits, so the table has at most 256 entries; a larger colour
        // count in the header is cut down to what the depth can index.
        const std::size_t maximum = std::size_t{1} << m_bits;
        std::size_t count =
            m_colorsUsed != 0 ? std::min<std::size_t>(m_colorsUsed, maximum) : maximum;
        // All 256 entries are filled in first, so an index beyond the file's own table still finds
        // a colour, black.
        raster.palette.assign(256, PlugInQuad{0, 0, 0, 0});
        for (std::size_t i = 0; i < count; ++i) {
            // Entries are three bytes after a 12-byte header and four otherwise. Reading stops at
            // the end of the file or where the pixels begin, so a short table keeps the entries it
            // has.
            const std::size_t at = m_tableStart + i * m_entrySize;
            if (at + 3 > m_size || at + 3 > m_pixelOffset)
                break;
            raster.palette[i] = {m_data[at], m_data[at + 1], m_data[at + 2], 0};
        }
    }

    // The raster row that file row n (bottom-up unless top-down) goes to.
    int TargetRow(int n) const { return m_topDown ? n : m_height - 1 - n; }

    void DecodeRows(Raster& raster) const {
        const std::size_t stride = ((static_cast<std::size_t>(m_width) * m_bits + 31) / 32) * 4;
        for (int n = 0; n < m_height; ++n) {
            const std::size_t start = m_pixelOffset + stride * n;
            if (start >= m_size)
                break; // a truncated file keeps the rows it holds
            const std::uint8_t* in = m_data + start;
            // The last row of a truncated file may be partial; pixels are then written only as far
            // as their bytes are present.
            const std::size_t have = std::min(stride, m_size - start);
            std::uint8_t* out = raster.Row(TargetRow(n));
            for (int x = 0; x < m_width; ++x) {
                const std::size_t bitPos = static_cast<std::size_t>(x) * m_bits;
                if ((bitPos + m_bits + 7) / 8 > have)
                    break;
                const std::uint8_t* p = in + bitPos / 8;
                switch (m_bits) {
                case 1:
                case 2:
                case 4: {
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit
                    // 8 and gets shift 4, the high half of byte 1; x = 3 gets shift 0, the low
                    // half.
                    const int shift = 8 - m_bits - static_cast<int>(bitPos % 8);
                    out[x] = static_cast<std::uint8_t>((*p >> shift) & ((1 << m_bits) - 1));
                    break;
                }
                case 8:
                    out[x] = *p;
                    break;
                case 24:
                    std::memcpy(out + 3 * x, p, 3);
                    break;
                case 16:
                case 32: {
                    const std::uint32_t pixel = m_bits == 16 ? U16(p) : U32(p);
                    // The output pixel size follows the layout, not the file's depth: 16-bit
                    // pixels, and 32-bit ones without alpha, become three bytes.
                    const std::size_t size = m_layout == PixelLayout::Bgra32 ? 4 : 3;
                    std::uint8_t* o = out + size * x;
                    o[0] = m_blue.Get(pixel);
                    o[1] = m_green.Get(pixel);
                    o[2] = m_red.Get(pixel);
                    if (size == 4)
                        o[3] = m_alpha.Get(pixel);
                    break;
                }
                }
            }
        }
    }

    void DecodeRle(Raster& raster) const {
        std::size_t at = m_pixelOffset;
        int x = 0;
        int n = 0; // file row, bottom-up
        const bool four = m_compression == kRle4;
        // Every pixel write of the run-length decoder goes through here. Pixels outside the
        // picture are dropped, yet x still advances, so an overlong run is cut off at the row's
        // end and does not wrap into the next row.
        auto put = [&](std::uint8_t index) {
            if (x < m_width && n < m_height)
                raster.Row(TargetRow(n))[x] = index;
            ++x;
        };
        // Codes come in byte pairs, so both bytes must be present. Data that ends without an end
        // code just stops the loop, and the rows decoded so far are kept.
        while (at + 1 < m_size && n < m_height) {
            const std::uint8_t count = m_data[at];
            const std::uint8_t value = m_data[at + 1];
            at += 2;
            if (count > 0) {
                // A 4-bit run alternates the two halves of its value, high first: count 5 with
                // value 0x12 gives 1, 2, 1, 2, 1.
                for (int i = 0; i < count; ++i)
                    put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 15)
                             : value);
                continue;
            }
            if (value == 0) { // end of line
                x = 0;
                ++n;
            } else if (value == 1) { // end of bitmap
                break;
            } else if (value == 2) { // delta
                if (at + 1 >= m_size)
                    break;
                // Both offsets are unsigned, so the position moves only right and onward in file
                // order. The skipped pixels are not written.
                x += m_data[at];
                n += m_data[at + 1];
                at += 2;
            } else { // absolute run
                // Literal pixels follow, padded to an even number of bytes: 5 pixels of 4 bits
                // take 3 bytes, and the position moves on by 4.
                const std::size_t bytes = four ? (value + 1) / 2 : value;
                for (int i = 0; i < value; ++i) {
                    const std::size_t byte = at + (four ? i / 2 : i);
                    if (byte >= m_size)
                        break;
                    const std::uint8_t b = m_data[byte];
                    put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? b >> 4 : b & 15) : b);
                }
                at += (bytes + 1) & ~std::size_t{1};
            }
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::uint32_t m_pixelOffset = 0;
    std::uint32_t m_headerSize = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    int m_bits = 0;
    std::uint32_t m_compression = 0;
    std::uint32_t m_colorsUsed = 0;
    std::size_t m_entrySize = 4;
    // Zero means not set yet: Prepare fills it early for bit-field files and otherwise puts the
    // table right behind the header.
    std::size_t m_tableStart = 0;
    bool m_topDown = false;
    PixelLayout m_layout = PixelLayout::Bgr24;
    Field m_red, m_green, m_blue, m_alpha;
};

} // namespace

// Looks at the two signature bytes only, and null means the data is not a bitmap. Damage further
// in is reported by Prepare.
std::unique_ptr<Codec> MakeBmpCodec(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    return std::make_unique<BmpCodec>(data, size);
}

} // namespace rfmod
