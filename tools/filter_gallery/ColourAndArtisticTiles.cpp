/*
 * Runs the filter it is handed with a few fixed settings and returns the results as labelled
 * images. The kind number picks a case, and the case fills the parameter type that belongs to that
 * filter, so kind and filter have to match. Three helpers cover distortions, colour changes and
 * stylising; the entry point at the end tries them in that order and stops at the first that
 * returns tiles. A kind that none of them handles gives an empty list, by which a caller can tell
 * that it must look elsewhere.
 */
#include "tools/filter_gallery/ColourAndArtisticTiles.h"

#include "imaging/Colorize.h"
#include "imaging/ColourAdjustmentFilters.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DistortionEffects.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/StylisingFilters.h"

namespace {

using Tiles = std::vector<std::pair<std::string, CDIBPtr>>;

// The card with a sprinkle of bright and dark single pixels, for the median.
CDIBPtr Speckled(const CDIBPtr& card) {
    // a copy, so that the card itself stays as it is
    CDIBPtr speckled = GetDIBFactory()->Duplicate(ConvertDIB(card, PF_BGR24));
    if (!speckled)
        return speckled;
    // The fixed seed puts the speckles in the same places on every run, so that sheets of two runs
    // can be compared.
    unsigned s = 7;
    for (int y = 0; y < speckled->GetHeight(); ++y)
        for (int x = 0; x < speckled->GetWidth(); ++x) {
            // The product is meant to overflow: unsigned arithmetic wraps, which keeps the
            // sequence well defined.
            s = s * 1664525u + 1013904223u;
            // The top byte is below 12 in about 12 of 256 draws, so near 5 % of the pixels become
            // speckles, and bit 8 of the same draw picks white or black. The first draw from seed
            // 7 is 1025555898, whose top byte is 61, so the first pixel stays as it is.
            if ((s >> 24) < 12) {
                BYTE* p = speckled->GetRow(y) + 3 * x;
                p[0] = p[1] = p[2] = (s >> 8) & 1 ? 255 : 0;
            }
        }
    return speckled;
}

// Each case reuses one parameter object, so a setting that is not assigned again carries over to
// the next tile. A run with an empty result still adds its tile; the list is therefore empty only
// when the kind has no case here.
Tiles Distortions(int kind, CImageFilter& filter, const CDIBPtr& card) {
    Tiles tiles;
    const auto add = [&](const std::string& label, CFilterParams& p, const CDIBPtr& in) {
        tiles.emplace_back(label, filter.Run(in, p));
    };
    switch (kind) {
    case CSwirl::kKind: {
        CSwirlParams p;
        p.angle = 150;
        p.radius = 400;
        add("swirl 150 steps, radius 400", p, card);
        // The radius of 400 still holds from the first swirl.
        p.angle = -80;
        p.displaceY = 0;
        p.keepOutside = 0;
        p.backgroundColor = RGB(40, 60, 120);
        add("swirl -80, horizontal only, background", p, card);
        break;
    }
    case CBulge::kKind: {
        CBulgeParams p;
        p.strength = 1000;
        add("bulge 1000 (inflate), bilinear", p, card);
        p.strength = -1000;
        p.interpolation = 2;
        add("bulge -1000 (pinch), bicubic", p, card);
        break;
    }
    case CRipple::kKind: {
        CRippleParams p;
        add("ripple (record defaults)", p, card);
        // With both displacements at zero the picture stays in place, which leaves the shading to
        // be seen alone.
        p.displaceX = p.displaceY = 0;
        p.shading = 60;
        add("ripple shading only", p, card);
        break;
    }
    case CRadialWaves::kKind: {
        CRadialWavesParams p;
        p.amplitude = 600;
        p.wavelength = 488;
        p.shading = 60;
        add("radial waves 12, shaded", p, card);
        break;
    }
    case CShear::kKind: {
        CShearParams p;
        p.slope = 100;
        p.backgroundColor = RGB(40, 60, 120);
        add("shear 100, rows", p, card);
        // The background colour set for the rows also serves the columns.
        p.vertical = 1;
        p.slope = -60;
        p.pivot = 300;
        p.interpolation = 2;
        add("shear -60, columns, pivot 300", p, card);
        break;
    }
    default:
        break;
    }
    return tiles;
}

Tiles Colours(int kind, CImageFilter& filter, const CDIBPtr& card) {
    Tiles tiles;
    const auto add = [&](const std::string& label, CFilterParams& p, const CDIBPtr& in) {
        tiles.emplace_back(label, filter.Run(in, p));
    };
    switch (kind) {
    case CColorize::kKind: {
        CColorizeParams p;
        add("colorize (sepia defaults)", p, card);
        p.hue = 60;
        p.saturation = 90;
        add("colorize hue 60, saturation 90", p, card);
        break;
    }
    case CHSL::kKind: {
        CHSLParams p;
        p.hueShift = 33;
        add("HSL hue +33", p, card);
        // The hue goes back to 0, or the second tile would mix the first tile's shift into its own
        // two changes.
        p.hueShift = 0;
        p.saturationShift = -60;
        p.lightnessShift = 15;
        add("HSL saturation -60, lightness +15", p, card);
        break;
    }
    case CRGB::kKind: {
        CRGBParams p;
        p.redGain = 60;
        p.blueGain = -50;
        add("RGB gains red +60, blue -50", p, card);
        break;
    }
    case CChannelMixer::kKind: {
        CChannelMixerParams p;
        add("channel mixer 30/11/59 (gray)", p, card);
        // All three weights and the offset are replaced, so nothing of the gray mix from the
        // defaults is left.
        p.redWeight = 90;
        p.blueWeight = 0;
        p.greenWeight = 30;
        p.offset = -20;
        add("channel mixer red-heavy, offset -20", p, card);
        break;
    }
    case CSaturation::kKind: {
        CSaturationParams p;
        p.saturationAmount = 80;
        add("saturation +80", p, card);
        p.saturationAmount = -70;
        add("saturation -70", p, card);
        break;
    }
    case CSplitTone::kKind: {
        CSplitToneParams p;
        add("split tone blue shadows, warm highlights", p, card);
        p.balance = -30;
        p.shadowHue = 300;
        p.highlightHue = 90;
        add("split tone magenta / yellow-green, balance -30", p, card);
        break;
    }
    case CPosterize::kKind: {
        CPosterizeParams p;
        add("posterize 4 levels", p, card);
        p.levels = 2;
        add("posterize 2 levels", p, card);
        break;
    }
    default:
        break;
    }
    return tiles;
}

// On the opaque 24-bit card, so that the colours they paint are seen.
Tiles Stylising(int kind, CImageFilter& filter, const CDIBPtr& card32) {
    Tiles tiles;
    const CDIBPtr card = ConvertDIB(card32, PF_BGR24);
    const auto add = [&](const std::string& label, CFilterParams& p, const CDIBPtr& in) {
        tiles.emplace_back(label, filter.Run(in, p));
    };
    switch (kind) {
    case CMedian::kKind: {
        const CDIBPtr speckled = Speckled(card32);
        // The speckled input goes on the sheet before the two results, as they can only be judged
        // against it.
        tiles.emplace_back("median input: card with speckles", speckled);
        CMedianParams p;
        add("median square", p, speckled);
        p.medianShape = 2;
        add("median diagonal cross", p, speckled);
        break;
    }
    case CAntialiasAroundCircle::kKind: {
        CAntialiasAroundCircleParams p;
        p.outsideColor = RGB(40, 60, 120);
        add("antialias around circle", p, card);
        break;
    }
    case CScatteredTiles::kKind: {
        CScatteredTilesParams p;
        p.tileGapColor = RGB(230, 230, 230);
        add("scattered tiles (defaults)", p, card);
        // Only the gap colour carries over from the first tile.
        p.squareTiles = 0;
        p.tileWidth = 900;
        p.tileHeight = 350;
        p.scatter = 150;
        p.seed = 9;
        add("scattered tiles wide, scatter 150", p, card);
        break;
    }
    case CWeave::kKind: {
        CWeaveParams p;
        add("weave (defaults)", p, card);
        p.strandWidth = 150;
        p.gapWidth = 150;
        p.weaveGapColor = RGB(90, 50, 20);
        add("weave wide strands, brown gaps", p, card);
        break;
    }
    default:
        break;
    }
    return tiles;
}

} // namespace

// The order of the three calls does not change the result as long as no kind has a case in two
// helpers. Each call starts from an empty list, so tiles of different families never mix.
std::vector<std::pair<std::string, CDIBPtr>> ColourAndArtisticTiles(int kind, CImageFilter& filter,
                                                                    const CDIBPtr& card) {
    Tiles tiles = Distortions(kind, filter, card);
    if (tiles.empty())
        tiles = Colours(kind, filter, card);
    if (tiles.empty())
        tiles = Stylising(kind, filter, card);
    return tiles;
}
