#include "imaging/ImageFilter.h"

#include "imaging/DIB.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

#include <algorithm>

bool CImageFilter::ApplyAccelerated(CDIBPtr& result, const CDIBPtr&, CFilterParams&) {
    result.Reset();
    return false;
}

bool CImageFilter::IsFormatSupported(int code) const {
    return std::find(m_formats.begin(), m_formats.end(), code) != m_formats.end();
}

SIZE CImageFilter::GetOutputSize(const CDIBPtr& input) const {
    return input ? input->GetSize() : SIZE{0, 0};
}

bool CImageFilter::SupportsHighBitDepth() const {
    return IsFormatSupported(PF_BGRA32) || IsFormatSupported(PF_RGBA64);
}

CDIBPtr CImageFilter::ConvertToSupportedFormat(const CDIBPtr& input) const {
    if (!input || m_formats.empty())
        return CDIBPtr();
    const int code = FindNearestPixelFormat(input->GetPixelFormat(), m_formats.data(),
                                            static_cast<int>(m_formats.size()));
    return code < 0 ? CDIBPtr() : ConvertDIB(input, code);
}

bool CImageFilter::Run(CImageFilter& filter, CDIBPtr& output, const CDIBPtr& input,
                       CFilterParams& params) {
    output.Reset();
    if (!input)
        return false;
    CDIBPtr source = input;
    if (!filter.IsFormatSupported(input->GetPixelFormat())) {
        if (!params.allowFormatConversion)
            return false;
        source = filter.ConvertToSupportedFormat(input);
        if (!source)
            return false;
    }
    CDIBPtr result;
    if (!filter.Apply(result, source, params) || !result)
        return false;
    output = result;
    return true;
}
