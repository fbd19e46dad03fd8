/*
 * Removes noise from grey and colour pictures and can lay gently cleaned detail back over strong
 * edges. Apply turns the record's amounts into strengths and sends grey images straight to the
 * plane functions, while DenoiseColor splits colour images into one luma and two chroma planes,
 * cleans them and joins them again. PreserveDetail then blends a milder reference in through a
 * blurred edge mask. A run may overwrite its input, so a copy is taken first when that blend still
 * needs the original. Cached results and stored planes outlive a run, so the steps here copy them
 * before changing them.
 */
#include "develop/PyramidNLMDenoise.h"

#include "develop/D2DEffectDenoise.h"
#include "develop/LumaChromaConverter.h"
#include "develop/PyramidNLMPlane.h"
#include "effects/Direct2DContextWrapper.h"
#include "imaging/Composite.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PercentRows.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The record's fields as this filter reads them.
bool ShowLumaDetail(const CPyramidNLMDenoiseParams& p) {
    // Nonzero asks for a view of the boosted luma detail in place of the cleaned picture. For grey
    // input this is the one flag that reaches the plane run as showDetail.
    return p.skipDetailPreserve != 0;
}
// Shows in colour images only. A grey run draws nothing from it, yet DiagnosticView still counts
// it, so it switches off the result cache and detail preservation there too.
bool ShowColorDetail(const CPyramidNLMDenoiseParams& p) {
    return p.skipDetailPreserveAlt != 0;
}
bool ShowDetailMask(const CPyramidNLMDenoiseParams& p) {
    return p.outputDetailMask != 0;
}
bool UseGPU(const CPyramidNLMDenoiseParams& p) {
    return p.reservedE != 0;
}
// Also decides how PreserveDetail blends: into a new image when set, straight into the cleaned
// image when not.
bool UseCache(const CPyramidNLMDenoiseParams& p) {
    return p.detailOption != 0;
}
bool DiagnosticView(const CPyramidNLMDenoiseParams& p) {
    return ShowLumaDetail(p) || ShowColorDetail(p);
}
// A diagnostic view switches preservation off, so no reference is blended over the boosted bands.
bool DetailPreservationActive(const CPyramidNLMDenoiseParams& p) {
    return p.preserveDetail > 0 && !DiagnosticView(p);
}

CDIBPtr Duplicate(const CDIBPtr& image) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    return factory && image ? factory->Duplicate(image) : CDIBPtr();
}

CDIBPtr NewPlane16(int width, int height) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !IsOutputSizeAllowed(width, height, 16))
        return CDIBPtr();
    return factory->GetDIB(width, height, 16, 0, nullptr, nullptr, TRUE, 0);
}

// The radius has a floor of 2: a strength of 1 gives 4 * sqrt(1) = 4, while 0.25 and anything
// below it, negative values included, give 2.
NLMPlaneSettings PlaneSettings(const DenoisePlaneRequest& r, float strength, int patchRadius,
                               bool blockVoting, bool colorDifference) {
    NLMPlaneSettings s;
    s.strength = strength;
    s.blend = r.blend;
    s.prefilter = r.prefilter;
    s.filterFinest = true;
    s.patchRadius = patchRadius;
    // The search radius follows the strength as given, before the colour planes double it.
    s.searchRadius = std::max(2.0f, 4.0f * std::sqrt(std::max(r.strength, 0.0f)));
    s.blockVoting = blockVoting;
    s.stride = 1;
    s.intensityWeighting = r.intensityWeighting;
    s.maxLevels = 4;
    s.falloff = 0.15f;
    s.colorDifference = colorDifference;
    s.progress = r.progress;
    s.progressUser = r.progressUser;
    s.progressFrom = r.progressFrom;
    s.progressTo = r.progressTo;
    s.inPlace = r.inPlace;
    return s;
}

// The finest band boosted five times on a flat middle, on the cleaned plane; the input plane is
// copied first when the run gave it back untouched and may not be overwritten.
CDIBPtr ShowDetailOf(CDIBPtr cleaned, const CDIBPtr& plane, const DenoisePlaneRequest& r) {
    if (!cleaned || !r.showDetail)
        return cleaned;
    if (cleaned.IsSame(plane) && !r.inPlace)
        cleaned = Duplicate(plane);
    // The copy can fail although the denoising itself worked.
    if (!cleaned)
        return cleaned;
    const bool done = cleaned->GetBitCount() == 8
                          ? ScaleDetailBands8(cleaned, 0.0f, 5.0f, r.progress, r.progressUser)
                          : ScaleDetailBands16(cleaned, 0.0f, 5.0f, r.progress, r.progressUser);
    return done ? cleaned : CDIBPtr();
}

DenoisePlaneRequest PlaneRequest(const DenoiseColorRequest& c, float strength, float blend,
                                 float prefilter, double from, double to) {
    DenoisePlaneRequest r;
    // The closing true is inPlace: the planes are scratch images that DenoiseColor made itself, so
    // the denoiser may overwrite them even when the caller's picture must stay untouched.
    static_cast<DenoiseRunRange&>(r) = DenoiseRunRange{c.progress, c.progressUser, from, to, true};
    r.strength = strength;
    r.blend = blend;
    r.prefilter = prefilter;
    r.intensityWeighting = c.intensityWeighting;
    r.scale = c.scale;
    // DenoiseColor makes the detail views itself after storing the chroma planes. Boosting here
    // would put boosted bands into the stored planes.
    r.showDetail = false;
    return r;
}

// The rows of one image to and from the three planes.
template <bool Wide>
struct PlaneRows {
    static void In(CLumaChromaConverter& c, const BYTE* row, WORD* y, WORD* cb, WORD* cr, int w,
                   int bytesPerPixel) {
        if constexpr (Wide)
            c.ConvertRGBA16ToPlanes(reinterpret_cast<const WORD*>(row), y, cb, cr, w);
        else
            c.ConvertRGB8ToPlanes(row, y, cb, cr, w, bytesPerPixel);
    }
    // The output's alpha is the input's: kept through the row when they are one image.
    static void Out(CLumaChromaConverter& c, const WORD* y, const WORD* cb, const WORD* cr,
                    const BYTE* inRow, BYTE* outRow, int w, int bytesPerPixel, int rowIndex) {
        if constexpr (Wide) {
            // Each thread has its own buffer, so rows converted on different threads cannot mix
            // their alpha values, and the memory is reused from row to row.
            thread_local std::vector<WORD> alpha;
            alpha.resize(std::size_t(w));
            const auto* in = reinterpret_cast<const WORD*>(inRow);
            for (int x = 0; x < w; ++x)
                alpha[std::size_t(x)] = in[4 * x + 3];
            auto* out = reinterpret_cast<WORD*>(outRow);
            c.ConvertPlanesToRGBA16(y, cb, cr, out, w);
            for (int x = 0; x < w; ++x)
                out[4 * x + 3] = alpha[std::size_t(x)];
        } else {
            c.ConvertPlanesToRGB8(y, cb, cr, outRow, w, bytesPerPixel, rowIndex);
            // When input and output are one image nothing is copied, which relies on the converter
            // leaving the fourth byte of a pixel alone.
            if (bytesPerPixel == 4 && inRow != outRow)
                for (int x = 0; x < w; ++x)
                    outRow[4 * x + 3] = inRow[4 * x + 3];
        }
    }
};

// Cleans a colour image plane by plane. Wide takes 64-bit images and the other form 24-bit or
// 32-bit ones; any other depth, a failed allocation or a step that does not finish gives an empty
// result.
template <bool Wide>
CDIBPtr DenoiseColor(const CDIBPtr& in, const DenoiseColorRequest& r, CStoredChromaPlanes& planes) {
    const int bits = in ? in->GetBitCount() : 0;
    if (Wide ? bits != 64 : (bits != 24 && bits != 32))
        return CDIBPtr();
    const int w = in->GetWidth(), h = in->GetHeight();
    const int bytesPerPixel = bits / 8;
    CDIBPtr Y = NewPlane16(w, h), Cb = NewPlane16(w, h), Cr = NewPlane16(w, h);
    if (!Y || !Cb || !Cr)
        return CDIBPtr();

    CLumaChromaConverter converter;
    // The Rec. 709 weights of red and blue. Coefficients and exponent must be set before
    // BuildTables, and the same converter has to join the planes again, or the colours would not
    // come back as they went in.
    converter.SetLumaCoefficients(0.2126f, 0.0722f);
    converter.SetExponent(1.5f);
    converter.BuildTables();

    // The progress range is split into five equal parts: splitting, luma, Cb, Cr and joining. For
    // a range of 0 to 100, luma reports 20 to 40 and joining 80 to 100.
    const double s = 0.2 * (r.progressTo - r.progressFrom);
    const double from = r.progressFrom;
    const CDIB& image = in.Deref();
    const auto planeRow = [](const CDIBPtr& p, int y) {
        return reinterpret_cast<WORD*>(p->GetRow(y));
    };
    if (!RunPercentRows(h, PercentRange{r.progress, r.progressUser, from, from + s}, [&](int y) {
            PlaneRows<Wide>::In(converter, image.GetRow(y), planeRow(Y, y), planeRow(Cb, y),
                                planeRow(Cr, y), w, bytesPerPixel);
        }))
        return CDIBPtr();

    Y = DenoiseLumaPlane16(
        Y, PlaneRequest(r, r.lumaStrength, r.lumaBlend, r.lumaPrefilter, from + s, from + 2 * s));
    if (!Y)
        return CDIBPtr();
    // Luma is cleaned on each run, but chroma cleaned earlier from the same image with the same
    // strength and blend is taken over. Changing just the luma settings therefore skips two of the
    // three denoising passes, and progress jumps over their share.
    if (planes.Matches(in, r.chromaStrength, r.chromaBlend)) {
        Cb = planes.cb;
        Cr = planes.cr;
    } else {
        // Old planes go before the new ones are ready, so a failure between Cb and Cr cannot leave
        // a mismatched pair behind.
        planes.Clear();
        Cb = DenoiseChromaPlane16(Cb, PlaneRequest(r, r.chromaStrength, r.chromaBlend,
                                                   r.chromaPrefilter, from + 2 * s, from + 3 * s));
        if (!Cb)
            return CDIBPtr();
        Cr = DenoiseChromaPlane16(Cr, PlaneRequest(r, r.chromaStrength, r.chromaBlend,
                                                   r.chromaPrefilter, from + 3 * s, from + 4 * s));
        if (!Cr)
            return CDIBPtr();
    }
    // From here Cb and Cr are the same images as the stored planes, which is why the detail view
    // below copies them before scaling. Y is not stored and can be scaled directly.
    if (r.storePlanes) {
        planes.cb = Cb;
        planes.cr = Cr;
        planes.source = in;
        planes.size = SIZE{w, h};
        planes.chromaStrength = r.chromaStrength;
        planes.chromaBlend = r.chromaBlend;
    }

    if (r.showLumaDetail || r.showColorDetail) {
        // A plane kind that was not asked for gets factor 0 rather than being skipped, so its
        // detail does not show in the view.
        const float lumaFactor = r.showLumaDetail ? 5.0f : 0.0f;
        const float colorFactor = r.showColorDetail ? 5.0f : 0.0f;
        // The stored planes stay as they were cleaned.
        if (Cb.IsSame(planes.cb))
            Cb = Duplicate(Cb);
        if (Cr.IsSame(planes.cr))
            Cr = Duplicate(Cr);
        if (!Cb || !Cr || !ScaleDetailBands16(Y, 0.0f, lumaFactor, r.progress, r.progressUser) ||
            !ScaleDetailBands16(Cb, 0.0f, colorFactor, r.progress, r.progressUser) ||
            !ScaleDetailBands16(Cr, 0.0f, colorFactor, r.progress, r.progressUser))
            return CDIBPtr();
    }

    // In place, the joined rows go back into the input image. This is possible because its colours
    // were read into the planes in full before the first row is written.
    CDIBPtr out = in;
    if (!r.inPlace) {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        if (!factory || !IsOutputSizeAllowed(w, h, bits))
            return CDIBPtr();
        out = factory->GetDIB(w, h, bits, image.GetPaletteSize(), image.GetPalette(), nullptr,
                              FALSE, 0);
        if (!out)
            return CDIBPtr();
    }
    const CDIB& target = out.Deref();
    if (!RunPercentRows(
            h, PercentRange{r.progress, r.progressUser, from + 4 * s, r.progressTo}, [&](int y) {
                PlaneRows<Wide>::Out(converter, planeRow(Y, y), planeRow(Cb, y), planeRow(Cr, y),
                                     image.GetRow(y), target.GetRow(y), w, bytesPerPixel, y);
            }))
        return CDIBPtr();
    return out;
}

} // namespace

// The planes fit only the same image at the same size, with exactly equal chroma strength and
// blend. The prefilter needs no test of its own for runs started by Apply, which sets it to the
// chroma strength.
bool CStoredChromaPlanes::Matches(const CDIBPtr& image, float strength, float blend) const {
    if (!cb || !cr || !image || source.IsDifferent(image))
        return false;
    const SIZE s = image->GetSize();
    return s.cx == size.cx && s.cy == size.cy && cb->GetWidth() == s.cx &&
           cb->GetHeight() == s.cy && cr->GetWidth() == s.cx && cr->GetHeight() == s.cy &&
           strength == chromaStrength && blend == chromaBlend;
}

// The old strengths may stay, because Matches fails on the missing planes before it compares them.
void CStoredChromaPlanes::Clear() {
    cb.DropRef();
    cr.DropRef();
    source.DropRef();
    size = SIZE{};
}

CDIBPtr DenoiseColorImage8(const CDIBPtr& in, const DenoiseColorRequest& request,
                           CStoredChromaPlanes& planes) {
    return DenoiseColor<false>(in, request, planes);
}

CDIBPtr DenoiseColorImage16(const CDIBPtr& in, const DenoiseColorRequest& request,
                            CStoredChromaPlanes& planes) {
    return DenoiseColor<true>(in, request, planes);
}

CDIBPtr DenoiseLumaPlane8(const CDIBPtr& plane, const DenoisePlaneRequest& request) {
    return ShowDetailOf(
        PyramidNLMPlane8(plane, PlaneSettings(request, request.strength, 2, true, false)), plane,
        request);
}

// Luma uses patch radius 2 with block voting, and its strength is passed on as it is.
CDIBPtr DenoiseLumaPlane16(const CDIBPtr& plane, const DenoisePlaneRequest& request) {
    return ShowDetailOf(
        PyramidNLMPlane16(plane, PlaneSettings(request, request.strength, 2, true, false)), plane,
        request);
}

// Chroma is cleaned harder than luma but with smaller patches. A request of strength 1 runs at
// strength 2, while its search radius stays at 4 because PlaneSettings takes that from the
// request.
CDIBPtr DenoiseChromaPlane16(const CDIBPtr& plane, const DenoisePlaneRequest& request) {
    return ShowDetailOf(
        PyramidNLMPlane16(plane, PlaneSettings(request, 2.0f * request.strength, 1, false, true)),
        plane, request);
}

// Makes an 8-bit mask of strong edges: the image is turned to grey, blurred so that fine noise
// counts less, and run through a Sobel operator. Gradients above the threshold are multiplied by
// gain. Input that is not 24-bit gives an empty result.
CDIBPtr SobelEdgeMask(const CDIBPtr& image24, float blurRadius, float gain, float threshold) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !image24 || image24->GetBitCount() != 24)
        return CDIBPtr();
    const CDIBPtr gray = ConvertDIB(image24, PF_GRAY8);
    const int w = image24->GetWidth(), h = image24->GetHeight();
    CDIBPtr out = gray ? factory->GetGrayDIB(w, h, nullptr) : CDIBPtr();
    if (!out) {
        LogWarning("develop", "noise removal: no %d x %d edge mask", w, h);
        return CDIBPtr();
    }
    // The loop below leaves out the outermost rows and columns, whose neighbours would lie outside
    // the image, so they must be zero beforehand.
    for (int y = 0; y < h; ++y)
        std::memset(out->GetRow(y), 0, std::size_t(w));
    CGaussianBlur blur;
    CGaussianBlurParams blurParams;
    blurParams.radius = blurRadius;
    const CDIBPtr blurred = blur.Run(gray, blurParams);
    if (!blurred)
        return CDIBPtr();
    // The threshold is compared with the gradient before gain is applied: 0.5 gives int(127.5) =
    // 127.
    const int level = int(threshold * 255.0f);
    const CDIB& b = blurred.Deref();
    const CDIB& o = out.Deref();
    rfpar::ForEach(1, h - 1, 16, [&](int y) {
        // Which neighbour row counts as up affects only the sign of gy, and squaring removes it.
        const BYTE* up = b.GetRow(y + 1);
        const BYTE* mid = b.GetRow(y);
        const BYTE* down = b.GetRow(y - 1);
        BYTE* row = o.GetRow(y);
        for (int x = 1; x < w - 1; ++x) {
            const int gx = (up[x - 1] + 2 * mid[x - 1] + down[x - 1]) -
                           (up[x + 1] + 2 * mid[x + 1] + down[x + 1]);
            const int gy =
                (up[x - 1] + 2 * up[x] + up[x + 1]) - (down[x - 1] + 2 * down[x] + down[x + 1]);
            const double m = std::sqrt(double(gx * gx + gy * gy));
            // A vertical edge between flat areas of 0 and 32 has gx = -128 and gy = 0, so m is
            // 128. With level 127 it passes, and a gain of 2.5 makes 320, clamped to 255. An edge
            // from 0 to 31 gives 124 and stays 0.
            row[x] = m <= level ? 0 : BYTE(std::clamp(std::rint(m * gain), 0.0, 255.0));
        }
    });
    return out;
}

CPyramidNLMDenoise::CPyramidNLMDenoise() {
    supportedFormats = {PF_BGR24, PF_BGRA32, PF_RGBA64, PF_GRAY8, PF_GRAY16};
}

// Turning the cache off frees the kept results at once instead of leaving them until the next run.
void CPyramidNLMDenoise::SetKeepCache(int keep) {
    if (keep == 0) {
        m_detailReference.Reset();
        m_noiseRemoved.Reset();
        m_detailMask.Reset();
    }
    CImageFilter::SetKeepCache(keep);
}

CDIBPtr CPyramidNLMDenoise::Apply(const CDIBPtr& in, CFilterParams& base) {
    const auto* record = dynamic_cast<const CPyramidNLMDenoiseParams*>(&base);
    if (!record || !in)
        return CDIBPtr();
    const CPyramidNLMDenoiseParams& p = *record;
    // Decides two things ahead of the run: whether the original has to be copied, and how much of
    // the progress range is held back for the reference.
    const bool preserve = DetailPreservationActive(p);
    // The run may overwrite the input, which detail preservation still reads.
    const CDIBPtr source = p.inPlace && preserve ? Duplicate(in) : in;
    if (!source)
        return CDIBPtr();
    // The GPU path ends here, so neither the result cache nor detail preservation applies to it.
    if (UseGPU(p))
        return ApplyGPU(in, p);

    // Amounts act by their square, scaled by at most 1. A lumaAmount of 0.5 with a reductionFactor
    // of 0.25 gives f = 0.5, Sl = 0.25 * 0.5 = 0.125 and a luma prefilter of 0.25.
    const float f = std::min(1.0f, std::sqrt(p.reductionFactor));
    const float Sl = p.lumaAmount * p.lumaAmount * f;
    const float Sc = p.colorAmount * p.colorAmount * f;
    const float lumaBlend = 0.65f * p.lumaStrength + 0.1f;
    const float chromaBlend = 0.65f * p.colorStrength + 0.35f;
    const float lumaPrefilter = std::min(1.0f, 2.0f * Sl);
    // Diagnostic views bypass the cache in both directions, so a boosted view is not kept and
    // later returned as the cleaned picture.
    const bool cached = UseCache(p) && !DiagnosticView(p);

    CDIBPtr denoised = cached ? m_noiseRemoved.Get(&p, in) : CDIBPtr();
    if (!denoised) {
        const double from = p.progressFrom;
        // The last quarter is left for GetDetailReference, which runs a second denoising from that
        // point on.
        const double to = preserve ? from + 0.75 * (p.progressTo - from) : p.progressTo;
        const DenoiseRunRange range{p.progress, p.progressUser, from, to, p.inPlace != 0};
        const int bits = in->GetBitCount();
        if (bits == 8 || bits == 16) {
            DenoisePlaneRequest r;
            static_cast<DenoiseRunRange&>(r) = range;
            r.strength = Sl;
            r.blend = lumaBlend;
            r.prefilter = lumaPrefilter;
            r.scale = p.reductionFactor;
            r.showDetail = ShowLumaDetail(p);
            denoised = bits == 8 ? DenoiseLumaPlane8(in, r) : DenoiseLumaPlane16(in, r);
        } else if (bits == 24 || bits == 32 || bits == 64) {
            DenoiseColorRequest r;
            static_cast<DenoiseRunRange&>(r) = range;
            r.lumaStrength = Sl;
            r.lumaBlend = lumaBlend;
            r.lumaPrefilter = lumaPrefilter;
            r.chromaStrength = Sc;
            r.chromaBlend = chromaBlend;
            r.chromaPrefilter = Sc;
            r.scale = p.reductionFactor;
            r.showLumaDetail = ShowLumaDetail(p);
            r.showColorDetail = ShowColorDetail(p);
            // Chroma planes are kept when the whole result is not cached, so a repeated run on the
            // same image can still save the chroma work.
            r.storePlanes = !UseCache(p);
            denoised = bits == 64 ? DenoiseColorImage16(in, r, m_planes)
                                  : DenoiseColorImage8(in, r, m_planes);
            // The planes describe the pixels the run started from: those of the copy, or
            // none any more when the run overwrote its only holder.
            if (m_planes.source.IsSame(in) && p.inPlace) {
                if (source.IsDifferent(in))
                    m_planes.source = source;
                else
                    m_planes.Clear();
            }
        } else {
            // Other depths pass through unchanged.
            denoised = in;
        }
        if (denoised && cached)
            m_noiseRemoved.Set(denoised, &p, in);
    }
    return PreserveDetail(source, denoised, p);
}

// Blends the reference over the cleaned image where the mask is bright. A missing mask or
// reference is no failure: the cleaned image is then returned without the blend.
CDIBPtr CPyramidNLMDenoise::PreserveDetail(const CDIBPtr& source, const CDIBPtr& denoised,
                                           const CPyramidNLMDenoiseParams& p) {
    if (!denoised || !DetailPreservationActive(p))
        return denoised;
    const CDIBPtr mask = GetDetailMask(source, p);
    if (!mask)
        return denoised;
    // The mask view comes before the reference is fetched, so it costs no second denoising and
    // also works at luma amounts that have no reference.
    if (ShowDetailMask(p))
        return ConvertDIB(mask, source->GetPixelFormat());
    const CDIBPtr reference = GetDetailReference(source, p);
    if (!reference)
        return denoised;
    CompositeParams options;
    options.blendMode = 0;
    // Opacity reaches its full 100 at half the setting: 0.25 gives 50, and 0.5 or more gives 100.
    options.opacity = int(std::clamp(200.0f * p.preserveDetail, 0.0f, 100.0f));
    // With the cache on, the cleaned image is also held by m_noiseRemoved. Blending into it would
    // change the cached result, and the next hit would be blended a second time.
    if (UseCache(p)) {
        CDIBPtr result;
        CompositeDIBCopy(result, denoised, CDIBPtr(), reference, mask, options, nullptr, nullptr);
        return result;
    }
    if (!CompositeDIBInto(denoised, CDIBPtr(), reference, mask, options, nullptr, nullptr)) {
        LogWarning("develop", "noise removal: the detail reference was not laid over");
        return CDIBPtr();
    }
    return denoised;
}

// Builds the blend mask from the original pixels, not the cleaned ones, whose edges are already
// softened. A higher preserveDetail brightens the edges and a higher preserveDetailThreshold lets
// weaker ones in.
CDIBPtr CPyramidNLMDenoise::GetDetailMask(const CDIBPtr& source,
                                          const CPyramidNLMDenoiseParams& p) {
    if (UseCache(p))
        if (CDIBPtr hit = m_detailMask.Get(&p, source))
            return hit;
    const CDIBPtr image24 = ConvertDIB(source, PF_BGR24);
    const CDIBPtr edges = image24 ? SobelEdgeMask(image24, 1.0f, 5.0f * p.preserveDetail,
                                                  1.0f - p.preserveDetailThreshold)
                                  : CDIBPtr();
    if (!edges)
        return CDIBPtr();
    // For 64-bit sources the mask is widened before the blur, so that the soft edges get 16-bit
    // steps instead of 256 levels.
    const CDIBPtr widened = ConvertDIB(edges, source->GetBitCount() == 64 ? PF_GRAY16 : PF_GRAY8);
    if (!widened)
        return CDIBPtr();
    CGaussianBlur blur;
    CGaussianBlurParams blurParams;
    // The radius follows the scale of the picture: a reductionFactor of 0.5 gives 2.5 instead of
    // 5.
    blurParams.radius = 5.0f * p.reductionFactor;
    const CDIBPtr mask = blur.Run(widened, blurParams);
    if (mask && UseCache(p))
        m_detailMask.Set(mask, &p, source);
    return mask;
}

CDIBPtr CPyramidNLMDenoise::GetDetailReference(const CDIBPtr& source,
                                               const CPyramidNLMDenoiseParams& p) {
    // The reference is cleaned with a luma amount of 0.5. At or below that amount it would be no
    // milder than the main result, so none is made. Writing the test as a negation also turns away
    // a value that is not a number.
    if (!DetailPreservationActive(p) || !(p.lumaAmount > 0.5f))
        return CDIBPtr();
    if (CDIBPtr hit = m_detailReference.Get(&p, source))
        return hit;
    CPyramidNLMDenoiseParams nested;
    nested.lumaAmount = 0.5f;
    nested.lumaStrength = std::min(1.0f, p.lumaStrength);
    nested.colorAmount = p.colorAmount;
    nested.colorStrength = p.colorStrength;
    nested.reductionFactor = p.reductionFactor;
    // Zero keeps the nested run from asking for a reference of its own, which would otherwise
    // start the same work again.
    nested.preserveDetail = 0.0f;
    nested.progress = p.progress;
    nested.progressUser = p.progressUser;
    // Continues where Apply's main run stopped: for 0 to 100, the nested run reports 75 to 100.
    nested.progressFrom = p.progressFrom + 0.75 * (p.progressTo - p.progressFrom);
    nested.progressTo = p.progressTo;
    CPyramidNLMDenoise filter;
    // The nested run uses the same colour settings and scale, so if the stored planes belong to
    // this source, it takes them over and cleans luma alone. It works on its own copy of the
    // record, so m_planes here keeps its entries.
    filter.m_planes = m_planes;
    const CDIBPtr reference = filter.Run(source, nested);
    m_detailReference.Set(reference, &p, source);
    return reference;
}

namespace {

// What the GPU path hands the denoise effect.
struct DenoiseEffectValues {
    float lumaAmount, colorAmount, scale;
    D2D1_VECTOR_2F imageSize;
};

// Makes the effect for one drawing and sets its values and input. Registration has to come before
// CreateEffect, which looks the effect up by class id; a negative result code is a failure and
// gives an empty effect.
ComPtr<ID2D1Effect> BuildDenoiseEffect(const DenoiseEffectValues& values,
                                       const std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                                       ID2D1Bitmap1* bitmap) {
    const ComPtr<ID2D1Factory1> factory = wrapper ? wrapper->GetFactory() : nullptr;
    if (!factory || CD2DEffectDenoise::Register(factory.Get()) < 0)
        return {};
    const ComPtr<ID2D1DeviceContext> context = wrapper->GetDeviceContext();
    ComPtr<ID2D1Effect> effect;
    if (!context || context->CreateEffect(CD2DEffectDenoise::kClassId, &effect) < 0) {
        LogWarning("develop", "noise removal: the drawing engine made no denoise effect");
        return {};
    }
    effect->SetValue(CD2DEffectDenoise::PropLumaAmount, values.lumaAmount);
    effect->SetValue(CD2DEffectDenoise::PropColorAmount, values.colorAmount);
    effect->SetValue(CD2DEffectDenoise::PropImageSize, values.imageSize);
    effect->SetValue(CD2DEffectDenoise::PropScale, values.scale);
    effect->SetInput(0, bitmap);
    return effect;
}

} // namespace

CDIBPtr CPyramidNLMDenoise::ApplyGPU(const CDIBPtr& in, const CPyramidNLMDenoiseParams& p) {
    if (!in)
        return CDIBPtr();
    const SIZE size = in->GetSize();
    // The amounts go to the effect as the record has them, without the squaring and scaling that
    // Apply does for the CPU path.
    const DenoiseEffectValues values{p.lumaAmount, p.colorAmount, p.reductionFactor,
                                     D2D1_VECTOR_2F{float(size.cx), float(size.cy)}};
    const CDIBPtr drawn = ApplyOnGPU(
        in, D2D1_SIZE_U{UINT32(size.cx), UINT32(size.cy)},
        [values](const std::shared_ptr<CDirect2DContextWrapper>& wrapper, ID2D1Bitmap1* bitmap) {
            // The values are captured by copy, so the builder does not depend on this function's
            // locals.
            return BuildDenoiseEffect(values, wrapper, bitmap);
        });
    // The drawing may come back in another pixel format than the input's, and callers get the
    // input's format. An empty drawing is returned as it is, with no fallback to the CPU path.
    if (!drawn || drawn->GetPixelFormat() == in->GetPixelFormat())
        return drawn;
    return ConvertDIB(drawn, in->GetPixelFormat());
}
