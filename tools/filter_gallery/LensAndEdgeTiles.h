// The convolution, edge, tone and relief and lens-correction tiles of the filter sheet.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageFilter.h"

#include <string>
#include <utility>
#include <vector>

// Labelled results of filter (of kind) on card; empty for a kind of another family. Kind 22's
// tiles are made on a copy of the card with a purple fringe along its edges, and end with the
// edge detector, which has no kind of its own.
std::vector<std::pair<std::string, CDIBPtr>> LensAndEdgeTiles(int kind, CImageFilter& filter,
                                                              const CDIBPtr& card);
