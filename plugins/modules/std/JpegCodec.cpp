// JPEG over libjpeg: colour as BGR, grey as grey, CMYK turned to BGR, progressive files, the
// EXIF orientation applied. libjpeg's errors unwind to our handler; a truncated file keeps the
// rows it holds (libjpeg fills the rest).
#include "plugins/modules/std/Codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace rfmod {
namespace {

// OnError casts the jpeg_error_mgr pointer that libjpeg holds back to this struct, so base must
// stay the first member.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return. The jump lands in the setjmp of Prepare or Decode,
// which then answers kModuleCorrupt.
void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
// Warnings and traces are dropped here, so damage that libjpeg can work around does not stop the
// decode.
void OnMessage(j_common_ptr, int) {}

// One libjpeg decompression, destroyed on every path.
class JpegRead {
public:
    // Only the error hooks are wired here. The calls that can fail wait for Start, because the
    // jump buffer is not filled until the caller has run setjmp.
    JpegRead(const std::uint8_t* data, std::size_t size) {
        m_info.err = jpeg_std_error(&m_error.base);
        m_error.base.error_exit = OnError;
        m_error.base.emit_message = OnMessage;
        m_data = data;
        m_size = size;
    }
    ~JpegRead() {
        // When jpeg_create_decompress itself fails, the flag is still false and the destroy call
        // is skipped.
        if (m_created)
            jpeg_destroy_decompress(&m_info);
    }
    JpegRead(const JpegRead&) = delete;
    JpegRead& operator=(const JpegRead&) = delete;

    // Must run right after the setjmp of the caller.
    void Start() {
        jpeg_create_decompress(&m_info);
        m_created = true;
        jpeg_mem_src(&m_info, m_data, static_cast<unsigned long>(m_size));
        // This has to come before jpeg_read_header, since libjpeg skips APP1 segments that nobody
        // asked it to keep. 0xFFFF is the greatest length a segment can state, so none is cut
        // short.
        jpeg_save_markers(&m_info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&m_info, TRUE);
    }

    // Walks the markers that Start had saved and passes on what follows the six identifying bytes.
    // The first Exif segment decides; other users of APP1, such as XMP, fail the comparison.
    // Without one the answer is 1, the picture as stored.
    int Orientation() const {
        for (jpeg_saved_marker_ptr marker = m_info.marker_list; marker != nullptr;
             marker = marker->next) {
            if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
                std::memcmp(marker->data, "Exif\0\0", 6) == 0)
                return ExifOrientation(marker->data + 6, marker->data_length - 6);
        }
        return 1;
    }

    jpeg_decompress_struct m_info{};
    ErrorManager m_error{};

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_created = false;
};

class JpegCodec final : public Codec {
public:
    JpegCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t FormatCode() const override { return kJpegCode; }

    // Reads the header only and keeps the turned size, the orientation and the grey flag, on which
    // Describe and Decode rely. The size test allows 4096 pixels for each byte of the file: 1000
    // bytes may declare 2000 x 2000 (4,000,000) but not 2100 x 2000 (4,200,000).
    std::int32_t Prepare() override {
        JpegRead read(m_data, m_size);
        if (setjmp(read.m_error.jump))
            return kModuleCorrupt;
        read.Start();
        const auto& info = read.m_info;
        if (!SizeAcceptable(info.image_width, info.image_height))
            return kModuleTooLarge;
        // Even the strongest compression needs some bytes for every block of 8 x 8.
        if (static_cast<std::uint64_t>(info.image_width) * info.image_height > 4096ull * m_size)
            return kModuleTooLarge;
        m_orientation = read.Orientation();
        m_grey = info.jpeg_color_space == JCS_GRAYSCALE;
        // Orientations 5 to 8 exchange the axes, so a stored 4000 x 3000 picture with orientation
        // 6 is announced as 3000 x 4000.
        const bool swaps = m_orientation >= 5;
        m_width = static_cast<int>(swaps ? info.image_height : info.image_width);
        m_height = static_cast<int>(swaps ? info.image_width : info.image_height);
        return kModuleOk;
    }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page != 0)
            return kModuleNoSuchPage;
        summary = {m_width, m_height, m_grey ? PixelLayout::Grey8 : PixelLayout::Bgr24};
        return kModuleOk;
    }

    std::int32_t Decode(int page, Raster& raster) override {
        if (page != 0)
            return kModuleNoSuchPage;
        JpegRead read(m_data, m_size);
        // Declared ahead of setjmp, so that the jump does not skip its construction or
        // destruction.
        std::vector<std::uint8_t> cmykRow;
        if (setjmp(read.m_error.jump))
            return kModuleCorrupt;
        read.Start();
        auto& info = read.m_info;
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        // The output space must be chosen after the header is read and before the decompression
        // starts. libjpeg turns YCCK into CMYK itself, and JCS_EXT_BGR makes it write our byte
        // order directly.
        info.out_color_space = m_grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&info);
        const PixelLayout layout = m_grey ? PixelLayout::Grey8 : PixelLayout::Bgr24;
        // output_width and output_height are set by jpeg_start_decompress. The raster takes the
        // stored shape here and is turned only at the end.
        const std::int32_t allocated = raster.Allocate(
            static_cast<int>(info.output_width), static_cast<int>(info.output_height), layout);
        if (allocated != kModuleOk)
            return allocated;
        if (cmyk)
            cmykRow.resize(static_cast<std::size_t>(info.output_width) * 4);
        while (info.output_scanline < info.output_height) {
            const int y = static_cast<int>(info.output_scanline);
            JSAMPROW row = cmyk ? cmykRow.data() : raster.Row(y);
            if (jpeg_read_scanlines(&info, &row, 1) != 1)
                break;
            if (cmyk) {
                // Adobe writes inverted CMYK, as nearly every CMYK JPEG is.
                std::uint8_t* out = raster.Row(y);
                for (JDIMENSION x = 0; x < info.output_width; ++x) {
                    // In inverted CMYK 255 means no ink, so each colour is a plain product: a cyan
                    // byte of 255 with k = 128 gives red 255 * 128 / 255 = 128. Cyan, at index 0,
                    // becomes red, at index 2.
                    const int k = cmykRow[4 * x + 3];
                    out[3 * x + 0] = static_cast<std::uint8_t>(cmykRow[4 * x + 2] * k / 255);
                    out[3 * x + 1] = static_cast<std::uint8_t>(cmykRow[4 * x + 1] * k / 255);
                    out[3 * x + 2] = static_cast<std::uint8_t>(cmykRow[4 * x + 0] * k / 255);
                }
            }
        }
        // Abort also works when the loop stopped early, where jpeg_finish_decompress would raise
        // an error.
        jpeg_abort_decompress(&info);
        ApplyOrientation(raster, m_orientation);
        return kModuleOk;
    }

private:
    // Borrowed, not copied: the caller's bytes must outlive the codec.
    const std::uint8_t* m_data;
    std::size_t m_size;
    int m_width = 0;
    int m_height = 0;
    int m_orientation = 1;
    bool m_grey = false;
};

} // namespace

// Looks for the start-of-image marker and the 0xFF that opens the next one. A null result means
// that the bytes are not a JPEG.
std::unique_ptr<Codec> MakeJpegCodec(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return nullptr;
    return std::make_unique<JpegCodec>(data, size);
}

} // namespace rfmod
