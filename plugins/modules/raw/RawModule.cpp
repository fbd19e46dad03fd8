// "ID_QorRaw.apl": camera RAW over LibRaw. It opens only what LibRaw identifies as a colour-filter
// sensor image (the host offers it every ".tif" first), and its page decode hands over the
// sensor image undemosaiced, with the black level subtracted, and the shot's description in a
// PlugInRawInfo: levels, colour-filter pattern, white balance, colour profile, lens warp.
#include "plugins/modules/DecoderModule.h"
#include "plugins/modules/ModuleInfo.h"
#include "plugins/modules/RowBands.h"
#include "plugins/modules/raw/DngWarpReader.h"
#include "plugins/modules/raw/SensorRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <libraw/libraw.h>
#include <string>
#include <vector>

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

// LibRaw's flip code as a mirror and clockwise degrees: the develop mirrors left to right
// first, then turns.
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
        rotation = 270;
        mirrored = 1;
        break;
    case 7:
        rotation = 90;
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

// LibRaw's black level at a sensor position: the common level, the level of the position's
// colour, and the level of its place in the repeating black pattern.
class BlackLevels {
public:
    explicit BlackLevels(const libraw_colordata_t& color) : m_color(color) {
        const unsigned rows = color.cblack[4];
        const unsigned cols = color.cblack[5];
        // The pattern must fit the array LibRaw keeps it in.
        if (rows > 0 && cols > 0 && std::uint64_t{rows} * cols <= LIBRAW_CBLACK_SIZE - 6) {
            m_rows = rows;
            m_cols = cols;
        }
    }
    // Whether the level of a column repeats every four columns.
    bool RepeatsInFour() const { return m_cols == 0 || 4 % m_cols == 0; }
    unsigned At(int row, int column, int colour) const {
        unsigned level = m_color.black + m_color.cblack[colour & 3];
        if (m_rows != 0)
            level += m_color.cblack[6 + (row % m_rows) * m_cols + column % m_cols];
        return level;
    }

private:
    const libraw_colordata_t& m_color;
    unsigned m_rows = 0;
    unsigned m_cols = 0;
};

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
        // Only a sensor behind a Bayer or X-Trans colour-filter pattern; linear files need a
        // different hand-over.
        const bool mosaic = data.idata.filters >= 1000 || data.idata.filters == 9;
        if (!mosaic || data.idata.colors != 3)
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
        return Fill(
            page,
            [&] {
                // Every byte of every row is written by the fill.
                return raster.Allocate(m_width, m_height, PixelLayout::Rgba64, /*cleared=*/false);
            },
            [&](int y) { return raster.Row(y); });
    }

    // Rows of 64 bits need no padding, so each is written once, where the host reads it.
    std::int32_t DecodePacked(int page, PackedDib& dib) override {
        return Fill(
            page, [&] { return dib.Allocate(m_width, m_height, PixelLayout::Rgba64); },
            [&](int y) { return dib.Row(y); });
    }

    const PlugInRawInfo* RawInfo() const override { return m_described ? &m_info : nullptr; }

private:
    // Unpacks the sensor image, allocates the picture and writes every row of it at rowAt(y)
    // (top-down), the black level subtracted, then describes the shot.
    template <class AllocateRows, class RowAt>
    std::int32_t Fill(int page, const AllocateRows& allocate, const RowAt& rowAt) {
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
        const std::int32_t allocated = allocate();
        if (allocated != kModuleOk)
            return allocated;
        const BlackLevels black(data.color);
        // Bayer colours repeat every two columns (the rotated Fuji layout aside), so with a
        // black pattern of at most four columns a row is one pattern of four.
        const bool fourColumns =
            data.idata.filters >= 1000 && m_raw->is_fuji_rotated() == 0 && black.RepeatsInFour();
        // The lowest level subtracted anywhere: the white level is measured from it. Bands of
        // rows go to threads of their own, each keeping its own lowest level.
        const auto band = [&](int first, int end) {
            unsigned lowest = ~0u;
            for (int y = first; y < end; ++y) {
                const std::uint16_t* in =
                    sensor + pitch * (y + data.sizes.top_margin) + data.sizes.left_margin;
                std::uint8_t* out = rowAt(y);
                if (fourColumns) {
                    SensorRowPattern pattern;
                    for (int j = 0; j < 4; ++j) {
                        const int colour = m_raw->COLOR(y, j);
                        pattern.level[j] = black.At(y, j, colour);
                        pattern.channel[j] = Channel(colour);
                        if (j < m_width)
                            lowest = std::min(lowest, pattern.level[j]);
                    }
                    SensorRow(pattern, in, m_width, out);
                    continue;
                }
                for (int x = 0; x < m_width; ++x) {
                    const int colour = m_raw->COLOR(y, x);
                    const unsigned level = black.At(y, x, colour);
                    lowest = std::min(lowest, level);
                    std::uint16_t pixel[4] = {0, 0, 0, 0xFFFF};
                    pixel[Channel(colour)] =
                        static_cast<std::uint16_t>(in[x] > level ? in[x] - level : 0);
                    std::memcpy(out + 8 * x, pixel, 8);
                }
            }
            return lowest;
        };
        const unsigned lowest = ForRowBands(m_height, band);
        Describe(lowest);
        return kModuleOk;
    }

    // LibRaw's second green (3) goes into the green channel.
    static int Channel(int colour) { return colour == 3 ? 1 : std::clamp(colour, 0, 2); }

    void Describe(unsigned black) {
        const auto& data = m_raw->imgdata;
        m_info = PlugInRawInfo{};
        m_info.flags = kRawInfoDevelopText | kRawInfoCamera | kRawInfoOrientation |
                       kRawInfoValues1856 | kRawInfoRenderParams;
        m_developText = kEmptyDevelopText;
        m_info.developText = m_developText.c_str();
        DescribeBalance();
        DescribeLevels(black);
        CopyText(m_info.make, data.idata.make);
        CopyText(m_info.model, data.idata.model);
        Orientation(data.sizes.flip, m_info.sensorRotation, m_info.sensorFlip);
        DescribeRendering(black);
        m_info.renderParams = &m_render;
        m_described = true;
    }

    // The as-shot balance against green, and the same balance scaled to its largest for the
    // demosaic; a balance LibRaw cannot give (zero or not finite) is left out, and the demosaic
    // then balances nothing.
    void DescribeBalance() {
        const float* cam = m_raw->imgdata.color.cam_mul;
        float m[4] = {cam[0], cam[1], cam[2], cam[3] > 0 ? cam[3] : cam[1]};
        bool usable = true;
        for (const float v : m)
            usable = usable && std::isfinite(v) && v > 0;
        std::fill(std::begin(m_info.demosaicFactors), std::end(m_info.demosaicFactors), 1.0);
        if (!usable)
            return;
        const float green = m[1];
        const float largest = *std::max_element(std::begin(m), std::end(m));
        for (int c = 0; c < 4; ++c) {
            m_info.multipliers[c] = m[c] / green;
            m_info.demosaicFactors[c] = static_cast<double>(m[c]) / largest;
        }
        m_info.flags |= kRawInfoMultipliers;
    }

    void DescribeLevels(unsigned black) {
        const auto& data = m_raw->imgdata;
        const unsigned maximum = data.color.maximum;
        if (maximum <= black || maximum > 0xFFFF)
            return; // levels LibRaw cannot give: the develop gets no white to divide by
        const std::int32_t pattern = data.idata.filters == 9 ? kFilterPatternXTrans : PatternWord();
        const std::int32_t shot[8] = {
            1, 0, data.idata.colors, static_cast<std::int32_t>(maximum - black), pattern, 1, 1, -1};
        std::copy(std::begin(shot), std::end(shot), m_info.shotValues);
        m_info.flags |= kRawInfoShotValues | kRawInfoDemosaicFactors;
    }

    // LibRaw's second green (3) is handed over in the green channel, so the word calls it green:
    // the demosaic stages leave colour 3, a plane of its own, uninterpolated.
    static int PatternColour(int colour) { return (colour & 3) == 3 ? 1 : colour & 3; }

    // The pattern of the DIB's rows: storage row s is the picture's row height - 1 - s.
    std::int32_t PatternWord() const {
        std::uint32_t word = 0;
        for (int s = 0; s < 8; ++s) {
            const int row = ((m_height - 1 - s) % 8 + 8) % 8;
            for (int column = 0; column < 2; ++column)
                word |= static_cast<std::uint32_t>(PatternColour(m_raw->COLOR(row, column)))
                        << (2 * (2 * s + column));
        }
        return static_cast<std::int32_t>(word);
    }

    void DescribeRendering(unsigned black) {
        const auto& color = m_raw->imgdata.color;
        const int planes = m_raw->imgdata.idata.colors;
        m_render = PlugInRawRenderParams{};
        if (color.maximum > black)
            m_render.profileWhiteLevel = static_cast<std::int32_t>(color.maximum - black);
        if (m_dng) {
            const libraw_dng_color_t* lights = color.dng_color;
            DescribeLight(lights[0], planes, m_render.illuminant1, m_render.colorMatrix1,
                          m_render.forwardMatrix1, m_render.calibration1);
            DescribeLight(lights[1], planes, m_render.illuminant2, m_render.colorMatrix2,
                          m_render.forwardMatrix2, m_render.calibration2);
            if (m_render.colorMatrix1.rows == 0 && m_render.colorMatrix2.rows != 0) {
                // A profile's first matrix is the one it must have.
                std::swap(m_render.colorMatrix1, m_render.colorMatrix2);
                std::swap(m_render.forwardMatrix1, m_render.forwardMatrix2);
                std::swap(m_render.calibration1, m_render.calibration2);
                std::swap(m_render.illuminant1, m_render.illuminant2);
            }
            // LibRaw marks an absent BaselineExposure with -999.
            const float baseline = color.dng_levels.baseline_exposure;
            if (std::isfinite(baseline) && baseline > -999.0f)
                m_render.baselineExposure = baseline;
            m_render.warp = ReadDngWarp(m_data, m_size);
        } else if (Fill(m_render.colorMatrix1, &color.cam_xyz[0][0], planes, 3)) {
            m_render.illuminant1 = 21; // D65
        }
    }

    // LibRaw keeps no record of which tags were there (its parsed-field words stay 0 here), so
    // a matrix counts when it holds a value: an absent tag leaves it zero.
    static void DescribeLight(const libraw_dng_color_t& light, int planes,
                              std::uint32_t& illuminant, PlugInRawMatrix& colour,
                              PlugInRawMatrix& forward, PlugInRawMatrix& calibration) {
        if (!Fill(colour, &light.colormatrix[0][0], planes, 3))
            return;
        illuminant = light.illuminant;
        Fill(forward, &light.forwardmatrix[0][0], 3, planes, 4);
        Fill(calibration, &light.calibration[0][0], planes, planes, 4);
    }

    // rows x cols of a LibRaw matrix whose rows are `stride` floats apart; a matrix that is all
    // zero or has a value that is not finite is left out (false).
    static bool Fill(PlugInRawMatrix& out, const float* values, int rows, int cols,
                     int stride = 3) {
        PlugInRawMatrix m{};
        m.rows = static_cast<std::uint32_t>(rows);
        m.cols = static_cast<std::uint32_t>(cols);
        bool nonZero = false;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const float v = values[r * stride + c];
                if (!std::isfinite(v))
                    return false;
                nonZero = nonZero || v != 0;
                m.values[r][c] = v;
            }
        if (!nonZero)
            return false;
        out = m;
        return true;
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
    PlugInRawRenderParams m_render{};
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
