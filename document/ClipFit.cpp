/*
 * Computes a picture's zoom and centred position on the canvas from sizes alone, so equal sizes
 * give equal placement wherever it is called.
 */
#include "document/ClipFit.h"

#include "document/GeometryHelpers.h"
#include "document/TMedia.h"

#include <algorithm>

namespace {

// Has to equal the default denominator in FitScale, since just the numerator is written.
constexpr int kScaleDenominator = 10000;

} // namespace

FitScale ComputeFitScale(SIZE image, SIZE box, int fitMode, SIZE display) {
    FitScale fit;
    const float W = static_cast<float>(display.cx);
    const float H = static_cast<float>(display.cy);
    const float w = static_cast<float>(image.cx);
    const float h = static_cast<float>(image.cy);
    if (image.cx > 0 && image.cy > 0) {
        bool scaled = true;
        float ratio = 1.0f;
        if (fitMode == kFitInsideOrGrow) {
            // A 3840 x 1080 picture on a 1920 x 1080 display gives min(0.5, 1), so numerator 5000,
            // shown size 1920 x 540 and offset (0, 270). In the next branch one smaller side is
            // enough, so the ratio may also shrink the picture.
            if (box.cx >= display.cx || box.cy >= display.cy)
                ratio = std::min(W / w, H / h);
            else if (image.cx < box.cx || image.cy < box.cy)
                ratio = std::min(static_cast<float>(box.cx) / w, static_cast<float>(box.cy) / h);
            else
                scaled = false;
        } else {
            // The same picture gives max(0.5, 1) here: it keeps its size and its offset is (-960,
            // 0), cropping both sides.
            ratio = std::max(W / w, H / h);
        }
        if (scaled)
            fit.numerator = static_cast<int>(ratio * static_cast<float>(kScaleDenominator));
    }
    const int shownWidth = MulDiv(image.cx, fit.numerator, fit.denominator);
    const int shownHeight = MulDiv(image.cy, fit.numerator, fit.denominator);
    fit.offset = POINT{(display.cx - shownWidth) / 2, (display.cy - shownHeight) / 2};
    return fit;
}

FitScale FitStillOnCanvas(const CTMedia& clip, SIZE image, SIZE canvas) {
    const std::uint64_t media = clip.GetMediaSize();
    return ComputeFitScale(image, SIZE{PackedLow(media), PackedHigh(media)}, kFitInsideOrGrow,
                           canvas);
}
