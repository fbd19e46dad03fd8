/*
 * Sends 32-bit and 64-bit images with alpha to a Direct2D effect and the other formats to the tent
 * kernels. Apply holds the input in currentInput while either path runs and calls
 * ReleaseIntermediate afterwards, whether or not there is a result. BlurOnGPU supplies only the
 * function that builds the effect and leaves the drawing to ApplyOnGPU, while BlurOnCPU makes the
 * output and row tables itself before it runs a kernel.
 */
#include "imaging/GaussianBlur.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/TentBlur.h"
#include "platform/d2d/D2DTypes.h"
#include "platform/win/Log.h"

#include <vector>

CGaussianBlur::CGaussianBlur() {
    supportedFormats = {PF_BGR24, PF_BGRA32, PF_RGBA64, PF_GRAY8, PF_GRAY16};
    alphaMode = 2;
}

CDIBPtr CGaussianBlur::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CGaussianBlurParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    currentInput = in;
    CDIBPtr result;
    // NaN counts as negative: no half-width can be made of it.
    if (p->radius >= 0.0f) {
        const int format = in->GetPixelFormat();
        result = format == PF_BGRA32 || format == PF_RGBA64 ? BlurOnGPU(in, *p) : BlurOnCPU(in, *p);
    }
    ReleaseIntermediate();
    return result;
}

CDIBPtr CGaussianBlur::BlurOnGPU(const CDIBPtr& in, const CGaussianBlurParams& params) {
    // The radius is read when the runner builds the effect.
    const CGaussianBlurParams* record = &params;
    EffectBuilder builder = [record](const std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                                     ID2D1Bitmap1* source) {
        ComPtr<ID2D1Effect> effect;
        const ComPtr<ID2D1DeviceContext> context = GetFilterDeviceContext(wrapper);
        if (!context || context->CreateEffect(CLSID_D2D1GaussianBlur, &effect) != S_OK) {
            LogWarning("imaging", "Gaussian blur: the drawing engine made no blur effect");
            return ComPtr<ID2D1Effect>();
        }
        // Treats the radius as three standard deviations, where the curve has almost faded: a
        // radius of 9 gives a deviation of about 3.
        effect->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, record->radius * 0.33333334f);
        // The hard border keeps the effect's output at the input's size, which matches the size
        // passed to ApplyOnGPU; a soft one would grow past the edges.
        effect->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
        effect->SetInput(0, source, TRUE);
        return effect;
    };
    const D2D1_SIZE_U size{UINT32(in->GetWidth()), UINT32(in->GetHeight())};
    return ApplyOnGPU(in, size, std::move(builder));
}

CDIBPtr CGaussianBlur::BlurOnCPU(const CDIBPtr& in, const CGaussianBlurParams& params) {
    const CDIB& src = in.Deref();
    const int bits = src.GetBitCount();
    const bool gray16 = src.Is16BitPerChannel() && src.IsGray();
    // The limit is exclusive: 16-bit gray at radius 127 still takes Gray16, and 127.5 takes
    // Gray16Wide.
    const bool wide = bits == 16 && params.radius > 127.0f;
    TentLayout layout;
    switch (bits) {
    case 8:
        layout = TentLayout::Gray8;
        break;
    case 16:
        layout = wide ? TentLayout::Gray16Wide : TentLayout::Gray16;
        break;
    case 24:
        layout = TentLayout::Colour24;
        break;
    default:
        LogWarning("imaging", "Gaussian blur: no kernel for %d bits per pixel", bits);
        return CDIBPtr();
    }
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    // Sixteen bits can also mean 5-5-5 colour, so the factory is told when the image is gray.
    CDIBPtr output = factory->GetDIB(src.GetWidth(), src.GetHeight(), bits, src.GetPaletteSize(),
                                     src.GetPalette(), nullptr, gray16 ? TRUE : FALSE, 0);
    if (!output)
        return CDIBPtr();
    // Rows through the row lookup, which also serves images stored in bands.
    const int height = src.GetHeight();
    std::vector<const BYTE*> inRows(static_cast<std::size_t>(height));
    std::vector<BYTE*> outRows(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r) {
        inRows[std::size_t(r)] = src.GetRow(r);
        outRows[std::size_t(r)] = output->GetRow(r);
    }
    // Holds bare pointers into both row vectors, which must therefore stay alive and unresized
    // until the kernel returns.
    const TentImage image{src.GetWidth(), height, bits, inRows.data(), outRows.data()};
    const int done =
        params.integerKernel ? TentBlurInt(layout, image, params) : TentBlur(layout, image, params);
    // A kernel that returns 0 may have filled only some rows, so the output is dropped and the
    // caller gets an empty image.
    if (!done)
        output.DropRef();
    return output;
}
