/*
 * Resizes images by sending each request to the engine that fits its method and pixel format.
 * Apply settles the method first: the nearest-neighbour and drawing-engine routes return an output
 * of their own, while the others share one sequence of size guard, output image and engine call. A
 * failure of the drawing engine drops into that sequence. The format queries answer for the method
 * in the record, but Apply does not consult them.
 */
#include "imaging/Resample.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/EdgeAwareResample.h"
#include "imaging/ImagingSwitches.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/d2d/D2DTypes.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "shell/DebugTrace.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// The list, in the order the nearest-format search reads it.
constexpr int kFormats[] = {PF_GRAY8, PF_BGR24, PF_BGRA32, PF_RGBA64};

// A record of another class counts as one with the default method, so the format queries still
// answer for it, while Apply refuses it.
int MethodOf(const CFilterParams& params) {
    const auto* p = dynamic_cast<const CResampleParams*>(&params);
    return p ? p->method : CResampleParams().method;
}

// The bytes per pixel the size guard counts for an input.
int GuardDepth(const CDIB& in) {
    const int code = in.GetPixelFormat();
    if (in.GetBitCount() == 64)
        return 64;
    if (code == PF_GRAY16)
        return 16;
    if (code == PF_BGRA32)
        return 32;
    if (IsGrayPaletteHeader(&in.GetBitmapInfo()->bmiHeader))
        return 8;
    // Paletted colour also counts as three bytes, so for such 8-bit input the guard is stricter
    // than the pixels need.
    return 24;
}

// Rounds to nearest, ties to even, as the float-to-integer conversion does.
int NearestIndex(double position, int size) {
    // With 2 source and 4 target pixels the positions 0, 0.5, 1 and 1.5 round to 0, 0, 1 and 2;
    // the clamp turns that last 2 into index 1.
    const long v = std::lrintf(static_cast<float>(position));
    return static_cast<int>(std::clamp(v, 0L, static_cast<long>(size - 1)));
}

} // namespace

CResample::CResample() {
    supportedFormats.assign(std::begin(kFormats), std::end(kFormats));
    alphaMode = 2;
    threadCap = 2;
}

int CResample::IsFormatSupported(int format, const CFilterParams& params) const {
    if (!CImageFilter::IsFormatSupported(format, params))
        return 0;
    return MethodOf(params) == 7 && (format == PF_GRAY8 || format == PF_BGRA32) ? 0 : 1;
}

SIZE CResample::GetOutputSize(const CDIBPtr&, const CFilterParams& params) const {
    const auto* p = dynamic_cast<const CResampleParams*>(&params);
    return p ? SIZE{p->targetWidth, p->targetHeight} : SIZE{0, 0};
}

int CResample::SupportsHighBitDepth(const CFilterParams& params) const {
    return MethodOf(params) == 7 ? 0 : 1;
}

int CResample::GetMaxThreads() const {
    return threadCap == 1 ? 1 : 2;
}

CDIBPtr CResample::ConvertToSupportedFormat(const CDIBPtr& in, const CFilterParams& params) const {
    if (supportedFormats.empty() || !in)
        return CDIBPtr();
    static constexpr int kColourOnly[] = {PF_BGR24};
    // Switch 93 leaves method 7 a single candidate; at 0 it searches the full list like the other
    // methods.
    const bool colourOnly = MethodOf(params) == 7 && GetImagingSwitch(93) != 0;
    const int* list = colourOnly ? kColourOnly : supportedFormats.data();
    const int count = colourOnly ? 1 : static_cast<int>(supportedFormats.size());
    const int target = FindNearestPixelFormat(in->GetPixelFormat(), list, count);
    if (target < 0)
        return CDIBPtr();
    return ConvertDIB(in, target, nullptr, nullptr, nullptr, 0);
}

CDIBPtr CResample::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* original = dynamic_cast<const CResampleParams*>(&params);
    if (!original || !in)
        return CDIBPtr();
    // Every later step reads and writes the copy; the caller's record stays as it was.
    const std::shared_ptr<CFilterParams> held(params.Clone());
    // The cast relies on Clone returning the class that the dynamic_cast above has confirmed.
    auto& record = static_cast<CResampleParams&>(*held);
    if (record.targetWidth == 0)
        return CDIBPtr();
    const CDIB& src = in.Deref();
    const int format = src.GetPixelFormat();
    // With any other format method 8 keeps its number and goes on to the filtered resampler.
    if (record.method == 8 && format == PF_GRAY8)
        return IP_NearestNeighbor(in, record);
    if (record.method == 9) {
        if (format == PF_BGRA32 || format == PF_RGBA64) {
            CDIBPtr drawn = IP_HighQualityCubicOnGPU(in, record);
            if (drawn)
                return drawn;
            DebugPrint(L"IP_HighQualityCubicOnGPU resampling failed to resize a %d x %d, %d bit "
                       L"image to %d x %d\n",
                       src.GetWidth(), src.GetHeight(), src.GetBitCount(), record.targetWidth,
                       record.targetHeight);
        }
        // Method 9 input that is neither 32- nor 64-bit also arrives here, without having tried
        // the drawing engine.
        record.method = 5;
    }
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    // There is no early return from here on, so currentInput is released at the end after a
    // success, a refusal or a cancel alike.
    currentInput = in;
    CDIBPtr out;
    // Formed in 64 bits because the product can pass the int range: 30000 x 20000 pixels make
    // 1,800,000,000 bytes at 24 bits and pass, but 4,800,000,000 at 64 bits and are refused.
    const std::int64_t bytes =
        std::int64_t(GuardDepth(src) / 8) * record.targetWidth * record.targetHeight;
    if (bytes > 2147483647 || record.targetWidth < 0 || record.targetHeight <= 0) {
        LogWarning("imaging", "resample: a %d x %d target is refused", record.targetWidth,
                   record.targetHeight);
    } else if (record.bandTarget) {
        // The supplied image is both filled and returned. A wrong size drops only this handle, and
        // the empty out then skips the engines.
        out = record.bandTarget;
        if (out->GetWidth() != record.targetWidth || out->GetHeight() != record.targetHeight) {
            LogWarning("imaging", "resample: the band target is %d x %d, not %d x %d",
                       out->GetWidth(), out->GetHeight(), record.targetWidth, record.targetHeight);
            out.Reset();
        }
    } else {
        // The factory gives one block of rows always, as the edge-aware core needs.
        out = factory->GetDIB(record.targetWidth, record.targetHeight, src.GetBitCount(),
                              src.GetPaletteSize(), src.GetPalette(), nullptr, format == PF_GRAY16,
                              0);
    }
    if (out) {
        int ran;
        // A target with a side below 8 goes to the filtered resampler with its method still 7.
        if (record.method == 7 && record.targetWidth >= 8 && record.targetHeight >= 8)
            ran = IP_EdgeAwareResample(in, out, record.detailAmount, record.edgeValue,
                                       record.progress, record.progressUser);
        else
            ran = IP_ResampleWithFilter(in, out, record, record.progress, record.progressUser,
                                        record.progressFrom, record.progressTo);
        // A failed or cancelled engine may have filled only some rows, so the output is dropped.
        if (!ran)
            out.Reset();
    }
    currentInput.Reset();
    return out;
}

CDIBPtr CResample::IP_NearestNeighbor(const CDIBPtr& in, const CResampleParams& params) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !IsOutputSizeAllowed(params.targetWidth, params.targetHeight, 8))
        return CDIBPtr();
    CDIBPtr out =
        factory->GetDIB(params.targetWidth, params.targetHeight, 8, 0, nullptr, nullptr, FALSE, 0);
    if (!out)
        return out;
    const CDIB& src = in.Deref();
    const CDIB& dst = out.Deref();
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int tw = dst.GetWidth(), th = dst.GetHeight();
    const double xRatio = double(sw) / tw, yRatio = double(sh) / th;
    // The column map is the same for every row, so it is built once and the threads only read it.
    std::vector<int> columns(static_cast<std::size_t>(tw));
    for (int j = 0; j < tw; ++j)
        columns[std::size_t(j)] = NearestIndex(j * xRatio, sw);
    std::atomic<bool> goOn{true};
    std::atomic<int> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    rfpar::ForEach(0, th, 16, [&](int i) {
        if (!goOn.load(std::memory_order_relaxed))
            return;
        const BYTE* s = src.GetRow(NearestIndex(i * yRatio, sh));
        BYTE* d = dst.GetRow(i);
        for (int j = 0; j < tw; ++j)
            d[j] = s[columns[std::size_t(j)]];
        // done counts the rows finished by all threads and is not the row number i. Reports come
        // only from the calling thread, at those of its rows whose number divides by 10, so they
        // can be few and the last need not reach th.
        const int done = finished.fetch_add(1) + 1;
        if (params.progress && i % 10 == 0 && std::this_thread::get_id() == caller &&
            !params.progress(params.progressUser, UINT(done), UINT(th)))
            goOn.store(false, std::memory_order_relaxed);
    });
    return goOn.load() ? out : CDIBPtr();
}

CDIBPtr CResample::IP_HighQualityCubicOnGPU(const CDIBPtr& in, const CResampleParams& params) {
    const DeltaTimer timer(L"CResample::IP_HighQualityCubicOnGPU");
    const D2D1_VECTOR_2F scale{float(params.targetWidth) / float(in->GetWidth()),
                               float(params.targetHeight) / float(in->GetHeight())};
    EffectBuilder builder = [scale](const std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                                    ID2D1Bitmap1* source) {
        ComPtr<ID2D1Effect> effect;
        const ComPtr<ID2D1DeviceContext> context = GetFilterDeviceContext(wrapper);
        if (!context || context->CreateEffect(CLSID_D2D1Scale, &effect) != S_OK) {
            LogWarning("imaging", "resample: the drawing engine made no scale effect");
            return ComPtr<ID2D1Effect>();
        }
        effect->SetValue(D2D1_SCALE_PROP_SCALE, scale);
        effect->SetValue(D2D1_SCALE_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
        effect->SetValue(D2D1_SCALE_PROP_INTERPOLATION_MODE,
                         UINT32(D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC));
        effect->SetInput(0, source, TRUE);
        return effect;
    };
    // Tested before the casts to UINT32, which would turn a negative side into a huge one. The
    // empty result sends Apply on to its size guard, which refuses the target.
    if (params.targetWidth < 1 || params.targetHeight < 1)
        return CDIBPtr();
    return ApplyOnGPU(in, D2D1_SIZE_U{UINT32(params.targetWidth), UINT32(params.targetHeight)},
                      std::move(builder));
}
