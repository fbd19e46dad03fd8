/*
 * Drives an image filter from input to finished result. Run converts the input to a format the
 * filter lists, decides between one Apply over the whole image and bands on several threads,
 * converts the result back and then settles the alpha channel. Bands either write row ranges of
 * one shared output or work on overlapping views whose inner rows are copied together. Each worker
 * band has its own filter object and parameter record, while one atomic flag tells them to stop.
 * The rest keeps the caches that filters reuse between calls and passes drawing to an installed
 * GPU runner.
 */
#include "imaging/ImageFilter.h"

#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/FilterKindTable.h"
#include "imaging/ImagingSwitches.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"
#include "platform/win/SystemInfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A negative value leaves the decision to the imaging switch; 0 forces it off and a positive value
// forces it on.
std::atomic<int> g_separateAlphaOverride{-1};
// A plain pointer that nothing here deletes, so whoever installs a runner must keep it alive while
// filters may use it.
std::atomic<IFilterGpuRunner*> g_gpuRunner{nullptr};

bool SeparateAlphaSwitchOn() {
    const int value = g_separateAlphaOverride.load(std::memory_order_relaxed);
    return value >= 0 ? value != 0 : GetImagingSwitch(kImagingSwitchSeparateAlpha) != 0;
}

// Rows [first, first + count) of source become rows [target, target + count) of the output.
struct BandRows {
    // Borrowed, so the band's image must live until the copy is done. first counts rows in that
    // image and target counts rows in the output.
    const CDIB* source;
    int first;
    int count;
    int target;
};

// Every band's rows into the output, on the row pool: copied on the calling thread after the
// bands, they held up every other; false (nothing copied) when a band is missing or its rows
// fall outside either picture.
bool CopyBandRows(const std::vector<BandRows>& bands, const CDIB& output) {
    // Rows that no band claims keep -1 and are left as they are in the output.
    std::vector<int> bandOfRow(std::size_t(std::max(output.GetHeight(), 0)), -1);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const BandRows& band = bands[b];
        if (!band.source || band.first < 0 || band.first + band.count > band.source->GetHeight() ||
            band.target < 0 || band.target + band.count > output.GetHeight())
            return false;
        std::fill_n(bandOfRow.begin() + band.target, std::max(band.count, 0), int(b));
    }
    rfpar::ForEach(0, output.GetHeight(), 16, [&](int y) {
        const int b = bandOfRow[std::size_t(y)];
        if (b < 0)
            return;
        const BandRows& band = bands[std::size_t(b)];
        // The shorter stride bounds the copy, so neither row is overrun when the two images differ
        // in row length.
        const std::size_t bytes =
            std::size_t(std::min(band.source->GetStride(), output.GetStride()));
        // For a band with first = 6 and target = 25, output row 30 comes from band row 6 + 30 - 25
        // = 11.
        std::memcpy(output.GetRow(y), band.source->GetRow(band.first + y - band.target), bytes);
    });
    return true;
}

// Runs the caller's band on this thread (part 0 of the pool's loop) beside every job, and
// returns its result once all have ended: empty when it failed (which drops the keep-going flag
// for the jobs still running) or when any job has no output.
template <class CallerBand>
CDIBPtr RunBesideJobs(std::vector<CImageFilterBand>& jobs, std::atomic<int>& keepGoing,
                      CallerBand&& callerBand) {
    // Written by part 0 alone and read after the loop has ended, so it needs no lock.
    CDIBPtr result;
    rfpar::ForEachPart(int(jobs.size()) + 1, [&](int part) {
        if (part == 0) {
            result = callerBand();
            // The jobs see this through BandProgressCallback, provided their progressUser points
            // at the same flag.
            if (!result)
                keepGoing.store(0);
        } else {
            ImageFilterBandThread(&jobs[std::size_t(part - 1)]);
        }
    });
    // A worker has no other way to signal failure than an empty output. One missing band spoils
    // the whole picture, so the caller's finished result is discarded too.
    const bool failed = std::any_of(jobs.begin(), jobs.end(),
                                    [](const CImageFilterBand& job) { return !job.output; });
    return failed ? CDIBPtr() : result;
}

} // namespace

std::shared_ptr<COpenCLProgramCache> GetOpenCLProgramCache() {
    // With a null cache the accelerated condition in Run is false, and Run goes to Apply.
    return nullptr;
}

void SetFilterGpuRunner(IFilterGpuRunner* runner) {
    // A null runner is allowed: ApplyOnGPU and GetFilterDeviceContext then return empty pointers.
    g_gpuRunner.store(runner);
}

bool IsOutputSizeAllowed(int width, int height, int bitCount) {
    // Computed in 64 bits so that the size test sees the true value: 30000 x 30000 at 24 bits is
    // 90000 x 30000 = 2.7 billion bytes, which would wrap in int and is refused here.
    const std::int64_t stride = ((std::int64_t(width) * bitCount + 31) / 32) * 4;
    if (width >= 1 && height >= 1 && bitCount >= 1 && stride * height <= 2147483647)
        return true;
    LogWarning("imaging", "filter output of %d x %d x %d bits refused", width, height, bitCount);
    return false;
}

int BandProgressCallback(void* user, UINT, UINT) {
    // Nonzero means carry on. The percents are ignored, so a worker's progress calls serve as
    // nothing but stop checks.
    return static_cast<std::atomic<int>*>(user)->load();
}

// The return value is 0 in every case; success is judged by job->output, which stays empty on the
// early returns.
unsigned ImageFilterBandThread(CImageFilterBand* job) {
    if (!job->input || !job->params)
        return 0;
    // A fresh filter per job, because Apply may write members such as currentInput and the caches,
    // and these have no locking.
    std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(job->kind);
    if (!filter) {
        LogWarning("imaging", "band of filter kind %d: the kind table has no row", job->kind);
        return 0;
    }
    job->output = filter->Apply(job->input, *job->params);
    return 0;
}

CImageFilter::~CImageFilter() {
    ReleaseCaches();
}

void CImageFilter::SetSeparateAlphaSwitchForTesting(int value) {
    // Passing a negative value hands the decision back to the imaging switch.
    g_separateAlphaOverride.store(value);
}

void CImageFilter::SetKeepCache(int keep) {
    if (keep == 0) {
        // Turning caching off also frees what is held now, so no old entry is found if it is
        // turned on again later.
        ReleaseCaches();
        keepCache = 0;
    } else {
        keepCache = 1;
    }
}

// The base form produces nothing and leaves the int untouched. In Run a nonzero value there asks
// for Apply instead, so an override that cannot do the work must set it.
CDIBPtr CImageFilter::ApplyAccelerated(const CDIBPtr&, CFilterParams&, int*) {
    return CDIBPtr();
}

int CImageFilter::IsFormatSupported(int format, const CFilterParams&) const {
    return std::find(supportedFormats.begin(), supportedFormats.end(), format) !=
                   supportedFormats.end()
               ? 1
               : 0;
}

SIZE CImageFilter::GetOutputSize(const CDIBPtr& in, const CFilterParams&) const {
    // The default is for filters that keep the size. RunSharedOutputBands allocates its output
    // from this answer, so a filter that changes the size must override it.
    return in ? in->GetSize() : SIZE{0, 0};
}

void CImageFilter::ReleaseIntermediate() {
    // After this, helpers that fall back on currentInput have no image to work from, so it belongs
    // at the end of an Apply.
    currentInput.DropRef();
}

int CImageFilter::SupportsHighBitDepth(const CFilterParams& params) const {
    // The conditional binds more loosely than ||, so either format alone gives 1.
    return IsFormatSupported(PF_BGRA32, params) || IsFormatSupported(PF_RGBA64, params) ? 1 : 0;
}

int CImageFilter::GetMaxThreads() const {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const int count = int(info.dwNumberOfProcessors);
    // A cap of -1 means none. A cap of 4 gives 4 on 8 processors and 2 on 2, so it can lower the
    // count but not raise it.
    return threadCap != -1 && count >= threadCap ? threadCap : count;
}

CDIBPtr CImageFilter::ConvertToSupportedFormat(const CDIBPtr& in, const CFilterParams&) const {
    if (!in || supportedFormats.empty())
        return CDIBPtr();
    // A negative index means that no listed format fits, and the caller gets an empty pointer.
    const int code = FindNearestPixelFormat(in->GetPixelFormat(), supportedFormats.data(),
                                            static_cast<int>(supportedFormats.size()));
    return code < 0 ? CDIBPtr() : ConvertDIB(in, code);
}

// Runs the filter a second time, over the source's alpha as a gray picture, and writes that into
// the result. It returns 0 when a step fails. Once the second Apply has been reached, caching is
// off on return, whatever it was before.
int CImageFilter::ApplyToAlpha(const CDIBPtr& source, const CDIBPtr& result,
                               CFilterParams& params) {
    CDIBPtr alpha = ExtractDIBAlpha(source);
    if (!alpha)
        return 0;
    if (!IsFormatSupported(alpha->GetPixelFormat(), params)) {
        alpha = ConvertToSupportedFormat(alpha, params);
        if (!alpha)
            return 0;
    }
    // Caches left from the colour pass belong to another image and must not serve this one.
    SetKeepCache(0);
    alpha = Apply(alpha, params);
    // The filter may have worked in a colour format, while the alpha writer takes gray; the depth
    // follows the result's channels.
    if (alpha && !alpha->IsGray())
        alpha = ConvertDIB(alpha, result && result->Is16BitPerChannel() ? PF_GRAY16 : PF_GRAY8);
    const int written = alpha && SetDIBAlphaFromGray(alpha, result) ? 1 : 0;
    // Now the caches may hold data made from the alpha picture, which the next colour run must not
    // find.
    SetKeepCache(0);
    return written;
}

// Leaves the object usable: the caches are emptied and can be filled again. The destructor calls
// it as well, so a new cache member that needs releasing belongs here.
void CImageFilter::ReleaseCaches() {
    blurCache.Release();
    FreeSmallRecord(hslCache);
    for (CDIBPtr& image : cachedImages)
        image.DropRef();
    cachedImageInt.Release();
    cachedImage3.Release();
    cloudCache.first.DropRef();
    radialWavesCache.first.DropRef();
    radialBlurCache.first.DropRef();
    zoomBlurCache.first.DropRef();
    dauberCache.first.DropRef();
    pixelateCache.first.DropRef();
    oldCache.first.DropRef();
    glowingEdgesCache.first.DropRef();
    rippleCache.first.DropRef();
    auxiliary.reset();
    // The holder is created elsewhere and may be absent; its entries are dropped but the holder
    // stays.
    if (ownedArrays)
        ownedArrays->entries.clear();
}

const HSLTriple* CImageFilter::GetHSLCache(ImageProgressCallback progress, void* progressUser) {
    // Works from currentInput, so Apply must have set that before asking.
    return GetHSLPlanes(hslCache, currentInput, progress, progressUser);
}

ComPtr<ID2D1DeviceContext>
GetFilterDeviceContext(const std::shared_ptr<CDirect2DContextWrapper>& wrapper) {
    // Loaded once into a local, so the test and the call use the same runner even if another
    // thread replaces it in between.
    IFilterGpuRunner* runner = g_gpuRunner.load();
    return runner && wrapper ? runner->DeviceContextOf(wrapper) : ComPtr<ID2D1DeviceContext>();
}

CDIBPtr CImageFilter::GetBlurredImage(float radius, int integerKernel,
                                      ImageProgressCallback progress, void* progressUser,
                                      const CDIBPtr& image, double progressFrom,
                                      double progressTo) {
    CDIBPtr blurred;
    // A null image stands for currentInput, which must then be set.
    blurCache.GetBlurred(blurred, image ? image : currentInput, radius, integerKernel, progress,
                         progressUser, progressFrom, progressTo);
    return blurred;
}

CDIBPtr CImageFilter::ApplyOnGPU(const CDIBPtr& in, D2D1_SIZE_U outputSize, EffectBuilder builder) {
    IFilterGpuRunner* runner = g_gpuRunner.load();
    // An empty result tells the caller that nothing was drawn, whether for lack of a runner or of
    // an input.
    if (!runner || !in)
        return CDIBPtr();
    return runner->Draw(in, outputSize, std::move(builder));
}

CDIBPtr CImageFilter::Run(const CDIBPtr& in, CFilterParams& params) {
    // One reference to the factory for the whole run, so that it outlives every image made here.
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!in)
        return CDIBPtr();
    // Flags and format are noted from the original input, since working may become a converted
    // copy.
    const DWORD inputFlags = in->GetProcessingFlags();
    const int inputFormat = in->GetPixelFormat();

    // Shares the caller's image until a conversion replaces it, so the filter must not write into
    // it.
    CDIBPtr working = in;
    bool converted = false;
    if (params.allowFormatConversion && !IsFormatSupported(inputFormat, params)) {
        working = ConvertToSupportedFormat(in, params);
        if (!working) {
            LogWarning("imaging", "filter kind %d: no conversion of format %d to a listed one",
                       GetKind(), inputFormat);
            return CDIBPtr();
        }
        converted = true;
    }
    // Alpha needs its own treatment when the filter's formats cannot carry it, or when the
    // conversion just made has lost it.
    const bool alphaApart = SeparateAlphaSwitchOn() && in->HasAlpha() &&
                            (!SupportsAlphaFormats(params) || (converted && !working->HasAlpha()));

    int threads = GetMaxThreads();
    const int overlap = GetBandOverlap(working->GetHeight(), params);
    const int height = in->GetHeight();
    // Banding needs at least a fifth of the rows left after two overlaps: at height 100 an overlap
    // of 40 leaves 20 and passes, while 41 leaves 18 and does not. Separate alpha rules it out
    // because the banded branch has no alpha step.
    const bool banded = params.allowBanding && SupportsBanding() && threads >= 2 && height >= 20 &&
                        double(height) - 2.0 * overlap >= 0.2 * double(height) && !alphaApart;

    CDIBPtr result;
    if (banded) {
        if (UsesSeparateOutput()) {
            result = RunSharedOutputBands(working, params, threads);
        } else {
            // Views must lie inside the image: fewer, taller bands until each is at least as
            // high as the overlap (two always are, by the overlap test above).
            const int rows = working->GetHeight();
            // With 100 rows, overlap 15 and 8 threads, bands of 12 and then 14 rows are too low;
            // at 6 threads they have 16 and the loop stops.
            while (threads > 2 && rows / threads < std::max(overlap, 1))
                --threads;
            result = RunViewBands(working, params, threads, overlap);
        }
        if (result && converted) {
            // The converted copy is let go before the result is converted, so this reference does
            // not hold memory through that step.
            working.DropRef();
            result = ConvertDIB(result, inputFormat);
        }
    } else {
        std::shared_ptr<COpenCLProgramCache> cache;
        // The cache is fetched only for a filter that wants acceleration, and it is tested before
        // it is used.
        if (UseAccelerated(params) && (cache = GetOpenCLProgramCache()) &&
            cache->HasUsableDeviceContext()) {
            int fallBack = 0;
            result = ApplyAccelerated(in, params, &fallBack);
            // The fallback replaces whatever the accelerated call returned and works on the
            // converted image, whereas that call was given the original input.
            if (fallBack)
                result = Apply(working, params);
        } else {
            result = Apply(working, params);
        }
        cache.reset();
        if (result && converted) {
            working.DropRef();
            result = ConvertDIB(result, inputFormat);
        }
        // Comes after the conversion back, because the result must be in the input's format again
        // before its alpha channel is written.
        if (result && alphaApart) {
            // Mode 0 restores the input's alpha, 2 filters it like a picture and 3 makes the
            // result fully opaque; other modes keep what the filter and the conversion left.
            switch (alphaMode) {
            case 0:
                CopyDIBAlpha(in, result);
                break;
            case 2:
                ApplyToAlpha(in, result, params);
                break;
            case 3:
                SetDIBAlpha(result, 1.0f);
                break;
            default:
                break;
            }
        }
    }
    if (result)
        result->AddProcessingFlags(inputFlags);
    return result;
}

// The bands read the same whole input and share one output through bandTarget, so no overlap rows
// or final copy are needed. It relies on the filter's Apply writing just the rows firstRow to
// endRow - 1.
CDIBPtr CImageFilter::RunSharedOutputBands(const CDIBPtr& working, CFilterParams& params,
                                           int threads) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    const SIZE size = GetOutputSize(working, params);
    const CDIB& w = working.Deref();
    // Checked before allocating, because the filter's own output size may be far larger than the
    // input.
    if (!factory || !IsOutputSizeAllowed(size.cx, size.cy, w.GetBitCount()))
        return CDIBPtr();
    CDIBPtr output =
        factory->GetDIB(size.cx, size.cy, w.GetBitCount(), w.GetPaletteSize(), w.GetPalette(),
                        nullptr, w.GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE, 0);
    if (!output)
        return CDIBPtr();

    // Rounded up by one so that the bands cover the picture: 100 rows on 8 threads give 13 per
    // band, workers take rows 0 to 86 and the caller 87 to 99.
    const int rowsPerBand = size.cy / threads + 1;
    std::unique_ptr<CFilterParams> master = params.Clone();
    // Set before the jobs are cloned from master, so that their records name the shared output
    // too.
    master->bandTarget = output;
    std::atomic<int> keepGoing{1};
    // Worker bands end where the caller's begins, so that no row is written twice.
    const int workerLimit = std::max(size.cy - rowsPerBand, 0);
    std::vector<CImageFilterBand> jobs(std::size_t(threads - 1));
    for (int i = 0; i < threads - 1; ++i) {
        CImageFilterBand& job = jobs[std::size_t(i)];
        job.input = working;
        job.kind = GetKind();
        job.params = master->Clone();
        // Both ends are held to the limit, so late workers may get an empty range: with 20 rows on
        // 16 threads, bands hold 2 rows and those from the tenth on run from 18 to 18.
        job.params->firstRow = std::min(i * rowsPerBand, workerLimit);
        job.params->endRow = std::min(i * rowsPerBand + rowsPerBand, workerLimit);
        job.params->progress = BandProgressCallback;
        job.params->progressUser = &keepGoing;
    }
    master->firstRow = workerLimit;
    master->endRow = size.cy;

    // The caller's band keeps the caller's own progress, so only it reports.
    return RunBesideJobs(jobs, keepGoing, [&] { return Apply(working, *master); });
}

CDIBPtr CImageFilter::RunViewBands(const CDIBPtr& working, CFilterParams& params, int threads,
                                   int overlap) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    const CDIB& w = working.Deref();
    const int rows = w.GetHeight();
    // Rounded down, with the remainder going to the caller's band: 100 rows on 6 threads are five
    // bands of 16 and one of 20.
    const int bandRows = rows / threads;
    const BOOL gray16 = w.GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE;
    // last is inclusive, hence the + 1 in the height. The byte offset assumes that rows lie one
    // stride apart from the start of the pixels.
    const auto makeView = [&](int first, int last) {
        return factory->CreateViewDIB(w.GetWidth(), last - first + 1, w.GetBitCount(),
                                      w.GetPaletteSize(), w.GetPalette(), gray16, working,
                                      std::size_t(first) * std::size_t(w.GetStride()));
    };

    std::atomic<int> keepGoing{1};
    std::vector<CImageFilterBand> jobs(std::size_t(threads - 1));
    for (int i = 0; i < threads - 1; ++i) {
        CImageFilterBand& job = jobs[std::size_t(i)];
        // The first band has no rows above it to borrow. With 100 rows, 4 threads and overlap 6,
        // band 1 sees rows 19 to 55 and contributes 25 to 49.
        const int first = i == 0 ? 0 : bandRows * i - overlap;
        job.input = makeView(first, bandRows * (i + 1) + overlap - 1);
        // No job has started yet, so returning here leaves nothing running.
        if (!job.input)
            return CDIBPtr();
        job.kind = GetKind();
        job.params = params.Clone();
        job.params->progress = BandProgressCallback;
        job.params->progressUser = &keepGoing;
    }
    // Stays at 0 or above because Run has reduced the threads until a band is at least as high as
    // the overlap.
    const int callerFirst = bandRows * (threads - 1) - overlap;
    const CDIBPtr callerView = makeView(callerFirst, rows - 1);
    if (!callerView)
        return CDIBPtr();

    const CDIBPtr callerResult =
        RunBesideJobs(jobs, keepGoing, [&] { return Apply(callerView, params); });
    if (!callerResult)
        return CDIBPtr();

    // The output takes its depth and palette from a finished band and not from the input, since
    // the filter may return another format.
    const CDIB& c = callerResult.Deref();
    CDIBPtr output =
        factory->GetDIB(w.GetWidth(), rows, c.GetBitCount(), c.GetPaletteSize(), c.GetPalette(),
                        nullptr, c.GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE, 0);
    if (!output)
        return CDIBPtr();
    // The overlap rows of every band are dropped.
    std::vector<BandRows> bands;
    // The entries borrow images owned by jobs and callerResult, both of which live until this
    // method returns. The first band starts at its own row 0, the others below their overlap.
    for (int i = 0; i < threads - 1; ++i)
        bands.push_back(
            {jobs[std::size_t(i)].output ? &jobs[std::size_t(i)].output.Deref() : nullptr,
             i == 0 ? 0 : overlap, bandRows, bandRows * i});
    bands.push_back({&c, overlap, rows - bandRows * (threads - 1), bandRows * (threads - 1)});
    // Also catches a filter that returned a band with too few rows, so the result is empty and not
    // a picture with gaps.
    if (!CopyBandRows(bands, output.Deref()))
        return CDIBPtr();
    return output;
}
