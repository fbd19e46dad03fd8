// Six per-pixel colour filters: CHSL (hue, saturation and lightness shifts), CRGB (per-channel
// gains), CChannelMixer (a monochrome mix of the three channels), CSaturation (saturation by a
// luminance matrix), CSplitTone (one tint for the shadows, another for the highlights) and
// CPosterize (fewer levels per channel). Each returns a new image of the input's shape; only
// the kind table builds them.
#pragma once

#include "imaging/ImageFilter.h"

#include <array>
#include <tuple>

// Defaults of our choosing for all six records: no change, except split tone and posterize,
// whose neutral settings would make them pointless.
class CHSLParams : public CFilterParamsOf<CHSLParams> {
public:
    auto Fields() const { return std::tie(hueShift, saturationShift, lightnessShift); }

    int hueShift = 0;        // percent of the hue circle
    int saturationShift = 0; // percent
    int lightnessShift = 0;  // percent
};

class CRGBParams : public CFilterParamsOf<CRGBParams> {
public:
    auto Fields() const { return std::tie(redGain, greenGain, blueGain); }

    int redGain = 0; // percent: the factor is 1 + gain / 100
    int greenGain = 0;
    int blueGain = 0;
};

class CChannelMixerParams : public CFilterParamsOf<CChannelMixerParams> {
public:
    auto Fields() const { return std::tie(redWeight, blueWeight, greenWeight, offset); }

    int redWeight = 30; // percent; blue comes before green
    int blueWeight = 11;
    int greenWeight = 59;
    int offset = 0; // added to the mix, in 8-bit units
};

class CSaturationParams : public CFilterParamsOf<CSaturationParams> {
public:
    auto Fields() const { return std::tie(saturationAmount); }

    int saturationAmount = 0; // percent: the factor is 1 + amount / 100
};

class CSplitToneParams : public CFilterParamsOf<CSplitToneParams> {
public:
    auto Fields() const {
        return std::tie(shadowHue, shadowStrength, highlightHue, highlightStrength, balance);
    }

    int shadowHue = 220;        // degrees: blue shadows
    int shadowStrength = 40;    // percent
    int highlightHue = 40;      // degrees: warm highlights
    int highlightStrength = 40; // percent
    int balance = 0;
};

class CPosterizeParams : public CFilterParamsOf<CPosterizeParams> {
public:
    auto Fields() const { return std::tie(levels); }

    int levels = 4; // used limited to 2 .. 255
};

// The 256-entry tables of the gains and of posterize.
std::array<BYTE, 256> RGBGainTable(int gain);
std::array<int, 256> PosterizeTable(int levels);

class CHSL : public CImageFilter {
public:
    static constexpr int kKind = 1;
    CHSL() { supportedFormats = {40, 48}; }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8153; }
    int SupportsBanding() const override { return 1; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CRGB : public CImageFilter {
public:
    static constexpr int kKind = 39;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8163; }
    int SupportsBanding() const override { return 1; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CChannelMixer : public CImageFilter {
public:
    static constexpr int kKind = 26;
    CChannelMixer() { supportedFormats = {40, 296, 48}; }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8139; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CSaturation : public CImageFilter {
public:
    static constexpr int kKind = 29;
    CSaturation() { supportedFormats = {40, 48}; }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8165; }
    int SupportsBanding() const override { return 1; }
    // The fourth sample of 64-bit pixels is left to the framework.
    int SupportsHighBitDepth(const CFilterParams&) const override { return 0; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CSplitTone : public CImageFilter {
public:
    static constexpr int kKind = 43;
    CSplitTone() { supportedFormats = {48, 40}; }
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8200; }
    int SupportsHighBitDepth(const CFilterParams&) const override { return 1; }
    // With both strengths 0 the input handle itself comes back (no copy): a caller that writes
    // into the result writes into its input.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};

class CPosterize : public CImageFilter {
public:
    static constexpr int kKind = 33;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8158; }
    int SupportsBanding() const override { return 1; }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
};
