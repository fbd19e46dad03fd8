#include "engine/BgraConverter.h"

#include "engine/MediaFile.h"
#include "engine/PictureFromYuv.h"
#include "engine/YuvMatrix.h"
#include "platform/win/Log.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstddef>
#include <cstring>

namespace QorVE::impl {
namespace {

// The converters store whole vectors, so a row whose bytes are not a multiple of theirs is
// written past its end: into the row converted before it when rows go bottom-up, and past the
// buffer after the last one either way.
constexpr size_t kConverterStore = 64;

} // namespace

bool BgraConverter::Convert(const AVFrame& picture, const BgraRows& rows) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    // What nearly every decoder gives, at its own size: our own rows, which write no padding to
    // copy out, take a fifth less time than the scaler's and are nearer the exact values.
    // Each picture by its own tags: matrix and range (untagged by its height, as players do).
    const YuvMatrix matrix = MatrixOfFrame(picture);
    const bool fullRange = IsFullRange(picture);
    if (format == AV_PIX_FMT_YUV420P && !fullRange && rows.width == picture.width &&
        rows.height == picture.height) {
        PictureFromYuv(picture.data, picture.linesize, rows.width, rows.height, rows.top, rows.step,
                       matrix);
        return true;
    }
    sws_.reset(sws_getCachedContext(sws_.release(), picture.width, picture.height, format,
                                    rows.width, rows.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr));
    if (!sws_) {
        LogError("engine", "convert a %dx%d %s picture to %dx%d BGRA: no conversion context",
                 picture.width, picture.height, av_get_pix_fmt_name(format), rows.width,
                 rows.height);
        return false;
    }
    // Set only when the context reads otherwise: it rebuilds the scaler's tables. RGB sources
    // ignore it, and the output table is unused for RGB.
    const int* wanted = SwsCoefficientsOf(matrix);
    int *table = nullptr, *inverse = nullptr;
    int sourceFull = 0, targetFull = 0, brightness = 0, contrast = 0, saturation = 0;
    const bool known =
        sws_getColorspaceDetails(sws_.get(), &inverse, &sourceFull, &table, &targetFull,
                                 &brightness, &contrast, &saturation) >= 0;
    if (!known || sourceFull != (fullRange ? 1 : 0) || !inverse ||
        std::memcmp(inverse, wanted, 4 * sizeof(int)) != 0)
        sws_setColorspaceDetails(sws_.get(), wanted, fullRange ? 1 : 0, wanted, 1, 0, 1 << 16,
                                 1 << 16);
    const size_t rowBytes = static_cast<size_t>(rows.width) * 4;
    const bool direct = rowBytes % kConverterStore == 0;
    const size_t pitch = (rowBytes + kConverterStore - 1) / kConverterStore * kConverterStore;
    if (!direct)
        scratch_.resize(pitch * static_cast<size_t>(rows.height) + kConverterStore);
    uint8_t* dst[4] = {direct ? rows.top : scratch_.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {direct ? rows.step : static_cast<int>(pitch), 0, 0, 0};
    const int done =
        sws_scale(sws_.get(), picture.data, picture.linesize, 0, picture.height, dst, dstStride);
    if (done <= 0) {
        LogError("engine", "convert a %dx%d %s picture to %dx%d BGRA: %s", picture.width,
                 picture.height, av_get_pix_fmt_name(format), rows.width, rows.height,
                 done < 0 ? AvErrorText(done).c_str() : "no rows written");
        return false;
    }
    if (!direct)
        for (int y = 0; y < rows.height; ++y)
            std::memcpy(rows.top + static_cast<std::ptrdiff_t>(y) * rows.step,
                        scratch_.data() + static_cast<size_t>(y) * pitch, rowBytes);
    return true;
}

bool BgraConverter::GivesFullAlpha(const AVFrame& picture) {
    const AVPixFmtDescriptor* const described =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    return described && !(described->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL));
}

} // namespace QorVE::impl
