// Five small filters of the kind table: CSolarize (inverts the pixels on one side of a
// brightness threshold), CThreshold (black and white, or black and colour, by brightness),
// CEmboss (relief shading from a light direction), CCrosshatch (a fixed 5 x 5 convolution) and
// COilPaint (the most frequent brightness class of a window, with an optional colour boost).
#pragma once

#include "imaging/ImageFilter.h"

#include <tuple>
#include <vector>

// Defaults of our choosing for the records.
class CSolarizeParams : public CFilterParamsOf<CSolarizeParams> {
public:
    auto Fields() const { return std::tie(threshold, invertAbove); }

    int threshold = 128; // used held to 0 .. 255
    int invertAbove = 1; // non-zero: brighter pixels are inverted, else darker ones
};

class CThresholdParams : public CFilterParamsOf<CThresholdParams> {
public:
    auto Fields() const { return std::tie(threshold, keepColor); }

    int threshold = 128;
    int keepColor = 0; // non-zero: pixels above the threshold keep their value
};

class CEmbossParams : public CFilterParamsOf<CEmbossParams> {
public:
    auto Fields() const { return std::tie(azimuth, elevation, depth, restoreFormat); }

    int azimuth = 135;     // degrees
    int elevation = 45;    // degrees
    int depth = 3;         // the normal's height is 1530 / max(depth, 1)
    int restoreFormat = 1; // 1: the result goes back to the input's format, else stays gray
};

class COilPaintParams : public CFilterParamsOf<COilPaintParams> {
public:
    auto Fields() const { return std::tie(radius, levels, colorBoost); }

    int radius = 3;
    int levels = 16; // brightness classes
    int colorBoost = 0;
};

// Only progress and progressUser are read.
class CCrosshatchParams : public CFilterParamsOf<CCrosshatchParams> {
public:
    auto Fields() const { return std::tie(); }
};

class CSolarize : public CImageFilter {
public:
    static constexpr int kKind = 11;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8168; }
    int SupportsBanding() const override { return 1; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CCrosshatch : public CImageFilter {
public:
    static constexpr int kKind = 12;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8144; }
    int SupportsBanding() const override { return 1; }
    int GetBandOverlap(int, const CFilterParams&) const override { return 3; }
    // CConvolve with Kernel() and the record's progress.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    static const std::vector<int>& Kernel();
};

class CEmboss : public CImageFilter {
public:
    static constexpr int kKind = 13;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8150; }
    int SupportsBanding() const override { return 1; }
    int GetBandOverlap(int, const CFilterParams&) const override { return 3; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CThreshold : public CImageFilter {
public:
    static constexpr int kKind = 14;
    CThreshold() { supportedFormats.push_back(72); }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8170; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class COilPaint : public CImageFilter {
public:
    static constexpr int kKind = 17;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8156; }
    int SupportsBanding() const override { return 1; }
    // The record's radius.
    int GetBandOverlap(int height, const CFilterParams& params) const override;
    // The boost wraps each channel modulo 256, so a boosted bright channel can turn dark.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};
