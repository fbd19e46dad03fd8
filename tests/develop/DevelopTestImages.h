// Pictures of the develop stage tests: reproducible busy pixels of any depth, and an image's
// pixel bytes row by row for comparing two results.
#pragma once

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

#include <random>
#include <vector>

// Gradients with noise; a 64-bit picture has full alpha.
inline CDIBPtr BusyPicture(int width, int height, int bits, unsigned seed, DWORD flags = 0) {
    CreateDIBFactory();
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, flags);
    std::mt19937 random(seed);
    const int bytes = width * bits / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bytes; ++x)
            dib->GetRow(y)[x] = BYTE((x * 7 + y * 5) % 160 + random() % 90);
    if (bits == 64)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<WORD*>(dib->GetRow(y))[4 * x + 3] = 0xFFFF;
    return dib;
}

inline std::vector<BYTE> PixelBytes(const CDIBPtr& dib) {
    std::vector<BYTE> out;
    for (int r = 0; r < dib->GetHeight(); ++r)
        out.insert(out.end(), dib->GetRow(r),
                   dib->GetRow(r) + std::size_t(dib->GetWidth()) * (dib->GetBitCount() / 8));
    return out;
}
