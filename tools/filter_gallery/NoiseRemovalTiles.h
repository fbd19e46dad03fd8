// The noise-removal tiles of the filter sheet: a noisy card before and after both kinds, and the
// levels of an image pyramid.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageFilter.h"

#include <string>
#include <utility>
#include <vector>

// The tiles of kind 9 or 37 (empty for another kind), run on a noisy copy of the card; kind 9's
// begin with that copy.
std::vector<std::pair<std::string, CDIBPtr>> NoiseRemovalTiles(int kind, CImageFilter& filter,
                                                               const CDIBPtr& card);
// The five levels of the card's luma pyramid (band-pass levels
// with their differences four times as strong) and the collapsed plane.
std::vector<std::pair<std::string, CDIBPtr>> PyramidTiles(const CDIBPtr& card);
