// Start-up and shutdown of the layer. Nothing needs starting here, so both always succeed;
// callers keep them in their places.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

namespace Gdiplus {

struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// UnsupportedGdiplusVersion for a version other than 1 or 2.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

} // namespace Gdiplus
