// The gallery's tiles of the develop's tone and colour preparations: the local level maps and
// the advanced colour tables, which the develop processor reads rather than runs.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, CDIBPtr>> DevelopTiles(const CDIBPtr& card);
