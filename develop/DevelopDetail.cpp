// The develop processor's detail stage (noise removal, local softening, sharpening) and the
// defringe mask of the RAW colour stage.
#include "develop/DevelopProcessor.h"
#include "develop/PyramidNLMDenoise.h"
#include "develop/VariableBlur.h"
#include "imaging/Convolution.h"
#include "imaging/DIB.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// The live entries (Active, Enabled, with a mask) of the Detail lists that are on.
template <class Test>
bool AnyDetailEntry(const CDevelopParams& params, Test test) {
    // A list's own Active switch gates its entries: with Active 0, even enabled entries with a
    // mask are passed over.
    for (const LocalAdjustmentList* list :
         {&params.DetailBrushes, &params.DetailGradients, &params.DetailRadialGradients}) {
        if (list->Active == 0)
            continue;
        for (const LocalAdjustmentEntry& entry : list->Entries)
            if (entry.IsLive() && entry.Enabled != 0 && test(entry.Sharpness))
                return true;
    }
    return false;
}

// Takes a negative index as "no entry". Unlike AnyDetailEntry this looks at neither Sharpness nor
// the list's Active here, so an entry with Sharpness 0 can still bring ApplyDetail to its
// sharpening step.
bool AnyDetailListHasFirstEntry(const CDevelopParams& params) {
    return params.DetailBrushes.FirstActiveEntry() >= 0 ||
           params.DetailGradients.FirstActiveEntry() >= 0 ||
           params.DetailRadialGradients.FirstActiveEntry() >= 0;
}

// Reads the switches alone, so a list that is on but has no entries counts too. That is why
// ApplyDetail also asks for a sharpening amount or a raised entry before it wants sharpening.
bool AnyDetailListActive(const CDevelopParams& params) {
    return params.DetailBrushes.Active != 0 || params.DetailGradients.Active != 0 ||
           params.DetailRadialGradients.Active != 0;
}

// Hands a filter the caller's progress callback together with its own slice of the range, so that
// successive filters move one progress display forward.
void TakeProgress(CFilterParams& to, const CFilterParams& from, double start, double end) {
    to.progress = from.progress;
    to.progressUser = from.progressUser;
    to.progressFrom = start;
    to.progressTo = end;
}

} // namespace

// Runs noise removal, local softening and sharpening in that order, each taking the picture the
// step before left in w. A step that gives no image ends the stage with null, so no half-finished
// picture goes on. When no step applies, the caller gets the input image itself back, not a copy.
CDIBPtr CDevelopProcessor::ApplyDetail(const CDIBPtr& input, const RECT& region,
                                       CDevelopParams& params, int scaleAware, int inPlace) {
    if (!input)
        return CDIBPtr();
    // f brings radii and amounts, set for the full-size picture, down to the render scale. The
    // filters get its inverse as their scale, so RenderRequest.Scale must not be 0 when scaleAware
    // is set.
    const double f = scaleAware != 0 ? RenderRequest.Scale : 1.0;
    const DevelopSharpening& sharp = *params.Sharpening;
    const DevelopNoiseReduction& noise = *params.NoiseReduction;
    const bool raised = AnyDetailEntry(params, [](int s) { return s > 0; });
    const bool lowered = AnyDetailEntry(params, [](int s) { return s < 0; });
    const bool anySharpness = AnyDetailEntry(params, [](int s) { return s != 0; });
    const bool firstEntry = AnyDetailListHasFirstEntry(params);

    CDIBPtr w = input;
    const bool sharpeningWanted =
        (sharp.Active != 0 || AnyDetailListActive(params)) && (sharp.Amount != 0 || raised);
    const bool noiseOn = noise.Active != 0 && (noise.Luma != 0.0 || noise.Color != 0.0);
    // Progress is shared by weight, 10 for noise removal and 1 for sharpening. With both on and a
    // range of 0 to 110, u is 11, noise removal reports 0 to 100 and sharpening 100 to 110. With
    // neither on, u is 0 and at() gives the start instead of dividing by 0.
    const double l = sharpeningWanted ? 1 : 0;
    double m = noiseOn ? 10 : 0;
    const double u = m + l;
    const double s = params.progressFrom;
    const double e = params.progressTo;
    const auto at = [&](double weight) { return u == 0 ? s : s + (e - s) * weight / u; };

    // Stricter than noiseOn, which also accepts negative amounts: if neither amount is above 0 the
    // filter is skipped, although its weight is already counted in u.
    const bool denoise = noiseOn && (noise.Luma > 0.0 || noise.Color > 0.0);
    if (denoise) {
        CPyramidNLMDenoise filter;
        CPyramidNLMDenoiseParams p;
        p.reductionFactor = float(f);
        p.lumaAmount = float(noise.Luma);
        p.lumaStrength = float(noise.LumaStrength);
        p.colorAmount = float(noise.Color);
        p.colorStrength = 1.0f;
        p.preserveDetail = float(noise.PreserveDetail);
        p.preserveDetailThreshold = float(noise.PreserveDetailThreshold);
        p.inPlace = inPlace != 0 || w.IsDifferent(input) ? 1 : 0;
        TakeProgress(p, params, s, u == 0 ? e : at(m));
        w = filter.Run(w, p);
        if (!w) {
            LogError("develop", "detail: noise removal gave no image");
            return CDIBPtr();
        }
    } else {
        m = 0; // the ranges below start at s; u keeps its value
    }

    if (lowered) {
        CVariableBlur filter;
        CVariableBlurParams p;
        // Softening has no weight of its own: it reports at the point sharpening starts from.
        TakeProgress(p, params, at(m), at(m));
        p.developSettings = &params;
        // The filter applies the masks itself only if no sharpening follows. In this branch
        // lowered is true, so the second condition of the sharpening step below cannot hold and
        // sharpeningWanted alone decides that.
        p.useDevelopMasks = sharpeningWanted ? 0 : 1;
        p.scale = float(1.0 / f);
        p.regionRect = region;
        p.imageSize = SIZE{w->GetWidth(), w->GetHeight()};
        w = filter.Run(w, p);
        if (!w) {
            LogError("develop", "detail: the local softening gave no image");
            return CDIBPtr();
        }
    }

    // Sharpening also runs unasked when there is a local entry and neither earlier filter has run.
    if (sharpeningWanted || (firstEntry && !denoise && !lowered)) {
        // With Radius 4, Amount 80 and f 0.5 the radius becomes 2 and the amount stays 80. With
        // Radius 1.5 the scaled 0.75 is held at 1, and the amount drops to 80 x 0.5 x 1.5 / 1 =
        // 60.
        const double r = sharp.Radius;
        const float radius = float(std::max(r * f, 1.0));
        // Amount * f / (radius / r): the amount falls with the radius held at one pixel.
        const long amount = r > 0 ? std::lround(sharp.Amount * f * r / radius) : 0;
        // A global amount that rounds to 0 skips the filter, unless local entries may still need
        // it.
        if (amount > 0 || anySharpness || firstEntry) {
            CUnsharpMaskParams p;
            p.amount = int(amount);
            p.radius = radius;
            p.threshold = sharp.Threshold;
            p.detail = sharp.Detail;
            p.maskAmount = sharp.MaskAmount;
            p.reservedC = RenderRequest.InterpolationQuality == 2 ? 1 : 0;
            p.allowStreaming = 0;
            p.showMask = 0;
            p.maskReferenceSize = p.maskTargetSize = SIZE{w->GetWidth(), w->GetHeight()};
            p.scale = float(1.0 / f);
            p.maskRect = region;
            p.developSettings = &params;
            // With u at 0 every call of at() gives s, which would leave this pass an empty range,
            // so it gets the whole of it.
            if (u == 0)
                TakeProgress(p, params, s, e);
            else
                TakeProgress(p, params, at(m), at(m + l));
            // Local entries rule out working in place. Otherwise the filter may overwrite w if the
            // caller allows it, or if an earlier step has already replaced the caller's picture
            // with a new one.
            p.inPlace =
                anySharpness || firstEntry ? 0 : (inPlace != 0 || w.IsDifferent(input) ? 1 : 0);
            w = SharpenFilter.Run(w, p);
            if (!w) {
                LogError("develop", "detail: sharpening gave no image");
                return CDIBPtr();
            }
        }
    }
    return w;
}

// Finds the edges of the picture, reduces them to one grey channel and blurs them, so that the
// mask spreads to both sides of each edge.
CDIBPtr CDevelopProcessor::MakeDefringeMask(const CDIBPtr& input, const CDevelopParams& params,
                                            float scale, int remember) {
    if (!input)
        return CDIBPtr();
    // A reference, so the assignment at the end fills the slot itself. A kept mask is matched by
    // width and height alone: another radius, scale or picture of the same size does not lead to a
    // new mask while the slot is filled.
    CDIBPtr& cached = CacheSlots[kDefringeMaskSlot];
    if (cached && cached->GetWidth() == input->GetWidth() &&
        cached->GetHeight() == input->GetHeight())
        return cached;
    CEdgeDetect edges;
    CEdgeDetectParams edgeParams;
    edgeParams.progress = params.progress;
    edgeParams.progressUser = params.progressUser;
    CDIBPtr edge = edges.Run(input, edgeParams);
    // A failed conversion leaves edge null as a failed detection does, so the one check below
    // covers both.
    if (edge)
        edge = ConvertDIB(edge, PF_GRAY8);
    if (!edge) {
        LogError("develop", "defringe mask: no edge image of the %dx%d picture", input->GetWidth(),
                 input->GetHeight());
        return CDIBPtr();
    }
    CGaussianBlur blur;
    CGaussianBlurParams blurParams;
    // A radius of 3 at scale 0.25 gives 0.75 + 0.5 = 1.25. A radius of 1 gives 0.75, which is
    // raised to the minimum of 1.
    blurParams.radius =
        std::max(float(params.ChromaticAberration->nDefringeRadius) * scale + 0.5f, 1.0f);
    blurParams.integerKernel = 0;
    CDIBPtr mask = blur.Run(edge, blurParams);
    if (!mask) {
        LogError("develop", "defringe mask: the blur of the edge image gave nothing");
        return CDIBPtr();
    }
    // With remember 0 the slot is left as it was, though a mask already kept there is still used
    // above.
    if (remember != 0)
        cached = mask;
    return mask;
}
