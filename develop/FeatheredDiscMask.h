// FeatheredDiscMask: a square grey image holding a filled disc with a soft edge, the stamp of a
// round brush, kept for the next request of the same size and depth.
#pragma once

#include "imaging/DIBPtr.h"

class FeatheredDiscMask {
public:
    // The disc of the given diameter on a square of side diameter + 2 x feather, white (255, or
    // 65535 at a bit count of 16) where the truncated distance of a pixel from the centre
    // (side / 2, rows from the top) is below diameter / 2, blurred by feather when it is
    // positive. The cached image when diameter, feather and depth are those of the last one;
    // empty (and the cache unchanged) when the image cannot be made or blurred.
    CDIBPtr GetMask(int diameter, int feather, int bitCount);
    // The brush stamp of a stroke, at a sample depth of 8 or 16.
    CDIBPtr GetStamp(int diameter, int feather, int depth) {
        return GetMask(diameter, feather, depth);
    }

private:
    CDIBPtr mask;
    int diameter = 0;
    int feather = 0;
};
