// The gallery's tiles of the colour and artistic filters of the kind table: distortion effects,
// colorize, colour adjustments, median and stylising filters.
#pragma once

#include "imaging/ImageFilter.h"

#include <string>
#include <utility>
#include <vector>

// Labelled results of filter (of kind) on card with representative settings; empty for a kind
// of another family.
std::vector<std::pair<std::string, CDIBPtr>> ColourAndArtisticTiles(int kind, CImageFilter& filter,
                                                                    const CDIBPtr& card);
