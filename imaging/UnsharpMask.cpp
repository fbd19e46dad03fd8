/*
 * Sharpens an image by correcting samples according to their difference from a blurred copy;
 * colour images have their luma corrected and then joined with unchanged chroma. Apply picks the
 * output image, sends the input to the pass for its bit depth, then runs edge masking and, for an
 * output of another size, the alpha copy. SharpenLuma gets its blur from PrepareBlurredLuma, which
 * reuses the stored planes or refills them through SplitPlanes, and then corrects the mapped
 * region row by row. Apply sets currentInput and progressPoints first, because these methods read
 * both from the object.
 */
#include "imaging/UnsharpMask.h"

#include "imaging/BlendModes.h"
#include "imaging/ColorSpace.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"
#include "imaging/Geometry.h"
#include "imaging/PixelFormat.h"
#include "imaging/UnsharpMaskRows.h"
#include "platform/win/Log.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace unsharp;

// The base f runs from 0.25 at detail 0 to 0.65 at detail 100 and is squared, so more detail gives
// a higher limit. For 8-bit samples detail 0 gives 0.0625 * 255 = 15.9, cut to 15; detail 50 gives
// 51 and detail 100 gives 107.
int UnsharpHaloLimit(int detail, int maxSample) {
    const double f = 1.0 - (75 - MulDiv(detail, 40, 100)) * 0.01;
    return int(std::pow(f, 2.0) * maxSample);
}

namespace {

constexpr int kDetailGroup = 3;
// Scales an 8-bit mask sample to a share of a layer's amount: 255 times this is 1.
constexpr double kPerLevel = 0.00392156862745098;
constexpr double kOverlayOpacity = 0.5882352941176471;

// Which of the three detail lists (brushes, gradients, radial gradients) take part.
std::array<int, 3> ListsTakingPart(const CDevelopParams* develop) {
    // Without develop settings no list takes part, so callers may pass a null pointer.
    return develop ? develop->DetailListsTakingPart() : std::array<int, 3>{0, 0, 0};
}

bool AnyTakesPart(const std::array<int, 3>& part) {
    return part[0] || part[1] || part[2];
}

// The develop region: the processed columns and rows, where they are read in the source, and
// where the local-adjustment masks are read.
struct RegionMap {
    int X = 0;
    int Y = 0;
    // Output pixel (x, y) is read in the source at column c0 + x and row r0 + y.
    int c0 = 0;
    int r0 = 0;
    int xOff = 0;
    int yOff = 0;
    // Mask pixels per output pixel; xOff and yOff are added after scaling, in mask pixels.
    double f = 1.0;
    SIZE mask{0, 0};
};

// Without develop settings the region is the whole input, at offset 0 and factor 1. SharpenLuma
// and Apply both derive the region here from the same sizes, so the alpha copy lines up with the
// sharpened pixels.
RegionMap MapRegion(const CUnsharpMaskParams& params, SIZE input, SIZE output) {
    RegionMap map;
    map.X = input.cx;
    map.Y = input.cy;
    const CDevelopParams* develop = params.developSettings;
    if (!develop)
        return map;
    // The mask size has to be read first, because the clipping below takes it as an argument.
    develop->GetFirstActiveMaskSize(kDetailGroup, map.mask);
    RECT processing{};
    ClipCropRectToImage(develop->maskRenderRegion, develop->renderRegion, &processing,
                        params.maskRect, output, input, params.maskTargetSize.cx, map.mask, TRUE, 0,
                        &map.Y, 0, &map.X, &map.r0, &map.c0, &map.yOff, &map.xOff, &map.f);
    return map;
}

// Whether the mapped region lies inside the input and the output.
bool RegionFits(const RegionMap& map, const CDIB& input, const CDIB& output) {
    // The row loops index row memory without bounds checks, so a region refused here must not
    // reach them. For an input 100 wide, c0 = 60 with X = 50 would need columns up to 109 and is
    // refused.
    const bool fits = map.c0 >= 0 && map.r0 >= 0 && map.X >= 0 && map.Y >= 0 &&
                      map.c0 + map.X <= input.GetWidth() && map.r0 + map.Y <= input.GetHeight() &&
                      map.X <= output.GetWidth() && map.Y <= output.GetHeight();
    if (!fits)
        LogWarning("imaging",
                   "unsharp mask: the region %d x %d at (%d, %d) reaches outside the %d x %d "
                   "input or the %d x %d output",
                   map.X, map.Y, map.c0, map.r0, input.GetWidth(), input.GetHeight(),
                   output.GetWidth(), output.GetHeight());
    return fits;
}

// The local sharpness of the develop settings: every mask of the lists that take part with its
// amount, the shown mask and its colour, and where each output pixel reads them.
class LocalSharpness {
public:
    // Leaves the object inactive when no list takes part; the sharpening pass then uses one amount
    // for the whole region.
    LocalSharpness(const CUnsharpMaskParams& params, const RegionMap& map) {
        const CDevelopParams* develop = params.developSettings;
        const std::array<int, 3> part = ListsTakingPart(develop);
        if (!AnyTakesPart(part))
            return;
        // The order must match the flags from ListsTakingPart, since one index selects the flag,
        // the collector and the set.
        void (*collect[3])(const CDevelopParams*, LocalMaskSet<>*) = {
            &CDevelopParams::CollectDetailBrushesSharpness,
            &CDevelopParams::CollectDetailGradientsSharpness,
            &CDevelopParams::CollectDetailRadialGradientsSharpness};
        for (int i = 0; i < 3; ++i) {
            if (!part[std::size_t(i)])
                continue;
            collect[i](develop, &m_sets[std::size_t(i)]);
            const LocalMaskSet<>& set = m_sets[std::size_t(i)];
            for (int e = 0; e < set.Count; ++e)
                AddLayer(set.Masks[e], set.Amounts[e]);
        }
        // Set even if AddLayer accepted no mask; Amount then adds nothing and just clamps the base
        // amount.
        m_active = true;
        m_mw = map.mask.cx;
        m_mh = map.mask.cy;
        if (params.maskOverlay)
            m_shown = develop->GetDetailMask(part[0], part[1], part[2], m_overlay8, m_overlay16);
        // ShownSample reads one byte per pixel, so a shown mask of another depth is dropped and
        // HasOverlay turns false.
        if (m_shown && !IsGray8(m_shown.Deref()))
            m_shown.DropRef();
        // Mask columns are the same for all rows, so they are worked out once. With f = 0.5 and
        // xOff = 10, x = 3 gives 1.5, rounds to 2 and reads column 12. The inner max keeps the
        // upper bound of the clamp from falling below 0 when the mask has no width.
        m_column.resize(std::size_t(std::max(map.X, 0)));
        for (int x = 0; x < map.X; ++x) {
            const int r = int(std::nearbyint(float(x * map.f)));
            m_column[std::size_t(x)] = std::clamp(r + map.xOff, 0, std::max(m_mw - 1, 0));
        }
        m_map = map;
    }

    bool Active() const { return m_active; }
    bool HasOverlay() const { return m_active && m_shown; }
    const BYTE* OverlayColour() const { return m_overlay8; }

    // The mask row read for output row y.
    int MaskRow(int y) const {
        // Unlike columns, rows are cut toward zero and then moved up by one. With f = 0.5 and yOff
        // = 4 in a tall enough mask, y = 10 gives 5 + 4 = 9 and reads row 8.
        const int r = std::clamp(int(y * m_map.f) + m_map.yOff, 0, std::max(m_mh - 1, 0));
        return std::max(r - 1, 0);
    }
    // The effective amount of output pixel x in mask row row.
    int Amount(int amount, int x, int row) const {
        const int column = m_column[std::size_t(x)];
        // The layers' total is cut to a whole number before it is tripled. With a base amount of
        // 100 and one layer of amount 20 at sample 128, 20 * 128 / 255 = 10.04 becomes 10 and the
        // result is 130. Negative layers lower the amount, down to 1 at the least.
        double sum = 0.0;
        for (const Layer& layer : m_layers) {
            const BYTE sample = Sample(*layer.mask, column, row);
            if (sample != 0)
                sum += double(layer.amount) * sample * kPerLevel;
        }
        return std::clamp(amount + 3 * int(sum), 1, 900);
    }
    // Call this only when HasOverlay is true, because m_shown is dereferenced without a test.
    BYTE ShownSample(int x, int row) const {
        return Sample(m_shown.Deref(), m_column[std::size_t(x)], row);
    }

private:
    struct Layer {
        const CDIB* mask;
        int amount;
    };

    static bool IsGray8(const CDIB& mask) { return mask.GetBitCount() == 8; }
    // Masks of another size than the first are read within their own bounds.
    static BYTE Sample(const CDIB& mask, int column, int row) {
        const int x = std::min(column, mask.GetWidth() - 1);
        const int y = std::min(row, mask.GetHeight() - 1);
        return mask.GetRow(y)[x];
    }
    void AddLayer(const CDIBPtr& mask, int amount) {
        // A mask that is null or of another depth is left out with a warning, and the remaining
        // masks still count.
        if (!mask || !IsGray8(mask.Deref())) {
            LogWarning("imaging", "unsharp mask: a local sharpness mask is not 8-bit gray");
            return;
        }
        m_layers.push_back(Layer{mask.Get(), amount});
    }

    // Holds the references behind the raw pointers in m_layers, so the sets must live as long as
    // the layers are read.
    std::array<LocalMaskSet<>, 3> m_sets;
    std::vector<Layer> m_layers;
    std::vector<int> m_column;
    RegionMap m_map;
    CDIBPtr m_shown;
    BYTE m_overlay8[3] = {0, 0, 0};
    WORD m_overlay16[4] = {0, 0, 0, 0};
    int m_mw = 0;
    int m_mh = 0;
    bool m_active = false;
};

// The input's alpha over the region into an output of the region's size.
void CopyRegionAlpha(const CDIB& input, const CDIB& output, const RegionMap& map) {
    // Alpha is the fourth sample of a pixel in both layouts; other depths, or an output of a
    // different depth, are left alone. With c0 = 10, output column 0 takes its alpha from input
    // column 10.
    const int bits = input.GetBitCount();
    if ((bits != 32 && bits != 64) || output.GetBitCount() != bits)
        return;
    rfpar::ForEach(0, map.Y, 8, [&](int y) {
        if (bits == 32) {
            const BYTE* s = input.GetRow(map.r0 + y) + 4 * map.c0;
            BYTE* d = output.GetRow(y);
            for (int x = 0; x < map.X; ++x)
                d[4 * x + 3] = s[4 * x + 3];
        } else {
            const WORD* s = RowOf<WORD>(input, map.r0 + y) + 4 * map.c0;
            WORD* d = RowOf<WORD>(output, y);
            for (int x = 0; x < map.X; ++x)
                d[4 * x + 3] = s[4 * x + 3];
        }
    });
}

} // namespace

CUnsharpMask::CUnsharpMask() {
    supportedFormats = {PF_GRAY8, PF_GRAY16, PF_BGR24, PF_BGRA32, PF_RGBA64};
}

CUnsharpMask::~CUnsharpMask() {
    ReleaseCache();
}

// The source reference goes together with the planes, because PrepareBlurredLuma tests both before
// it reuses them.
void CUnsharpMask::EmptyPlanes() {
    lumaPlane.DropRef();
    chromaBPlane.DropRef();
    chromaRPlane.DropRef();
    m_planesSource.DropRef();
}

void CUnsharpMask::ReleaseCache() {
    EmptyPlanes();
    edgeMask.DropRef();
    m_edgeSource.DropRef();
    blurCache.Release();
}

CDIBPtr CUnsharpMask::Apply(const CDIBPtr& in, CFilterParams& base) {
    auto* params = dynamic_cast<CUnsharpMaskParams*>(&base);
    if (!params || !in)
        return CDIBPtr();
    const CDevelopParams* develop = params->developSettings;
    // An amount below 1 is accepted only when local lists take part, as their masks can raise it.
    if (params->amount < 1 && !AnyTakesPart(ListsTakingPart(develop))) {
        LogWarning("imaging", "unsharp mask: amount %d without local sharpness", params->amount);
        return CDIBPtr();
    }

    const double b = params->progressFrom, e = params->progressTo, a = e - b;
    // Gives five equal stages from index 1 on: a range from 0 to 100 becomes 0, 0, 20, 40, 60, 80,
    // 100.
    progressPoints = {b, b, b + 0.2 * a, b + 0.4 * a, b + 0.6 * a, b + 0.8 * a, e};
    currentInput = in;
    const CDIB& src = in.Deref();

    CDIBPtr output;
    // Edge masking needs the unsharpened pixels after sharpening, so work in place is granted only
    // when neither a mask amount nor the mask display is asked for.
    const bool inPlace = params->inPlace && params->maskAmount <= 0 && params->showMask == 0;
    if (inPlace) {
        output = in;
    } else {
        SIZE size = src.GetSize();
        // Only an active brush list with a non-empty region changes the output size; otherwise the
        // output has the input's size, even with develop settings.
        if (develop && develop->DetailBrushes.Active != 0 && !IsRectEmpty(&develop->renderRegion)) {
            size = SIZE{develop->renderRegion.right - develop->renderRegion.left,
                        develop->renderRegion.bottom - develop->renderRegion.top};
        }
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        if (factory && IsOutputSizeAllowed(size.cx, size.cy, src.GetBitCount()))
            output = factory->GetDIB(size.cx, size.cy, src.GetBitCount(), src.GetPaletteSize(),
                                     src.GetPalette(), nullptr,
                                     src.GetPixelFormat() == PF_GRAY16 ? TRUE : FALSE, 0);
    }

    bool sharpened = false;
    if (output) {
        switch (src.GetBitCount()) {
        case 8:
        case 24:
        case 32:
            sharpened = SharpenLuma8(output, in, *params);
            break;
        case 16:
            sharpened = SharpenLuma16(output, in, *params);
            break;
        case 64:
            // Develop settings rule out streaming and lead to SharpenLuma16, which handles the
            // region and the local masks.
            sharpened = params->detail != 100 && params->radius < 16.0f &&
                                params->allowStreaming != 0 && !develop
                            ? SharpenStreaming16(output, in, *params)
                            : SharpenLuma16(output, in, *params);
            break;
        default:
            LogWarning("imaging", "unsharp mask: no sharpening of %d bits per pixel",
                       src.GetBitCount());
            break;
        }
    } else {
        LogWarning("imaging", "unsharp mask: no output image");
    }

    if (output && (params->maskAmount > 0 || params->showMask != 0))
        RunEdgeMasking(in, output, *params);

    // The output is tested again because a cancelled edge blend empties it; in that case the final
    // return is empty although sharpening succeeded.
    if (sharpened && output && !output.IsSame(in) && !output->HasSameSize(in))
        CopyRegionAlpha(src, output.Deref(), MapRegion(*params, src.GetSize(), output->GetSize()));

    currentInput.DropRef();
    if (!sharpened)
        return CDIBPtr();
    return output;
}

// Splits the whole input rather than the develop region, so the planes share the input's
// coordinates and can be indexed with r0 and c0. The argument must be the image held in
// currentInput, which is recorded as the source.
bool CUnsharpMask::SplitPlanes(const CDIB& in, ImageProgressCallback progress, void* progressUser) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    const int width = in.GetWidth(), height = in.GetHeight(), bits = in.GetBitCount();
    if (!factory)
        return false;
    for (CDIBPtr* plane : {&lumaPlane, &chromaBPlane, &chromaRPlane})
        *plane = bits == 64 ? factory->GetDIB(width, height, 16, 0, nullptr, nullptr, TRUE, 0)
                            : factory->GetGrayDIB(width, height, nullptr);
    if (!lumaPlane || !chromaBPlane || !chromaRPlane) {
        LogWarning("imaging", "unsharp mask: no planes of %d x %d", width, height);
        EmptyPlanes();
        return false;
    }
    const CDIB &Y = lumaPlane.Deref(), &Cb = chromaBPlane.Deref(), &Cr = chromaRPlane.Deref();
    const StageProgress stage{progress, progressUser, progressPoints[1], progressPoints[2]};
    bool done;
    if (bits == 64) {
        done = RunStageRows(0, height, height, stage, MakeNoState, [&](NoState, int y) {
            RGBToYCbCr16(RowOf<WORD>(in, y), RowOf<WORD>(Y, y), RowOf<WORD>(Cb, y),
                         RowOf<WORD>(Cr, y), width, 4);
        });
    } else {
        // The tables' arithmetic form, row by row in vector lanes: the same bytes.
        const int step = bits / 8;
        done = RunStageRows(0, height, height, stage, MakeNoState, [&](NoState, int y) {
            SplitRow8(in.GetRow(y), step, Y.GetRow(y), Cb.GetRow(y), Cr.GetRow(y), width);
        });
    }
    if (!done) {
        // A cancel leaves the planes partly filled, so they are dropped instead of being kept for
        // reuse.
        EmptyPlanes();
        return false;
    }
    // Recorded only after a complete split, since this is what lets a later run reuse the planes.
    m_planesSource = currentInput;
    m_planesSize = in.GetSize();
    return true;
}

CDIBPtr CUnsharpMask::PrepareBlurredLuma(float radius, ImageProgressCallback progress,
                                         void* progressUser) {
    if (!currentInput)
        return CDIBPtr();
    const CDIB& in = currentInput.Deref();
    const int bits = in.GetBitCount();
    const bool gray = bits == 8 || bits == 16;
    // Reuse needs the same image, the same size and a blur at this radius. If one of these fails
    // the planes are dropped too, so a changed radius also repeats the colour split.
    if (!gray && lumaPlane && m_planesSource.IsSame(currentInput) &&
        m_planesSize.cx == in.GetWidth() && m_planesSize.cy == in.GetHeight() &&
        blurCache.IsValidFor(radius))
        return blurCache.Image();

    EmptyPlanes();
    if (gray)
        // The blur cache itself tells this image at this radius from any other.
        return GetBlurredImage(radius, 0, progress, progressUser, CDIBPtr(), progressPoints[2],
                               progressPoints[3]);
    // The reuse test above asks the cache about the radius alone. An old blur left beside new
    // planes could pass it, so the blur is released before the split.
    blurCache.Release();
    if (bits != 24 && bits != 32 && bits != 64)
        return CDIBPtr();
    if (!SplitPlanes(in, progress, progressUser))
        return CDIBPtr();
    return GetBlurredImage(radius, 0, progress, progressUser, lumaPlane, progressPoints[2],
                           progressPoints[3]);
}

bool CUnsharpMask::SharpenLuma8(const CDIBPtr& output, const CDIBPtr& input,
                                const CUnsharpMaskParams& params) {
    return SharpenLuma<BYTE>(output, input, params);
}

bool CUnsharpMask::SharpenLuma16(const CDIBPtr& output, const CDIBPtr& input,
                                 const CUnsharpMaskParams& params) {
    return SharpenLuma<WORD>(output, input, params);
}

template <typename Sample>
bool CUnsharpMask::SharpenLuma(const CDIBPtr& output, const CDIBPtr& input,
                               const CUnsharpMaskParams& params) {
    constexpr bool wide = sizeof(Sample) == 2;
    constexpr int maxSample = wide ? 65535 : 255;
    if (!output || !input)
        return false;
    const CDIB& in = input.Deref();
    const CDIB& out = output.Deref();
    const int bits = in.GetBitCount();
    const bool gray = bits == 8 || bits == 16;
    // Lets through 16 and 64 bits for WORD samples, and 8, 24 and 32 bits for BYTE samples.
    if (bits != (wide ? 16 : 8) && bits != (wide ? 64 : 24) && (wide || bits != 32))
        return false;

    const CDIBPtr blurred = PrepareBlurredLuma(params.radius, params.progress, params.progressUser);
    // Read lumaPlane only after PrepareBlurredLuma, which may have replaced it.
    const CDIB* source = gray ? &in : lumaPlane.Get();
    if (!blurred || !source || !blurred->HasSameSize(gray ? input : lumaPlane)) {
        LogWarning("imaging", "unsharp mask: no blurred luma at radius %g", params.radius);
        EmptyPlanes();
        return false;
    }
    const CDIB& blur = blurred.Deref();

    const RegionMap map = MapRegion(params, in.GetSize(), out.GetSize());
    if (!RegionFits(map, in, out))
        return false;
    const LocalSharpness local(params, map);
    // The amount can be below 1 when only local masks ask for sharpening, so the rule starts from
    // at least 1. The per-pixel path passes the raw amount, which LocalSharpness::Amount clamps
    // after adding the layers.
    const SharpenRule rule =
        SharpenRule::For(params.threshold, params.detail, std::max(params.amount, 1), wide);
    // Serves the path with one amount for all pixels; with local sharpness the rule is evaluated
    // per pixel instead.
    const CorrectionTable table(rule, maxSample);
    const bool overlay = !wide && !gray && local.HasOverlay();
    const int outStep = out.GetBitCount() / 8;
    // Converting back over an input written in place would lose its alpha.
    const bool keepAlpha = wide && !gray && output.IsSame(input);

    // Scratch buffers belong to one worker, so rows handled at the same time do not overwrite each
    // other's luma.
    struct Worker {
        std::vector<Sample> luma;
        std::vector<WORD> alpha;
        std::unique_ptr<CYCbCrInverseTables> inverse;
    };
    const auto makeWorker = [&] {
        Worker w;
        if (!gray) {
            w.luma.resize(std::size_t(map.X));
            if (!wide)
                w.inverse = std::make_unique<CYCbCrInverseTables>();
            if (keepAlpha)
                w.alpha.resize(std::size_t(map.X));
        }
        return w;
    };
    const auto row = [&](Worker& w, int y) {
        const int sy = map.r0 + y;
        const Sample* s = RowOf<Sample>(*source, sy) + map.c0;
        const Sample* b = RowOf<Sample>(blur, sy) + map.c0;
        // Gray rows go straight to the output; colour rows go to scratch, as they still have to be
        // joined with their chroma.
        Sample* d = gray ? RowOf<Sample>(out, y) : w.luma.data();
        if (!local.Active()) {
            CorrectRow(s, b, table.Centre(), d, map.X);
        } else {
            const int maskRow = local.MaskRow(y);
            for (int x = 0; x < map.X; ++x) {
                const SharpenRule pixel = rule.WithAmount(local.Amount(params.amount, x, maskRow));
                // The difference is blurred minus original. The sum may leave the sample range:
                // 250 with a correction of 12 makes 262 and is stored as 255.
                d[x] = Sample(std::clamp(s[x] + pixel.Correction(b[x] - s[x]), 0, maxSample));
            }
        }
        if (gray)
            return;
        const Sample* cb = RowOf<Sample>(chromaBPlane.Deref(), sy) + map.c0;
        const Sample* cr = RowOf<Sample>(chromaRPlane.Deref(), sy) + map.c0;
        if constexpr (wide) {
            WORD* target = RowOf<WORD>(out, y);
            // The buffer has a size only when keepAlpha is set; otherwise it is empty and both
            // alpha loops do nothing. The values must be saved before the conversion and put back
            // after it.
            for (std::size_t x = 0; x < w.alpha.size(); ++x)
                w.alpha[x] = target[4 * x + 3];
            YCbCrToRGB16(d, cb, cr, target, map.X, 4);
            for (std::size_t x = 0; x < w.alpha.size(); ++x)
                target[4 * x + 3] = w.alpha[x];
        } else {
            BYTE* target = out.GetRow(y);
            w.inverse->YCbCrToRGB8(d, cb, cr, target, map.X, outStep);
            // The tint goes onto finished colour pixels, so it has no part in the sharpening. A
            // mask sample of 128 gives 128 * 0.588 = 75.3, passed as an opacity of 75.
            if (overlay) {
                const int maskRow = local.MaskRow(y);
                for (int x = 0; x < map.X; ++x)
                    if (const BYTE sample = local.ShownSample(x, maskRow))
                        BlendPixelRGB8(target + x * outStep, local.OverlayColour(),
                                       int(sample * kOverlayOpacity), BLEND_NORMAL);
            }
        }
    };
    const StageProgress stage{params.progress, params.progressUser, progressPoints[3],
                              progressPoints[4]};
    return RunStageRows(0, map.Y, in.GetHeight(), stage, makeWorker, row);
}
