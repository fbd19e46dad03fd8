// The gallery's tiles of the unsharp mask: a softened card sharpened with several settings, with
// local sharpness and its overlay, with edge masking and its shown weight, and on the streaming
// 64-bit path.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

class CImageFilter;

// Empty for every other kind than the unsharp mask's.
std::vector<std::pair<std::string, CDIBPtr>> SharpeningTiles(int kind, CImageFilter& filter,
                                                             const CDIBPtr& card);
