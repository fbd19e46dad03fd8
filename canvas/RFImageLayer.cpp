/*
 * Turns an element's stored pictures and image property into what is drawn: bitmaps, matrices,
 * crop rectangles and opacity. SetImage and SetSecondImage fill a store and drop the matching
 * cached bitmap, and the bitmap getters then upload the store's display version again. Still
 * layers cache that upload; moving layers and overlay masks do not. Image and moving layers read
 * their geometry from the element's property through Controller, whereas overlays compute their
 * transform and render state from their own zoom, offset and media size. GetRenderState passes the
 * stored picture's size to the virtual GetRenderStateFor, which is where the kinds differ.
 */
#include "canvas/RFImageLayer.h"

#include "document/OverlayLibraryStore.h"
#include "document/TElement.h"
#include "document/TOverlay.h"
#include "effects/Direct2DContextWrapper.h"
#include "imaging/DIB.h"
#include "imaging/DIBAndCachedVersions.h"
#include "properties/ImageProperty.h"
#include "properties/Matrix4x4.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"

#include <algorithm>
#include <cmath>

namespace {

// The crop fractions of the property applied to a picture of w by h, each truncated.
RECT CropInPixels(const CImageTransform& t, int w, int h) {
    // The right and bottom fractions are edge positions measured from the left and top, not
    // margins. For a width of 1921, cropleft 0.25 and cropright 0.75 give 480.25 and 1440.75,
    // stored as 480 and 1440.
    return RECT{static_cast<int>(t.cropleft * static_cast<float>(w)),
                static_cast<int>(t.croptop * static_cast<float>(h)),
                static_cast<int>(t.cropright * static_cast<float>(w)),
                static_cast<int>(t.cropbottom * static_cast<float>(h))};
}

// A denominator of 0 counts as zoom 1. The operands become float before the division because 1 / 2
// in integers would be 0 instead of 0.5.
float ZoomOf(const CImageProperty& property) {
    if (property.m_internalZoomDen == 0)
        return 1.0f;
    return static_cast<float>(property.m_internalZoomNum) /
           static_cast<float>(property.m_internalZoomDen);
}

} // namespace

// --- CRFImageLayer ------------------------------------------------------------------------------

CRFImageLayer::CRFImageLayer()
    : m_image(std::make_shared<CDIBAndCachedVersions>()),
      m_secondImage(std::make_shared<CDIBAndCachedVersions>()) {
    // A raw CRITICAL_SECTION does not initialise itself, so both must be set up before any image
    // method can lock them.
    InitializeCriticalSection(&m_imageLock);
    InitializeCriticalSection(&m_secondImageLock);
}

CRFImageLayer::~CRFImageLayer() {
    // The stores go first, while their locks still exist. The destructor itself enters neither
    // lock, so no other thread may still be using the layer.
    m_image.reset();
    m_secondImage.reset();
    DeleteCriticalSection(&m_secondImageLock);
    DeleteCriticalSection(&m_imageLock);
}

// The returned pointer carries no ownership. The local element reference ends on return, so
// callers rely on the layer keeping its element while they use the controller.
CPropertyController* CRFImageLayer::Controller() const {
    const std::shared_ptr<CTElement> element = GetElement();
    return element ? element->GetPropertyController() : nullptr;
}

SIZE CRFImageLayer::DisplayImageSize() const {
    const CDIBPtr image = GetImage(0);
    return image ? image->GetSize() : SIZE{0, 0};
}

ComPtr<ID2D1Bitmap1> CRFImageLayer::UploadFrame(LayerRenderContext& context, const CDIBPtr& image) {
    if (!context.wrapper || !image)
        return {};
    return context.wrapper->ShareD2DBitmapWithDIB(image);
}

ComPtr<ID2D1Bitmap1> CRFImageLayer::UploadStill(LayerRenderContext& context, const CDIBPtr& image) {
    if (!context.wrapper || !image)
        return {};
    return context.wrapper->GetD2DBitmapFromDIB(image, /*reuse=*/false, /*grey16ToGrey8=*/false,
                                                /*premultiply=*/true);
}

ComPtr<ID2D1Bitmap1> CRFImageLayer::GetBitmap(LayerRenderContext& context) {
    if (ComPtr<ID2D1Bitmap1> cached = GetCachedBitmap())
        return cached;
    // A failed upload is not cached, so the next call tries again.
    ComPtr<ID2D1Bitmap1> bitmap = UploadStill(context, GetImage(0));
    if (bitmap)
        SetCachedBitmap(bitmap);
    return bitmap;
}

ComPtr<ID2D1Bitmap1> CRFImageLayer::GetSecondBitmap(LayerRenderContext& context) {
    if (ComPtr<ID2D1Bitmap1> cached = GetCachedSecondBitmap())
        return cached;
    const CDIBPtr image = GetSecondImage();
    if (!image)
        return {};
    // The second bitmap has its own cache, so replacing one picture does not force the other to be
    // uploaded again.
    ComPtr<ID2D1Bitmap1> bitmap = UploadStill(context, image);
    if (bitmap)
        SetCachedSecondBitmap(bitmap);
    return bitmap;
}

std::shared_ptr<CImageProperty> CRFImageLayer::GetImagePropertyAt(const CTimeStamp& time) const {
    const CPropertyController* controller = Controller();
    return controller ? controller->GetImagePropertyAt(time) : nullptr;
}

int CRFImageLayer::GetBlendMode() const {
    const CPropertyController* controller = Controller();
    return controller ? controller->GetBlendMode() : 0;
}

int CRFImageLayer::GetOpacityAt(const CTimeStamp& time) const {
    const std::shared_ptr<CImageProperty> property = GetImagePropertyAt(time);
    return property ? property->m_opacity : 100;
}

// The picture only has to exist here; its size does not enter the result, unlike in
// GetTransformMatrix.
D2D1_MATRIX_4X4_F CRFImageLayer::GetPlacementMatrix(SIZE outputSize, const CTimeStamp& time) const {
    const std::shared_ptr<CImageProperty> property = GetImagePropertyAt(time);
    if (!property || !GetImage(0))
        return D2D1::IdentityMatrix4x4();
    return property->BuildPlacementMatrix(outputSize.cx, outputSize.cy);
}

// A picture with a zero side gives identity, so BuildTransformMatrix is not called with an empty
// size.
D2D1_MATRIX_4X4_F CRFImageLayer::GetTransformMatrix(SIZE outputSize, const CTimeStamp& time) const {
    const std::shared_ptr<CImageProperty> property = GetImagePropertyAt(time);
    const SIZE image = DisplayImageSize();
    if (!property || image.cx == 0 || image.cy == 0)
        return D2D1::IdentityMatrix4x4();
    return property->BuildTransformMatrix(image.cx, image.cy, outputSize.cx, outputSize.cy);
}

D2D1_MATRIX_4X4_F CRFImageLayer::GetCoverMatrix(SIZE outputSize, const CTimeStamp& time) const {
    const std::shared_ptr<CImageProperty> property = GetImagePropertyAt(time);
    const SIZE image = DisplayImageSize();
    if (!property || image.cx == 0 || image.cy == 0)
        return D2D1::IdentityMatrix4x4();
    // The covering scale is written to a separate property, so the element's own scale stays as it
    // was.
    const auto cover = MakeSharedImageProperty(Controller());
    cover->CopyFrom(property.get());
    const RECT crop = CropInPixels(property->m_transform, image.cx, image.cy);
    const float zoom = ZoomOf(*property);
    // A rectangle turned about its centre stays within a circle whose diameter is its diagonal, so
    // a centred crop with both sides at least that long covers the output at every angle. Output
    // 800 by 600 has diagonal 1000; a crop of 500 by 400 at zoom 1 gives ratios 2 and 2.5.
    const float diagonal =
        std::sqrt(static_cast<float>(outputSize.cx) * static_cast<float>(outputSize.cx) +
                  static_cast<float>(outputSize.cy) * static_cast<float>(outputSize.cy));
    // A crop of no width (or a zoom of 0) has no covering scale; it counts as no answer
    // rather than an infinite one.
    const auto ratio = [&](int extent) {
        const float denominator = static_cast<float>(extent) * zoom;
        return denominator > 0.0f ? diagonal / denominator : 0.0f;
    };
    const float sx = ratio(crop.right - crop.left);
    const float sy = ratio(crop.bottom - crop.top);
    // The larger ratio is needed for the shorter side: 2.5 makes the 500 by 400 crop 1250 by 1000,
    // while 2 would leave the height at 800. If one ratio is 0 the other decides, and if both are
    // 0 the scale is 1.
    const float scale = (sx > 0.0f || sy > 0.0f) ? std::max(sx, sy) : 1.0f;
    cover->m_transform.xscale = scale;
    cover->m_transform.yscale = scale;
    cover->m_transform.xoffset = property->m_transform.xoffset;
    cover->m_transform.yoffset = property->m_transform.yoffset;
    return cover->BuildTransformMatrix(image.cx, image.cy, outputSize.cx, outputSize.cy);
}

LayerRenderState CRFImageLayer::GetRenderState(SIZE outputSize, const CTimeStamp& time) const {
    return GetRenderStateFor(DisplayImageSize(), outputSize, time);
}

LayerRenderState CRFImageLayer::GetRenderStateFor(SIZE image, SIZE outputSize,
                                                  const CTimeStamp& time) const {
    const CPropertyController* controller = Controller();
    const std::shared_ptr<CImageProperty> property = GetImagePropertyAt(time);
    if (!controller || !property || image.cx == 0 || image.cy == 0)
        return {};
    // Matrix, opacity and crop must all come from the property returned here, or they would
    // describe different states. GetTransformMatrix and GetOpacityAt skip this step, so their
    // answers can differ from the render state.
    const std::shared_ptr<CImageProperty> moved = controller->ApplyBehaviorAt(property, time);
    if (!moved)
        return {};
    LayerRenderState state;
    state.matrix = moved->BuildTransformMatrix(image.cx, image.cy, outputSize.cx, outputSize.cy);
    state.opacity = moved->m_opacity;
    state.crop = CropInPixels(moved->m_transform, image.cx, image.cy);
    return state;
}

// The controller keeps the in transition at index 0 and the out transition at index 1.
std::shared_ptr<CTransitionProperty> CRFImageLayer::GetInTransition() const {
    const CPropertyController* controller = Controller();
    return controller ? controller->GetTransitionAt(0) : nullptr;
}

std::shared_ptr<CTransitionProperty> CRFImageLayer::GetOutTransition() const {
    const CPropertyController* controller = Controller();
    return controller ? controller->GetTransitionAt(1) : nullptr;
}

std::vector<std::shared_ptr<CPropertyLayer>> CRFImageLayer::GetFilterLayers() const {
    std::vector<std::shared_ptr<CPropertyLayer>> layers;
    if (const CPropertyController* controller = Controller())
        controller->CollectLayers(layers, kFilterLayersKey);
    return layers;
}

void CRFImageLayer::SetZoom(int numerator, int denominator, SIZE mediaSize) {
    CPropertyController* controller = Controller();
    const std::shared_ptr<CImageProperty> property =
        controller ? controller->GetImageProperty() : nullptr;
    // A non-null property implies a non-null controller, so the controller needs no check of its
    // own before it is used below.
    if (!property)
        return;
    // GetZoom takes the same lock, so it reads a numerator and denominator that belong together.
    const auto lock = controller->LockImages();
    property->m_internalZoomNum = numerator;
    property->m_internalZoomDen = denominator;
    // A size with a zero side leaves the stored matrix size unchanged while the zoom is still
    // updated.
    if (mediaSize.cx != 0 && mediaSize.cy != 0) {
        property->m_szMatrixWidth = mediaSize.cx;
        property->m_szMatrixHeight = mediaSize.cy;
    }
}

void CRFImageLayer::GetZoom(int& numerator, int& denominator) const {
    CPropertyController* controller = Controller();
    const std::shared_ptr<CImageProperty> property =
        controller ? controller->GetImageProperty() : nullptr;
    // Without a property both outputs keep the caller's values, so callers must initialise them.
    if (!property)
        return;
    const auto lock = controller->LockImages();
    numerator = property->m_internalZoomNum;
    denominator = property->m_internalZoomDen;
}

void CRFImageLayer::SetOffset(POINT offset, SIZE canvasSize) {
    CPropertyController* controller = Controller();
    const std::shared_ptr<CImageProperty> property =
        controller ? controller->GetImageProperty() : nullptr;
    if (!property)
        return;
    // The offset and the canvas size it was laid out for are written under one lock, so a reader
    // holding it gets a matching pair.
    const auto lock = controller->LockImages();
    property->m_internalOffsetX = offset.x;
    property->m_internalOffsetY = offset.y;
    property->m_layoutCanvasWidth = canvasSize.cx;
    property->m_layoutCanvasHeight = canvasSize.cy;
}

void CRFImageLayer::SetImage(const CDIBPtr& image, int awaitingFrame, int) {
    // The image lock is held while ReleaseCachedBitmap takes the bitmap mutex. Code must therefore
    // not call SetImage or GetImage with the bitmap mutex held; GetBitmap keeps to this because
    // GetCachedBitmap gives the mutex back before GetImage runs.
    CCriticalSectionLock lock(m_imageLock);
    m_image->SetSource(image);
    m_awaitingFrame = awaitingFrame;
    ReleaseCachedBitmap();
}

// The store's one derived form is its 32-bit copy of a 64-bit or 16-bit grey source, so the
// display version is asked for whatever the flags.
CDIBPtr CRFImageLayer::GetImage(int) const {
    CCriticalSectionLock lock(m_imageLock);
    return m_image->GetDisplayVersion(true);
}

// The answer comes from the flag alone, not from the stored picture: after SetImage with
// awaitingFrame 1 it is 0 even though a picture was passed.
int CRFImageLayer::HasFrame() const {
    CCriticalSectionLock lock(m_imageLock);
    return m_awaitingFrame == 0 ? 1 : 0;
}

void CRFImageLayer::SetSecondImage(const CDIBPtr& image, int) {
    // Same lock order as SetImage, on the second pair of locks. The awaiting flag is not touched,
    // so a mask does not change HasFrame.
    CCriticalSectionLock lock(m_secondImageLock);
    m_secondImage->SetSource(image);
    ReleaseCachedSecondBitmap();
}

CDIBPtr CRFImageLayer::GetSecondImage() const {
    CCriticalSectionLock lock(m_secondImageLock);
    return m_secondImage->GetDisplayVersion(true);
}

// --- CRFMovingImageLayer ------------------------------------------------------------------------

ComPtr<ID2D1Bitmap1> CRFMovingImageLayer::GetBitmap(LayerRenderContext& context) {
    // This method does not store its own upload, so a hit here means that SetCachedBitmap was
    // called from elsewhere.
    if (ComPtr<ID2D1Bitmap1> cached = GetCachedBitmap())
        return cached;
    ComPtr<ID2D1Bitmap1> bitmap = UploadFrame(context, GetImage(0));
    // The flag reports that the upload path was taken, even if it produced no bitmap; a cache hit
    // leaves it alone.
    if (context.uploadFlag)
        *context.uploadFlag = 1;
    return bitmap;
}

// --- CRFOverlayLayer ----------------------------------------------------------------------------

ComPtr<ID2D1Bitmap1> CRFOverlayLayer::GetSecondBitmap(LayerRenderContext& context) {
    if (ComPtr<ID2D1Bitmap1> cached = GetCachedSecondBitmap())
        return cached;
    const CDIBPtr mask = GetSecondImage();
    // A missing mask returns before the upload flag is set.
    if (!mask)
        return {};
    ComPtr<ID2D1Bitmap1> bitmap = UploadFrame(context, mask);
    if (context.uploadFlag)
        *context.uploadFlag = 1;
    return bitmap;
}

int CRFOverlayLayer::GetBlendMode() const {
    // An element that is absent, or not a CTOverlay, casts to null and ends in blend mode 0. The
    // local pointer holds the overlay while its item is read.
    const auto overlay = std::dynamic_pointer_cast<CTOverlay>(GetElement());
    const COverlayItem* item = overlay ? overlay->GetOverlayItem() : nullptr;
    return item ? item->GetBlendMode() : 0;
}

float CRFOverlayLayer::EffectiveZoom(SIZE image) const {
    float zoom = m_zoomDenominator == 0
                     ? 1.0f
                     : static_cast<float>(m_zoomNumerator) / static_cast<float>(m_zoomDenominator);
    // The media size stays 0 by 0 until SetZoom receives one with both sides non-zero; until then
    // the zoom is used uncorrected.
    const bool mediaKnown = m_mediaSize.cx != 0 || m_mediaSize.cy != 0;
    if (image.cx > 0 && image.cy > 0 && mediaKnown &&
        (m_mediaSize.cx != image.cx || m_mediaSize.cy != image.cy)) {
        // The zoom applies to the media size, so a frame of another size is scaled to fit that
        // size first. With zoom 1/2, media 1920 by 1080 and a 960 by 540 frame, the result is 0.5
        // * 2 = 1, which draws 960 by 540 as the full-size frame would be. The smaller ratio keeps
        // a frame of another shape within the media's box.
        zoom *= std::min(static_cast<float>(m_mediaSize.cx) / static_cast<float>(image.cx),
                         static_cast<float>(m_mediaSize.cy) / static_cast<float>(image.cy));
    }
    return zoom;
}

D2D1_MATRIX_4X4_F CRFOverlayLayer::GetTransformMatrix(SIZE, const CTimeStamp&) const {
    return TransformFor(DisplayImageSize());
}

D2D1_MATRIX_4X4_F CRFOverlayLayer::TransformFor(SIZE image) const {
    const float zoom = EffectiveZoom(image);
    const D2D1_MATRIX_4X4_F scale = Scale4x4(zoom, zoom, 1.0f);
    const D2D1_MATRIX_4X4_F move =
        Translation4x4(static_cast<float>(m_offset.x), static_cast<float>(m_offset.y), 0.0f);
    D2D1_MATRIX_4X4_F result;
    // With row vectors the left factor acts first, so the offset is not scaled. At zoom 0.5 and
    // offset (100, 40), point (300, 100) lands on (250, 90); the reverse order would give (200,
    // 70).
    Matrix4x4Multiply(&result, &scale, &move);
    return result;
}

LayerRenderState CRFOverlayLayer::GetRenderStateFor(SIZE image, SIZE, const CTimeStamp&) const {
    // No controller or property is needed, so an overlay gets a filled state even without them.
    // The crop is the whole picture, and opacity keeps the default of LayerRenderState.
    LayerRenderState state;
    state.matrix = TransformFor(image);
    state.crop = RECT{0, 0, image.cx, image.cy};
    return state;
}

// The values stay in the layer and the element's image property is not changed. A media size with
// a zero side keeps the previous one.
void CRFOverlayLayer::SetZoom(int numerator, int denominator, SIZE mediaSize) {
    m_zoomNumerator = numerator;
    m_zoomDenominator = denominator;
    if (mediaSize.cx != 0 && mediaSize.cy != 0)
        m_mediaSize = mediaSize;
}

void CRFOverlayLayer::GetZoom(int& numerator, int& denominator) const {
    numerator = m_zoomNumerator;
    denominator = m_zoomDenominator;
}

// The canvas size is ignored, since TransformFor works from the offset alone.
void CRFOverlayLayer::SetOffset(POINT offset, SIZE) {
    m_offset = offset;
}
