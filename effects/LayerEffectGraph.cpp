/*
 * Composes one layer over a background with Direct2D, taking shorter routes where the request
 * allows them. BuildLayerEffectGraph runs the layer image through its effect chains, cuts it by
 * the mask, and then either draws it straight into the result or draws it into a layer target that
 * a Composite or Blend effect combines with the background. The passes share one device context,
 * so helpers that draw switch its target through TargetScope, which puts the caller's back.
 * Nothing here calls BeginDraw: drawing must already be open on the context.
 */
#include "effects/LayerEffectGraph.h"

#include "effects/Direct2DUtils.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/d2d/ChannelTable.h"
#include "platform/d2d/EffectLookups.h"

#include <cmath>
#include <cstring>

namespace {

constexpr D2D1_COLOR_F kTransparent{0, 0, 0, 0};
constexpr D2D1_MATRIX_3X2_F kIdentity3x2{1, 0, 0, 1, 0, 0};

// Switches the context's target for the life of the object and puts the caller's back.
class TargetScope {
public:
    // GetTarget takes a reference, so the caller's target stays alive while another is bound. The
    // context is held as a plain pointer and must outlive the scope; scopes may nest, as each puts
    // back what it found.
    TargetScope(ID2D1DeviceContext* context, ID2D1Image* target) : m_context(context) {
        m_context->GetTarget(&m_saved);
        m_context->SetTarget(target);
    }
    ~TargetScope() { m_context->SetTarget(m_saved.Get()); }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

private:
    ID2D1DeviceContext* m_context;
    ComPtr<ID2D1Image> m_saved;
};

// The output image only describes the effect's result; pixels are made when it is drawn.
ComPtr<ID2D1Image> OutputOf(ID2D1Effect* effect) {
    ComPtr<ID2D1Image> output;
    effect->GetOutput(&output);
    return output;
}

ComPtr<ID2D1Effect> MakeEffect(ID2D1DeviceContext* context, REFCLSID id) {
    ComPtr<ID2D1Effect> effect;
    if (FAILED(context->CreateEffect(id, &effect)))
        return {};
    return effect;
}

// Empty when the effect cannot be made; the callers then go on with the unscaled image. One factor
// serves both axes, so the proportions are kept.
ComPtr<ID2D1Effect> ScaleEffect(ID2D1DeviceContext* context, ID2D1Image* input, float scale) {
    ComPtr<ID2D1Effect> effect = MakeEffect(context, CLSID_D2D1Scale);
    if (!effect)
        return {};
    effect->SetInput(0, input);
    effect->SetValue(D2D1_SCALE_PROP_SCALE, D2D1_VECTOR_2F{scale, scale});
    effect->SetValue(D2D1_SCALE_PROP_INTERPOLATION_MODE,
                     UINT32(D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC));
    return effect;
}

ComPtr<ID2D1Effect> PremultiplyEffect(ID2D1DeviceContext* context, ID2D1Image* input) {
    ComPtr<ID2D1Effect> effect = MakeEffect(context, CLSID_D2D1Premultiply);
    if (effect)
        effect->SetInput(0, input);
    return effect;
}

D2D1_SIZE_U WholeSize(ID2D1Bitmap* bitmap) {
    return bitmap->GetPixelSize();
}

// A transform of the plane z = 0 that moves by whole pixels and does nothing else.
bool IsWholePixelShift(const D2D1_MATRIX_4X4_F& m) {
    // The third row does not matter for points with z = 0, and the z column does not move them on
    // the screen. Example: _41 = 12 and _42 = -3 pass, while _41 = 12.5 fails because its floor is
    // 12; half a pixel would make the drawing resample.
    return m._11 == 1 && m._12 == 0 && m._14 == 0 && m._21 == 0 && m._22 == 1 && m._24 == 0 &&
           m._44 == 1 && m._41 == std::floor(m._41) && m._42 == std::floor(m._42);
}
bool IsUnmoved(const D2D1_MATRIX_4X4_F& m) {
    return IsWholePixelShift(m) && m._41 == 0 && m._42 == 0;
}
bool IsWholeBitmap(const RECT& r, ID2D1Bitmap* bitmap) {
    const D2D1_SIZE_U s = bitmap->GetPixelSize();
    // Right and bottom are exclusive: a 640 x 480 bitmap matches {0, 0, 640, 480}.
    return r.left == 0 && r.top == 0 && r.right == LONG(s.width) && r.bottom == LONG(s.height);
}
// The same size, pixel format and options: one can stand for the other.
bool SameLayout(ID2D1Bitmap1* a, ID2D1Bitmap1* b) {
    const D2D1_SIZE_U sa = a->GetPixelSize(), sb = b->GetPixelSize();
    const D2D1_PIXEL_FORMAT fa = a->GetPixelFormat(), fb = b->GetPixelFormat();
    return sa.width == sb.width && sa.height == sb.height && fa.format == fb.format &&
           fa.alphaMode == fb.alphaMode && a->GetOptions() == b->GetOptions();
}

// Without chains or a premultiplication, the chain list would only copy an 8-bit premultiplied
// layer into a bitmap of its own, pixel for pixel: the layer itself is drawn instead.
bool IsPlainCopy(const LayerCompositeParams& request, const ID2D1Effect* preEffect) {
    const D2D1_PIXEL_FORMAT f = request.layerImage->GetPixelFormat();
    return !preEffect && (!request.chains || request.chains->empty()) &&
           f.format == DXGI_FORMAT_B8G8R8A8_UNORM && f.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED;
}

// A layer's image through its chains with the last chain's output left undrawn: what a
// combination takes as its upper input and makes a row at a time.
struct UndrawnLayer {
    ComPtr<ID2D1Bitmap1> input; // what the last chain reads
    ComPtr<ID2D1Effect> last;   // holds the effects the image is made by
    ComPtr<ID2D1Image> image;
};

// Every chain but the last drawn into bitmaps as ApplyEffectChainList draws them; the last one
// linked only. Empty when a bitmap cannot be made.
UndrawnLayer LinkEffectChainList(ID2D1Bitmap1* image, const LayerCompositeParams& request,
                                 const CAdjustmentLayerEffectChainList& chains,
                                 ID2D1Effect* preEffect, DXGI_FORMAT format) {
    UndrawnLayer layer;
    // The list must not be empty, since end() - 1 is taken without a check; the caller tests that
    // first. With a single chain nothing is drawn and the image itself becomes the input.
    const CAdjustmentLayerEffectChainList drawn(chains.begin(), chains.end() - 1);
    layer.input = drawn.empty() ? ComPtr<ID2D1Bitmap1>(image)
                                : ApplyEffectChainList(image, request, &drawn, preEffect, format);
    if (!layer.input)
        return {};
    // The pre-effect may be applied only once. If earlier chains were drawn, ApplyEffectChainList
    // has already put it before the first of them, so the last chain reads their bitmap alone.
    ID2D1Effect* const source = drawn.empty() ? preEffect : nullptr;
    const std::shared_ptr<CAdjustmentLayerEffectChain>& chain = chains.back();
    layer.last = chain ? chain->Link(layer.input.Get(), source) : ComPtr<ID2D1Effect>();
    // When the chain is null or links to nothing, the layer passes through unchanged: as the
    // pre-effect's output if that is still due, else as the input bitmap. The image is therefore
    // set whenever the input is.
    if (layer.last)
        layer.image = OutputOf(layer.last.Get());
    else if (source)
        layer.image = OutputOf(source);
    else
        layer.image = ComPtr<ID2D1Image>(layer.input.Get());
    return layer;
}

// Draws the run of chains from `from` that are each one channel-wise effect over an 8-bit
// bitmap (two or more) into target, as one table over image. Returns how many it drew: none
// (nothing drawn) for a run shorter than two.
std::size_t DrawChannelWiseRun(CAdjustmentLayerEffectChainList::const_iterator from,
                               CAdjustmentLayerEffectChainList::const_iterator end,
                               ID2D1Bitmap1* image, ID2D1Bitmap1* target) {
    std::shared_ptr<const rfd2d::ChannelTable> table;
    std::size_t count = 0;
    // Each is linked over the run's image: a chain's table does not depend on what it reads.
    for (auto it = from; it != end && *it; ++it, ++count) {
        const ComPtr<ID2D1Effect> last = (*it)->Link(image, nullptr);
        std::shared_ptr<const rfd2d::ChannelTable> next =
            last ? D2DEffectChannelTable(last.Get(), image) : nullptr;
        if (!next)
            break;
        table = rfd2d::ChannelTable::Then(std::move(table), std::move(next));
    }
    // The count is tested first because the table is still null when the very first chain has
    // none. A run of one is left to the ordinary drawing, as there is no bitmap between chains to
    // save.
    if (count < 2 || !DrawD2DBitmapThroughChannelTable(target, image, *table))
        return 0;
    return count;
}

} // namespace

ComPtr<ID2D1Bitmap1> ApplyEffectChainList(ID2D1Bitmap1* image, const LayerCompositeParams& request,
                                          const CAdjustmentLayerEffectChainList* chains,
                                          ID2D1Effect* preEffect, DXGI_FORMAT format) {
    if (!image || !request.context)
        return {};
    ComPtr<ID2D1DeviceContext> context = request.context->GetDeviceContext();
    if (!context)
        return {};
    const D2D1_SIZE_U size = WholeSize(image);
    // With no chains the image is still drawn once, through the pre-effect if there is one, so the
    // caller gets a bitmap of its own in the asked format.
    if (!chains || chains->empty()) {
        ComPtr<ID2D1Bitmap1> result =
            request.context->GetBlankD2DBitmap(size, format, D2D1_BITMAP_OPTIONS_TARGET, false);
        if (!result)
            return {};
        TargetScope scope(context.Get(), result.Get());
        if (preEffect)
            context->DrawImage(OutputOf(preEffect).Get());
        else
            context->DrawImage(image);
        return result;
    }
    ComPtr<ID2D1Bitmap1> current(image);
    bool first = true;
    D2D1_MATRIX_3X2_F world{};
    context->GetTransform(&world);
    // DrawImage goes through the context's world transform, so chains are fused into a table only
    // when that is the identity. The comparison is by bytes: a matrix holding -0 counts as
    // different and merely takes the ordinary path.
    const bool plainWorld = std::memcmp(&world, &kIdentity3x2, sizeof world) == 0;
    for (auto it = chains->begin(); it != chains->end(); ++it) {
        const std::shared_ptr<CAdjustmentLayerEffectChain>& chain = *it;
        ComPtr<ID2D1Bitmap1> next =
            request.context->GetBlankD2DBitmap(size, format, D2D1_BITMAP_OPTIONS_TARGET, false);
        if (!next)
            return {};
        // Chains of one channel-wise effect each, one after the other, are drawn as one table:
        // the bitmaps between them would hold what the table's lookups give.
        const std::size_t fused =
            first && preEffect ? 0
            : plainWorld       ? DrawChannelWiseRun(it, chains->end(), current.Get(), next.Get())
                               : 0;
        if (fused > 1) {
            // The loop's own increment takes the last step. Example: three chains fused from index
            // 0 move the iterator to 2, and the increment then brings it to 3, the first chain not
            // yet drawn.
            it += std::ptrdiff_t(fused - 1);
            current = std::move(next);
            first = false;
            continue;
        }
        {
            TargetScope scope(context.Get(), next.Get());
            // Only the first chain reads the pre-effect; later ones read the bitmap drawn before
            // them, where it is already included.
            ID2D1Effect* source = first ? preEffect : nullptr;
            ComPtr<ID2D1Effect> last =
                chain ? chain->Link(current.Get(), source) : ComPtr<ID2D1Effect>();
            if (last)
                context->DrawImage(OutputOf(last.Get()).Get());
            else if (source)
                context->DrawImage(OutputOf(source).Get());
            else
                context->DrawImage(current.Get());
            // With several chains the queued drawing is submitted after each one drawn here, while
            // its bitmap is still the target. A single chain is left queued for a later flush or
            // EndDraw.
            if (chains->size() > 1)
                context->Flush();
        }
        // The new bitmap becomes the next chain's input, and the reference to the previous one is
        // dropped. The caller's image is only read, never drawn into.
        current = std::move(next);
        first = false;
    }
    return current;
}

ComPtr<ID2D1Bitmap1> BlurOrFlipMask(ID2D1Bitmap1* mask, const LayerCompositeParams& request,
                                    int blur, bool flip) {
    if (!mask || !request.context)
        return {};
    // With nothing to do the caller gets the very same bitmap, not a copy, so drawing into the
    // returned mask would change the original.
    if (blur <= 0 && !flip)
        return ComPtr<ID2D1Bitmap1>(mask);
    ComPtr<ID2D1DeviceContext> context = request.context->GetDeviceContext();
    if (!context)
        return {};
    const D2D1_SIZE_U size = WholeSize(mask);
    ComPtr<ID2D1Bitmap1> result = request.context->GetBlankD2DBitmap(
        size, DXGI_FORMAT_A8_UNORM, D2D1_BITMAP_OPTIONS_TARGET, false);
    if (!result)
        return {};
    TargetScope scope(context.Get(), result.Get());
    context->Clear(kTransparent);
    ComPtr<ID2D1Effect> last;
    if (flip) {
        last = MakeEffect(context.Get(), CLSID_D2D12DAffineTransform);
        if (last) {
            last->SetInput(0, mask);
            // Maps y to height - y. Example: in a mask 100 high, the row between 10 and 11 lands
            // between 89 and 90, so the picture stays within the same bounds.
            const D2D1_MATRIX_3X2_F upsideDown{1, 0, 0, -1, 0, FLOAT(size.height)};
            last->SetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX, upsideDown);
        }
    }
    if (blur > 0) {
        ComPtr<ID2D1Effect> blurEffect = MakeEffect(context.Get(), CLSID_D2D1GaussianBlur);
        if (blurEffect) {
            // The blur reads the flipped mask when there is a flip, so both are done in a single
            // draw.
            if (last)
                blurEffect->SetInputEffect(0, last.Get());
            else
                blurEffect->SetInput(0, mask);
            blurEffect->SetValue(D2D1_GAUSSIANBLUR_PROP_STANDARD_DEVIATION, FLOAT(blur));
            // A hard border keeps the blurred output to the size of its input, which is also the
            // size of the result bitmap; a soft one would spread beyond it.
            blurEffect->SetValue(D2D1_GAUSSIANBLUR_PROP_BORDER_MODE, UINT32(D2D1_BORDER_MODE_HARD));
            last = std::move(blurEffect);
        }
    }
    if (last)
        context->DrawImage(OutputOf(last.Get()).Get());
    return result;
}

ComPtr<ID2D1Bitmap1> DrawThroughOpacityMask(ID2D1Bitmap1* image,
                                            const LayerCompositeParams& request, ID2D1Bitmap1* mask,
                                            D2D1_SIZE_U targetSize, float opacity,
                                            const D2D1_MATRIX_3X2_F& transform,
                                            bool imagePremultiplied, float maskBlur) {
    if (!image || !request.context)
        return {};
    ComPtr<ID2D1DeviceContext> context = request.context->GetDeviceContext();
    if (!context)
        return {};
    ComPtr<ID2D1Bitmap1> result = request.context->GetBlankD2DBitmap(
        targetSize, DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_BITMAP_OPTIONS_TARGET, false);
    if (!result)
        return {};
    TargetScope scope(context.Get(), result.Get());
    context->Clear(kTransparent);

    const D2D1_SIZE_U imageSize = WholeSize(image);
    float d = 1.f;
    bool maskLarger = false;
    ComPtr<ID2D1Image> painted(image);
    ComPtr<ID2D1Effect> scale;
    if (mask && imageSize.width > 0) {
        // The ratio comes from the widths alone and is applied to both axes, so mask and image are
        // expected to have the same proportions. Example: an 800 x 600 image under a mask 400 wide
        // gives d = 0.5; the image is scaled to half and the brush rectangle below becomes 400 x
        // 300.
        d = float(WholeSize(mask).width) / float(imageSize.width);
        if (d < 1.f) {
            scale = ScaleEffect(context.Get(), image, d);
            if (scale)
                painted = OutputOf(scale.Get());
        }
        maskLarger = d > 1.f;
    }
    ComPtr<ID2D1Effect> premultiply;
    // Premultiplying comes after the scaling and is linked to its output, so the brush paints from
    // one image that carries both steps.
    if (!imagePremultiplied) {
        premultiply = PremultiplyEffect(context.Get(), painted.Get());
        if (premultiply)
            painted = OutputOf(premultiply.Get());
    }
    const D2D1_IMAGE_BRUSH_PROPERTIES brushProperties{
        {0, 0, std::floor(d * float(imageSize.width)), std::floor(d * float(imageSize.height))},
        D2D1_EXTEND_MODE_WRAP,
        D2D1_EXTEND_MODE_WRAP,
        D2D1_INTERPOLATION_MODE_LINEAR};
    const D2D1_BRUSH_PROPERTIES common{opacity, D2D1::IdentityMatrix()};
    ComPtr<ID2D1ImageBrush> brush;
    // This is the last early return. It comes before the transform is changed, so there is nothing
    // to restore but the target, which the scope does.
    if (FAILED(context->CreateImageBrush(painted.Get(), &brushProperties, &common, &brush)))
        return {};

    D2D1_MATRIX_3X2_F savedTransform{};
    context->GetTransform(&savedTransform);
    // SetTransform replaces the caller's transform rather than adding to it; the saved one is put
    // back after the fill.
    context->SetTransform(&transform);
    const D2D1_RECT_F whole{0, 0, FLOAT(targetSize.width), FLOAT(targetSize.height)};
    if (mask) {
        ComPtr<ID2D1Bitmap1> usedMask(mask);
        if (maskBlur > 0.f)
            usedMask = BlurOrFlipMask(mask, request, int(maskBlur), false);
        if (usedMask) {
            // Direct2D accepts FillOpacityMask only in aliased mode; in another mode the drawing
            // ends in an error. Afterwards the mode is set to per-primitive, whatever it was
            // before.
            context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
            if (maskLarger) {
                const D2D1_SIZE_U maskSize = WholeSize(usedMask.Get());
                const D2D1_RECT_F source{0, 0, FLOAT(maskSize.width), FLOAT(maskSize.height)};
                // A mask wider than the image is stretched from its full extent over the whole
                // target. In the other case the null rectangles place it at the origin in its own
                // size.
                context->FillOpacityMask(usedMask.Get(), brush.Get(), &whole, &source);
            } else {
                context->FillOpacityMask(usedMask.Get(), brush.Get(), nullptr, nullptr);
            }
            context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        }
    } else {
        context->FillRectangle(whole, brush.Get());
    }
    context->SetTransform(&savedTransform);
    return result;
}

ComPtr<ID2D1Bitmap1> RenderGeometryMask(const std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                                        D2D1_SIZE_F size, ID2D1Geometry* geometry) {
    if (!wrapper || !geometry)
        return {};
    // Fractions are dropped: 99.8 x 40.2 gives a 99 x 40 bitmap. Negative sizes become 0, and a
    // side below 1 yields no mask at all.
    const D2D1_SIZE_U whole{UINT32(std::max(size.width, 0.f)), UINT32(std::max(size.height, 0.f))};
    if (whole.width == 0 || whole.height == 0)
        return {};
    ComPtr<ID2D1DeviceContext> context = wrapper->GetDeviceContext();
    if (!context)
        return {};
    ComPtr<ID2D1Bitmap1> result =
        wrapper->GetBlankD2DBitmap(whole, DXGI_FORMAT_A8_UNORM, D2D1_BITMAP_OPTIONS_TARGET, false);
    if (!result)
        return {};
    ComPtr<ID2D1SolidColorBrush> black;
    if (FAILED(context->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &black)))
        return {};
    TargetScope scope(context.Get(), result.Get());
    context->Clear(kTransparent);
    // Only alpha is stored in an A8 target, so the brush's colour is irrelevant and its alpha of 1
    // marks the inside. The geometry's coordinates are taken from the bitmap's top left corner,
    // under the context's current transform.
    context->FillGeometry(geometry, black.Get());
    return result;
}

// Settles first whether the layer can go straight into the result (overNothing or overCopy) or
// needs a layer target, and then makes the layer's image. Along the direct routes it may return
// that image itself, finish with one DrawBitmap, or combine the layer with the background in one
// pass. Otherwise the layer is drawn into its target and a second pass combines the two.
ComPtr<ID2D1Bitmap1> BuildLayerEffectGraph(const LayerCompositeParams& request) {
    if (!request.context || !request.background || !request.layerImage)
        return {};
    CDirect2DContextWrapper& wrapper = *request.context;
    ComPtr<ID2D1DeviceContext> context = wrapper.GetDeviceContext();
    if (!context)
        return {};

    const D2D1_SIZE_U backgroundSize = WholeSize(request.background.Get());
    const LONG outputWidth = request.outputRect.right - request.outputRect.left;
    const LONG outputHeight = request.outputRect.bottom - request.outputRect.top;
    // An output rectangle with its edges reversed is clamped to 0 rather than wrapping round to a
    // huge unsigned size.
    const D2D1_SIZE_U resultSize = request.useOutputRect
                                       ? D2D1_SIZE_U{UINT32(std::max<LONG>(outputWidth, 0)),
                                                     UINT32(std::max<LONG>(outputHeight, 0))}
                                       : backgroundSize;
    const bool resized = LONG(backgroundSize.width) != outputWidth;
    const DXGI_FORMAT format = request.background->GetPixelFormat().format;
    // Only the widths decide. Example: a 1920 wide background with an output rectangle 960 wide is
    // scaled by 0.5; with useOutputRect at 0 the result has the background's size and nothing is
    // scaled.
    const bool scalesBackground = resized && request.useOutputRect && backgroundSize.width > 0 &&
                                  float(resultSize.width) / float(backgroundSize.width) != 1.f;
    D2D1_MATRIX_3X2_F world{};
    context->GetTransform(&world);
    const bool plainWorld = std::memcmp(&world, &kIdentity3x2, sizeof world) == 0;
    // Source-over a transparent background leaves the layer's drawing as it is: it is drawn
    // straight into the result. Over any other background, a layer shifted by whole pixels at
    // full opacity is drawn straight over a copy of it.
    // (A background whose alpha is ignored reads as opaque, and one of 16 bits would round the
    // layer's 8-bit values on the way.)
    const D2D1_PIXEL_FORMAT backgroundFormat = request.background->GetPixelFormat();
    const bool backgroundHasAlpha = backgroundFormat.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED;
    const bool overNothing = request.blendMode == 0 && backgroundHasAlpha &&
                             IsD2DBitmapKnownTransparent(request.background.Get());
    // Each condition keeps the shortcut equal to the two-pass result. A scaled background could
    // not be copied as it is, and a shift such as 0.5 would resample the layer. A second drawing
    // or a blend mode needs the longer route.
    const bool overCopy =
        !overNothing && request.blendMode == 0 && !scalesBackground && backgroundHasAlpha &&
        format == DXGI_FORMAT_B8G8R8A8_UNORM && request.backgroundPremultiplied &&
        request.opacity == 1.f && plainWorld && IsWholePixelShift(request.transform) &&
        (!request.secondChains || request.secondChains->empty()) &&
        backgroundSize.width == resultSize.width && backgroundSize.height == resultSize.height;
    const bool direct = overNothing || overCopy;

    ComPtr<ID2D1Bitmap1> layerTarget =
        direct ? ComPtr<ID2D1Bitmap1>()
               : wrapper.GetBlankD2DBitmap(resultSize, format, D2D1_BITMAP_OPTIONS_TARGET,
                                           request.reuseLayerTarget != 0);
    ComPtr<ID2D1Bitmap1> result =
        wrapper.GetBlankD2DBitmap(resultSize, format, D2D1_BITMAP_OPTIONS_TARGET, false);
    if ((!direct && !layerTarget) || !result) {
        wrapper.ReleaseD2DBitmap(layerTarget);
        return {};
    }
    // The early returns inside the block below are reached only when direct is true, and then
    // there is no layer target. That is why none of them has to release one; a new return on the
    // other route would have to.
    ID2D1Bitmap1* const drawTarget = direct ? result.Get() : layerTarget.Get();

    {
        TargetScope scope(context.Get(), drawTarget);
        // Over a copy, the result is either overwritten in full by CopyFromBitmap or cleared just
        // before the combination, so clearing it here would be wasted.
        if (!overCopy)
            context->Clear(kTransparent);

        ComPtr<ID2D1Image> background(request.background.Get());
        ComPtr<ID2D1Effect> scaledBackground;
        if (scalesBackground && !direct) {
            const float ratio = float(resultSize.width) / float(backgroundSize.width);
            scaledBackground = ScaleEffect(context.Get(), background.Get(), ratio);
            if (scaledBackground)
                background = OutputOf(scaledBackground.Get());
        }
        ComPtr<ID2D1Effect> preEffect;
        if (!request.layerPremultiplied)
            preEffect = PremultiplyEffect(context.Get(), request.layerImage.Get());

        // Tells whether the layer's image will be a bitmap made here or the caller's own. The
        // caller's own may not simply be returned as the result, since later drawing into the
        // result would change the layer.
        const bool ownLayer = !IsPlainCopy(request, preEffect.Get());
        // Whole and unmoved over a copy of the background, a layer through chains would be drawn
        // into a bitmap of its own and combined with the background as it is: the combination
        // takes the last chain's rows as they are made instead.
        const D2D1_SIZE_U layerSize = WholeSize(request.layerImage.Get());
        UndrawnLayer undrawn;
        if (overCopy && ownLayer && request.chains && !request.chains->empty() && !request.mask &&
            IsUnmoved(request.transform) &&
            IsWholeBitmap(request.destinationRect, request.layerImage.Get()) &&
            layerSize.width == resultSize.width && layerSize.height == resultSize.height)
            undrawn = LinkEffectChainList(request.layerImage.Get(), request, *request.chains,
                                          preEffect.Get(), DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Bitmap1> layered =
            undrawn.image ? ComPtr<ID2D1Bitmap1>()
            : ownLayer
                ? ApplyEffectChainList(request.layerImage.Get(), request, request.chains.get(),
                                       preEffect.Get(), DXGI_FORMAT_B8G8R8A8_UNORM)
                : request.layerImage;
        if (layered && request.mask)
            layered = DrawThroughOpacityMask(layered.Get(), request, request.mask.Get(),
                                             request.maskTargetSize, 1.f, D2D1::IdentityMatrix(),
                                             true, 0.f);
        // Drawn whole and unmoved over nothing, a layer of its own is the result; so is one
        // over shared pixels, which what is later drawn into the result cannot reach.
        if (overNothing && layered &&
            (ownLayer || request.mask || IsD2DBitmapOverSharedPixels(layered.Get())) &&
            (!request.secondChains || request.secondChains->empty()) && request.opacity == 1.f &&
            plainWorld && IsUnmoved(request.transform) &&
            IsWholeBitmap(request.destinationRect, layered.Get()) &&
            SameLayout(layered.Get(), result.Get()))
            return layered;
        // Whole and unmoved, the layer would be copied into the layer target as it is: it is
        // combined with the background itself, in one pass.
        const bool ownTarget =
            undrawn.image || (overCopy && layered && IsUnmoved(request.transform) &&
                              IsWholeBitmap(request.destinationRect, layered.Get()) &&
                              SameLayout(layered.Get(), result.Get()));
        // Source-over of an opaque layer leaves nothing of the background: one over shared
        // pixels is the result as it is.
        if (ownTarget && layered && IsD2DBitmapOverSharedPixels(layered.Get()) &&
            IsD2DBitmapOpaque(layered.Get()))
            return layered;
        // The copy has to be in place before the layer is drawn over it. When the layer is
        // combined directly, the background is read by the effect instead and no copy is needed.
        if (overCopy && !ownTarget &&
            FAILED(result->CopyFromBitmap(nullptr, request.background.Get(), nullptr)))
            return {};
        const D2D1_RECT_F destination = ToD2DRectF(request.destinationRect);
        context->SetTarget(drawTarget);
        // Drawn before the main layer, so it ends up beneath it. It shares the destination and
        // opacity but has a transform of its own, and if its chains fail the main layer is drawn
        // all the same.
        if (layered && request.secondChains && !request.secondChains->empty()) {
            ComPtr<ID2D1Bitmap1> second =
                ApplyEffectChainList(layered.Get(), request, request.secondChains.get(),
                                     preEffect.Get(), DXGI_FORMAT_B8G8R8A8_UNORM);
            if (second)
                context->DrawBitmap(second.Get(), &destination, request.opacity,
                                    D2D1_INTERPOLATION_MODE_LINEAR, &destination,
                                    &request.secondTransform);
        }
        if (layered && !ownTarget)
            context->DrawBitmap(layered.Get(), &destination, request.opacity,
                                D2D1_INTERPOLATION_MODE_LINEAR, &destination, &request.transform);
        // The layer already lies over nothing or over the copied background, so the result is
        // complete and the combining pass is skipped.
        if (direct && !ownTarget)
            return result;

        // The target is switched by hand inside the scope; its destructor still puts back the
        // target the caller had on entry.
        context->SetTarget(result.Get());
        context->Clear(kTransparent);
        ComPtr<ID2D1Effect> premultipliedBackground;
        // Linked after any scaling, so the combination reads a background that has been through
        // both steps.
        if (!request.backgroundPremultiplied) {
            premultipliedBackground = PremultiplyEffect(context.Get(), background.Get());
            if (premultipliedBackground)
                background = OutputOf(premultipliedBackground.Get());
        }
        ComPtr<ID2D1Effect> combine;
        if (request.blendMode == 0) {
            combine = MakeEffect(context.Get(), CLSID_D2D1Composite);
            if (combine)
                combine->SetValue(D2D1_COMPOSITE_PROP_MODE,
                                  UINT32(D2D1_COMPOSITE_MODE_SOURCE_OVER));
        } else {
            combine = MakeEffect(context.Get(), CLSID_D2D1Blend);
            if (combine)
                combine->SetValue(D2D1_BLEND_PROP_MODE,
                                  UINT32(MapBlendModeToD2D(request.blendMode)));
        }
        if (combine) {
            // Input 0 is the lower picture and input 1 the upper. The upper one is the undrawn
            // chain output, the layer itself, or the layer target that already carries the opacity
            // and transform; the order matters for source-over.
            combine->SetInput(0, background.Get());
            if (undrawn.image)
                combine->SetInput(1, undrawn.image.Get());
            else
                combine->SetInput(1, ownTarget ? layered.Get() : layerTarget.Get());
            // The result rectangle in both cases: limiting a resized composite to the unscaled
            // background would leave the rest of the result transparent.
            const D2D1_RECT_F limit{0, 0, FLOAT(resultSize.width), FLOAT(resultSize.height)};
            const D2D1_POINT_2F origin{0, 0};
            context->DrawImage(OutputOf(combine.Get()).Get(), &origin, &limit,
                               D2D1_INTERPOLATION_MODE_LINEAR, D2D1_COMPOSITE_MODE_SOURCE_OVER);
        }
    }
    // Only the layer target is handed back to the wrapper; the result passes to the caller. On the
    // direct routes the pointer is empty here.
    wrapper.ReleaseD2DBitmap(layerTarget);
    return result;
}
