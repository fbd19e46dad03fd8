// The develop processor's tone and colour stage on the card: exposure, levels and contrast,
// fill light, a white-balance shift, saturation, cross process, split tone, tone curves and
// lighting, each alone, and several together on a 16-bit copy.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, CDIBPtr>> ToneColorTiles(const CDIBPtr& card);
