// The pixel helpers of the clone-heal stage: the gain-and-power conversion of RAW data into
// the working image and back, and the clipping of a clone's moved source rectangle.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"

#include <array>

// A new 64-bit image whose sample k is round(((sample k x gains[k]) / 65535)^power x 65535),
// every rounding to the nearest even of a float, held to 0..65535; M's processing flags kept.
// Empty for any other depth.
CDIBPtr ApplyGainAndPower(const CDIBPtr& input, const std::array<double, 4>& gains, double power);
// In place: sample k becomes round((sample / 65535)^power x 65535 x gains[k]), held to
// 0..65535. False (nothing changed) for an image that is not 64-bit.
bool ApplyPowerAndGain(const CDIBPtr& image, const std::array<double, 4>& gains, double power);
// box moved by source - target, cut to a width x height image (right and bottom exclusive);
// the amounts cut off at the left and top go to cutOff, which the caller zeroes. False when
// the moved box lies wholly outside.
bool ClipMovedRect(const RECT& box, POINT source, POINT target, int width, int height, RECT& out,
                   POINT& cutOff);
