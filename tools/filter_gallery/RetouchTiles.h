// The gallery's tiles of the develop's retouching: red-eye removal on a drawn face and a heal
// stroke over a blemish on textured skin, each before and after, and the brush stamps.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, CDIBPtr>> RetouchTiles();
