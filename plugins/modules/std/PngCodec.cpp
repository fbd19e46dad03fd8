// PNG over libpng: palette kept as a palette, grey as grey, 16-bit samples kept, interlaced
// files, transparency as straight alpha. libpng's errors unwind to our handler.
#include "plugins/modules/std/Codecs.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace rfmod {
namespace {

// The cursor over the caller's bytes. at never passes size, so size - at cannot wrap.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// libpng needs exactly count bytes or an error, never a short read. With size 100 and at 90, a
// request for 20 exceeds the 10 that remain and png_error jumps out before the copy.
void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->at)
        png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->at, count);
    reader->at += count;
}

// libpng requires that its error handler does not return. The jump buffer lives in the png struct
// and is filled by the setjmp in Prepare or DecodeInto.
void OnError(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}
void OnWarning(png_structp, png_const_charp) {}

// One libpng read, ended on every path.
class PngRead {
public:
    // libpng keeps the address of m_reader, so the object must stay where it was built; the copies
    // are deleted for that reason too. A failed create leaves a null pointer, which callers find
    // through Ready().
    PngRead(const std::uint8_t* data, std::size_t size) : m_reader{data, size, 0} {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (m_png != nullptr)
            m_info = png_create_info_struct(m_png);
        if (m_png != nullptr && m_info != nullptr) {
            png_set_read_fn(m_png, &m_reader, ReadBytes);
            // Each side is limited to 1,048,576 pixels, and the next call limits the memory for
            // one chunk to 64 MiB. Going over the size limit is a libpng error inside
            // png_read_info.
            png_set_user_limits(m_png, 1 << 20, 1 << 20);
            png_set_chunk_malloc_max(m_png, 64u << 20);
        }
    }
    // png_destroy_read_struct accepts null pointers, so a half-built object needs no special case.
    ~PngRead() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    bool Ready() const { return m_png != nullptr && m_info != nullptr; }
    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }

private:
    MemoryReader m_reader;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The layout a PNG of this colour type and depth decodes to.
PixelLayout LayoutOf(int colorType, int depth, bool transparency) {
    // Only plain grey keeps a single 16-bit channel. All other 16-bit pictures become Rgba64, and
    // those without alpha get an opaque one in DecodeInto.
    if (depth == 16) {
        if (colorType == PNG_COLOR_TYPE_GRAY && !transparency)
            return PixelLayout::Grey16;
        return PixelLayout::Rgba64;
    }
    switch (colorType) {
    // The palette entries that DecodeInto writes carry no alpha, so a palette with a tRNS chunk is
    // expanded to full pixels.
    case PNG_COLOR_TYPE_PALETTE:
        return transparency ? PixelLayout::Bgra32 : PixelLayout::Palette8;
    case PNG_COLOR_TYPE_GRAY:
        return transparency ? PixelLayout::Bgra32 : PixelLayout::Grey8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return PixelLayout::Bgra32;
    default:
        return transparency ? PixelLayout::Bgra32 : PixelLayout::Bgr24;
    }
}

constexpr std::uint64_t kDeflateMaxRatio = 1032;

class PngCodec final : public Codec {
public:
    PngCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t FormatCode() const override { return kPngCode; }

    // Reads the chunks ahead of the image data and records size and layout. No pixels are decoded,
    // and the libpng state is thrown away at the end, so Decode begins again from the first byte.
    std::int32_t Prepare() override {
        PngRead read(m_data, m_size);
        if (!read.Ready())
            return kModuleOutOfMemory;
        png_structp png = read.Png();
        png_infop info = read.Info();
        if (setjmp(png_jmpbuf(png)))
            return kModuleCorrupt;
        png_read_info(png, info);
        // The user limits set in PngRead have already turned away larger sides, so the casts to
        // int lose nothing.
        m_width = static_cast<int>(png_get_image_width(png, info));
        m_height = static_cast<int>(png_get_image_height(png, info));
        const int colorType = png_get_color_type(png, info);
        const int depth = png_get_bit_depth(png, info);
        const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        m_layout = LayoutOf(colorType, depth, transparency);
        if (!SizeAcceptable(m_width, m_height))
            return kModuleTooLarge;
        // Deflate makes at most 1032 bytes of each byte it reads: a file too small for the rows
        // its header declares holds no picture, only an allocation.
        const std::uint64_t rows = (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) + 1) *
                                   static_cast<std::uint64_t>(m_height);
        // Each row counts one more byte for its filter type. A 1000-byte file may stand for
        // 1,032,000 bytes: 1000 x 1000 in 8-bit grey needs 1001 * 1000 = 1,001,000 and passes, the
        // same size in 24-bit RGB needs 3,001,000 and is refused.
        if (rows > static_cast<std::uint64_t>(m_size) * kDeflateMaxRatio)
            return kModuleTooLarge;
        return kModuleOk;
    }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page != 0)
            return kModuleNoSuchPage;
        summary = {m_width, m_height, m_layout};
        return kModuleOk;
    }

    // The PngRead belongs to this frame while setjmp sits in DecodeInto, so a libpng error comes
    // back as an ordinary return and the destructor runs here.
    std::int32_t Decode(int page, Raster& raster) override {
        if (page != 0)
            return kModuleNoSuchPage;
        PngRead read(m_data, m_size);
        if (!read.Ready())
            return kModuleOutOfMemory;
        return DecodeInto(read.Png(), read.Info(), raster);
    }

private:
    std::int32_t DecodeInto(png_structp png, png_infop info, Raster& raster) {
        // Built before setjmp, so that an error raised while the image is read still leaves
        // through its destructor.
        std::vector<png_bytep> rows;
        if (setjmp(png_jmpbuf(png)))
            return kModuleCorrupt;
        png_read_info(png, info);
        const int colorType = png_get_color_type(png, info);
        const int depth = png_get_bit_depth(png, info);
        const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        const PixelLayout layout = LayoutOf(colorType, depth, transparency);
        const int width = static_cast<int>(png_get_image_width(png, info));
        const int height = static_cast<int>(png_get_image_height(png, info));
        // The allocation and the row pointers below use the members from Prepare, so the header
        // read now must agree with them.
        if (layout != m_layout || width != m_width || height != m_height)
            return kModuleCorrupt;
        switch (layout) {
        case PixelLayout::Palette8:
            // Spreads indices of 1, 2 or 4 bits to one byte each without changing their value, as
            // a palette index must not be scaled.
            png_set_packing(png);
            break;
        case PixelLayout::Grey8:
            // Unlike packing, this scales the samples: a 2-bit 1 becomes 85 and a 2-bit 3 becomes
            // 255.
            png_set_expand_gray_1_2_4_to_8(png);
            break;
        case PixelLayout::Grey16:
            // PNG stores 16-bit samples high byte first; the swap puts the low byte first.
            png_set_swap(png);
            break;
        case PixelLayout::Bgr24:
            png_set_bgr(png);
            break;
        case PixelLayout::Bgra32:
            // Expands palettes, low-depth grey and tRNS to 8-bit channels with alpha. The next two
            // calls act only on rows that are still grey or still lack alpha, so one sequence
            // serves all colour types.
            png_set_expand(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            png_set_bgr(png);
            break;
        case PixelLayout::Rgba64:
            png_set_expand(png);
            png_set_gray_to_rgb(png);
            // The filler is 16 bits wide here, so opaque is 0xFFFF. There is no png_set_bgr, as
            // this layout keeps red first.
            png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
            png_set_swap(png);
            break;
        }
        png_set_interlace_handling(png);
        // Applies the transformations requested above to the info struct, so it has to follow them
        // and come before the row size is checked.
        png_read_update_info(png, info);
        // libpng writes its own row size through our pointers, so a difference would overrun or
        // underfill the rows. For 100 pixels of Bgra32 both sides must be 400.
        if (png_get_rowbytes(png, info) != static_cast<png_size_t>(m_width) * BitsOf(layout) / 8)
            return kModuleCorrupt;
        const std::int32_t allocated = raster.Allocate(m_width, m_height, layout);
        if (allocated != kModuleOk)
            return allocated;
        if (layout == PixelLayout::Palette8) {
            png_colorp palette = nullptr;
            int count = 0;
            // All 256 entries exist, so an index beyond a short PLTE chunk shows black instead of
            // reading outside the table.
            raster.palette.assign(256, PlugInQuad{0, 0, 0, 0});
            if (png_get_PLTE(png, info, &palette, &count) != 0)
                for (int i = 0; i < count && i < 256; ++i)
                    raster.palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
        }
        // Interlaced files visit the rows in several passes, so libpng needs the pointers to all
        // rows at once.
        rows.resize(m_height);
        for (int y = 0; y < m_height; ++y)
            rows[y] = raster.Row(y);
        // Chunks that follow the image data are not read, so damage there does not fail the
        // decode.
        png_read_image(png, rows.data());
        return kModuleOk;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    int m_width = 0;
    int m_height = 0;
    PixelLayout m_layout = PixelLayout::Bgr24;
};

} // namespace

// The size test comes first because png_sig_cmp reads all eight signature bytes.
std::unique_ptr<Codec> MakePngCodec(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return nullptr;
    return std::make_unique<PngCodec>(data, size);
}

} // namespace rfmod
