// The gallery's tiles of the last tone pass of a development (clarity, soft focus, the
// post-crop vignette, the clipping marks and a shown local mask) and of the variable blur.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, CDIBPtr>> TuningBlurTiles(const CDIBPtr& card);
