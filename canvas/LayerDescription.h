// LayerDescription: what a scene builder hands the scene for one layer.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"

#include <memory>

class CTElement;

struct LayerDescription {
    // A LayerKind; 0 after a reset.
    int kind = 0;
    CDIBPtr image;
    int zoomNumerator = 1;
    int zoomDenominator = 1;
    // The picture's top-left corner on the canvas.
    POINT offset{0, 0};
    std::shared_ptr<CTElement> element;
};

// Back to kind 0, no image, zoom 1/1, offset (0, 0), no element.
void ResetFrameHolder(LayerDescription& description);
// The starting state a scene builder gives a layer before it describes the clip: the same.
inline void InitLayerDescription(LayerDescription& description) {
    ResetFrameHolder(description);
}
