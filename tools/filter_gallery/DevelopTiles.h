// The gallery's tiles of the develop's tone and colour preparations: the local level maps and
// the advanced colour tables, which the develop processor reads rather than runs.
#pragma once

#include "imaging/DIBPtr.h"

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, CDIBPtr>> DevelopTiles(const CDIBPtr& card);

// The final looks of a development: the 21 photo looks, add colour, the gradient map, and the
// denoise effect on a noisy copy of the card, dehaze on a hazy copy and skin tune on a portrait.
std::vector<std::pair<std::string, CDIBPtr>> FinalLookTiles(const CDIBPtr& card);

// The develop processor's own stages: the card as an RGGB sensor mosaic and demosaiced by the
// demosaic stage, the vignette step, and plots of the lighting curves (brightening white,
// darkening orange, factors 1 to 6 bottom to top) for sliders, equaliser and automatic modes.
std::vector<std::pair<std::string, CDIBPtr>> DevelopProcessorTiles(const CDIBPtr& card);

// The develop geometry stage on the card: straighten with its crop, perspective, a manual lens
// correction, a RAW sensor's orientation, and a clone and a heal stroke.
std::vector<std::pair<std::string, CDIBPtr>> DevelopGeometryTiles(const CDIBPtr& card);
