/*
 * Runs one image filter over a test card with several sets of parameters and returns the labelled
 * results. The switch on kind picks the record type; the add lambda hands the record to the
 * caller's filter and appends the outcome, so tiles keep the order of the calls. The
 * lens-correction case also draws a fringed input and ends with an edge detector of its own.
 */
#include "tools/filter_gallery/LensAndEdgeTiles.h"

#include "imaging/Convolution.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DistortionCorrection.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/ToneReliefFilters.h"

namespace {

using Tiles = std::vector<std::pair<std::string, CDIBPtr>>;

// White bars on a dark ground, each with the purple halo three pixels wide that lenses leave
// along strong edges; the size of the card.
CDIBPtr Fringed(const CDIBPtr& card) {
    const int w = card->GetWidth(), h = card->GetHeight();
    CDIBPtr out = GetDIBFactory()->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    if (!out)
        return out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pattern repeats every 32 pixels across and 64 down. In row 0, column 0 is
            // ground, column 8 is halo and column 12 is bar.
            const int column = x % 32, row = y % 64;
            const bool bar = (column >= 10 && column < 22) || (row >= 26 && row < 38);
            // The halo ranges span the bars too, so bar is ruled out first: at column 8, row 30
            // the horizontal bar wins and the pixel stays white.
            const bool halo = !bar && ((column >= 7 && column < 25) || (row >= 23 && row < 41));
            BYTE* p = out->GetRow(y) + 3 * x;
            p[0] = bar ? 250 : halo ? 200 : 25; // blue, green, red
            p[1] = bar ? 250 : halo ? 40 : 25;
            p[2] = bar ? 250 : halo ? 160 : 25;
        }
    return out;
}

} // namespace

// The parameter record is chosen by kind alone, so kind must be the one that belongs to filter.
std::vector<std::pair<std::string, CDIBPtr>> LensAndEdgeTiles(int kind, CImageFilter& filter,
                                                              const CDIBPtr& card) {
    Tiles tiles;
    // The record comes by reference and outlives the call, so a field set for one tile still holds
    // for the next unless the case assigns a fresh record.
    const auto add = [&](const std::string& label, CFilterParams& p, const CDIBPtr& in) {
        tiles.emplace_back(label, filter.Run(in, p));
    };
    switch (kind) {
    case CSobel::kKind: {
        CEdgeDetectParams p; // a record without fields: Sobel reads only the base ones
        add("Sobel edges", p, card);
        break;
    }
    case CConvolve::kKind: {
        CConvolveParams p;
        add("convolve: default kernel (Laplacian cross)", p, card);
        p.kernel = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        add("convolve: 5 x 5 box", p, card);
        // These nine weights sum to 0, so a flat area convolves to 0 and the bias lifts it to mid
        // grey.
        p.kernel = {-1, -1, 0, -1, 0, 1, 0, 1, 1};
        p.bias = 128;
        add("convolve: diagonal relief, bias 128", p, card);
        break;
    }
    case CSolarize::kKind: {
        CSolarizeParams p;
        add("solarize above 128", p, card);
        p.invertAbove = 0;
        p.threshold = 90;
        add("solarize below 90", p, card);
        break;
    }
    case CCrosshatch::kKind: {
        CCrosshatchParams p;
        add("crosshatch", p, card);
        break;
    }
    case CEmboss::kKind: {
        CEmbossParams p;
        add("emboss 135 / 45, depth 3", p, card);
        p.azimuth = 300;
        p.elevation = 20;
        p.depth = 1;
        p.restoreFormat = 0;
        add("emboss 300 / 20, depth 1, gray", p, card);
        break;
    }
    case CThreshold::kKind: {
        CThresholdParams p;
        add("threshold 128", p, card);
        p.keepColor = 1;
        p.threshold = 100;
        add("threshold 100, keep colour", p, card);
        break;
    }
    case COilPaint::kKind: {
        COilPaintParams p;
        add("oil paint radius 3, 16 levels", p, card);
        p.radius = 5;
        p.levels = 8;
        p.colorBoost = 3;
        add("oil paint radius 5, 8 levels, boost 3", p, card);
        break;
    }
    case CDistortionCorrection::kKind: {
        CDistortionCorrectionParams p;
        p.amount = 60;
        add("lens: cubic 60", p, card);
        p.amountMode = 1;
        p.amount = 25;
        p.backgroundColor = RGB(40, 60, 120);
        add("lens: cubic -25, background", p, card);
        // Amount, mode and background colour carry over from the tile before, so the two pictures
        // differ by this switch alone.
        p.keepSourceOutside = 1;
        add("lens: cubic -25, source kept outside", p, card);
        p = CDistortionCorrectionParams();
        p.amount = 60;
        p.amountMode = 2;
        p.zoom = 80;
        p.smoothEdges = 1;
        add("lens: arctangent 60, zoom 80, smooth edges", p, card);
        // A fresh record drops the mode, zoom and edge smoothing, which would otherwise mix with
        // the colour shifts.
        p = CDistortionCorrectionParams();
        p.redCyanShift = 400;
        p.blueYellowShift = -400;
        add("lens: red and blue scaled apart (400)", p, card);
        const CDIBPtr fringed = Fringed(card);
        tiles.emplace_back("purple fringes (input)", fringed);
        p = CDistortionCorrectionParams();
        p.defringeStrength = 10;
        p.defringeRadius = 2;
        add("fringes suppressed (strength 10, radius 2)", p, fringed);
        CEdgeDetect detect;
        CEdgeDetectParams e;
        tiles.emplace_back("edge detection (Laplacian, no kind)", detect.Run(card, e));
        break;
    }
    default:
        break;
    }
    return tiles;
}
