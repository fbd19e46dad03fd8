// "ID_QorRaw.apl": camera RAW over LibRaw. It opens only what LibRaw identifies as a colour-filter
// sensor image (the host offers it every ".tif" first), and its page decode hands over the
// sensor image undemosaiced with the shot's description in a PlugInRawInfo.
#include "plugins/modules/DecoderModule.h"
#include "plugins/modules/ModuleInfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <libraw/libraw.h>
#include <string>

namespace rfmod {
namespace {

constexpr std::uint32_t kCameraRawCode = FourCC('C', 'R', '2', 0);
constexpr std::uint32_t kDngCode = FourCC('D', 'N', 'G', 0);

// What the develop reads first: a typed parameter document with no parameters yet.
constexpr const wchar_t* kEmptyDevelopText = L"<command><parameters></parameters></command>";

void Quiet(void*, const char*, const int) {}

void CopyText(RawText& out, const char* text) {
    std::size_t i = 0;
    for (; text != nullptr && text[i] != 0 && i + 1 < std::size(out); ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
}

// LibRaw's flip code as clockwise degrees and a mirror.
void Orientation(int flip, std::int32_t& rotation, std::int32_t& mirrored) {
    switch (flip) {
    case 3:
        rotation = 180;
        mirrored = 0;
        break;
    case 5:
        rotation = 270;
        mirrored = 0;
        break;
    case 6:
        rotation = 90;
        mirrored = 0;
        break;
    case 1:
        rotation = 0;
        mirrored = 1;
        break;
    case 2:
        rotation = 180;
        mirrored = 1;
        break;
    case 4:
        rotation = 90;
        mirrored = 1;
        break;
    case 7:
        rotation = 270;
        mirrored = 1;
        break;
    default:
        rotation = 0;
        mirrored = 0;
        break;
    }
}

std::int32_t CodeOf(int error) {
    switch (error) {
    case LIBRAW_SUCCESS:
        return kModuleOk;
    case LIBRAW_FILE_UNSUPPORTED:
        return kModuleNotOurFormat;
    case LIBRAW_UNSUFFICIENT_MEMORY:
        return kModuleOutOfMemory;
    case LIBRAW_TOO_BIG:
        return kModuleTooLarge;
    default:
        return kModuleCorrupt;
    }
}

class RawCodec final : public Codec {
public:
    RawCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t FormatCode() const override { return m_dng ? kDngCode : kCameraRawCode; }

    std::int32_t Prepare() override {
        m_raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        m_raw->set_dataerror_handler(Quiet, nullptr);
        const std::int32_t opened =
            CodeOf(m_raw->open_buffer(const_cast<std::uint8_t*>(m_data), m_size));
        if (opened != kModuleOk)
            return opened;
        const auto& data = m_raw->imgdata;
        // Only a sensor behind a 2 x 2 or 4 x 4 colour-filter pattern; linear and X-Trans
        // files need a different hand-over.
        if (data.idata.filters < 1000 || data.idata.colors < 3)
            return kModuleNotOurFormat;
        if (!SizeAcceptable(data.sizes.raw_width, data.sizes.raw_height) ||
            !SizeAcceptable(data.sizes.width, data.sizes.height) ||
            data.sizes.top_margin + data.sizes.height > data.sizes.raw_height ||
            data.sizes.left_margin + data.sizes.width > data.sizes.raw_width)
            return kModuleTooLarge;
        m_dng = data.idata.dng_version != 0;
        m_width = data.sizes.width;
        m_height = data.sizes.height;
        return kModuleOk;
    }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page != 0)
            return kModuleNoSuchPage;
        summary = {m_width, m_height, PixelLayout::Rgba64};
        return kModuleOk;
    }

    std::int32_t Decode(int page, Raster& raster) override {
        if (page != 0)
            return kModuleNoSuchPage;
        if (!m_unpacked) {
            const std::int32_t unpacked = CodeOf(m_raw->unpack());
            if (unpacked != kModuleOk)
                return unpacked;
            m_unpacked = true;
        }
        const auto& data = m_raw->imgdata;
        const std::uint16_t* sensor = data.rawdata.raw_image;
        const std::size_t pitch = data.sizes.raw_pitch / 2;
        if (sensor == nullptr || pitch < data.sizes.raw_width)
            return kModuleUnsupported;
        const std::int32_t allocated = raster.Allocate(m_width, m_height, PixelLayout::Rgba64);
        if (allocated != kModuleOk)
            return allocated;
        for (int y = 0; y < m_height; ++y) {
            const std::uint16_t* in =
                sensor + pitch * (y + data.sizes.top_margin) + data.sizes.left_margin;
            std::uint8_t* out = raster.Row(y);
            for (int x = 0; x < m_width; ++x) {
                const int colour = m_raw->COLOR(y, x);
                std::uint16_t pixel[4] = {0, 0, 0, 0xFFFF};
                pixel[colour == 3 ? 1 : std::clamp(colour, 0, 2)] = in[x];
                std::memcpy(out + 8 * x, pixel, 8);
            }
        }
        Describe();
        return kModuleOk;
    }

    const PlugInRawInfo* RawInfo() const override { return m_described ? &m_info : nullptr; }

private:
    void Describe() {
        const auto& data = m_raw->imgdata;
        m_info = PlugInRawInfo{};
        m_info.flags = kRawInfoDevelopText | kRawInfoMultipliers | kRawInfoShotValues |
                       kRawInfoCamera | kRawInfoOrientation;
        m_developText = kEmptyDevelopText;
        m_info.developText = m_developText.c_str();
        const float* multipliers = data.color.cam_mul;
        const float green = multipliers[1] > 0 ? multipliers[1] : 1.0f;
        for (int c = 0; c < 4; ++c) {
            const float m = c == 3 && multipliers[3] <= 0 ? multipliers[1] : multipliers[c];
            m_info.multipliers[c] =
                static_cast<std::uint32_t>(std::clamp(m / green, 0.0f, 64.0f) * 1024.0f + 0.5f);
        }
        m_info.filterPattern = 0;
        for (int i = 0; i < 16; ++i)
            m_info.filterPattern |= static_cast<std::uint32_t>(m_raw->COLOR(i / 4, i % 4) & 3)
                                    << (2 * i);
        m_info.blackLevel = data.color.black;
        m_info.sampleMaximum = data.color.maximum;
        // Count, method, binning and reduction power as the develop's defaults read them.
        const std::int32_t shot[8] = {1, 0, 3, static_cast<std::int32_t>(data.color.maximum),
                                      0, 1, 1, 0};
        std::copy(std::begin(shot), std::end(shot), m_info.shotValues);
        CopyText(m_info.make, data.idata.make);
        CopyText(m_info.model, data.idata.model);
        Orientation(data.sizes.flip, m_info.sensorRotation, m_info.sensorFlip);
        m_described = true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::unique_ptr<LibRaw> m_raw;
    bool m_dng = false;
    bool m_unpacked = false;
    bool m_described = false;
    int m_width = 0;
    int m_height = 0;
    std::wstring m_developText;
    PlugInRawInfo m_info{};
};

std::unique_ptr<Codec> MakeRawCodec(const std::uint8_t* data, std::size_t size) {
    if (size < 16)
        return nullptr;
    return std::make_unique<RawCodec>(data, size);
}

const std::array<ImageFormatEntry, 2> kFormats = {
    FormatEntry(kCameraRawCode, "Camera RAW image", "CR2",
                "cr2\0cr3\0crw\0nef\0nrw\0arw\0srf\0sr2\0orf\0rw2\0raf\0pef\0srw\0erf\0mrw\0"
                "dcr\0kdc\0003fr\0iiq\0mos\0mef\0rwl\0x3f\0"),
    FormatEntry(kDngCode, "Digital negative", "DNG", "dng\0"),
};

} // namespace

DecoderModule& ModuleDecoder() {
    static DecoderModule decoder{&MakeRawCodec};
    return decoder;
}

const PlugInInfo& ModuleDecoderInfo() {
    static const PlugInInfo info = ModuleInfo("Qor RAW Plug-in", kFormats);
    return info;
}

} // namespace rfmod
