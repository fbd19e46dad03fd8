// The cached intermediate images of pyramid noise removal: an image kept with the settings that
// produced it and the input it was made from. A request hits only for the same input image (by
// identity and size) and settings equal after widening to double; anything else misses, so a
// reused filter never hands out another image's result.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/DevelopFilterParams.h"
#include "platform/win/WinTypes.h"

#include <vector>

class CCachedDIBWithParams {
public:
    CCachedDIBWithParams() = default;
    CCachedDIBWithParams(const CCachedDIBWithParams&) = delete;
    CCachedDIBWithParams& operator=(const CCachedDIBWithParams&) = delete;
    virtual ~CCachedDIBWithParams() = default;

    // Keeps a shared reference to image with the record's key values and the input; no record
    // changes nothing.
    virtual void Set(const CDIBPtr& image, const CPyramidNLMDenoiseParams* params,
                     const CDIBPtr& input);
    // The kept image for the same input and key values; empty otherwise or without a record.
    virtual CDIBPtr Get(const CPyramidNLMDenoiseParams* params, const CDIBPtr& input) const;
    // Forgets the image, the input and the key values.
    virtual void Reset();

protected:
    virtual std::vector<double> KeysOf(const CPyramidNLMDenoiseParams& params) const = 0;
    bool Hits(const CPyramidNLMDenoiseParams* params, const CDIBPtr& input) const;

    CDIBPtr m_image;
    CDIBPtr m_input;
    SIZE m_inputSize{};
    std::vector<double> m_keys;
};

// Keyed by luma strength, colour amount, colour strength and scale.
class CCachedDIBWithParamsDetailPreserve final : public CCachedDIBWithParams {
protected:
    std::vector<double> KeysOf(const CPyramidNLMDenoiseParams& params) const override;
};

// Keyed by luma strength, luma amount, colour amount, colour strength and scale; a hit is a
// deep copy, since the caller may change it.
class CCachedDIBWithParamsNoiseRemoved final : public CCachedDIBWithParams {
public:
    CDIBPtr Get(const CPyramidNLMDenoiseParams* params, const CDIBPtr& input) const override;

protected:
    std::vector<double> KeysOf(const CPyramidNLMDenoiseParams& params) const override;
};

// Keyed by preserve detail, its threshold and scale.
class CCachedDIBWithParamsPreserveDetailMask final : public CCachedDIBWithParams {
protected:
    std::vector<double> KeysOf(const CPyramidNLMDenoiseParams& params) const override;
};
