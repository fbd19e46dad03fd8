/*
 * Gives the neutral answers that layer kinds override, and implements the two bitmap caches they
 * share. By default there is no bitmap, property or transition, the matrices are zero, and the
 * zoom, offset and image setters do nothing. Each cache has its own mutex, held just for a single
 * get, set or release, so uploading happens outside it.
 */
#include "canvas/RFLayer.h"

#include "document/TElement.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyLayer.h"
#include "properties/TransitionProperty.h"

namespace {
// Zero rather than identity: a point multiplied by it loses all its coordinates, w included, so it
// is no usable placement.
constexpr D2D1_MATRIX_4X4_F kZeroMatrix{};
}

CRFLayer::~CRFLayer() {
    {
        // The inner scope gives this mutex back before the second is taken, so the two are not
        // held together.
        std::lock_guard lock(m_bitmapLock);
        m_cachedBitmap.Reset();
    }
    std::lock_guard lock(m_secondBitmapLock);
    m_cachedSecondBitmap.Reset();
}

int CRFLayer::GetAlignId() const {
    // The aligner compares this value with excludedId to leave out the dragged layer. The base
    // call keeps the value for "none" defined in one place.
    return m_element ? m_element->GetID() : CRFImageAlignee::GetAlignId();
}

std::vector<D2D1_POINT_2F> CRFLayer::GetAlignPoints() const {
    return m_alignPoints;
}

ComPtr<ID2D1Bitmap1> CRFLayer::GetBitmap(LayerRenderContext&) {
    return {};
}

ComPtr<ID2D1Bitmap1> CRFLayer::GetSecondBitmap(LayerRenderContext&) {
    return {};
}

ComPtr<ID2D1Bitmap1> CRFLayer::GetCachedBitmap() {
    // The copy made under the mutex holds its own reference, so the bitmap outlives a later
    // release of the cache.
    std::lock_guard lock(m_bitmapLock);
    return m_cachedBitmap;
}

void CRFLayer::SetCachedBitmap(ComPtr<ID2D1Bitmap1> bitmap) {
    std::lock_guard lock(m_bitmapLock);
    m_cachedBitmap = std::move(bitmap);
}

void CRFLayer::ReleaseCachedBitmap() {
    std::lock_guard lock(m_bitmapLock);
    m_cachedBitmap.Reset();
}

ComPtr<ID2D1Bitmap1> CRFLayer::GetCachedSecondBitmap() {
    std::lock_guard lock(m_secondBitmapLock);
    return m_cachedSecondBitmap;
}

void CRFLayer::SetCachedSecondBitmap(ComPtr<ID2D1Bitmap1> bitmap) {
    std::lock_guard lock(m_secondBitmapLock);
    m_cachedSecondBitmap = std::move(bitmap);
}

void CRFLayer::ReleaseCachedSecondBitmap() {
    std::lock_guard lock(m_secondBitmapLock);
    m_cachedSecondBitmap.Reset();
}

std::shared_ptr<CImageProperty> CRFLayer::GetImagePropertyAt(const CTimeStamp&) const {
    return {};
}

int CRFLayer::GetBlendMode() const {
    return 0;
}

int CRFLayer::GetOpacityAt(const CTimeStamp&) const {
    return 100;
}

D2D1_MATRIX_4X4_F CRFLayer::GetPlacementMatrix(SIZE, const CTimeStamp&) const {
    return kZeroMatrix;
}

D2D1_MATRIX_4X4_F CRFLayer::GetTransformMatrix(SIZE, const CTimeStamp&) const {
    return kZeroMatrix;
}

D2D1_MATRIX_4X4_F CRFLayer::GetCoverMatrix(SIZE, const CTimeStamp&) const {
    return kZeroMatrix;
}

LayerRenderState CRFLayer::GetRenderState(SIZE, const CTimeStamp&) const {
    return {};
}

LayerRenderState CRFLayer::GetRenderStateFor(SIZE, SIZE, const CTimeStamp&) const {
    return {};
}

std::shared_ptr<CTransitionProperty> CRFLayer::GetInTransition() const {
    return {};
}

std::shared_ptr<CTransitionProperty> CRFLayer::GetOutTransition() const {
    return {};
}

std::vector<std::shared_ptr<CPropertyLayer>> CRFLayer::GetFilterLayers() const {
    return {};
}

void CRFLayer::SetTimeRange(const CTimeStamp& begin, const CTimeStamp& duration) {
    m_begin = begin;
    m_duration = duration;
}

void CRFLayer::SetZoom(int, int, SIZE) {}

// Both arguments stay as the caller set them, so they need initial values.
void CRFLayer::GetZoom(int&, int&) const {}

void CRFLayer::SetOffset(POINT, SIZE) {}

void CRFLayer::SetImage(const CDIBPtr&, int, int) {}

CDIBPtr CRFLayer::GetImage(int) const {
    return {};
}

void CRFLayer::SetSecondImage(const CDIBPtr&, int) {}

CDIBPtr CRFLayer::GetSecondImage() const {
    return {};
}

ComPtr<ID2D1Bitmap1> CRFLayer::RenderText(LayerRenderContext&) {
    return {};
}

// Resets the cache directly instead of through the virtual ReleaseCachedBitmap, so an override of
// that does not run. The second bitmap stays cached.
void CRFLayer::InvalidateCachedBitmap() {
    std::lock_guard lock(m_bitmapLock);
    m_cachedBitmap.Reset();
}
