// LayerRenderState and LayerRenderContext: what a layer answers about its placement, and what
// the renderer hands a layer when it asks for its bitmaps.
#pragma once

#include "document/TimeStamp.h"
#include "platform/d2d/D2DTypes.h"
#include "platform/win/Rect.h"

#include <memory>

class CDirect2DContextWrapper;
struct IDWriteFactory;
struct ID2D1Bitmap1;

struct LayerRenderState {
    D2D1_MATRIX_4X4_F matrix = D2D1::IdentityMatrix4x4();
    // Percent.
    int opacity = 100;
    // In pixels of the layer's image.
    RECT crop{0, 0, 0, 0};
};

// Built by the renderer for one frame; nothing in it is owned by the layers.
struct LayerRenderContext {
    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    IDWriteFactory* writeFactory = nullptr;
    SIZE outputSize{0, 0};
    // The frame composed so far beneath the layer being asked, or null.
    ID2D1Bitmap1* composed = nullptr;
    float viewScale = 1.0f;
    POINT viewOffset{0, 0};
    CTimeStamp time;
    // Set to 1 by a layer whose bitmap was put on the GPU for this call (the renderer hands such
    // bitmaps back afterwards); null when the caller does not want to know.
    int* uploadFlag = nullptr;
};
