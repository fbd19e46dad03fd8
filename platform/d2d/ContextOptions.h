// Per-context switches of the CPU engine that have no counterpart in the interfaces.
#pragma once

#include "platform/d2d/D2DInterfaces.h"

// Turns a buffer precision of one context off or on again (16-bit unorm is the only switchable
// one), so that the paths for contexts without it can run. E_INVALIDARG for other precisions.
HRESULT SetD2DBufferPrecisionSupport(ID2D1DeviceContext* context, D2D1_BUFFER_PRECISION precision,
                                     BOOL supported);
// Turns the engine's fused 8-bit drawing paths off or on for the whole process; they give the
// same pixels as the general paths, which stay reachable for comparison.
void SetD2DFastPaths(BOOL enabled);
