// Failure injection for the engine's calls that cannot fail on a CPU device but whose failure
// paths callers must handle (out of memory, an unsupported device, a lost target).
#pragma once

#include "platform/win/WinTypes.h"

enum class D2DFailurePoint {
    CreateBitmap,    // ID2D1DeviceContext::CreateBitmap
    CreateD3DDevice, // D3D11CreateDevice with a hardware or unknown driver
    EndDraw,         // ID2D1DeviceContext::EndDraw
    Count
};

// The next count calls at that point fail with result (count 0 clears the hook).
void SetD2DFailureHook(D2DFailurePoint point, HRESULT result, int count);
// Consumes one armed failure: S_OK when none is armed.
HRESULT TakeD2DFailure(D2DFailurePoint point);

// Whether device contexts made on a device of a hardware (or unknown) driver have 16-bit unorm
// buffer precision; WARP devices always have it. On by default; tests turn it off so that the
// software fallback for such images can run.
void SetD2DHardwarePrecision16(BOOL supported);
bool HardwarePrecision16Supported();
