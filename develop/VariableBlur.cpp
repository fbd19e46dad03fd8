/*
 * Drives an iterated blur. Apply picks a working copy, checks the record against it, allocates the
 * output and then runs one pass function per iteration, chosen by bit depth and by whether develop
 * settings are present. The first iteration reads the working copy; later ones read and write the
 * output. The line counters are set before the loop because the passes report their progress from
 * them. A grey input that was turned into colour is converted back at the end.
 */
#include "develop/VariableBlur.h"

#include "develop/VariableBlurPasses.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/Log.h"

namespace {

// The image the passes work on: 16-bit grey as 64-bit colour (or 24-bit when that conversion
// fails), 8-bit grey as 24-bit colour in detail mode; everything else as it came.
CDIBPtr PassSource(const CDIBPtr& in, const CVariableBlurParams& p) {
    const int format = in->GetPixelFormat();
    if (format == PF_GRAY16) {
        CDIBPtr wide = ConvertDIB(in, PF_RGBA64, p.progress, p.progressUser);
        return wide ? wide : ConvertDIB(in, PF_BGR24, p.progress, p.progressUser);
    }
    // In mask mode 8-bit grey needs no copy, as there is an 8-bit mask pass; the detail passes
    // take 24 or 64 bits.
    if (format == PF_GRAY8 && p.developSettings)
        return ConvertDIB(in, PF_BGR24, p.progress, p.progressUser);
    return in;
}

// The order of the tests matters: the first guarantees a mask whenever develop settings are
// absent, which lets the size test further down use p.mask without checking it again. With develop
// settings the mask may be null, and its size is not compared.
bool RecordUsable(const CVariableBlurParams& p, const CDIB& source) {
    if (!p.mask && !p.developSettings) {
        LogWarning("develop", "variable blur: neither a mask nor develop settings");
        return false;
    }
    if (p.passes <= 0) {
        LogWarning("develop", "variable blur: %d iterations", p.passes);
        return false;
    }
    if (p.mask && p.mask->GetBitCount() != 8) {
        LogWarning("develop", "variable blur: the mask has %d bits per pixel, not 8",
                   p.mask->GetBitCount());
        return false;
    }
    if (!p.developSettings &&
        (p.mask->GetWidth() != source.GetWidth() || p.mask->GetHeight() != source.GetHeight())) {
        LogWarning("develop", "variable blur: a %d x %d mask for a %d x %d image",
                   p.mask->GetWidth(), p.mask->GetHeight(), source.GetWidth(), source.GetHeight());
        return false;
    }
    return true;
}

} // namespace

CVariableBlur::CVariableBlur() {
    supportedFormats = {40, 48, 72, 80};
    linesDone = 0;
}

CDIBPtr CVariableBlur::Apply(const CDIBPtr& in, CFilterParams& base) {
    auto* params = dynamic_cast<CVariableBlurParams*>(&base);
    if (!in || !params)
        return CDIBPtr();
    const int inputFormat = in->GetPixelFormat();
    const CDIBPtr source = PassSource(in, *params);
    if (!source) {
        LogWarning("develop", "variable blur: no working copy of format %d", inputFormat);
        return CDIBPtr();
    }
    currentInput = source;
    const CDIB& s = source.Deref();
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    const CDevelopParams* develop = params->developSettings;
    CDIBPtr output;
    // Stays 0 when the record is refused or no output could be had, and Apply then returns an
    // empty image.
    int result = 0;
    if (RecordUsable(*params, s) && factory) {
        // A non-empty render region sets the output size in detail mode: left 100 and right 500
        // give a width of 400. Output and source may therefore differ in size.
        SIZE size = s.GetSize();
        if (develop && !IsRectEmpty(&develop->renderRegion))
            size = SIZE{develop->renderRegion.right - develop->renderRegion.left,
                        develop->renderRegion.bottom - develop->renderRegion.top};
        if (IsOutputSizeAllowed(size.cx, size.cy, s.GetBitCount()))
            output = factory->GetDIB(size.cx, size.cy, s.GetBitCount(), s.GetPaletteSize(),
                                     s.GetPalette(), nullptr,
                                     s.Is16BitPerChannel() && s.IsGray() ? TRUE : FALSE, 0);
        if (!output)
            LogError("develop", "variable blur: no %ld x %ld output", long(size.cx), long(size.cy));
    }
    if (output) {
        linesDone = 0;
        // A mask pass counts one line per row and one per column: 600 x 400 pixels in 3 iterations
        // make (600 + 400) x 3 = 3000 lines.
        linesTotal = (s.GetWidth() + s.GetHeight()) * params->passes;
        result = 1;
        CDIBPtr current = source;
        // The image core holds no image in bands, so the banded twins of the mask passes are
        // never the ones chosen here.
        for (int i = 0; i < params->passes && result == 1; ++i) {
            switch (s.GetBitCount()) {
            case 8:
                result = VariableBlurByMask8(*this, output, current, params->mask, *params);
                break;
            case 16:
                result = VariableBlurByMask16(*this, output, current, params->mask, *params);
                break;
            case 24:
                result = develop
                             ? VariableBlurByDetail24(*this, output, current, *params)
                             : VariableBlurByMask24(*this, output, current, params->mask, *params);
                break;
            case 64:
                result = develop
                             ? VariableBlurByDetail64(*this, output, current, *params)
                             : VariableBlurByMask64(*this, output, current, params->mask, *params);
                break;
            default:
                LogWarning("develop", "variable blur: %d bits per pixel", s.GetBitCount());
                result = 0;
            }
            // From the second iteration on, source and output are the same image. The passes
            // detect this and skip copying the pixels they leave unchanged.
            current = output;
        }
        // Drawn once the passes are done, so that no later pass blurs it away.
        DetailBlurGeometry geometry;
        // The passes keep their geometry to themselves, so it is worked out again here, from the
        // working copy and the output.
        if (result == 1 && develop && params->useDevelopMasks &&
            MakeDetailBlurGeometry(s, output.Deref(), *params, geometry))
            DrawDetailMaskOverlay(output, *params, geometry);
    }
    ReleaseIntermediate();
    if (result == 0)
        return CDIBPtr();
    // Differs for a grey input that PassSource turned into colour.
    if (output->GetPixelFormat() != inputFormat)
        return ConvertDIB(output, inputFormat, params->progress, params->progressUser);
    return output;
}
