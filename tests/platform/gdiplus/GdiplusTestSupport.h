// Shared pieces of the drawing-layer tests: the offscreen application and pixel probes.
#pragma once

#include "platform/gdiplus/Gdiplus.h"
#include "platform/mfc/TestSupport.h"

#include <gtest/gtest.h>

class GdiplusTest : public ::testing::Test {
protected:
    void SetUp() override { rf::mfc::test::EnsureApplication(); }
};

// The premultiplied 0xAARRGGBB value of one pixel.
inline DWORD RawPixel(Gdiplus::Bitmap& bitmap, int x, int y) {
    Gdiplus::Rect one(x, y, 1, 1);
    Gdiplus::BitmapData data;
    if (bitmap.LockBits(&one, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data) !=
        Gdiplus::Ok)
        return 0xDEADBEEF;
    const DWORD value = *static_cast<const DWORD*>(data.Scan0);
    bitmap.UnlockBits(&data);
    return value;
}

inline int Alpha(DWORD p) {
    return int(p >> 24);
}
inline int Red(DWORD p) {
    return int((p >> 16) & 0xff);
}
inline int Green(DWORD p) {
    return int((p >> 8) & 0xff);
}
inline int Blue(DWORD p) {
    return int(p & 0xff);
}
