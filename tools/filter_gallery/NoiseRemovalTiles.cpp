/*
 * Makes two sets of labelled pictures from a test card. One adds repeatable noise to the card and
 * runs the caller's filter on it with two settings; the other reduces the card to a luma plane,
 * builds a five-level pyramid from it, shows the levels and then collapses them. Planes of 8 bits
 * pass through Picture, which draws them into new 24-bit images.
 */
#include "tools/filter_gallery/NoiseRemovalTiles.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/HybridNoiseRemoval.h"
#include "imaging/ImagePyramid.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/PyramidNoiseRemoval.h"

#include <algorithm>
#include <cstdint>

namespace {

using Tiles = std::vector<std::pair<std::string, CDIBPtr>>;

// The card at 24 bits with grain of up to +-28 on every sample and one pixel in 40 turned
// black or white.
CDIBPtr NoisyCard(const CDIBPtr& card) {
    const CDIBPtr noisy = ConvertDIB(card, PF_BGR24);
    std::uint32_t s = 12345;
    // A linear congruential generator that relies on unsigned wrap at 32 bits. The shift drops the
    // lowest bits, which repeat after short periods in such a generator. With the fixed seed, the
    // noise is the same in every run for a card of the same size.
    const auto next = [&] { return (s = s * 1664525u + 1013904223u) >> 8; };
    for (int y = 0; y < noisy->GetHeight(); ++y) {
        BYTE* row = noisy->GetRow(y);
        for (int x = 0; x < noisy->GetWidth(); ++x) {
            BYTE* p = row + 3 * x;
            if (next() % 40 == 0) {
                std::fill(p, p + 3, BYTE(next() % 2 ? 255 : 0));
                continue;
            }
            // The remainder 0 to 56 becomes -28 to 28. It is cast to int before the subtraction,
            // as an unsigned value would wrap below zero. A sample of 250 with +28 gives 278 and
            // is clamped to 255.
            for (int c = 0; c < 3; ++c)
                p[c] = BYTE(std::clamp(int(p[c]) + int(next() % 57) - 28, 0, 255));
        }
    }
    return noisy;
}

// A 24-bit picture of an 8-bit plane; band-pass samples are stretched about their offset.
CDIBPtr Picture(const CDIBPtr& plane, bool bandPass) {
    const CDIBPtr out = GetDIBFactory()->GetDIB(plane->GetWidth(), plane->GetHeight(), 24, 0,
                                                nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < plane->GetHeight(); ++y)
        for (int x = 0; x < plane->GetWidth(); ++x) {
            const int v = plane->GetRow(y)[x];
            // 127 stands for no difference. A sample of 137 is shown as 167, while 95 gives -1 and
            // is clamped to 0, so differences beyond about 32 steps saturate.
            const BYTE shown = BYTE(bandPass ? std::clamp(127 + 4 * (v - 127), 0, 255) : v);
            std::fill(out->GetRow(y) + 3 * x, out->GetRow(y) + 3 * x + 3, shown);
        }
    return out;
}

CDIBPtr LumaOf(const CDIBPtr& card) {
    const CDIBPtr bgr = ConvertDIB(card, PF_BGR24);
    const CDIBPtr luma = GetDIBFactory()->GetGrayDIB(bgr->GetWidth(), bgr->GetHeight(), nullptr);
    for (int y = 0; y < bgr->GetHeight(); ++y)
        for (int x = 0; x < bgr->GetWidth(); ++x) {
            const BYTE* p = bgr->GetRow(y) + 3 * x;
            // The weights for blue, green and red sum to 256, so the shift by 8 leaves a grey
            // pixel at its own value and white at 255.
            luma->GetRow(y)[x] = BYTE((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
        }
    return luma;
}

} // namespace

Tiles NoiseRemovalTiles(int kind, CImageFilter& filter, const CDIBPtr& card) {
    Tiles tiles;
    const CDIBPtr noisy = NoisyCard(card);
    if (kind == CHybridNoiseRemoval::kKind) {
        tiles.emplace_back("input of both noise removals: grain and specks", noisy);
        CHybridNoiseRemovalParams p;
        p.windowSize = 10;
        p.lumaTolerance = 0.8;
        p.chromaTolerance = 0.8;
        tiles.emplace_back("hybrid noise removal, window 10", filter.Run(noisy, p));
        p.windowSize = 4;
        p.lumaTolerance = 3;
        p.chromaTolerance = 3;
        tiles.emplace_back("hybrid noise removal, window 4, wide tolerance", filter.Run(noisy, p));
    } else if (kind == CPyramidNoiseRemoval::kKind) {
        CPyramidNoiseRemovalParams p;
        for (int k = 0; k < 4; ++k) {
            // Over the four levels the second value falls 14, 11, 8, 5, and the third is 0.8 at k
            // = 0 and 0.4 after that; the chroma settings are alike on all four.
            p.lumaLevels[std::size_t(k)] = {1, 14.0 - 3 * k, k == 0 ? 0.8 : 0.4, 0, 0.12, 2, 1};
            p.chromaLevels[std::size_t(k)] = {1, 18, 0.6, 0, 0.2, 2, 2};
        }
        tiles.emplace_back("pyramid noise removal", filter.Run(noisy, p));
        p.resolution = 0.5;
        tiles.emplace_back("pyramid noise removal, resolution 0.5", filter.Run(noisy, p));
    }
    return tiles;
}

Tiles PyramidTiles(const CDIBPtr& card) {
    Tiles tiles;
    const CDIBPtr luma = LumaOf(card);
    CImagePyramid pyramid;
    if (!pyramid.Build(luma->GetBitmapInfo()->bmiHeader, luma->GetBits(), 5, nullptr, nullptr, 0,
                       1)) {
        // A failed build still yields one labelled tile, with a null picture, so callers must
        // accept a null image.
        tiles.emplace_back("image pyramid", CDIBPtr());
        return tiles;
    }
    for (int k = 0; k < 5; ++k) {
        const CDIBPtr level = pyramid.GetLevel(k);
        // Levels 0 to 3 hold differences and are stretched; level 4 is the low-pass remainder and
        // is shown as it is.
        const bool band = k < 4;
        tiles.emplace_back("pyramid level " + std::to_string(k) + " (" +
                               std::to_string(level->GetWidth()) + " x " +
                               std::to_string(level->GetHeight()) +
                               (band ? ", band-pass x 4)" : ", low-pass)"),
                           Picture(level, band));
    }
    const CDIBPtr collapsed = pyramid.Collapse(nullptr, nullptr, 0, 1);
    tiles.emplace_back("pyramid collapsed again",
                       collapsed ? Picture(collapsed, false) : collapsed);
    return tiles;
}
