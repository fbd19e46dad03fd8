// The gallery's tiles of the adjustment layers' pixel effects (hue shift, remove colour,
// vignette, emboss), drawn over the card into 8-bit targets as an adjustment layer draws them.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, CDIBPtr>> AdjustmentEffectTiles(const CDIBPtr& card);
