/*
 * Draws a hard-edged white disc on a black square, softens it with a Gaussian blur and keeps the
 * result for repeat requests. A request is first compared with the cached stamp; otherwise the
 * square is sized, filled in parallel rows and blurred. The cache fields change only after all of
 * that has worked, so a failed request leaves the earlier stamp usable.
 */
#include "develop/FeatheredDiscMask.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/GaussianBlur.h"
#include "imaging/ImageFilter.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <climits>
#include <cmath>

namespace {

template <class Sample>
void FillDisc(CDIB& image, int radius, Sample white) {
    const int side = image.GetWidth(), centre = side / 2;
    rfpar::ForEach(0, side, 8, [&](int row) {
        auto* out = reinterpret_cast<Sample*>(image.GetRow(row));
        // Storage rows run from the bottom up, so the row is turned into one counted from the top.
        const int dy = (side - 1 - row) - centre;
        for (int x = 0; x < side; ++x) {
            const int dx = x - centre;
            // With radius 3, offset (2, 2) gives 2.83, cut to 2, and is white; offset (3, 0) gives
            // 3 and stays black.
            const int distance = int(std::sqrt(float(dx * dx + dy * dy)));
            out[x] = distance < radius ? white : Sample(0);
        }
    });
}

} // namespace

CDIBPtr FeatheredDiscMask::GetMask(int diameterWanted, int featherWanted, int bitCount) {
    if (mask && diameterWanted == diameter && featherWanted == feather &&
        mask->GetBitCount() == bitCount)
        return mask;
    // Summed in 64 bits so that large arguments cannot wrap before the range check; diameter 20
    // with feather 5 gives 30.
    const long long side = (long long)diameterWanted + 2LL * featherWanted;
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (side <= 0 || side > INT_MAX || !factory ||
        !IsOutputSizeAllowed(int(side), int(side), bitCount == 16 ? 16 : 8)) {
        LogWarning("develop", "disc mask: no %lld-pixel square for diameter %d, feather %d", side,
                   diameterWanted, featherWanted);
        return CDIBPtr();
    }
    const bool wide = bitCount == 16;
    CDIBPtr made = wide ? factory->GetDIB(int(side), int(side), 16, 0, nullptr, nullptr, TRUE, 0)
                        : factory->GetGrayDIB(int(side), int(side), nullptr);
    if (!made) {
        LogError("develop", "disc mask: no %lldx%lld grey image", side, side);
        return CDIBPtr();
    }
    const int radius = diameterWanted / 2;
    if (wide)
        FillDisc<WORD>(made.Deref(), radius, WORD(65535));
    else
        FillDisc<BYTE>(made.Deref(), radius, BYTE(255));
    if (featherWanted > 0) {
        CGaussianBlur blur;
        CGaussianBlurParams params;
        params.radius = float(featherWanted);
        made = blur.Run(made, params);
        if (!made) {
            LogWarning("develop", "disc mask: the feather blur failed");
            return CDIBPtr();
        }
    }
    mask = made;
    diameter = diameterWanted;
    feather = featherWanted;
    return mask;
}
