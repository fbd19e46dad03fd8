// The develop processor's sensor region and demosaic stage, and its small stages: the local
// exposure table, the local-contrast preparation and the lens vignette step.
#include "develop/DevelopProcessor.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelRotation.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr int kCopyReportRows = 100;

// The rows of rect copied out of input (top row 0 in both), on the pool; the calling thread
// reports every 100th of its rows across [from, to] and a refusal stops every thread.
CDIBPtr CopySensorRegion(const CDIBPtr& input, const RECT& rect, const CFilterParams& params) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int bits = input->GetBitCount();
    // The rectangle is half open, so right may equal the width and bottom the height. Whole-byte
    // pixels are required too, because the copy below finds its first column by a byte offset.
    if (width <= 0 || height <= 0 || rect.left < 0 || rect.top < 0 ||
        rect.right > input->GetWidth() || rect.bottom > input->GetHeight() || bits % 8 != 0) {
        LogError("develop", "demosaic: region (%ld, %ld)-(%ld, %ld) is not inside the %dx%d image",
                 long(rect.left), long(rect.top), long(rect.right), long(rect.bottom),
                 input->GetWidth(), input->GetHeight());
        return CDIBPtr();
    }
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    CDIBPtr region = factory ? factory->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE,
                                               input->GetProcessingFlags())
                             : CDIBPtr();
    if (!region) {
        LogError("develop", "demosaic: no %dx%d image for the sensor region", width, height);
        return CDIBPtr();
    }
    const std::size_t pixelBytes = std::size_t(bits / 8);
    const std::size_t rowBytes = std::size_t(width) * pixelBytes;
    const int sourceHeight = input->GetHeight();
    const std::thread::id caller = std::this_thread::get_id();
    // This is just a stop signal that publishes no other data, so relaxed loads are enough inside
    // the loop.
    std::atomic<int> cancelled{0};
    std::atomic<int> rowsDone{0};
    rfpar::ForEach(0, height, 8, [&](int y) {
        if (cancelled.load(std::memory_order_relaxed) != 0)
            return;
        if (params.progress && y % kCopyReportRows == 0 && std::this_thread::get_id() == caller) {
            // The share counts rows finished by every thread, not the caller's own. With a range
            // of 0.2 to 0.6 and half the rows done, the callback gets 40 of 100.
            const double share = double(rowsDone.load(std::memory_order_relaxed)) / height;
            const double at =
                params.progressFrom + (params.progressTo - params.progressFrom) * share;
            if (!params.progress(params.progressUser, UINT(std::lround(at * 100)), 100)) {
                cancelled.store(1, std::memory_order_relaxed);
                return;
            }
        }
        // Images are stored bottom row first, so both row numbers are flipped. In a 1000-row
        // source with rect.top 100, y 0 reads stored row 899 and, for a 200-row region, writes
        // stored row 199.
        const BYTE* from =
            input->GetRow(sourceHeight - 1 - (rect.top + y)) + std::size_t(rect.left) * pixelBytes;
        std::memcpy(region->GetRow(height - 1 - y), from, rowBytes);
        rowsDone.fetch_add(1, std::memory_order_relaxed);
    });
    if (cancelled.load() != 0) {
        LogInfo("develop", "demosaic: cancelled while the sensor region was copied");
        return CDIBPtr();
    }
    return region;
}

// A binning factor of 0 or less means no binning.
int Binning(std::int32_t factor) {
    // Demosaic divides the row count by this value, so it must not be 0.
    return std::max<std::int32_t>(factor, 1);
}

} // namespace

// With whole set, rect is ignored and the filter gets the input itself; an input that already
// carries kDemosaiced comes straight back. Otherwise the region is copied first and the filter
// works on that copy. The result is null when the input is null, the copy fails or is cancelled,
// or the filter returns nothing.
CDIBPtr CDevelopProcessor::Demosaic(const CDIBPtr& input, const RECT& rect,
                                    const CDevelopParams& params, int passValue, int whole) {
    if (!input)
        return CDIBPtr();
    CDIBPtr working;
    if (whole != 0) {
        if ((input->GetProcessingFlags() & kDemosaiced) != 0)
            return input;
        working = input;
    } else {
        working = CopySensorRegion(input, rect, params);
        if (!working)
            return CDIBPtr();
    }
    const RawImageInfo& raw = RenderRequest.RawInfo;
    CDemosaikParams demosaic;
    demosaic.allowFormatConversion = 0;
    demosaic.firstRow = 0;
    // The end row is counted in binned rows: 3000 sensor rows with Binning1 at 2 give 1500.
    demosaic.endRow = working->GetHeight() / Binning(raw.Binning1);
    demosaic.progress = params.progress;
    demosaic.progressUser = params.progressUser;
    demosaic.progressFrom = params.progressFrom;
    demosaic.progressTo = params.progressTo;
    demosaic.cfaPattern = raw.DemosaicMethod;
    demosaic.layoutFlag = RenderRequest.DemosaicSetting;
    demosaic.interpolation = passValue;
    demosaic.reductionA = Binning(raw.Binning1);
    demosaic.reductionB = Binning(raw.Binning2);
    demosaic.colorCount = raw.PlaneCount;
    // channelGains needs room for as many values as DemosaicFactors holds, since the copy has no
    // bound of its own.
    std::copy(raw.DemosaicFactors.begin(), raw.DemosaicFactors.end(),
              demosaic.channelGains.begin());
    demosaic.applyGains = 1;
    CDIBPtr result = DemosaicFilter->Run(working, demosaic);
    // The flag is what lets a later whole-image call return this image untouched.
    if (result)
        result->AddProcessingFlags(kDemosaiced);
    return result;
}

// Fills 256 rows, one per input level, with 256 columns, one per exposure step from -5 EV upwards
// in steps of 10/256 EV. ToneColorPass::ExposeLocally maps EV to columns with the same scale, so
// the two must change together. A null levelMap means that the level is the row number.
void CDevelopProcessor::BuildLocalExposureTable(double strength, const RGBQUAD* levelMap) {
    constexpr int kSide = 256;
    if (!LocalExposureTable)
        LocalExposureTable = std::make_unique<std::uint16_t[]>(kSide * kSide);
    // Kept so that ApplyToneAndColor can tell whether the table still fits the highlight recovery
    // it needs.
    LocalExposureStrength = strength;
    const double toLog = -1.0 / std::log(100.0);
    std::uint16_t* table = LocalExposureTable.get();
    rfpar::ForEach(0, kSide, 8, [&](int i) {
        double v0 = (levelMap ? levelMap[i].rgbGreen : i) / 256.0;
        // The log curve keeps 0 at 0 and 1 at 1 and lowers what lies between. A v0 of 0.5 maps to
        // about 0.148, and at strength 1 the 0.3 share of that difference brings v0 to about
        // 0.394.
        if (strength > 0)
            v0 += (std::log((0.01 - 1) * v0 + 1) * toLog - v0) * strength * 0.3;
        std::uint16_t* row = table + i * kSide;
        for (int j = 0; j < kSide; ++j) {
            // Column 128 gives exactly 2^0, so a is 1 there and the level passes through without
            // LogCurveValue.
            const double a = std::pow(2.0, -5 + j * 0.0390625);
            const double v = a != 1.0 ? LogCurveValue(v0, a) : v0;
            row[j] = std::uint16_t(int(v * 256 + 0.5));
        }
    });
}

// Leaves the black and white level maps in LocalContrastFilter, where ApplyToneAndColor picks them
// up if its caller passes none. Returns 0 on failure and nonzero when the maps are ready.
int CDevelopProcessor::PrepareLocalContrast(const CDIBPtr& image, const CDevelopParams& params,
                                            const SIZE* size) {
    if (!image)
        return 0;
    const CDIBPtr kept = LocalContrastFilter.GetBlackLevelMap();
    // Without a size, the kept maps are judged by the image's dimensions alone; with one, it must
    // also match the size of the last successful preparation.
    const bool sameSize = !size || (size->cx == m_preparedSize.cx && size->cy == m_preparedSize.cy);
    if (sameSize && kept && kept->HasSameSize(image) && LocalContrastFilter.GetWhiteLevelMap())
        return 1;

    const bool raw = RenderRequest.IsRaw != 0;
    const double total = raw ? 6 : 5;
    const double from = params.progressFrom;
    const double span = params.progressTo - params.progressFrom;
    // Rendering camera data takes the first sixth of the progress range, so a range of 0 to 1
    // starts the analysis at about 0.167. For other pictures the analysis has the whole range.
    const double analysisFrom = from + span * (raw ? 1 : 0) / total;
    CDIBPtr working = image;
    if (raw) {
        // Camera data is analysed as it looks rendered with neutral settings.
        CDevelopParams neutral(0);
        neutral.progress = params.progress;
        neutral.progressUser = params.progressUser;
        neutral.progressFrom = from;
        neutral.progressTo = analysisFrom;
        // IsRaw is set on this path, so the call continues into RenderColor, over the whole image
        // and without level images.
        working = ApplyToneAndColor(image, RECT{0, 0, image->GetWidth(), image->GetHeight()},
                                    neutral, 0, 1, CDIBPtr(), CDIBPtr(), 1, 1, 0, 0, 0, 0, 0, 0);
        if (!working) {
            LogError("develop", "local contrast: the camera data could not be rendered");
            return 0;
        }
    }
    // Read before the conversion and added again afterwards, so the 8-bit image carries the same
    // flags whatever the conversion does with them.
    const DWORD flags = working->GetProcessingFlags();
    if (working->Is16BitPerChannel() && !ConvertTo8BitPerChannel(working)) {
        LogError("develop", "local contrast: the image could not be brought to 8 bits");
        return 0;
    }
    working->AddProcessingFlags(flags);

    // Both sizes passed below follow the shorter side: a 4000x3000 image gives 1500 and 300, or
    // 1500 twice with response curves.
    const int m = std::min(working->GetWidth(), working->GetHeight());
    const int responseCurves = params.Lighting->UseResponseCurves;
    LocalContrastFilter.SetKeepCache(1);
    LocalContrastFilter.SetCollectStatistics(0);
    LocalContrastFilter.SetCollectOutputHistogram(0);
    const std::int32_t key[2] = {size ? std::int32_t(size->cx) : 0,
                                 size ? std::int32_t(size->cy) : 0};
    const int prepared = LocalContrastFilter.ComputeLocalLevels(
        working, m / 2, responseCurves != 0 ? m / 2 : m / 10, responseCurves == 0 ? 1 : 0, 2, 0,
        params.progress, params.progressUser, float(analysisFrom), float(params.progressTo),
        size ? key : nullptr);
    // Recorded after success only, so a failed run cannot make a later call take the kept maps for
    // this size.
    if (prepared != 0 && size)
        m_preparedSize = *size;
    return prepared;
}

// Region and size take effect only as a pair; if one is null, the other is ignored and the filter
// keeps its defaults for both.
CDIBPtr CDevelopProcessor::ApplyVignetteCorrection(int inPlace, const CDIBPtr& image,
                                                   const CDevelopParams& params, const RECT* region,
                                                   const SIZE* size) {
    if (!image)
        return CDIBPtr();
    CVignetteCorrectionParams vignette;
    vignette.radius = params.Vignette->Radius;
    vignette.strength = params.Vignette->Strength;
    if (RenderRequest.IsRaw != 0 && image->GetBitCount() == 64) {
        // The develop's current white level: the sensor data is still linear.
        vignette.levelCount =
            int(GetEffectiveWhiteLevel(params, RenderRequest.RawInfo.RenderParams, RenderRequest));
        vignette.skipToneTables = 1;
    }
    vignette.progress = params.progress;
    vignette.progressUser = params.progressUser;
    vignette.inPlace = inPlace;
    if (region && size) {
        vignette.regionRect = *region;
        vignette.imageSize = *size;
    }
    CDIBPtr result = VignetteFilter.Run(image, vignette);
    if (result)
        result->AddProcessingFlags(kVignetteCorrected);
    return result;
}
