// Add colour: a photo tinted toward one solid colour. CAddColor is the filter, which draws the
// single-shader effect CD2DEffectAddSolidColor over the image; it has no CPU path. Run it through
// CImageFilter::Run.
#pragma once

#include "effects/D2DCustomEffect.h"
#include "imaging/DevelopFilterParams.h"
#include "imaging/ImageFilter.h"

// The tint effect: properties Red, Green, Blue and Alpha (floats clamped to [0, 1]) form the
// kernel's 16-byte constant buffer; the kernel moves each colour toward (Red, Green, Blue) by
// Alpha and keeps the pixel's alpha.
class CD2DEffectAddSolidColor final : public CD2DCustomEffect<CD2DEffectAddSolidColor> {
public:
    static constexpr CLSID kClassId = MakeGuid("DEC21293-69F0-4B90-9025-1BAC7BA5F832");
    static constexpr GUID kShaderId = MakeGuid("31936BC8-FCDB-4159-92AD-35A21F7DC79C");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectAddSolidColor.cso";
    static const wchar_t* const kXml;
    static constexpr D2DEffectSlot kSlots[] = {
        {L"Red", 0}, {L"Green", 1}, {L"Blue", 2}, {L"Alpha", 3}};
    enum : UINT32 { PropRed = 0, PropGreen, PropBlue, PropAlpha };
};

class CAddColor : public CImageFilter {
public:
    static constexpr int kKind = 68;
    // The share of the colour the filter asks for; the develop settings' opacity blends further.
    static constexpr float kAlpha = 0.3f;

    CAddColor();

    // The tinted image, of the input's size and format (48 or 296); empty when the drawing
    // fails.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8226; }
};
