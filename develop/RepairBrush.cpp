/*
 * Heals a stroke by splitting the job into colour and detail. The target's colour comes from a
 * refill of its surroundings that is then blurred; the detail comes from the source patch, reduced
 * to its difference from a local mean. Apply picks the output image and hands over to Heal, which
 * fixes two equally large rectangles, builds mask, refill, texture and smooth fill as patches of
 * that size, adds them up and composites the sum into the output. With the in-place flag, input
 * and output are one image, so every read of input pixels has to come before that composite.
 */
#include "develop/RepairBrush.h"

#include "develop/RepairFilters.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/Composite.h"
#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/GaussianBlur.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>

namespace {

CDIBPtr Cut(const CDIBPtr& image, const RECT& rect) {
    CCrop crop;
    CCropParams params;
    params.cropRect = rect;
    return crop.Run(image, params);
}

// A null progressFrom leaves the progress callback unset, so such a blur neither reports progress
// nor can be cancelled through it.
CDIBPtr Blur(const CDIBPtr& image, float radius, const CFilterParams* progressFrom) {
    CGaussianBlur blur;
    CGaussianBlurParams params;
    params.radius = radius;
    if (progressFrom) {
        params.progress = progressFrom->progress;
        params.progressUser = progressFrom->progressUser;
    }
    return blur.Run(image, params);
}

template <class Sample, int Step>
void ShiftRow(const BYTE* blurred, BYTE* texture, int width, int level, int maximum) {
    const auto* b = reinterpret_cast<const Sample*>(blurred);
    auto* t = reinterpret_cast<Sample*>(texture);
    for (int x = 0; x < width; ++x, b += Step, t += Step) {
        // Adding level minus the local mean cancels the level that CExtractTexture subtracted,
        // except where a value was clamped. With level 120, grey 130 and local mean 125, the
        // texture holds 130 - 120 + 128 = 138; delta is -5, giving 133, which is 5 above the
        // middle just as the grey is 5 above its mean.
        const int delta = level - (int(b[0]) + b[1] + b[2]) / 3;
        // Only the three colour samples move; with Step 4 the fourth keeps its value. The sign of
        // delta decides which end of the range can be passed, so one bound is enough.
        for (int c = 0; c < 3; ++c)
            t[c] = delta > 0 ? Sample(std::min(int(t[c]) + delta, maximum))
                             : Sample(std::max(int(t[c]) + delta, 0));
    }
}

} // namespace

CRepairBrush::CRepairBrush() {
    supportedFormats = {PF_BGR24, PF_RGBA64};
}

CDIBPtr CRepairBrush::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CRepairBrushParams*>(&params);
    if (!p || !in) {
        LogWarning("develop", "repair brush: no input or not its parameter record");
        return CDIBPtr();
    }
    currentInput = in;
    CDIBPtr output = in;
    if (!params.inPlace) {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        output = factory ? factory->Duplicate(in) : CDIBPtr();
    }
    // Heal uses output as a destination only in its last step, the composite. A failure returns an
    // empty pointer even when the image was to be changed in place.
    const bool healed = output && Heal(output, in, *p);
    ReleaseIntermediate();
    return healed ? output : CDIBPtr();
}

// On success both rectangles have the same size, which the later patch steps rely on. In an image
// 100 wide, a stroke from 10 to 40 with offset -20 gives a source from -10 to 20; the source
// becomes 0 to 20 and the target 20 to 40.
bool CRepairBrush::ComputeRects(const CRepairBrushParams& params, const CDIB& image, RECT& target,
                                RECT& source) const {
    const LONG W = image.GetWidth(), H = image.GetHeight();
    target = params.strokeRect;
    source = target;
    source.left += params.sourceOffset.cx;
    source.right += params.sourceOffset.cx;
    source.top += params.sourceOffset.cy;
    source.bottom += params.sourceOffset.cy;
    // A source that starts outside the image moves the target's start with it.
    if (source.left < 0) {
        target.left -= source.left;
        source.left = 0;
    }
    if (source.top < 0) {
        target.top -= source.top;
        source.top = 0;
    }
    source.right = std::min(source.right, W);
    source.bottom = std::min(source.bottom, H);
    target.left = std::max(target.left, LONG(0));
    target.top = std::max(target.top, LONG(0));
    target.right = std::min(target.right, W);
    target.bottom = std::min(target.bottom, H);
    const LONG targetWidth = target.right - target.left, sourceWidth = source.right - source.left;
    // The wider rectangle gives up its right edge. A source wholly outside the image has a zero or
    // negative width here and passes it on to the target, so the final test of the target alone
    // covers both.
    if (targetWidth < sourceWidth)
        source.right = source.left + targetWidth;
    else if (targetWidth > sourceWidth)
        target.right = target.left + sourceWidth;
    const LONG targetHeight = target.bottom - target.top, sourceHeight = source.bottom - source.top;
    if (targetHeight < sourceHeight)
        source.bottom = source.top + targetHeight;
    else if (targetHeight > sourceHeight)
        target.bottom = target.top + sourceHeight;
    return target.left < target.right && target.top < target.bottom;
}

bool CRepairBrush::Heal(const CDIBPtr& output, const CDIBPtr& input,
                        const CRepairBrushParams& params) {
    if (!input || !output || (input->GetBitCount() != 24 && input->GetBitCount() != 64)) {
        LogWarning("develop", "repair brush: needs a 24- or 64-bit image");
        return false;
    }
    RECT target{}, source{};
    if (!PrepareAreas(params, input.Deref(), target, source)) {
        LogWarning("develop", "repair brush: the stroke's rectangles are empty in the image");
        return false;
    }
    const bool wide = input->GetBitCount() == 64;
    // Sizes from a stroke text become blur radii and ray tables: keep them within the image.
    const int limit = input->GetWidth() + input->GetHeight();
    // The limit is an upper bound only: zero and negative sizes pass through, and a feather of
    // that kind selects the unblurred mask below.
    const int diameter = std::min(params.brushSize, limit);
    const int feather = std::min(params.featherRadius, limit);

    // The mask is cut with the target rectangle, so it has to be laid out in image coordinates,
    // not relative to the stroke.
    CDIBPtr maskPatch = Cut(params.strokeMask, target);
    const CDIBPtr sourcePatch = Cut(input, source);
    COutsideIn outsideIn;
    COutsideInParams rough;
    rough.brushSize = diameter;
    rough.variant = 1;
    // The refill covers just the target and so matches the other patches in size, while the stroke
    // points stay in coordinates of the whole image.
    rough.workRect = target;
    rough.strokePoints = params.strokePoints;
    const CDIBPtr roughFill = maskPatch && sourcePatch ? outsideIn.Run(input, rough) : CDIBPtr();
    if (!roughFill) {
        LogWarning("develop", "repair brush: no mask patch, source patch or refill");
        return false;
    }
    CDIBPtr softMask;
    if (feather <= 0) {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        softMask = factory ? factory->Duplicate(maskPatch) : CDIBPtr();
    } else {
        softMask = Blur(maskPatch, float(feather), &params);
    }
    // The level is measured under the hard mask, before feathering can spread it, so this must
    // precede the Reset of maskPatch. A negative result means that no level was found.
    const int level = wide ? MeanLumaUnderMask16(sourcePatch, maskPatch)
                           : MeanLumaUnderMask8(sourcePatch, maskPatch);
    maskPatch.Reset();
    if (!softMask || level < 0) {
        LogWarning("develop", "repair brush: no soft mask or no level (%d)", level);
        return false;
    }

    CExtractTexture extract;
    CExtractTextureParams extractParams;
    extractParams.level = level;
    const CDIBPtr texture = extract.Run(sourcePatch, extractParams);
    if (!texture)
        return false;
    // This has to happen between extraction and CRepair, which takes the texture's distance from
    // the middle value as detail. A failed blur is tolerated: the detail is then relative to the
    // one overall level.
    ShiftTextureToLocalMean(sourcePatch, texture, level, diameter);
    // The blur evens out the streaks of copied pixels. A diameter of 50 gives radius 10 here,
    // against 30 for the local mean of the texture.
    const CDIBPtr smoothFill = Blur(roughFill, float(diameter * 0.2), &params);
    if (!smoothFill) {
        LogWarning("develop", "repair brush: the smooth fill failed or was cancelled");
        return false;
    }
    CRepair repair;
    CRepairParams repairParams;
    repairParams.textureImage = texture;
    repairParams.blurredImage = smoothFill;
    // CRepair takes only size and format from sourcePatch; the pixel values come from the texture
    // and the smooth fill.
    const CDIBPtr repaired = repair.Run(sourcePatch, repairParams);
    const CDIBPtr blendMask =
        ConvertDIB(softMask, input->GetPixelFormat() == PF_RGBA64 ? PF_GRAY16 : PF_GRAY8);
    if (!repaired || !blendMask)
        return false;
    CompositeParams place;
    place.x = target.left;
    place.y = target.top;
    place.blendMode = 0;
    place.opacity = 100;
    if (!CompositeDIBInto(output, CDIBPtr(), repaired, blendMask, place, nullptr, nullptr)) {
        LogWarning("develop", "repair brush: compositing the healed patch failed");
        return false;
    }
    return true;
}

void CRepairBrush::ShiftTextureToLocalMean(const CDIBPtr& patch, const CDIBPtr& texture, int level,
                                           int diameter) {
    const CDIBPtr blurred = Blur(patch, float(diameter * 0.6), nullptr);
    // ShiftRow walks both images with one width and one sample step, so a difference in size or
    // depth would read the wrong samples or run past a row.
    if (!blurred || !texture || !blurred->HasSameSize(texture) ||
        blurred->GetBitCount() != texture->GetBitCount())
        return;
    const CDIB& b = blurred.Deref();
    CDIB& t = texture.Deref();
    const int width = t.GetWidth();
    const bool wide = t.GetBitCount() == 64;
    rfpar::ForEach(0, t.GetHeight(), 8, [&](int y) {
        if (wide)
            ShiftRow<WORD, 4>(b.GetRow(y), t.GetRow(y), width, level, 65535);
        else
            ShiftRow<BYTE, 3>(b.GetRow(y), t.GetRow(y), width, level, 255);
    });
}
