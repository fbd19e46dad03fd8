/*
 * Builds each RGB space's pair of matrices from four chromaticities. The base constructor does all
 * the arithmetic, and the derived classes only supply primaries and a white. Each Get constructs
 * its space on the first call, which C++ guards against concurrent callers, and returns that same
 * object afterwards.
 */
#include "develop/dng/DngColorSpace.h"

namespace {

// The matrix whose columns are the primaries' XYZ, scaled so that RGB (1, 1, 1) is the white.
dng_matrix PrimariesToXYZ(const dng_xy_coord& red, const dng_xy_coord& green,
                          const dng_xy_coord& blue, const dng_xy_coord& white) {
    dng_matrix p(3, 3);
    const dng_xy_coord primaries[3] = {red, green, blue};
    for (std::uint32_t c = 0; c < 3; ++c) {
        const dng_vector xyz = XYtoXYZ(primaries[c]);
        for (std::uint32_t r = 0; r < 3; ++r)
            p[r][c] = xyz[r];
    }
    // Solves p * scale = white, so the scaled columns add up to the white. The length each
    // primary's XYZ came with cancels out: a doubled column gets half the factor.
    const dng_vector scale = Invert(p) * XYtoXYZ(white);
    return p * scale.AsDiagonal();
}

} // namespace

// The inverse reads fMatrixToPCS, which works because members initialise in declaration order;
// keep that order in the class.
dng_color_space::dng_color_space(const dng_xy_coord& red, const dng_xy_coord& green,
                                 const dng_xy_coord& blue, const dng_xy_coord& white)
    : fMatrixToPCS(MapWhiteMatrix(white, PCStoXY()) * PrimariesToXYZ(red, green, blue, white)),
      fMatrixFromPCS(Invert(fMatrixToPCS)) {}

dng_space_sRGB::dng_space_sRGB()
    : dng_color_space({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, D65_xy_coord()) {}

const dng_color_space& dng_space_sRGB::Get() {
    static const dng_space_sRGB space;
    return space;
}

dng_space_AdobeRGB::dng_space_AdobeRGB()
    : dng_color_space({0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, D65_xy_coord()) {}

const dng_color_space& dng_space_AdobeRGB::Get() {
    static const dng_space_AdobeRGB space;
    return space;
}

dng_space_ColorMatch::dng_space_ColorMatch()
    : dng_color_space({0.630, 0.340}, {0.295, 0.605}, {0.150, 0.075}, D50_xy_coord()) {}

const dng_color_space& dng_space_ColorMatch::Get() {
    static const dng_space_ColorMatch space;
    return space;
}

dng_space_ProPhoto::dng_space_ProPhoto()
    : dng_color_space({0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, D50_xy_coord()) {}

const dng_color_space& dng_space_ProPhoto::Get() {
    static const dng_space_ProPhoto space;
    return space;
}
