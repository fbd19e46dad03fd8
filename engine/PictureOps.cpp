/*
 * Sizes, turns and scales 32-bit pictures whose rows lie bottom-up in memory. FitInto only
 * computes a size, while Rotated and Scaled leave their source untouched and give back a
 * reference, empty on failure, that callers must check.
 */
#include "engine/PictureOps.h"

#include "engine/FfmpegHolders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QorVE::impl {

// Shrinks to fit and keeps the proportions, but never enlarges: 1920 x 1080 in a box of 1280 x
// 1280 becomes 1280 x 720. A side that would round to nothing stays 1, as for 4000 x 1 in 100 x
// 100.
PictureSize FitInto(PictureSize source, PictureSize box) {
    if (box.width <= 0 || box.height <= 0 || source.width <= 0 || source.height <= 0)
        return source;
    if (source.width <= box.width && source.height <= box.height)
        return source;
    const double s = std::min(static_cast<double>(box.width) / source.width,
                              static_cast<double>(box.height) / source.height);
    return {std::max(1, static_cast<int>(std::lround(source.width * s))),
            std::max(1, static_cast<int>(std::lround(source.height * s)))};
}

ComPtr<PictureSample> Rotated(PictureSample* picture, int degrees) {
    if (!picture)
        return {};
    // For any other angle, 0 included, the result is the same picture and not a copy, so writing
    // to it changes the source.
    if (degrees != 90 && degrees != 180 && degrees != 270)
        return ComPtr<PictureSample>(picture);
    const int w = picture->Width();
    const int h = picture->Height();
    const bool swap = degrees != 180;
    ComPtr<PictureSample> out = PictureSample::Create(swap ? h : w, swap ? w : h);
    if (!out)
        return {};
    // Whole pixels are moved as 32-bit values. Rows are stepped by width alone, which relies on
    // pictures without padding between rows.
    const auto* src = reinterpret_cast<const uint32_t*>(picture->Pixels());
    auto* dst = reinterpret_cast<uint32_t*>(out->Pixels());
    const int ow = out->Width();
    const int oh = out->Height();
    // Worked in top-down coordinates: memory row r is image row h - 1 - r.
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = src + static_cast<size_t>(h - 1 - y) * w;
        for (int x = 0; x < w; ++x) {
            int nx = x;
            int ny = y;
            // Clockwise: in a 3 x 2 picture the top left pixel (0, 0) goes to (1, 0), the top
            // right of the 2 x 3 result.
            if (degrees == 90) {
                nx = h - 1 - y;
                ny = x;
            } else if (degrees == 180) {
                nx = w - 1 - x;
                ny = h - 1 - y;
            } else {
                // Here the same pixel goes to (0, 2), the bottom left.
                nx = y;
                ny = w - 1 - x;
            }
            dst[static_cast<size_t>(oh - 1 - ny) * ow + nx] = row[x];
        }
    }
    out->SetTime(picture->TimeSeconds(), picture->Time());
    return out;
}

// Unlike Rotated, this does not carry the source's time over to the result.
ComPtr<PictureSample> Scaled(QorVEMediaSample* picture, int width, int height) {
    // The pitch test also turns away negative pitches, so the code below can step through memory
    // upwards.
    if (!picture || picture->Kind() != kSampleKindPicture || picture->BitsPerPixel() != 32 ||
        picture->Width() < 1 || picture->Height() < 1 || picture->Pitch() < picture->Width() * 4)
        return {};
    // May stay uncleared because both ways below fill the whole picture before it is returned.
    ComPtr<PictureSample> out = PictureSample::CreateUncleared(width, height);
    if (!out)
        return {};
    // Same size needs no scaler, but the two pitches may differ, so the copy goes row by row.
    if (width == picture->Width() && height == picture->Height()) {
        for (int y = 0; y < height; ++y)
            std::memcpy(out->Pixels() + static_cast<size_t>(y) * out->Pitch(),
                        picture->Pixels() + static_cast<size_t>(y) * picture->Pitch(),
                        static_cast<size_t>(width) * 4);
        return out;
    }
    SwsPtr sws(sws_getContext(picture->Width(), picture->Height(), AV_PIX_FMT_BGRA, width, height,
                              AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws)
        return {};
    const uint8_t* src[4] = {picture->Pixels(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {picture->Pitch(), 0, 0, 0};
    uint8_t* dst[4] = {out->Pixels(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {out->Pitch(), 0, 0, 0};
    // Both bottom-up, so rows map one to one without flipping. Unpadded rows are safe here:
    // top-down in memory, a row's overrun lands in the next one before it is written, and the
    // scaler writes its last rows without vector stores.
    if (sws_scale(sws.get(), src, srcStride, 0, picture->Height(), dst, dstStride) <= 0)
        return {};
    return out;
}

} // namespace QorVE::impl
