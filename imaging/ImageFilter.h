// CImageFilter: the base of the CPU image filters. Run is the public entry: it converts an
// input the filter cannot read (when the parameters allow it), calls the kind's Apply and
// hands back its result, or an empty handle when the filter fails or is cancelled.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/FilterParams.h"
#include "platform/win/Rect.h"

#include <vector>

class CImageFilter {
public:
    CImageFilter() = default;
    CImageFilter(const CImageFilter&) = delete;
    CImageFilter& operator=(const CImageFilter&) = delete;
    virtual ~CImageFilter() = default;

    virtual void SetKeepCache(bool) {}
    // The kind's work: true with the result set, false on failure or cancellation.
    virtual bool Apply(CDIBPtr& result, const CDIBPtr& input, CFilterParams& params) = 0;
    virtual bool ApplyAccelerated(CDIBPtr& result, const CDIBPtr& input, CFilterParams& params);
    virtual bool IsFormatSupported(int code) const;
    virtual int GetKind() const { return 0; }
    virtual int SupportsBanding() const { return 0; }
    virtual int HasSeparateOutput() const { return 0; }
    virtual SIZE GetOutputSize(const CDIBPtr& input) const;
    virtual UINT GetNameStringId() const { return 8134; }
    virtual void ReleaseIntermediateResults() {}
    virtual int UsesAcceleration() const { return 0; }
    virtual bool SupportsHighBitDepth() const;
    virtual int GetBandOverlap() const { return m_bandOverlap; }
    virtual int GetThreadCap() const { return m_threadCap; }
    // The input converted to the nearest supported format; empty when there is none.
    virtual CDIBPtr ConvertToSupportedFormat(const CDIBPtr& input) const;

    static bool Run(CImageFilter& filter, CDIBPtr& output, const CDIBPtr& input,
                    CFilterParams& params);

protected:
    std::vector<int> m_formats{40};
    int m_bandOverlap = 0;
    int m_threadCap = -1;
};
