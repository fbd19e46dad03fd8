// The RGB colour spaces the develop renders into: linear RGB with its matrices to and from
// the PCS (XYZ, D50). Each matrix is made from the space's primaries and white and adapted to
// D50 by Bradford, once per process; the spaces are immutable singletons any thread may read.
#pragma once

#include "develop/dng/DngXYCoord.h"

class dng_color_space {
public:
    virtual ~dng_color_space() = default;
    dng_color_space(const dng_color_space&) = delete;
    dng_color_space& operator=(const dng_color_space&) = delete;

    // Linear RGB to XYZ D50, and back.
    const dng_matrix& MatrixToPCS() const { return fMatrixToPCS; }
    const dng_matrix& MatrixFromPCS() const { return fMatrixFromPCS; }

protected:
    dng_color_space(const dng_xy_coord& red, const dng_xy_coord& green, const dng_xy_coord& blue,
                    const dng_xy_coord& white);

private:
    dng_matrix fMatrixToPCS;
    dng_matrix fMatrixFromPCS;
};

class dng_space_sRGB final : public dng_color_space {
public:
    static const dng_color_space& Get();

private:
    dng_space_sRGB();
};

class dng_space_AdobeRGB final : public dng_color_space {
public:
    static const dng_color_space& Get();

private:
    dng_space_AdobeRGB();
};

class dng_space_ColorMatch final : public dng_color_space {
public:
    static const dng_color_space& Get();

private:
    dng_space_ColorMatch();
};

class dng_space_ProPhoto final : public dng_color_space {
public:
    static const dng_color_space& Get();

private:
    dng_space_ProPhoto();
};
