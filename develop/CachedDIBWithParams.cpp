/*
 * Keeps one intermediate image together with its input and a list of settings, and hands it back
 * while a later request brings the same input and settings. Each derived class chooses through
 * KeysOf which settings count, so a change to a setting outside that list still hits. Set fills
 * the record, Hits compares against it, and Get returns the shared image or, in the noise-removed
 * class, a duplicate.
 */
#include "develop/CachedDIBWithParams.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

void CCachedDIBWithParams::Set(const CDIBPtr& image, const CPyramidNLMDenoiseParams* params,
                               const CDIBPtr& input) {
    if (!params)
        return;
    m_image = image;
    // Holding the input keeps it alive, so a new image cannot take its address and pass for it in
    // Hits.
    m_input = input;
    m_inputSize = input ? input->GetSize() : SIZE{};
    m_keys = KeysOf(*params);
}

bool CCachedDIBWithParams::Hits(const CPyramidNLMDenoiseParams* params,
                                const CDIBPtr& input) const {
    if (!params || !m_image || !input || m_input.IsDifferent(input))
        return false;
    const SIZE size = input->GetSize();
    return size.cx == m_inputSize.cx && size.cy == m_inputSize.cy && KeysOf(*params) == m_keys;
}

CDIBPtr CCachedDIBWithParams::Get(const CPyramidNLMDenoiseParams* params,
                                  const CDIBPtr& input) const {
    return Hits(params, input) ? m_image : CDIBPtr();
}

void CCachedDIBWithParams::Reset() {
    // The list keeps its length but is zeroed; after this Hits misses because the image is empty,
    // not because of the keys.
    m_keys.assign(m_keys.size(), 0.0);
    m_image.DropRef();
    m_input.DropRef();
    m_inputSize = SIZE{};
}

std::vector<double>
CCachedDIBWithParamsDetailPreserve::KeysOf(const CPyramidNLMDenoiseParams& p) const {
    return {p.lumaStrength, p.colorAmount, p.colorStrength, p.reductionFactor};
}

CDIBPtr CCachedDIBWithParamsNoiseRemoved::Get(const CPyramidNLMDenoiseParams* params,
                                              const CDIBPtr& input) const {
    if (!Hits(params, input))
        return CDIBPtr();
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    return factory ? factory->Duplicate(m_image) : CDIBPtr();
}

std::vector<double>
CCachedDIBWithParamsNoiseRemoved::KeysOf(const CPyramidNLMDenoiseParams& p) const {
    return {p.lumaStrength, p.lumaAmount, p.colorAmount, p.colorStrength, p.reductionFactor};
}

std::vector<double>
CCachedDIBWithParamsPreserveDetailMask::KeysOf(const CPyramidNLMDenoiseParams& p) const {
    return {p.preserveDetail, p.preserveDetailThreshold, p.reductionFactor};
}
