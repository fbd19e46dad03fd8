// The gallery's tiles of the RAW colour rendering stage: the card taken as the linear planes of
// a camera with crosstalk, rendered by the stage with its default settings and a few looks.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, CDIBPtr>> RenderColorTiles(const CDIBPtr& card);
