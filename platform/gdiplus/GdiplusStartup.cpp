/*
 * Checks the start-up arguments, resets the optional output and hands out a constant token; no
 * state is kept, so shutdown has nothing to release.
 */
#include "platform/gdiplus/GdiplusStartup.h"

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output) {
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1 && input->GdiplusVersion != 2)
        return UnsupportedGdiplusVersion;
    if (output)
        *output = GdiplusStartupOutput{};
    *token = 1;
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

} // namespace Gdiplus
