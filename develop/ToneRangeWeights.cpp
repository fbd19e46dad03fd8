/*
 * Fills six weight curves from a four-number key. Build keeps the last key beside the curves and
 * returns early when the same key comes again; otherwise it sizes the curves and runs Bells twice,
 * with divisor 1 and then divisor 3. Both runs borrow one scratch buffer for the bell at the
 * bright end.
 */
#include "develop/ToneRangeWeights.h"

#include "imaging/PixelMath.h"

#include <algorithm>
#include <new>

namespace {

// The bells divided by divisor: the one at the shadows and the larger of the two bells at the ends
// of the range.
void Bells(const ToneRangeWeights::Key& key, double divisor, int n, std::vector<float>& shadows,
           std::vector<float>& extremes, std::vector<float>& midtones,
           std::vector<float>& scratch) {
    const float levels = float(n);
    const float shadowHeight = float(key[2] * 0.01 / divisor);
    const float extremeHeight = float(key[3] * 0.01 / divisor);
    const float shadowSigma = float(key[0] * 0.2);
    const float extremeSigma = float(key[1] * 0.2);
    FillGaussianCurve(0.054f * levels, 0.0f, shadowHeight, shadowSigma, shadows.data(), n);
    FillGaussianCurve(0.001f * levels, 0.0f, extremeHeight, extremeSigma, extremes.data(), n);
    FillGaussianCurve(0.999f * levels, 0.0f, extremeHeight, extremeSigma, scratch.data(), n);
    for (int i = 0; i < n; ++i) {
        // Taking the larger value instead of the sum keeps the overlap of the two bells no higher
        // than the taller one.
        extremes[i] = std::max(extremes[i], scratch[i]);
        midtones[i] = 1.0f - std::max(shadows[i], extremes[i]);
    }
}

} // namespace

int ToneRangeWeights::Build(const Key& key, int n) {
    if (!m_key) {
        m_key.reset(new (std::nothrow) Key{50, 50, 85, 85});
        if (!m_key)
            return 0;
    }
    // The record starts as 50, 50, 85, 85, so a first call with that very key would match before
    // anything was built. Empty curves tell the two cases apart; an n of 0 or less leaves them
    // empty.
    const bool built = !Shadows.empty() && !Extremes.empty() && !Midtones.empty() &&
                       !ShadowsThird.empty() && !ExtremesThird.empty() && !MidtonesThird.empty();
    if (*m_key == key && built)
        return 1;
    const std::size_t size = std::size_t(std::max(n, 0));
    for (std::vector<float>* curve :
         {&Shadows, &Extremes, &Midtones, &ShadowsThird, &ExtremesThird, &MidtonesThird})
        curve->resize(size);
    std::vector<float> scratch(size);
    Bells(key, 1.0, int(size), Shadows, Extremes, Midtones, scratch);
    Bells(key, 3.0, int(size), ShadowsThird, ExtremesThird, MidtonesThird, scratch);
    *m_key = key;
    return 1;
}
