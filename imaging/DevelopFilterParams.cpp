/*
 * Compares the filter records whose rules go beyond a plain field tie, and resets one record. The
 * comparisons join their tests with && or return early, so a failed test skips the later ones.
 * Only the records' own fields are looked at; the base class part is not compared here.
 */
#include "imaging/DevelopFilterParams.h"

#include <cmath>
#include <cstring>

void CVignetteCorrectionParams::Reset() {
    // A fresh record supplies the values, so the header's initialisers stay the one source.
    const CVignetteCorrectionParams defaults;
    radius = defaults.radius;
    strength = defaults.strength;
    levelCount = defaults.levelCount;
    skipToneTables = defaults.skipToneTables;
    regionRect = defaults.regionRect;
    imageSize = defaults.imageSize;
}

bool CDevelopTuningPartIIIParams::SameFields(const CDevelopTuningPartIIIParams& o) const {
    return recordfields::AllSame(Fields(), o.Fields()) && colorMatrix == o.colorMatrix;
}

// The gains are compared as bytes, so 0.0 and -0.0 count as different.
bool CDemosaikParams::SameFields(const CDemosaikParams& o) const {
    return cfaPattern == o.cfaPattern && layoutFlag == o.layoutFlag &&
           interpolation == o.interpolation && reductionA == o.reductionA &&
           reductionB == o.reductionB && colorCount == o.colorCount && applyGains == o.applyGains &&
           std::memcmp(channelGains.data(), o.channelGains.data(), sizeof channelGains) == 0;
}

bool CDNGLensCorrectionParams::SameFields(const CDNGLensCorrectionParams& o) const {
    return recordfields::Same(regionRect, o.regionRect) &&
           recordfields::Same(imageSize, o.imageSize) && warpParams == o.warpParams;
}

bool CRedEyeParams::SameFields(const CRedEyeParams& o) const {
    // Equal sizes must be settled first, because the loop indexes both lists by the same i.
    if (eyePositions.size() != o.eyePositions.size())
        return false;
    for (std::size_t i = 0; i < eyePositions.size(); ++i)
        if (std::fabs(eyePositions[i].x - o.eyePositions[i].x) >= 0.001 ||
            std::fabs(eyePositions[i].y - o.eyePositions[i].y) >= 0.001)
            return false;
    return recordfields::Same(eyeSizes, o.eyeSizes) &&
           recordfields::Same(darkeningAmounts, o.darkeningAmounts);
}
