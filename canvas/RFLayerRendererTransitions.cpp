#include "canvas/CaptionTextRenderer.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/ElementTypes.h"
#include "document/FrameCacheKey.h"
#include "document/MainFrameCache.h"
#include "document/MediaFrameCacheManager.h"
#include "document/TElement.h"
#include "document/TMedia.h"
#include "imaging/DIB.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/win/Log.h"
#include "properties/Matrix4x4.h"
#include "properties/PropertyController.h"
#include "properties/TransitionProperty.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// How a transition type shares its objects and values between the two sides.
enum class TransitionRule {
    OneSide,       // out: A only; in: B only; the one object gets p
    OneSideWidth,  // as OneSide, with the extent E_w
    OneSideHeight, // as OneSide, with the extent E_h
    Fold,          // A only, with the keep rectangles
    Swapped,       // A and B; out: A p, B q; in: A q, B p
    Pixelate,      // A and B at p; the opacities cross over
    ThroughBlack,  // A and B; the current clip vanishes in the second half
    ThroughWhite,  // A only; the current clip vanishes in the second half
    PuzzleIn,      // one object, chosen by side and partner
    Stretch,       // A and B with a partner; the side's object mirrored
    Flip,          // A and B with a partner; without, progress held at the middle
    CircleStretch, // A and B at p, mirrored per side
    Cube,          // A, and B with a partner, at p, mirrored per side
    GradientWipe,  // A and B, mirrored per side
};

struct TransitionTypeRow {
    TransitionRule rule;
    int incomingBelow;
    int background;
};

constexpr std::array<TransitionTypeRow, kD2DTransitionTypeCount> kTransitionRows = {{
    {TransitionRule::OneSideWidth, 1, 0},  // 0 slide left
    {TransitionRule::OneSideWidth, 1, 0},  // 1 slide right
    {TransitionRule::OneSide, 1, 1},       // 2 barn
    {TransitionRule::OneSide, 1, 1},       // 3 insert
    {TransitionRule::OneSide, 1, 1},       // 4 deposit up
    {TransitionRule::OneSide, 1, 1},       // 5 blinds
    {TransitionRule::OneSide, 1, 1},       // 6 checkerboard
    {TransitionRule::OneSide, 1, 1},       // 7 skew
    {TransitionRule::Fold, 1, 0},          // 8 fold (in: 0 / 0)
    {TransitionRule::OneSide, 1, 1},       // 9 round zoom
    {TransitionRule::Swapped, 1, 1},       // 10 fade
    {TransitionRule::OneSide, 1, 1},       // 11 zigzag
    {TransitionRule::Pixelate, 0, 0},      // 12 pixelate
    {TransitionRule::ThroughBlack, 0, 1},  // 13 fade through black
    {TransitionRule::OneSide, 1, 1},       // 14 iris
    {TransitionRule::OneSide, 1, 1},       // 15 radial wipe
    {TransitionRule::OneSide, 1, 1},       // 16 wheel
    {TransitionRule::OneSide, 1, 1},       // 17 strips
    {TransitionRule::OneSideHeight, 1, 0}, // 18 slide top
    {TransitionRule::OneSideHeight, 1, 0}, // 19 slide bottom
    {TransitionRule::PuzzleIn, 0, 0},      // 20 puzzle in
    {TransitionRule::OneSide, 1, 1},       // 21 puzzle out
    {TransitionRule::Stretch, 0, 0},       // 22 stretch
    {TransitionRule::OneSide, 1, 1},       // 23 spiral
    {TransitionRule::Flip, 0, 0},          // 24 flip
    {TransitionRule::ThroughWhite, 0, 0},  // 25 fade through white
    {TransitionRule::Swapped, 0, 0},       // 26 ripple
    {TransitionRule::CircleStretch, 0, 0}, // 27 circle stretch
    {TransitionRule::Cube, 0, 0},          // 28 cube
    {TransitionRule::GradientWipe, 0, 0},  // 29 gradient wipe
}};

// The types whose two sides' weights sum to one (fade, pixelate, gradient wipe): their drawings
// are added, not laid one over the other.
bool IsSummedType(int type) {
    return type == 10 || type == 12 || type == 29;
}

RECT Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
RECT Moved(const RECT& r, POINT by) {
    return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}
bool IsEmptyRect(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
double Seconds(const CTimeStamp& t) {
    return t.seconds + (double(t.frames) * 1000 + t.thousandths) / (double(t.rate) * 1000);
}
D2D1_MATRIX_4X4_F Times(const D2D1_MATRIX_4X4_F& a, const D2D1_MATRIX_4X4_F& b) {
    D2D1_MATRIX_4X4_F out;
    Matrix4x4Multiply(&out, &a, &b);
    return out;
}
D2D1_POINT_2F Apply(const D2D1_MATRIX_3X2_F& m, float x, float y) {
    return {x * m._11 + y * m._21 + m._31, x * m._12 + y * m._22 + m._32};
}
ComPtr<ID2D1Bitmap1> Transparent(const std::shared_ptr<CDirect2DContextWrapper>& context, LONG w,
                                 LONG h) {
    return CreateClearedTargetBitmap(context, int(w), int(h), D2D1::ColorF(0, 0, 0, 0));
}
CTElement* ElementOf(const CTransitionProperty& property) {
    CPropertyController* controller = property.GetOwner();
    return controller ? controller->GetOwner() : nullptr;
}
RECT CanvasRect(const TransitionClipParams& p) {
    const LONG w = LONG(float(p.canvasSize.cx) * p.viewScale + 0.5f);
    const LONG h = LONG(float(p.canvasSize.cy) * p.viewScale + 0.5f);
    return Moved({0, 0, w, h}, p.canvasOffset);
}

// The bitmap's pixels in the rectangle, as CopyBitmapRegion gives them. The whole bitmap is
// the bitmap itself: the renderer never draws into a bitmap it has composed, so no copy is
// needed to keep it.
ComPtr<ID2D1Bitmap1> RegionOf(const std::shared_ptr<CDirect2DContextWrapper>& context,
                              ID2D1Bitmap1* bitmap, const RECT& rect) {
    const D2D1_SIZE_U size = bitmap ? bitmap->GetPixelSize() : D2D1_SIZE_U{0, 0};
    if (bitmap && rect.left == 0 && rect.top == 0 && rect.right == LONG(size.width) &&
        rect.bottom == LONG(size.height))
        return ComPtr<ID2D1Bitmap1>(bitmap);
    return CopyBitmapRegion(context, bitmap, rect);
}

// Whether source-over of the bitmap at the offset onto the frame stores the bitmap's bytes as
// they are: it covers the frame exactly, in its format, and every pixel is opaque.
bool HidesWholeFrame(ID2D1Bitmap1* bitmap, POINT offset, ID2D1Bitmap1* frame) {
    if (!bitmap || !frame || offset.x != 0 || offset.y != 0)
        return false;
    const D2D1_SIZE_U a = bitmap->GetPixelSize(), b = frame->GetPixelSize();
    const D2D1_PIXEL_FORMAT fa = bitmap->GetPixelFormat(), fb = frame->GetPixelFormat();
    return a.width == b.width && a.height == b.height && fa.format == fb.format &&
           fa.alphaMode == fb.alphaMode && IsD2DBitmapOpaque(bitmap);
}

// A transform that leaves every point of the picture (the plane z = 0) where it is.
bool IsUnmovedOnThePicture(const D2D1_MATRIX_4X4_F& m) {
    return m._11 == 1 && m._12 == 0 && m._14 == 0 && m._21 == 0 && m._22 == 1 && m._24 == 0 &&
           m._41 == 0 && m._42 == 0 && m._44 == 1;
}

// Whether the context draws in device pixels (no world transform set).
bool PlainWorld(const std::shared_ptr<CDirect2DContextWrapper>& context) {
    ComPtr<ID2D1DeviceContext> device = context->GetDeviceContext();
    if (!device)
        return false;
    D2D1_MATRIX_3X2_F world{};
    device->GetTransform(&world);
    return world._11 == 1 && world._12 == 0 && world._21 == 0 && world._22 == 1 && world._31 == 0 &&
           world._32 == 0;
}

// The part of the drawn result that the side keeps, cut out; none when it is under a pixel.
ComPtr<ID2D1Bitmap1> CutKeepArea(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                 ID2D1Bitmap1* drawn, const TransitionClipParams& p,
                                 const RECT& keep, POINT& offset) {
    const RECT canvas = CanvasRect(p);
    const LONG w = canvas.right - canvas.left, h = canvas.bottom - canvas.top;
    const D2D1_POINT_2F a = Apply(p.transform, 0, 0);
    const D2D1_POINT_2F b = Apply(p.transform, float(w), float(h));
    // Whole pixels only: a side moved by part of a pixel would keep, at its leading edge, a
    // column or row it covers partly, drawn over the canvas rather than the other side (a dark
    // seam); the right and bottom already drop theirs.
    RECT area{LONG(std::ceil(a.x)), LONG(std::ceil(a.y)), LONG(b.x), LONG(b.y)};
    area = Moved(area, p.canvasOffset);
    area = Intersect(area, IsEmptyRect(keep) ? canvas : Moved(keep, p.canvasOffset));
    area.left = std::max<LONG>(area.left, 0);
    area.top = std::max<LONG>(area.top, 0);
    if (area.right - area.left < 1 || area.bottom - area.top < 1 || !drawn)
        return {};
    offset = {area.left, area.top};
    return RegionOf(context, drawn, area);
}

// A transparent bitmap of the frame's size holding the sum of the two bitmaps at their offsets
// (premultiplied, so two complementary weights give an opaque mix); null when none was drawn.
ComPtr<ID2D1Bitmap1> AddBitmaps(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                ID2D1Bitmap1* frame, ID2D1Bitmap1* a, POINT aAt, ID2D1Bitmap1* b,
                                POINT bAt) {
    if (!frame || (!a && !b))
        return {};
    ComPtr<ID2D1DeviceContext> device = context->GetDeviceContext();
    if (!device)
        return {};
    const D2D1_SIZE_U size = frame->GetPixelSize();
    ComPtr<ID2D1Bitmap1> sum = Transparent(context, LONG(size.width), LONG(size.height));
    if (!sum)
        return {};
    ComPtr<ID2D1Image> previous;
    device->GetTarget(&previous);
    D2D1_MATRIX_3X2_F world{};
    device->GetTransform(&world);
    device->SetTarget(sum.Get());
    const D2D1_MATRIX_3X2_F identity = D2D1::IdentityMatrix();
    device->SetTransform(&identity);
    for (const auto& [bitmap, at] : {std::pair{a, aAt}, std::pair{b, bAt}})
        if (bitmap) {
            const D2D1_POINT_2F offset{float(at.x), float(at.y)};
            device->DrawImage(bitmap, &offset, nullptr, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR,
                              D2D1_COMPOSITE_MODE_PLUS);
        }
    device->SetTransform(&world);
    device->SetTarget(previous.Get());
    return sum;
}

} // namespace

void CRFLayerRenderer::BuildTransitionState(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                            LayerAddress address,
                                            const CTransitionProperty& transition, float viewScale,
                                            SIZE canvasSize, const CTimeStamp& time,
                                            TransitionDrawState& state) {
    const std::shared_ptr<CRFMultiLayerManager> scene = m_scene;
    if (!scene || !context)
        return;
    const double length = Seconds(transition.GetEnd()) - Seconds(transition.GetBegin());
    const double h0 = length > 0 ? (Seconds(time) - Seconds(transition.GetBegin())) / length : 0;
    const CTransitionProperty* partner = transition.FindPartnerTransition();
    const int out = transition.GetDirection() == 1 ? 1 : 0;
    const double p = partner ? (out ? h0 / 2 : 0.5 + h0 / 2) : h0;
    const double q = 1 - p;
    state.out = out;
    const int extentW = int(float(canvasSize.cx) * viewScale + 0.5f);
    const int extentH = int(float(canvasSize.cy) * viewScale + 0.5f);

    const int type = transition.GetTransitionType();
    std::shared_ptr<CD2DTransition> a, b;
    if (type >= 0 && type < kD2DTransitionTypeCount) {
        const TransitionTypeRow& row = kTransitionRows[std::size_t(type)];
        state.incomingBelow = row.incomingBelow;
        state.background = row.background;
        state.summed = IsSummedType(type) ? 1 : 0;
        auto make = [type] { return CreateD2DTransitionOfType(type); };
        switch (row.rule) {
        case TransitionRule::OneSide:
        case TransitionRule::OneSideWidth:
        case TransitionRule::OneSideHeight: {
            std::shared_ptr<CD2DTransition>& one = out ? a : b;
            one = make();
            one->SetProgress(float(p));
            if (row.rule == TransitionRule::OneSideWidth)
                one->SetExtent(extentW);
            else if (row.rule == TransitionRule::OneSideHeight)
                one->SetExtent(extentH);
            break;
        }
        case TransitionRule::Fold: {
            a = make();
            a->SetProgress(float(p));
            if (out) {
                a->SetDirection(1);
                state.incomingRect = {
                    LONG(int(std::cos(p * std::numbers::pi) * extentW / 2) + extentW / 2), 0,
                    extentW, extentH};
            } else {
                const double half = extentW * 0.5;
                a->SetDirection(0);
                a->SetExtent(int(half - (std::cos(q * std::numbers::pi) * half - 0.5)));
                state.outgoingRect = {
                    0, 0, LONG(int(half - std::cos(q * std::numbers::pi) * half + 0.5)), extentH};
                state.incomingBelow = 0;
            }
            break;
        }
        case TransitionRule::Swapped:
            a = make();
            b = make();
            a->SetProgress(float(out ? p : q));
            b->SetProgress(float(out ? q : p));
            break;
        case TransitionRule::Pixelate: {
            a = make();
            b = make();
            a->SetProgress(float(p));
            b->SetProgress(float(p));
            const int w = out ? int(100 - 100 * p) : int(100 * p);
            state.currentOpacity = w;
            state.partnerOpacity = 100 - w;
            break;
        }
        case TransitionRule::ThroughBlack: {
            a = make();
            b = make();
            state.partnerOpacity = 0;
            double v = out ? 2 * p : 1 - (p - 0.5) * 2;
            double bProgress = out ? q : v;
            if (v >= 1 && v <= 2) {
                state.currentOpacity = 0;
                if (out)
                    v = 2 - v;
                else
                    bProgress = 2 - v;
            }
            a->SetProgress(float(v));
            b->SetProgress(float(bProgress));
            break;
        }
        case TransitionRule::ThroughWhite: {
            a = make();
            state.partnerOpacity = 0;
            double v = out ? 2 * p : 1 - (p - 0.5) * 2;
            // At the peak (a = 1) the clip stays, all white: taken at opacity 0 nothing would
            // be drawn there, a black frame between two white ones.
            if (v > 1 && v <= 2) {
                state.currentOpacity = 0;
                v = 2 - v;
            }
            a->SetProgress(float(v));
            break;
        }
        case TransitionRule::PuzzleIn:
            if (!out) {
                a = make();
                a->SetDirection(0);
                a->SetProgress(float(q));
            } else if (partner) {
                b = make();
                b->SetProgress(float(q));
            } else {
                a = make();
                a->SetDirection(1);
                a->SetProgress(float(p));
            }
            break;
        case TransitionRule::Stretch:
            a = make();
            a->SetProgress(float(p));
            if (partner) {
                b = make();
                b->SetProgress(float(p));
                (out ? a : b)->SetDirection(1);
            } else if (out) {
                a->SetDirection(1);
            }
            break;
        case TransitionRule::Flip:
            a = make();
            if (partner) {
                b = make();
                // Edge-on, the card is unseen: the incoming half's first frame shows it half a
                // frame's turn past the middle, so that no frame of the flip is the bare canvas.
                const double halfFrame =
                    length > 0 && time.rate > 0 ? 1 / (4.0 * time.rate * length) : 0;
                a->SetProgress(float(out ? p : std::min(std::max(p, 0.5 + halfFrame), 1.0)));
                b->SetProgress(0.5f);
            } else {
                a->SetProgress(float(out ? std::min(p, 0.5) : std::max(p, 0.5)));
            }
            break;
        case TransitionRule::CircleStretch:
            a = make();
            b = make();
            a->SetProgress(float(p));
            b->SetProgress(float(p));
            a->SetDirection(out ? 0 : 1);
            b->SetDirection(out ? 1 : 0);
            break;
        case TransitionRule::Cube:
            a = make();
            a->SetProgress(float(p));
            a->SetDirection(out ? 1 : 0);
            if (partner) {
                b = make();
                b->SetProgress(float(p));
                b->SetDirection(out ? 0 : 1);
            }
            break;
        case TransitionRule::GradientWipe:
            a = make();
            b = make();
            a->SetDirection(out ? 1 : 0);
            b->SetDirection(out ? 0 : 1);
            a->SetProgress(float(out ? p : q));
            b->SetProgress(float(out ? q : (partner ? p : q)));
            break;
        }
    }
    state.objectA = a;
    state.objectB = b;
    if (a) {
        state.currentChain = a->CreateEffect(context);
        state.currentTransform = a->GetTransform();
    }
    if (b) {
        state.partnerChain = b->CreateEffect(context);
        state.partnerTransform = b->GetTransform();
    }

    // The partner's frame next to the cut: its first media frame after an outgoing property,
    // its last before an incoming one.
    const CTElement* partnerElement = partner ? ElementOf(*partner) : nullptr;
    if (!partnerElement)
        return;
    state.partnerGroup = address.Group();
    state.partnerLayer = address.Layer() + (out ? 1 : -1);
    CTimeStamp partnerTime = partnerElement->GetInPoint();
    if (!out)
        partnerElement->GetInternalEnd().Minus(partnerTime, CTimeStamp::OneFrame());
    const bool still = partnerElement->GetType() == kElementImage;
    if (still)
        partnerTime = CTimeStamp();
    const LayerAddress partnerAddress = LayerAddress::Make(state.partnerGroup, state.partnerLayer);
    if (still)
        state.partnerFrame = scene->GetLayerImage(partnerAddress);
    if (state.partnerFrame)
        return;
    // A frame not decoded ahead is decoded here, on demand, and kept in the cache.
    const std::shared_ptr<CMediaFrameCacheManager> cache = GetMainFrameCache();
    if (!cache || !cache->GetFrame(MakeFrameKey(partnerElement->GetMediaId(), partnerTime),
                                   state.partnerFrame, 0)) {
        // Once per media: a partner that cannot be decoded would otherwise log every frame.
        if (FirstMissingPartnerFrame(partnerElement->GetMediaId()))
            LogInfo("canvas", "transition partner frame of media %d not available",
                    partnerElement->GetMediaId());
        state.partnerFrame = CDIBPtr();
    }
}

bool CRFLayerRenderer::FirstMissingPartnerFrame(int mediaId) {
    std::lock_guard<std::mutex> hold(m_missingPartnerLock);
    return m_missingPartnerFrames.insert(mediaId).second;
}

ComPtr<ID2D1Bitmap1> CRFLayerRenderer::DrawTransitionClip(ComPtr<ID2D1Bitmap1>& frame,
                                                          LayerAddress address, const RECT& keep,
                                                          const TransitionClipParams& p,
                                                          bool outgoing, ID2D1Bitmap1* other,
                                                          POINT& offset) {
    const std::shared_ptr<CRFMultiLayerManager> scene = m_scene;
    if (!frame || !scene || !p.context)
        return {};
    if (!outgoing && (address.Group() < 0 || address.Layer() < 0))
        return {};
    const RECT canvas = CanvasRect(p);
    const D2D1_SIZE_U frameSize = frame->GetPixelSize();
    if (IsEmptyRect(Intersect(canvas, p.outputRect)))
        return {};
    const LONG w = canvas.right - canvas.left, h = canvas.bottom - canvas.top;

    // A partner frame from the cache reaches the partner's layer here.
    if (p.image) {
        const CDIBPtr own = scene->GetLayerImage(address);
        const bool replace = !own || own->GetWidth() != p.image->GetWidth() ||
                             (!outgoing && !scene->HasLayerFrame(address));
        if (replace) {
            CCriticalSectionLock lock(scene->GetLock());
            if (const std::shared_ptr<CRFLayer> layer = scene->GetLayerAt(address))
                layer->SetImage(p.image, 0, 0);
        }
    }
    const std::int64_t imageSize = scene->GetLayerImageSize(address);
    AdjustmentRenderParams input;
    input.Width = int(std::uint32_t(imageSize));
    input.Height = int(std::uint64_t(imageSize) >> 32);
    const LayerFilterChains chains =
        BuildLayerFilterChains(p.context, address, input, p.viewScale, p.time);
    const LayerRenderState state = scene->GetLayerRenderState(address, p.canvasSize, p.time);
    const int blendMode = scene->GetLayerBlendMode(address);

    int uploaded = 0;
    LayerRenderContext layerContext;
    layerContext.wrapper = p.context;
    layerContext.outputSize = p.canvasSize;
    layerContext.composed = frame.Get();
    layerContext.viewScale = p.viewScale;
    layerContext.viewOffset = p.canvasOffset;
    layerContext.uploadFlag = &uploaded;
    ComPtr<ID2D1Bitmap1> bitmap = scene->GetLayerBitmap(address, layerContext);
    if (!bitmap)
        return {};

    // A clip drawn whole, unmoved and opaque over nothing (as B draws) is its layer through its
    // chains, and placed so over nothing it is that through the side's chain: one list of the
    // chains gives those bytes without the layer between (and draws runs of channel-wise ones as
    // one table).
    const D2D1_MATRIX_4X4_F clipTransform =
        Times(state.matrix, Scale4x4(p.viewScale, p.viewScale, 1.f));
    const D2D1_SIZE_U layerSize = bitmap->GetPixelSize();
    const D2D1_PIXEL_FORMAT layerFormat = bitmap->GetPixelFormat();
    if (!outgoing && p.chain && blendMode == 0 && state.opacity == 100 && p.opacity == 100 &&
        IsUnmovedOnThePicture(clipTransform) && p.canvasOffset.x == 0 && p.canvasOffset.y == 0 &&
        LONG(layerSize.width) == w && LONG(layerSize.height) == h && LONG(frameSize.width) == w &&
        LONG(frameSize.height) == h && state.crop.left == 0 && state.crop.top == 0 &&
        state.crop.right == w && state.crop.bottom == h &&
        layerFormat.format == DXGI_FORMAT_B8G8R8A8_UNORM &&
        layerFormat.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED && PlainWorld(p.context)) {
        CAdjustmentLayerEffectChainList both(chains.ordinary->begin(), chains.ordinary->end());
        both.push_back(p.chain);
        LayerComposeRequest clip;
        clip.context = p.context;
        ComPtr<ID2D1Bitmap1> drawn =
            ApplyEffectChainList(bitmap.Get(), clip, &both, nullptr, DXGI_FORMAT_B8G8R8A8_UNORM);
        if (uploaded) {
            p.context->ReleaseD2DBitmap(bitmap);
            p.context->ReleaseFrameBitmaps();
        }
        return CutKeepArea(p.context, drawn.Get(), p, keep, offset);
    }

    ComPtr<ID2D1Bitmap1> base = outgoing && p.background ? RegionOf(p.context, frame.Get(), canvas)
                                                         : Transparent(p.context, w, h);
    if (base) {
        LayerComposeRequest clip;
        clip.context = p.context;
        clip.background = base;
        clip.layerImage = bitmap;
        clip.chains = chains.ordinary;
        clip.blendMode = blendMode;
        clip.opacity = float(state.opacity) / 100.f * float(p.opacity) / 100.f;
        clip.transform = Times(state.matrix, Scale4x4(p.viewScale, p.viewScale, 1.f));
        clip.destinationRect = state.crop;
        clip.outputRect = {0, 0, w, h};
        clip.useOutputRect = 1;
        const D2D1_SIZE_U size = bitmap->GetPixelSize();
        clip.maskTargetSize = size;
        ComposeLayer(clip, base);
    }
    if (p.context && uploaded) {
        p.context->ReleaseD2DBitmap(bitmap);
        p.context->ReleaseFrameBitmaps();
    }
    if (!base)
        return {};
    if (outgoing && p.background && other)
        ComposeBitmapOntoFrame(p.context, frame, other, p.otherOffset, p.blendMode);
    ComPtr<ID2D1Bitmap1> under =
        outgoing ? frame : Transparent(p.context, LONG(frameSize.width), LONG(frameSize.height));
    if (!under)
        return {};
    LayerComposeRequest place;
    place.context = p.context;
    place.background = under;
    place.layerImage = base;
    if (p.chain)
        place.chains = std::make_shared<CAdjustmentLayerEffectChainList>(1, p.chain);
    place.transform = Translation4x4(float(p.canvasOffset.x), float(p.canvasOffset.y), 0);
    place.destinationRect = {0, 0, w, h};
    place.maskTargetSize = {UINT32(w), UINT32(h)};
    place.outputRect = {0, 0, LONG(frameSize.width), LONG(frameSize.height)};
    place.useOutputRect = 1;
    ComPtr<ID2D1Bitmap1> drawn = under;
    ComposeLayer(place, drawn);
    return CutKeepArea(p.context, drawn.Get(), p, keep, offset);
}

ComPtr<ID2D1Bitmap1> CRFLayerRenderer::DrawTransitionClipA(ComPtr<ID2D1Bitmap1>& frame,
                                                           LayerAddress address, const RECT& keep,
                                                           const TransitionClipParams& params,
                                                           ID2D1Bitmap1* other, POINT& offset) {
    return DrawTransitionClip(frame, address, keep, params, true, other, offset);
}

ComPtr<ID2D1Bitmap1> CRFLayerRenderer::DrawTransitionClipB(ComPtr<ID2D1Bitmap1>& frame,
                                                           LayerAddress address, const RECT& keep,
                                                           const TransitionClipParams& params,
                                                           POINT& offset) {
    return DrawTransitionClip(frame, address, keep, params, false, nullptr, offset);
}

ComPtr<ID2D1Bitmap1> CRFLayerRenderer::DrawTransitionOverBackground(ComPtr<ID2D1Bitmap1>& frame,
                                                                    ID2D1Bitmap1* incoming,
                                                                    const TransitionClipParams& p,
                                                                    POINT& offset) {
    if (!frame || !p.context)
        return {};
    const RECT canvas = CanvasRect(p);
    const LONG w = canvas.right - canvas.left, h = canvas.bottom - canvas.top;
    ComPtr<ID2D1Bitmap1> base =
        p.background ? RegionOf(p.context, frame.Get(), canvas) : Transparent(p.context, w, h);
    if (!base)
        return {};
    if (p.background && incoming)
        ComposeBitmapOntoFrame(p.context, frame, incoming, p.otherOffset, p.blendMode);
    if (!frame)
        return {};
    const D2D1_SIZE_U frameSize = frame->GetPixelSize();
    LayerComposeRequest place;
    place.context = p.context;
    place.background = frame;
    place.layerImage = base;
    if (p.chain)
        place.chains = std::make_shared<CAdjustmentLayerEffectChainList>(1, p.chain);
    place.transform = Translation4x4(float(p.canvasOffset.x), float(p.canvasOffset.y), 0);
    place.destinationRect = {0, 0, w, h};
    place.maskTargetSize = {UINT32(w), UINT32(h)};
    place.outputRect = {0, 0, LONG(frameSize.width), LONG(frameSize.height)};
    place.useOutputRect = 1;
    ComPtr<ID2D1Bitmap1> drawn = frame;
    ComposeLayer(place, drawn);
    return CutKeepArea(p.context, drawn.Get(), p, RECT{0, 0, 0, 0}, offset);
}

void CRFLayerRenderer::DrawTransitionLayer(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                           LayerAddress address,
                                           const CTransitionProperty& transition,
                                           ComPtr<ID2D1Bitmap1>& frame, const RECT& output,
                                           POINT canvasOffset, float viewScale, SIZE canvasSize,
                                           const CTimeStamp& time) {
    const std::shared_ptr<CRFMultiLayerManager> scene = m_scene;
    if (!scene || !frame)
        return;
    if (!scene->IsLayerActiveAt(address, time) ||
        (!scene->HasLayerFrame(address) && !scene->IsTextLayer(address)))
        return;
    TransitionDrawState state;
    BuildTransitionState(context, address, transition, viewScale, canvasSize, time, state);
    const bool withPartner = bool(state.partnerFrame);
    const LayerAddress partnerAddress = LayerAddress::Make(state.partnerGroup, state.partnerLayer);
    CTimeStamp partnerBegin;
    if (withPartner)
        if (const std::shared_ptr<CRFLayer> partner = scene->GetLayerAt(partnerAddress))
            partnerBegin = partner->GetBegin();
    const int blendMode = scene->GetLayerBlendMode(address);

    TransitionClipParams base;
    base.context = context;
    base.outputRect = output;
    base.canvasOffset = canvasOffset;
    base.viewScale = viewScale;
    base.canvasSize = canvasSize;
    base.background = state.background;
    base.blendMode = blendMode;
    auto current = [&] {
        TransitionClipParams p = base;
        p.image = scene->GetLayerImage(address);
        p.chain = state.currentChain;
        p.transform = state.currentTransform;
        p.opacity = state.currentOpacity;
        p.time = time;
        return p;
    };
    auto partnerSide = [&] {
        TransitionClipParams p = base;
        p.image = state.partnerFrame;
        p.chain = state.partnerChain;
        p.transform = state.partnerTransform;
        p.opacity = state.partnerOpacity;
        p.time = partnerBegin;
        return p;
    };

    ComPtr<ID2D1Bitmap1> incoming, outgoing;
    POINT incomingAt{0, 0}, outgoingAt{0, 0};
    if (state.summed && withPartner) {
        // Weights summing to one, laid one over the other, would darken the mix (out x (1 - t)
        // + in x t x t for a fade): each side is drawn over nothing and the two are added.
        const bool currentIsOutgoing = state.out != 0;
        POINT currentAt{0, 0}, partnerAt{0, 0};
        const ComPtr<ID2D1Bitmap1> mine = DrawTransitionClipB(
            frame, address, currentIsOutgoing ? state.outgoingRect : state.incomingRect, current(),
            currentAt);
        const ComPtr<ID2D1Bitmap1> theirs = DrawTransitionClipB(
            frame, partnerAddress, currentIsOutgoing ? state.incomingRect : state.outgoingRect,
            partnerSide(), partnerAt);
        const ComPtr<ID2D1Bitmap1> sum =
            AddBitmaps(context, frame.Get(), mine.Get(), currentAt, theirs.Get(), partnerAt);
        if (sum)
            ComposeBitmapOntoFrame(context, frame, sum.Get(), POINT{0, 0}, blendMode);
        return;
    }
    if (state.out) {
        if (withPartner)
            incoming = DrawTransitionClipB(frame, partnerAddress, state.incomingRect, partnerSide(),
                                           incomingAt);
        TransitionClipParams mine = current();
        mine.otherOffset = incomingAt;
        outgoing = DrawTransitionClipA(frame, address, state.outgoingRect, mine, incoming.Get(),
                                       outgoingAt);
    } else {
        incoming = DrawTransitionClipB(frame, address, state.incomingRect, current(), incomingAt);
        TransitionClipParams theirs = partnerSide();
        theirs.otherOffset = incomingAt;
        if (withPartner)
            outgoing = DrawTransitionClipA(frame, partnerAddress, state.outgoingRect, theirs,
                                           incoming.Get(), outgoingAt);
        else
            outgoing = DrawTransitionOverBackground(frame, incoming.Get(), theirs, outgoingAt);
    }
    auto placeIncoming = [&] {
        if (incoming)
            ComposeBitmapOntoFrame(context, frame, incoming.Get(), incomingAt, blendMode);
    };
    auto placeOutgoing = [&] {
        if (outgoing)
            ComposeBitmapOntoFrame(context, frame, outgoing.Get(), outgoingAt, 0);
    };
    if (state.incomingBelow) {
        // An opaque outgoing side over the whole frame hides all beneath it: drawn over, it
        // would leave its own bytes, so it is the frame (the renderer never draws into a bitmap
        // it composed).
        if (HidesWholeFrame(outgoing.Get(), outgoingAt, frame.Get())) {
            frame = outgoing;
            return;
        }
        placeIncoming();
        placeOutgoing();
    } else {
        placeOutgoing();
        placeIncoming();
    }
}
