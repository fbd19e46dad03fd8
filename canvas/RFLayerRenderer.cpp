/*
 * Composes the scene at one moment into a single bitmap. RenderFrame first answers from an offered
 * frame when its request matches; otherwise it clears a frame, walks the groups twice from lowest
 * to highest, pictures first and captions second, and ends with the watermark. Each draw step
 * fills a compose request that reads the current frame, and ComposeLayer replaces that frame with
 * the result. An empty frame after a failed step makes the later steps return early, so the caller
 * gets no bitmap. The offer and the last request share one lock, and the text factory has its own.
 */
#include "canvas/RFLayerRenderer.h"

#include "canvas/CaptionTextRenderer.h"
#include "canvas/RFLayer.h"
#include "canvas/RFMultiLayerManager.h"
#include "develop/SharedImage.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/GeometryHelpers.h"
#include "effects/Direct2DUtils.h"
#include "imaging/DIB.h"
#include "platform/win/Log.h"
#include "properties/FilterProperties.h"
#include "properties/Matrix4x4.h"
#include "settings/ImageFileHelpers.h"
#include "settings/Options.h"

#include <algorithm>
#include <cmath>

struct CRFLayerRenderer::FrameRequest {
    std::shared_ptr<CDirect2DContextWrapper> context;
    std::shared_ptr<CRFMultiLayerManager> scene;
    RECT output;
    POINT offset;
    float scale;
    SIZE canvas;
    CTimeStamp time;
};

namespace {

// A null bitmap counts as 0 by 0, so callers need no test of their own before asking.
D2D1_SIZE_U WholeSize(ID2D1Bitmap1* bitmap) {
    return bitmap ? bitmap->GetPixelSize() : D2D1_SIZE_U{0, 0};
}

// Points are row vectors here, as the sums in FootprintOf show, so a is applied first and b
// second. Swapping the arguments would scale the offset as well.
D2D1_MATRIX_4X4_F Times(const D2D1_MATRIX_4X4_F& a, const D2D1_MATRIX_4X4_F& b) {
    D2D1_MATRIX_4X4_F out;
    Matrix4x4Multiply(&out, &a, &b);
    return out;
}

// Canvas pixels to frame pixels: the view scale, then the canvas offset.
D2D1_MATRIX_4X4_F ViewPlacement(float scale, POINT offset) {
    // With scale 0.5 and offset (10, 20), canvas point (100, 40) lands at (100 * 0.5 + 10, 40 *
    // 0.5 + 20) = (60, 40).
    return Times(Scale4x4(scale, scale, 1.f), Translation4x4(float(offset.x), float(offset.y), 0));
}

// Fills what all the compose steps have in common, with the layer's whole bitmap as the rectangle
// to draw. Opacity, blend, transform and chains are left for the caller to set, and a cropped
// layer must replace destinationRect afterwards.
LayerComposeRequest ComposeRequestFor(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                      ID2D1Bitmap1* frame, ID2D1Bitmap1* layer,
                                      const RECT& output) {
    LayerComposeRequest request;
    request.context = context;
    request.background = frame;
    request.layerImage = layer;
    request.spare1 = 0;
    request.outputRect = output;
    request.useOutputRect = 1;
    const D2D1_SIZE_U size = WholeSize(layer);
    request.maskTargetSize = size;
    request.destinationRect = {0, 0, LONG(size.width), LONG(size.height)};
    return request;
}

// Rectangles that do not meet give one with right below left or bottom below top, so test the
// result with IsEmptyRect before taking its size.
RECT Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}
bool IsEmptyRect(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

ComPtr<ID2D1Bitmap1> Transparent(const std::shared_ptr<CDirect2DContextWrapper>& context, LONG w,
                                 LONG h) {
    return CreateClearedTargetBitmap(context, int(w), int(h), D2D1::ColorF(0, 0, 0, 0));
}

// Hands a bitmap the layer put on the GPU for this call back to the wrapper.
void HandBackUpload(const std::shared_ptr<CDirect2DContextWrapper>& context, int uploaded,
                    ComPtr<ID2D1Bitmap1>& bitmap) {
    // The flag stays 0 when the layer's bitmap was not uploaded for this call; such a bitmap has
    // another holder and must not be released here. Call this only after the last step that reads
    // the bitmap.
    if (!uploaded || !context)
        return;
    context->ReleaseD2DBitmap(bitmap);
    context->ReleaseFrameBitmaps();
}

// Whole frame pixels, right and bottom excluded.
struct PixelBox {
    LONG l = 0, t = 0, r = 0, b = 0;
    bool Empty() const { return r <= l || b <= t; }
    // The test for an empty box comes first because two negative sides would multiply to a
    // positive area: -5 by -4 would count as 20. One factor is widened before the product so that
    // large boxes do not overflow.
    std::int64_t Area() const { return Empty() ? 0 : std::int64_t(r - l) * (b - t); }
    // Nothing lies within an empty box, so a cover that has not been set yet hides no group. This
    // box itself is not tested for being empty; callers do that first.
    bool Within(const PixelBox& o) const {
        return !o.Empty() && l >= o.l && t >= o.t && r <= o.r && b <= o.b;
    }
    // Boxes that do not overlap give an inverted box, which Empty() reports as empty.
    PixelBox Cut(const PixelBox& o) const {
        return {std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b)};
    }
};

// Where a picture's crop lands in frame pixels. A bitmap draw sets the pixels whose centres fall
// inside the mapped crop and no others: outer holds every pixel it may set, inner (for a matrix
// that keeps the sides upright) the pixels it surely sets, each side kept clear of float steps
// by a margin. Unknown under a perspective.
struct Footprint {
    bool known = false;
    PixelBox outer, inner;
};

// Maps the crop's four corners and takes the box around them, which also handles flips and
// rotations, where the crop's left edge need not stay on the left.
Footprint FootprintOf(const D2D1_MATRIX_4X4_F& m, const RECT& crop) {
    Footprint out;
    // These three terms decide the divisor of a point at depth 0. With any other values the
    // mapping divides by a position-dependent or non-unit number, and the plain sums below would
    // be wrong.
    if (m._14 != 0.f || m._24 != 0.f || m._44 != 1.f || crop.right <= crop.left ||
        crop.bottom <= crop.top)
        return out;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const LONG x : {crop.left, crop.right})
        for (const LONG y : {crop.top, crop.bottom}) {
            const double px = double(x) * m._11 + double(y) * m._21 + m._41;
            const double py = double(x) * m._12 + double(y) * m._22 + m._42;
            x0 = std::min(x0, px), x1 = std::max(x1, px);
            y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    // The bound keeps the conversion to LONG below in range. It also turns down the starting
    // values of 1e300, which remain when no corner compares as a number.
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)) ||
        std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)}) > 1e9)
        return out;
    // Pixel i has its centre at i + 0.5: the first pixel whose centre lies at or past v.
    const auto from = [](double v, double margin) { return LONG(std::ceil(v - 0.5 + margin)); };
    // The edge is moved outwards for outer and inwards for inner. A side from 10.5 to 20.5 gives
    // outer 10 to 21 and inner 11 to 20: the pixels with centres exactly on the edges may be set
    // but cannot be relied on. A side from 10 to 20 gives 10 to 20 for both.
    constexpr double kMargin = 1e-3;
    out.known = true;
    out.outer = {from(x0, -kMargin), from(y0, -kMargin), from(x1, kMargin), from(y1, kMargin)};
    // True for flips, scales and quarter turns. At any other angle the box has corners the picture
    // does not reach, so inner stays empty and the picture never counts as covering anything.
    const bool upright = (m._12 == 0.f && m._21 == 0.f) || (m._11 == 0.f && m._22 == 0.f);
    if (upright)
        out.inner = {from(x0, kMargin), from(y0, kMargin), from(x1, -kMargin), from(y1, -kMargin)};
    return out;
}

// The group's layer at the time when its frame pixels follow from its picture's place alone;
// None for captions, annotations, filters and transitions, which may draw beyond it, and for a
// hidden group or one without a layer then.
LayerAddress PlainLayerAt(CRFMultiLayerManager& scene, int group, const CTimeStamp& time) {
    if (!scene.IsGroupVisible(group))
        return LayerAddress::None();
    // The lookup and the active test below are the same pair DrawGroupLayer uses. They must stay
    // alike, or a group could be judged by a layer other than the one drawn.
    const int index = scene.IndexOfGroupLayerAt(group, time);
    if (index < 0)
        return LayerAddress::None();
    const LayerAddress address = LayerAddress::Make(group, index);
    if (!scene.IsLayerActiveAt(address, time) || scene.IsTextLayer(address) ||
        scene.IsAnnotationLayer(address))
        return LayerAddress::None();
    CTransitionProperty* transition = nullptr;
    if ((scene.GetActiveTransition(address, transition, time) && transition) ||
        !scene.GetActiveFiltersAt(address, time).empty())
        return LayerAddress::None();
    return address;
}

// Source-over of an opaque picture at full opacity leaves nothing of what lies below.
bool LetsNothingThrough(CRFMultiLayerManager& scene, LayerAddress address,
                        const LayerRenderState& state, bool opaque) {
    // The second image matters because DrawMediaLayer takes the layer's second bitmap as its mask,
    // and a mask can leave parts of an opaque picture open. Opacity is in percent, and blend mode
    // 0 is the plain one.
    return state.opacity >= 100 && opaque && scene.GetLayerBlendMode(address) == 0 &&
           !scene.GetLayerSecondImage(address);
}

} // namespace

// --- compose helpers --------------------------------------------------------------------------

void ComposeLayer(const LayerComposeRequest& request, ComPtr<ID2D1Bitmap1>& frame) {
    // The request's background is the current frame, so the result is held apart and the old frame
    // is replaced only once the graph has been built from it. A failed build empties the frame,
    // which is how later steps learn of it.
    ComPtr<ID2D1Bitmap1> result = BuildLayerEffectGraph(request);
    if (!result)
        LogWarning("canvas", "a compose step gave no frame");
    frame = std::move(result);
}

void ComposeBitmapOntoFrame(const std::shared_ptr<CDirect2DContextWrapper>& context,
                            ComPtr<ID2D1Bitmap1>& frame, ID2D1Bitmap1* bitmap, POINT offset,
                            int blendMode) {
    // Without a bitmap the frame is left as it was, whereas a compose that fails empties it.
    if (!frame || !bitmap)
        return;
    const D2D1_SIZE_U size = WholeSize(frame.Get());
    LayerComposeRequest request = ComposeRequestFor(context, frame.Get(), bitmap,
                                                    {0, 0, LONG(size.width), LONG(size.height)});
    request.opacity = 1.f;
    request.blendMode = blendMode;
    request.transform = Translation4x4(float(offset.x), float(offset.y), 0);
    ComposeLayer(request, frame);
}

ComPtr<ID2D1Bitmap1> CopyBitmapRegion(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                      ID2D1Bitmap1* bitmap, const RECT& rect) {
    ComPtr<ID2D1Bitmap1> copy =
        Transparent(context, rect.right - rect.left, rect.bottom - rect.top);
    if (!copy || !bitmap)
        return copy;
    const D2D1_SIZE_U size = WholeSize(bitmap);
    // The source is cut to the bitmap first, since Direct2D refuses a copy that reaches outside
    // it.
    const RECT source = Intersect(rect, {0, 0, LONG(size.width), LONG(size.height)});
    if (IsEmptyRect(source))
        return copy;
    // The part cut off at the left or top becomes the offset in the copy. For rect {-10, 0, 90,
    // 50} on a 200 by 100 bitmap, the copy is 100 by 50, the source {0, 0, 90, 50}, and it is
    // placed at (10, 0), leaving ten transparent columns.
    const D2D1_POINT_2U at{UINT32(source.left - rect.left), UINT32(source.top - rect.top)};
    const D2D1_RECT_U from{UINT32(source.left), UINT32(source.top), UINT32(source.right),
                           UINT32(source.bottom)};
    // A failed copy is only logged: the caller still gets the bitmap of the requested size, so a
    // non-null result does not prove that the pixels arrived.
    const HRESULT hr = copy->CopyFromBitmap(&at, bitmap, &from);
    if (FAILED(hr))
        LogError("canvas", "bitmap region copy: 0x%08x", unsigned(hr));
    return copy;
}

double TimedFilterProgress(const CTimeStamp& t, int frequency) {
    if (frequency <= 0)
        return 0.0;
    // The period is counted in frames at 30 a second, its whole and fractional seconds converted
    // apart and the fraction's frames rounded down. Frequency 400 gives 2.5 seconds, so 30 * 2 +
    // 15 = 75 frames, and frame 30 has progress 30 / 75 = 0.4.
    const double p = 1000.0 / frequency;
    double whole = 0;
    const double fraction = std::modf(p, &whole);
    // A frequency above 30000 would give a period of no frames.
    const std::int64_t period =
        std::max<std::int64_t>(1, 30 * std::int64_t(whole) + std::int64_t(fraction * 30));
    const std::int64_t frames = std::int64_t(t.seconds) * t.rate + t.frames;
    // Past this point the count wraps into the current period; with a period of 75, frame 90 gives
    // 15 / 75 = 0.2.
    if (t.Key() > period * 1000)
        return double(frames % period) / double(period);
    return double(frames) / double(period);
}

// --- the renderer -----------------------------------------------------------------------------

CRFLayerRenderer::~CRFLayerRenderer() = default;

std::shared_ptr<CRFMultiLayerManager> CRFLayerRenderer::GetScene() const {
    return m_scene;
}

// The scene pointer has no lock of its own, so it must not be replaced while another thread is in
// a call that reads it.
void CRFLayerRenderer::SetScene(std::shared_ptr<CRFMultiLayerManager> scene) {
    m_scene = std::move(scene);
}

// The lock is held through creation so that two threads cannot each make a factory. The returned
// pointer is borrowed: m_writeFactory keeps the reference, and callers must not release it.
IDWriteFactory* CRFLayerRenderer::WriteFactory() {
    std::lock_guard<std::mutex> lock(m_writeFactoryLock);
    if (!m_writeFactory) {
        IUnknown* unknown = nullptr;
        const HRESULT hr =
            DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown);
        if (FAILED(hr) || !unknown) {
            LogError("canvas", "text factory for captions: 0x%08x", unsigned(hr));
            return nullptr;
        }
        // The cast is valid because the factory was asked for by this very interface. Adopt takes
        // over the reference that the creation call returned.
        m_writeFactory = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    }
    return m_writeFactory.Get();
}

// The match is exact, the float scale included, so a scale that differs by one rounding step is a
// different request. The scene's content is not compared: whoever changes the scene must withdraw
// a frame offered for its earlier state.
bool FrameComposeRequest::SameAs(const FrameComposeRequest& other) const {
    return EqualRect(&output, &other.output) && offset.x == other.offset.x &&
           offset.y == other.offset.y && scale == other.scale && canvas.cx == other.canvas.cx &&
           canvas.cy == other.canvas.cy && time == other.time && watermark == other.watermark;
}

// The caller's request is left untouched when the result is false.
bool CRFLayerRenderer::GetLastRequest(FrameComposeRequest& request) const {
    const std::lock_guard lock(m_offerLock);
    if (m_hasLastRequest)
        request = m_lastRequest;
    return m_hasLastRequest;
}

void CRFLayerRenderer::OfferComposedFrame(ComPtr<ID2D1Bitmap1> frame,
                                          const FrameComposeRequest& request) {
    const std::lock_guard lock(m_offerLock);
    m_offered = std::move(frame);
    m_offeredFor = request;
}

void CRFLayerRenderer::WithdrawComposedFrame() {
    // Declared before the lock so that it is destroyed after it: the bitmap is then released with
    // the lock already free. The request kept beside the offer may stay, since TakeOfferFor looks
    // at the bitmap first.
    ComPtr<ID2D1Bitmap1> released;
    const std::lock_guard lock(m_offerLock);
    released = std::move(m_offered);
}

std::uint64_t CRFLayerRenderer::GetOfferedFramesUsed() const {
    const std::lock_guard lock(m_offerLock);
    return m_offersUsed;
}

bool CRFLayerRenderer::TakeOfferFor(const FrameComposeRequest& request,
                                    ComPtr<ID2D1Bitmap1>& result) {
    const std::lock_guard lock(m_offerLock);
    // Recorded before the offer is tested, so GetLastRequest reports each request whether or not a
    // frame was waiting for it.
    m_lastRequest = request;
    m_hasLastRequest = true;
    // An offer for another request stays in place and can still answer a later call.
    if (!m_offered || !m_offeredFor.SameAs(request))
        return false;
    // Moving the bitmap out is what limits an offer to one use; the next equal request is composed
    // again.
    result = std::move(m_offered);
    ++m_offersUsed;
    return true;
}

void CRFLayerRenderer::RenderFrame(ComPtr<ID2D1Bitmap1>& result,
                                   const std::shared_ptr<CDirect2DContextWrapper>& context,
                                   const RECT& output, POINT canvasOffset, float viewScale,
                                   SIZE canvasSize, const CTimeStamp& time, int watermark) {
    // Emptied at once, so each early return below hands back no frame instead of the caller's
    // previous one.
    result.Reset();
    // The offer is asked for before the scene and context are tested, so a matching frame is
    // handed out even when neither is present.
    if (TakeOfferFor({output, canvasOffset, viewScale, canvasSize, time, watermark}, result))
        return;
    // This copy keeps the scene alive until the frame is finished.
    const std::shared_ptr<CRFMultiLayerManager> scene = m_scene;
    if (!scene || !context)
        return;
    COLORREF background = 0;
    if (const std::shared_ptr<CCanvasDimensionSettings> canvas = GetCanvasScaleSetting())
        background = canvas->backgroundColor;
    ComPtr<ID2D1Bitmap1> frame =
        CreateClearedTargetBitmap(context, output.right - output.left, output.bottom - output.top,
                                  ColorRefToD2DColor(background, 100));
    if (!frame)
        return;
    const FrameRequest request{context, scene, output, canvasOffset, viewScale, canvasSize, time};
    const std::vector<char> unseen = FindUnseenGroups(request);
    // Every group is walked and its own visible flag tested, so a hidden group never shifts
    // which groups are drawn.
    for (int captionPass = 0; captionPass < 2; ++captionPass) {
        // Pass 0 draws pictures and pass 1 captions, which puts a caption in a low group above the
        // pictures of higher groups. The count is read again in each pass, so the index is checked
        // against the size of unseen before it is used.
        const int groups = scene->GetGroupCount();
        for (int group = 0; group < groups; ++group)
            if (scene->IsGroupVisible(group) &&
                !(captionPass == 0 && std::size_t(group) < unseen.size() && unseen[group]))
                DrawGroupLayer(request, group, frame, captionPass);
    }
    if (watermark)
        DrawWatermark(request, frame);
    result = std::move(frame);
}

// Walks from the last group to the first, against the drawing order, so that whatever could cover
// a group has been met before the group itself is judged.
std::vector<char> CRFLayerRenderer::FindUnseenGroups(const FrameRequest& request) const {
    CRFMultiLayerManager& scene = *request.scene;
    const int groups = scene.GetGroupCount();
    std::vector<char> unseen(std::size_t(std::max(0, groups)), 0);
    // Frame pixels are known only for a frame that starts at the output's corner.
    if (request.output.left != 0 || request.output.top != 0)
        return unseen;
    const PixelBox frame{0, 0, request.output.right, request.output.bottom};
    const D2D1_MATRIX_4X4_F placement = ViewPlacement(request.scale, request.offset);
    PixelBox covered; // the largest area an opaque picture above covers whole
    for (int group = groups - 1; group >= 0; --group) {
        // Layers that may draw beyond their picture's place are always drawn and hide nothing.
        const LayerAddress address = PlainLayerAt(scene, group, request.time);
        // A layer without a frame is not drawn as a picture, so it must not count as cover either.
        if (address == LayerAddress::None() || !scene.HasLayerFrame(address))
            continue;
        const CDIBPtr image = scene.GetLayerImage(address);
        if (!image)
            continue;
        const LayerRenderState state =
            scene.GetLayerRenderState(address, request.canvas, request.time);
        // The layer's matrix leads from picture to canvas and the placement from canvas to frame,
        // the same product DrawMediaLayer draws with. A change to one must be made to both.
        const Footprint footprint = FootprintOf(Times(state.matrix, placement), state.crop);
        if (!footprint.known)
            continue;
        const PixelBox drawn = footprint.outer.Cut(frame);
        // Only one covering box is kept, not the union of several. Two opaque pictures that each
        // fill half the frame therefore hide nothing that spans both halves; the lower group is
        // drawn needlessly, but the pixels stay right.
        if (drawn.Empty() || drawn.Within(covered)) {
            unseen[std::size_t(group)] = 1;
            continue;
        }
        if (LetsNothingThrough(scene, address, state, image->KnownOpaque())) {
            // A group is hidden by its outer box but covers by its inner one, so uncertain edge
            // pixels always count in favour of drawing.
            const PixelBox whole = footprint.inner.Cut(frame);
            if (whole.Area() > covered.Area())
                covered = whole;
        }
    }
    return unseen;
}

bool CRFLayerRenderer::HidesGroupsBelow(int group, const CTimeStamp& time, SIZE canvasSize,
                                        SIZE picture, bool opaque) const {
    const std::shared_ptr<CRFMultiLayerManager> scene = m_scene;
    if (!scene)
        return false;
    const LayerAddress address = PlainLayerAt(*scene, group, time);
    if (address == LayerAddress::None())
        return false;
    // The scene draws a still from its own decode, not the engine's picture.
    CCriticalSectionLock lock(scene->GetLock());
    // For a still, both the size and the opacity passed in are replaced, because the two must
    // describe the picture that will be drawn.
    if (const std::shared_ptr<CRFLayer> layer = scene->GetLayerAt(address);
        layer && layer->IsStillImageLayer()) {
        const CDIBPtr own = scene->GetLayerImage(address);
        if (!own)
            return false;
        picture = own->GetSize();
        opaque = own->KnownOpaque();
    }
    if (picture.cx < 1 || picture.cy < 1)
        return false;
    const LayerRenderState state =
        scene->GetLayerRenderStateFor(address, picture, canvasSize, time);
    // No view placement is applied, since the question is put for scale 1 at the canvas origin,
    // where canvas and frame pixels are the same.
    const Footprint footprint = FootprintOf(state.matrix, state.crop);
    const PixelBox frame{0, 0, canvasSize.cx, canvasSize.cy};
    // On a canvas 1920 wide, a picture reaching x = 1920 has an inner right side of 1920 and
    // passes; one ending at 1919.5 gives 1919 and fails, as its last column is not certain.
    return footprint.known && !frame.Empty() && frame.Within(footprint.inner) &&
           LetsNothingThrough(*scene, address, state, opaque);
}

void CRFLayerRenderer::DrawGroupLayer(const FrameRequest& request, int group,
                                      ComPtr<ID2D1Bitmap1>& frame, int captionPass) {
    // An earlier compose step may have failed and left no frame to draw on.
    if (!frame)
        return;
    CRFMultiLayerManager& scene = *request.scene;
    const int index = scene.IndexOfGroupLayerAt(group, request.time);
    if (index < 0)
        return;
    const LayerAddress address = LayerAddress::Make(group, index);
    if (!scene.IsLayerActiveAt(address, request.time))
        return;
    const int isText = scene.IsTextLayer(address);
    // A caption may go on without a layer frame, because its bitmap is made from text in
    // DrawCaptionLayer.
    if (!scene.HasLayerFrame(address) && !isText)
        return;
    // Both flags are reduced to true or false before they are compared, so any nonzero value
    // counts as text and a layer is drawn in exactly one of the two passes.
    if ((isText != 0) != (captionPass != 0))
        return;
    if (isText)
        DrawCaptionLayer(request, address, frame);
    else
        DrawMediaLayer(request, address, frame);
}

void CRFLayerRenderer::DrawMediaLayer(const FrameRequest& request, LayerAddress address,
                                      ComPtr<ID2D1Bitmap1>& frame) {
    CRFMultiLayerManager& scene = *request.scene;
    const std::int64_t imageSize = scene.GetLayerImageSize(address);
    AdjustmentRenderParams input;
    input.Scale = 1.f;
    // The size comes packed in one 64-bit value, width in the low half and height in the high
    // half. The filters get the picture's own size at scale 1; the view scale is passed
    // separately.
    input.Width = PackedLow(std::uint64_t(imageSize));
    input.Height = PackedHigh(std::uint64_t(imageSize));
    const LayerFilterChains chains =
        BuildLayerFilterChains(request.context, address, input, request.scale, request.time);
    const LayerRenderState state = scene.GetLayerRenderState(address, request.canvas, request.time);
    const int blendMode = scene.GetLayerBlendMode(address);

    int uploaded = 0;
    LayerRenderContext layerContext;
    layerContext.wrapper = request.context;
    layerContext.outputSize = request.canvas;
    // A borrowed pointer to the frame composed so far. It is good only until ComposeLayer replaces
    // that frame, so both bitmap calls must come before it.
    layerContext.composed = frame.Get();
    layerContext.viewScale = request.scale;
    layerContext.viewOffset = request.offset;
    layerContext.uploadFlag = &uploaded;
    ComPtr<ID2D1Bitmap1> bitmap = scene.GetLayerBitmap(address, layerContext);
    if (!bitmap)
        return;
    ComPtr<ID2D1Bitmap1> mask = scene.GetLayerSecondBitmap(address, layerContext);

    LayerComposeRequest compose =
        ComposeRequestFor(request.context, frame.Get(), bitmap.Get(), request.output);
    const D2D1_MATRIX_4X4_F placement = ViewPlacement(request.scale, request.offset);
    // An annotation keeps the whole-bitmap rectangle and the request's default transform. The view
    // scale and offset were already given to GetLayerBitmap through the context, and applying the
    // placement here would add them again.
    if (!scene.IsAnnotationLayer(address)) {
        compose.transform = Times(state.matrix, placement);
        compose.destinationRect = state.crop;
    }
    // The second copy beneath the layer has its own matrix, needed only when there are fill chains
    // to draw it with.
    if (!chains.fill->empty())
        compose.secondTransform =
            Times(scene.GetLayerCoverMatrix(address, request.canvas, request.time), placement);

    CTransitionProperty* transition = nullptr;
    if (scene.GetActiveTransition(address, transition, request.time) && transition) {
        // The transition draws the layer itself; this call's upload still goes back.
        HandBackUpload(request.context, uploaded, bitmap);
        DrawTransitionLayer(request.context, address, *transition, frame, request.output,
                            request.offset, request.scale, request.canvas, request.time);
        return;
    }
    compose.opacity = float(state.opacity) / 100.f;
    compose.blendMode = blendMode;
    compose.mask = mask;
    compose.chains = chains.ordinary;
    compose.layerPremultiplied = 1;
    compose.secondChains = chains.fill;
    ComposeLayer(compose, frame);
    HandBackUpload(request.context, uploaded, bitmap);
}

void CRFLayerRenderer::DrawCaptionLayer(const FrameRequest& request, LayerAddress address,
                                        ComPtr<ID2D1Bitmap1>& frame) {
    CRFMultiLayerManager& scene = *request.scene;
    // When several text layers are active at once, only the topmost draws, so captions do not pile
    // up on one another.
    if (!scene.IsTopmostTextLayerAt(address, request.time))
        return;
    IDWriteFactory* factory = WriteFactory();
    if (!factory)
        return;
    int uploaded = 0;
    LayerRenderContext layerContext;
    layerContext.wrapper = request.context;
    layerContext.writeFactory = factory;
    // The view scale and offset are not passed on: the caption is made at canvas size, and the
    // placement below applies both.
    layerContext.outputSize = request.canvas;
    layerContext.uploadFlag = &uploaded;
    ComPtr<ID2D1Bitmap1> bitmap = scene.GetLayerBitmap(address, layerContext);
    if (!bitmap)
        return;
    const float s = request.scale;
    const float h = float(WholeSize(bitmap.Get()).height);
    const float canvasHeight = float(request.canvas.cy);
    // The scaled gap between the caption's lower edge and the canvas bottom. For canvas height
    // 1080, h 100, top 900 and s 0.5 it is (1080 - 100 - 900) * 0.5 = 40. With offset 0 the
    // placement sends the bitmap's row 0 to 50 + 40 = 90 and its lower edge to 40, which is the
    // flip.
    const float v =
        (canvasHeight - h - CaptionBitmapTop(ReadCaptionPosition(), canvasHeight, h)) * s;
    // Captions are drawn upright; the frame's rows run from the picture's bottom.
    const D2D1_MATRIX_3X2_F placement{
        s, 0, 0, -s, float(request.offset.x), float(request.offset.y) + h * s + v};
    LayerComposeRequest compose =
        ComposeRequestFor(request.context, frame.Get(), bitmap.Get(), request.output);
    compose.opacity = 1.f;
    compose.blendMode = 0;
    compose.layerPremultiplied = 0;
    compose.transform = Matrix3x2To4x4(placement);
    ComposeLayer(compose, frame);
    HandBackUpload(request.context, uploaded, bitmap);
}

void CRFLayerRenderer::DrawWatermark(const FrameRequest& request, ComPtr<ID2D1Bitmap1>& frame) {
    if (!frame)
        return;
    COptions* options = GetOptions();
    if (!options)
        return;
    // The guard must live to the end of the function, because the pointer taken from it is read
    // down to the opacity near the end.
    LockedHolderGuard<CWatermarkOptions> guard(options->GetWatermarkOptions());
    CWatermarkOptions* watermark = guard.LockOptionsGroup();
    if (!watermark)
        return;
    // The file is read and uploaded only when no bitmap is cached for this context. A failure
    // stores nothing, so the next frame tries the file again.
    ComPtr<ID2D1Bitmap1> bitmap = watermark->GetCachedBitmap(request.context.get());
    if (!bitmap) {
        const CString path = watermark->GetPath();
        if (!IsSupportedStillImage(path.GetString())) {
            LogWarning("canvas", "watermark %ls is no still image", path.GetString());
            return;
        }
        CDIBPtr image;
        const std::shared_ptr<Image> source = MakeSharedImageFromFile(path.GetString());
        if (!source || !LoadImageFileToDib(source, image) || !image) {
            LogWarning("canvas", "watermark %ls could not be read", path.GetString());
            return;
        }
        bitmap = request.context->GetD2DBitmapFromDIB(image, false, false, true);
        if (!bitmap) {
            LogWarning("canvas", "watermark %ls could not be uploaded", path.GetString());
            return;
        }
        watermark->SetCachedBitmap(request.context, bitmap);
    }
    const D2D1_SIZE_U size = WholeSize(bitmap.Get());
    const int w = int(size.width), h = int(size.height);
    const WatermarkMarginPair margins =
        WatermarkMargins(watermark->position, w, h, request.canvas.cx, request.canvas.cy);
    const float s = request.scale;
    // The horizontal margin is cut to a whole pixel after scaling, so 21 at scale 0.5 gives 10,
    // while the vertical place keeps its fraction. For canvas height 1080, margins.m 20, h 100 and
    // s 0.5, row 0 lands (1080 - 20 - 100) * 0.5 = 480 past the offset.
    const D2D1_MATRIX_3X2_F placement{s,
                                      0,
                                      0,
                                      s,
                                      float(request.offset.x + int(float(margins.x) * s)),
                                      float(request.offset.y) +
                                          float(request.canvas.cy - margins.m - h) * s};
    LayerComposeRequest compose =
        ComposeRequestFor(request.context, frame.Get(), bitmap.Get(), request.output);
    compose.opacity = float(watermark->opacity) / 100.f;
    compose.blendMode = 0;
    compose.transform = Matrix3x2To4x4(placement);
    ComposeLayer(compose, frame);
}

LayerFilterChains
CRFLayerRenderer::BuildLayerFilterChains(const std::shared_ptr<CDirect2DContextWrapper>& context,
                                         LayerAddress address, const AdjustmentRenderParams& input,
                                         float viewScale, const CTimeStamp& time) {
    // Both lists are made before anything can return, so callers may test them for being empty
    // without a null check.
    LayerFilterChains lists{std::make_shared<CAdjustmentLayerEffectChainList>(),
                            std::make_shared<CAdjustmentLayerEffectChainList>()};
    const std::shared_ptr<CRFMultiLayerManager> scene = m_scene;
    if (!scene || !context)
        return lists;
    const std::vector<std::shared_ptr<CFilterProperty>> filters =
        scene->GetActiveFiltersAt(address, time);
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        const CFilterProperty* filter = it->get();
        if (!filter)
            continue;
        const std::shared_ptr<CAdjustmentLayerSettings> shared = filter->GetSettings();
        if (!shared)
            continue;
        // The record is shared with the pane and other renderers: the frame's values go into a
        // copy of it.
        std::shared_ptr<CAdjustmentLayerSettings> settings = shared;
        if (filter->IsTimeDriven()) {
            settings = shared->Clone();
            CTimeStamp local;
            // Progress counts from the filter's own beginning, not from the start of the scene.
            time.Minus(local, filter->GetBegin());
            if (auto* shake = dynamic_cast<CAdjustmentLayerShakeSettings*>(settings.get()))
                shake->Progress = TimedFilterProgress(local, shake->Frequency);
            else if (auto* pane = dynamic_cast<CAdjustmentLayerPaneSettings*>(settings.get()))
                pane->Progress = TimedFilterProgress(local, pane->Frequency);
        }
        if (filter->UsesRenderScale() && filter->GetType() == 28) {
            // Cloned only if the time step above has not done so already; a second clone of the
            // shared record would lose the progress just written.
            settings = settings == shared ? shared->Clone() : settings;
            if (auto* mosaic = dynamic_cast<CAdjustmentLayerPortionMosaicSettings*>(settings.get()))
                mosaic->Scale = viewScale;
        }
        std::shared_ptr<CAdjustmentLayerEffectChain> chain =
            settings->GetAdjustmentEffect(context, &input);
        // A filter that yields no chain is skipped, and the others still apply.
        if (!chain)
            continue;
        (filter->UsesSecondChain() ? lists.fill : lists.ordinary)->push_back(std::move(chain));
    }
    return lists;
}

std::shared_ptr<CRFLayerRenderer> MakeSharedLayerRenderer() {
    return std::make_shared<CRFLayerRenderer>();
}
