// WebP over libwebp: lossy and lossless, alpha kept straight, the EXIF orientation applied.
// Animated files are refused: their frames need a compositor we do not have.
#include "plugins/modules/std/Codecs.h"

#include <cstring>
#include <webp/decode.h>
#include <webp/demux.h>

namespace rfmod {
namespace {

// The EXIF orientation of an extended file, 1 when it has none.
int WebpOrientation(const std::uint8_t* data, std::size_t size) {
    const WebPData bytes{data, size};
    WebPDemuxer* demux = WebPDemux(&bytes);
    if (demux == nullptr)
        return 1;
    int orientation = 1;
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk) != 0) {
        const std::uint8_t* exif = chunk.chunk.bytes;
        std::size_t length = chunk.chunk.size;
        // Writers differ on whether the chunk keeps JPEG's "Exif\0\0" lead.
        if (length >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0) {
            exif += 6;
            length -= 6;
        }
        orientation = ExifOrientation(exif, length);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return orientation;
}

class WebpCodec final : public Codec {
public:
    WebpCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t FormatCode() const override { return kWebpCode; }

    std::int32_t Prepare() override {
        WebPBitstreamFeatures features{};
        if (WebPGetFeatures(m_data, m_size, &features) != VP8_STATUS_OK)
            return kModuleCorrupt;
        if (features.has_animation)
            return kModuleUnsupported;
        if (!SizeAcceptable(features.width, features.height))
            return kModuleTooLarge;
        // A file shorter than its RIFF header says is cut short: refused before any pixel.
        const std::uint64_t riffEnd = 8 + (m_data[4] | (m_data[5] << 8) | (m_data[6] << 16) |
                                           (std::uint64_t{m_data[7]} << 24));
        if (riffEnd > m_size)
            return kModuleCorrupt;
        // A lossy key frame costs more than a bit a macroblock for its modes alone; half a bit
        // a macroblock (16 blocks of 256 pixels a byte) is a bound no real file comes near.
        constexpr std::uint64_t kLossyPixelsPerByte = 16 * 256;
        if (features.format == 1 && static_cast<std::uint64_t>(features.width) * features.height >
                                        kLossyPixelsPerByte * m_size)
            return kModuleTooLarge;
        m_storedWidth = features.width;
        m_storedHeight = features.height;
        m_layout = features.has_alpha ? PixelLayout::Bgra32 : PixelLayout::Bgr24;
        m_orientation = WebpOrientation(m_data, m_size);
        return kModuleOk;
    }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page != 0)
            return kModuleNoSuchPage;
        const bool swaps = m_orientation >= 5;
        summary = {swaps ? m_storedHeight : m_storedWidth, swaps ? m_storedWidth : m_storedHeight,
                   m_layout};
        return kModuleOk;
    }

    std::int32_t Decode(int page, Raster& raster) override {
        if (page != 0)
            return kModuleNoSuchPage;
        const std::int32_t allocated = raster.Allocate(m_storedWidth, m_storedHeight, m_layout);
        if (allocated != kModuleOk)
            return allocated;
        const int stride = static_cast<int>(raster.Stride());
        const std::uint8_t* decoded = m_layout == PixelLayout::Bgra32
                                          ? WebPDecodeBGRAInto(m_data, m_size, raster.pixels.data(),
                                                               raster.pixels.size(), stride)
                                          : WebPDecodeBGRInto(m_data, m_size, raster.pixels.data(),
                                                              raster.pixels.size(), stride);
        if (decoded == nullptr)
            return kModuleCorrupt;
        ApplyOrientation(raster, m_orientation);
        return kModuleOk;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    int m_storedWidth = 0;
    int m_storedHeight = 0;
    int m_orientation = 1;
    PixelLayout m_layout = PixelLayout::Bgr24;
};

} // namespace

std::unique_ptr<Codec> MakeWebpCodec(const std::uint8_t* data, std::size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0)
        return nullptr;
    return std::make_unique<WebpCodec>(data, size);
}

} // namespace rfmod
