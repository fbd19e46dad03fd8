// The built-in effects: composite, blend, scale, 2-D affine transform, Gaussian and directional
// blur, morphology, colour matrix, crop, flood, premultiply, unpremultiply, arithmetic composite
// and border.
#pragma once

#include "platform/d2d/Effect.h"

namespace rfd2d {

// Makes the built-in effect of that class id; false when the id names no built-in effect.
bool MakeBuiltinEffect(REFCLSID classId, ID2D1Factory1* factory, CEffect** effect);

// Separable Gaussian weights for deviation sigma: 2r + 1 taps summing to 1 (r = ceil(3 sigma)).
std::vector<float> GaussianWeights(float sigma);

} // namespace rfd2d
