// "ID_DUVA.apl": HEIC and HEIF over libheif. The primary image is page 0, the other top-level
// images follow in file order; alpha is kept straight; deeper than 8 bits decodes to 16-bit
// samples. libheif applies the file's rotation and mirroring, so pages come out upright.
#include "plugins/modules/DecoderModule.h"
#include "plugins/modules/ModuleInfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <libheif/heif.h>
#include <vector>

namespace rfmod {
namespace {

constexpr std::uint32_t kHeicCode = FourCC('H', 'E', 'I', 'C');
// Bounds the ID list built from the count the file claims; top-level images past the first 1024
// are left out.
constexpr int kMaxPages = 1024;
// libheif's own guard: it refuses images wider and taller than this before decoding.
constexpr int kMaxSide = 16384;

// The subcode is read only under default, so an allocation, feature or file type error keeps its
// own answer. Other failures become kModuleTooLarge when a limit was exceeded and kModuleCorrupt
// otherwise.
std::int32_t CodeOf(const heif_error& error) {
    switch (error.code) {
    case heif_error_Ok:
        return kModuleOk;
    case heif_error_Memory_allocation_error:
        return kModuleOutOfMemory;
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype:
        return kModuleUnsupported;
    default:
        return error.subcode == heif_suberror_Security_limit_exceeded ? kModuleTooLarge
                                                                      : kModuleCorrupt;
    }
}

// The deleters below give libheif objects back through their own release calls, so an early return
// in the codec leaks nothing it holds.
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;
using ImagePtr = std::unique_ptr<heif_image, ImageRelease>;

// What Prepare learns about one image from its handle, without decoding it. Decode picks the
// chroma and ConvertRow the sample size from the same flags, so they have to agree with layout.
struct HeifPage {
    heif_item_id id = 0;
    int width = 0;
    int height = 0;
    bool alpha = false;
    bool premultiplied = false;
    // More than 8 bits of luma. The layout is then Rgba64 even without alpha, as PixelLayout has
    // no 16-bit RGB.
    bool deep = false;
    PixelLayout layout = PixelLayout::Bgr24;
};

// Scales a sample from 0..maximum to 0..65535, rounding to nearest: with maximum 1023, 512 gives
// (512 * 65535 + 511) / 1023 = 32800. Clamping to maximum keeps the product within 32 bits.
// maximum must not be 0.
std::uint16_t Widen(std::uint16_t value, std::uint32_t maximum) {
    if (maximum == 0xFFFF)
        return value;
    return static_cast<std::uint16_t>(
        (std::min<std::uint32_t>(value, maximum) * 0xFFFFu + maximum / 2) / maximum);
}

// libheif's start and end, once for the module's time in the process.
struct HeifLibrary {
    HeifLibrary() { heif_init(nullptr); }
    ~HeifLibrary() { heif_deinit(); }
};
const HeifLibrary kLibrary;

// One open file. Prepare has to succeed first: it parses the container and fills m_pages, from
// which Describe answers and Decode takes the item and its output form. Until then PageCount is 0
// and both answer kModuleNoSuchPage.
class HeifCodec final : public Codec {
public:
    HeifCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t FormatCode() const override { return kHeicCode; }

    std::int32_t Prepare() override {
        m_context.reset(heif_context_alloc());
        if (m_context == nullptr)
            return kModuleOutOfMemory;
        // Set before the read, so that the limit already holds while the file is parsed.
        heif_context_set_maximum_image_size_limit(m_context.get(), kMaxSide);
        // The context refers to the caller's bytes instead of copying them, so they must stay in
        // place and unchanged for as long as it lives, decoding included.
        const std::int32_t read = CodeOf(
            heif_context_read_from_memory_without_copy(m_context.get(), m_data, m_size, nullptr));
        if (read != kModuleOk)
            return read;
        const int count = heif_context_get_number_of_top_level_images(m_context.get());
        if (count <= 0)
            return kModuleCorrupt;
        std::vector<heif_item_id> ids(static_cast<std::size_t>(std::min(count, kMaxPages)));
        const int listed = heif_context_get_list_of_top_level_image_IDs(
            m_context.get(), ids.data(), static_cast<int>(ids.size()));
        // Keeps only the IDs that were written; a negative answer counts as none and ends in
        // kModuleCorrupt below.
        ids.resize(static_cast<std::size_t>(std::max(listed, 0)));
        heif_item_id primary = 0;
        if (CodeOf(heif_context_get_primary_image_ID(m_context.get(), &primary)) == kModuleOk) {
            // Moves the primary to the front and keeps the order of the others: 5, 7, 9, 11 with
            // primary 9 becomes 9, 5, 7, 11. A primary absent from the list leaves it unchanged.
            const auto at = std::find(ids.begin(), ids.end(), primary);
            if (at != ids.end())
                std::rotate(ids.begin(), at, at + 1);
        }
        for (const heif_item_id id : ids) {
            HeifPage page;
            const std::int32_t described = DescribeItem(id, page);
            // A first image that cannot be described fails the whole file with its own code. A
            // later one ends the list there, keeping the pages before it.
            if (described != kModuleOk) {
                if (m_pages.empty())
                    return described;
                break;
            }
            m_pages.push_back(page);
        }
        return m_pages.empty() ? kModuleCorrupt : kModuleOk;
    }

    int PageCount() const override { return static_cast<int>(m_pages.size()); }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page < 0 || page >= PageCount())
            return kModuleNoSuchPage;
        const HeifPage& p = m_pages[page];
        summary = {p.width, p.height, p.layout};
        return kModuleOk;
    }

    std::int32_t Decode(int page, Raster& raster) override {
        if (page < 0 || page >= PageCount())
            return kModuleNoSuchPage;
        const HeifPage& p = m_pages[page];
        heif_image_handle* rawHandle = nullptr;
        std::int32_t result =
            CodeOf(heif_context_get_image_handle(m_context.get(), p.id, &rawHandle));
        if (result != kModuleOk)
            return result;
        const HandlePtr handle(rawHandle);
        const std::unique_ptr<heif_decoding_options, OptionsFree> options(
            heif_decoding_options_alloc());
        // The chroma fixes what ConvertRow will read: two little-endian bytes a sample for deep
        // pages, one otherwise, and a fourth channel only with alpha.
        const heif_chroma chroma =
            p.deep ? (p.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                              : heif_chroma_interleaved_RRGGBB_LE)
                   : (p.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* rawImage = nullptr;
        result = CodeOf(
            heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()));
        if (result != kModuleOk)
            return result;
        const ImagePtr image(rawImage);
        // From here the decoded image's own size counts, not the one noted by Prepare, because the
        // raster and the row loop must match the plane.
        const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* plane =
            heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        const int channels = p.alpha ? 4 : 3;
        const int sampleBytes = p.deep ? 2 : 1;
        // Rows may be padded, so the stride may exceed the pixel bytes but not fall short, or
        // ConvertRow would read past a row. A deep page 1000 wide with alpha needs 1000 * 4 * 2 =
        // 8000 bytes.
        if (plane == nullptr || !SizeAcceptable(width, height) ||
            static_cast<std::int64_t>(stride) <
                static_cast<std::int64_t>(width) * channels * sampleBytes)
            return kModuleCorrupt;
        result = raster.Allocate(width, height, p.layout);
        if (result != kModuleOk)
            return result;
        const int range =
            heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        // The largest sample value, 1023 for 10 bits. A deep page with a reported range outside 9
        // to 16 is taken as full 16-bit, and Widen then passes its samples unchanged.
        const std::uint32_t maximum =
            p.deep ? (range > 8 && range <= 16 ? (1u << range) - 1 : 0xFFFFu) : 0xFFu;
        for (int y = 0; y < height; ++y)
            ConvertRow(p, plane + static_cast<std::size_t>(stride) * y, width, maximum,
                       raster.Row(y));
        return kModuleOk;
    }

private:
    // Fills page from the item's handle, which is released on return; Decode fetches it again by
    // id. After a failure page may be partly filled, and Prepare does not keep it.
    std::int32_t DescribeItem(heif_item_id id, HeifPage& page) {
        heif_image_handle* rawHandle = nullptr;
        const std::int32_t got =
            CodeOf(heif_context_get_image_handle(m_context.get(), id, &rawHandle));
        if (got != kModuleOk)
            return got;
        const HandlePtr handle(rawHandle);
        page.id = id;
        page.width = heif_image_handle_get_width(handle.get());
        page.height = heif_image_handle_get_height(handle.get());
        if (!SizeAcceptable(page.width, page.height))
            return kModuleTooLarge;
        page.alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
        page.premultiplied = heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
        page.deep = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
        page.layout = page.deep    ? PixelLayout::Rgba64
                      : page.alpha ? PixelLayout::Bgra32
                                   : PixelLayout::Bgr24;
        return kModuleOk;
    }

    // Reorders one row into the page's layout and undoes premultiplied alpha. maximum matters only
    // to deep pages.
    static void ConvertRow(const HeifPage& p, const std::uint8_t* in, int width,
                           std::uint32_t maximum, std::uint8_t* out) {
        if (p.deep) {
            const int channels = p.alpha ? 4 : 3;
            for (int x = 0; x < width; ++x) {
                std::uint32_t c[4];
                for (int k = 0; k < channels; ++k) {
                    std::uint16_t v;
                    std::memcpy(&v, in + 2 * (channels * x + k), 2);
                    c[k] = Widen(v, maximum);
                }
                c[3] = p.alpha ? c[3] : 0xFFFF;
                // Colour and alpha are both on the 16-bit scale by now, so their quotient is too.
                // Zero alpha would divide by zero and full alpha changes nothing. The largest sum,
                // 65535 * 65535 + 32767, still fits 32 bits.
                if (p.premultiplied && c[3] != 0 && c[3] != 0xFFFF)
                    for (int k = 0; k < 3; ++k)
                        c[k] = std::min<std::uint32_t>(0xFFFF, (c[k] * 0xFFFF + c[3] / 2) / c[3]);
                for (int k = 0; k < 4; ++k) {
                    const auto v = static_cast<std::uint16_t>(c[k]);
                    std::memcpy(out + 8 * x + 2 * k, &v, 2);
                }
            }
            return;
        }
        const int channels = p.alpha ? 4 : 3;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = in + channels * x;
            std::uint32_t r = s[0], g = s[1], b = s[2];
            if (p.alpha) {
                const std::uint32_t a = s[3];
                // Colour 64 under alpha 128 becomes (64 * 255 + 64) / 128 = 128. The clamp catches
                // colour above its alpha: 200 under 128 would give 398.
                if (p.premultiplied && a != 0 && a != 255) {
                    r = std::min(255u, (r * 255 + a / 2) / a);
                    g = std::min(255u, (g * 255 + a / 2) / a);
                    b = std::min(255u, (b * 255 + a / 2) / a);
                }
                out[4 * x + 3] = static_cast<std::uint8_t>(a);
            }
            std::uint8_t* d = out + channels * x;
            d[0] = static_cast<std::uint8_t>(b);
            d[1] = static_cast<std::uint8_t>(g);
            d[2] = static_cast<std::uint8_t>(r);
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::unique_ptr<heif_context, ContextFree> m_context;
    std::vector<HeifPage> m_pages;
};

std::unique_ptr<Codec> MakeHeifCodec(const std::uint8_t* data, std::size_t size) {
    // Twelve bytes hold the box size, its type at 4 and the main brand at 8, so the comparison
    // stays inside the data.
    if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return nullptr;
    // The length is capped before the cast, so that a size beyond the range of int cannot turn
    // negative.
    switch (heif_main_brand(data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)))) {
    case heif_heic:
    case heif_heix:
    case heif_hevc:
    case heif_hevx:
    case heif_heim:
    case heif_heis:
    case heif_hevm:
    case heif_hevs:
    case heif_mif1:
    case heif_msf1:
        return std::make_unique<HeifCodec>(data, size);
    default:
        return nullptr;
    }
}

const std::array<ImageFormatEntry, 1> kFormats = {
    FormatEntry(kHeicCode, "HEIF image", "HEIC", "heic\0heif\0hif\0")};

} // namespace

// Built on the first call and the same object from then on.
DecoderModule& ModuleDecoder() {
    static DecoderModule decoder{&MakeHeifCodec};
    return decoder;
}

const PlugInInfo& ModuleDecoderInfo() {
    static const PlugInInfo info = ModuleInfo("Qor HEIF images", kFormats);
    return info;
}

} // namespace rfmod
