// Four filters of the kind table: CMedian (3 x 3 median in three neighbourhood shapes),
// CAntialiasAroundCircle (keeps a centred disc and fills the rest with a colour, with a
// one-pixel soft edge), CScatteredTiles (cuts the image into tiles and scatters them on a
// coloured ground) and CWeave (the image as woven strands).
#pragma once

#include "imaging/ImageFilter.h"

#include <tuple>

// Defaults of our choosing for the four records.
class CMedianParams : public CFilterParamsOf<CMedianParams> {
public:
    auto Fields() const { return std::tie(medianShape); }

    // 0 the 3 x 3 square, 1 the plus (centre and four direct neighbours), 2 the diagonal cross
    // (centre and four diagonal neighbours); any other value is refused.
    int medianShape = 0;
};

class CAntialiasAroundCircleParams : public CFilterParamsOf<CAntialiasAroundCircleParams> {
public:
    auto Fields() const { return std::tie(outsideColor); }

    COLORREF outsideColor = 0x00FFFFFF;
};

class CScatteredTilesParams : public CFilterParamsOf<CScatteredTilesParams> {
public:
    auto Fields() const {
        return std::tie(tileWidth, tileHeight, squareTiles, scatter, tileGapColor, seed);
    }

    int tileWidth = 400;  // thousandths of a tenth of the diagonal, used limited to 1 .. 1000
    int tileHeight = 400; // likewise
    int squareTiles = 1;  // non-zero: the height follows the width
    int scatter = 80;     // times 0.0003 of the diagonal, used limited to 1 .. 1000
    COLORREF tileGapColor = 0;
    int seed = 1; // used limited to 1 .. 999
};

class CWeaveParams : public CFilterParamsOf<CWeaveParams> {
public:
    auto Fields() const { return std::tie(strandWidth, gapWidth, weaveGapColor); }

    int strandWidth = 60; // thousandths of the shorter side
    int gapWidth = 50;    // times 0.004 of the strand width
    COLORREF weaveGapColor = 0;
};

class CMedian : public CImageFilter {
public:
    static constexpr int kKind = 31;
    CMedian() { supportedFormats = {72, 80, 40, 48}; }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8155; }
    int SupportsBanding() const override { return 1; }
    int UsesSeparateOutput() const override { return 1; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    // The median image, or bandTarget with the band's rows; empty for another record, an
    // unknown shape, a band target of another shape, another bit count, no image or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CAntialiasAroundCircle : public CImageFilter {
public:
    static constexpr int kKind = 32;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8136; }
    int SupportsBanding() const override { return 1; }
    int UsesSeparateOutput() const override { return 1; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CScatteredTiles : public CImageFilter {
public:
    static constexpr int kKind = 34;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8186; }
    // Empty also for an image whose scatter range would exceed 32767 (a diagonal above about
    // 109,000 pixels at the largest scatter).
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CWeave : public CImageFilter {
public:
    static constexpr int kKind = 35;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8193; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};
