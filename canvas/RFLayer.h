// CRFLayer: one clip's share of the frame on the display area: its element, time range,
// images, the GPU bitmaps made from them and its geometry on the canvas.
#pragma once

#include "canvas/LayerRenderContext.h"
#include "canvas/RFImageAlignee.h"
#include "document/TimeStamp.h"
#include "imaging/DIBPtr.h"
#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/win/String.h"

#include <memory>
#include <mutex>
#include <vector>

class CTElement;
class CTextInfo;
class CImageProperty;
class CTransitionProperty;
class CPropertyLayer;

// Layer kinds as the scene's layer descriptions name them.
enum LayerKind : int {
    kLayerKindImage = 1,
    kLayerKindMovingImage = 2,
    kLayerKindOverlay = 3,
    kLayerKindText = 4,
    kLayerKindAnnotation = 5,
};

// Layers are made by the scene's factories and held by shared pointers only. The scene's lock
// serialises every call except those on the two image stores and the two bitmap caches, which
// take their own locks; a layer's locks are always taken after the scene's. The virtual
// operations are in interface order. Matrices are row-major and used with row vectors.
class CRFLayer : public CRFImageAlignee {
public:
    CRFLayer() = default;
    CRFLayer(const CRFLayer&) = delete;
    CRFLayer& operator=(const CRFLayer&) = delete;

    // Releases both bitmaps under their mutexes.
    ~CRFLayer() override;
    // The element's identifier, -1 without element.
    int GetAlignId() const override;
    std::vector<D2D1_POINT_2F> GetAlignPoints() const override;

    // The bitmaps the renderer composes; none in the base. Returned with a reference held by
    // the caller.
    virtual ComPtr<ID2D1Bitmap1> GetBitmap(LayerRenderContext& context);
    virtual ComPtr<ID2D1Bitmap1> GetSecondBitmap(LayerRenderContext& context);
    virtual ComPtr<ID2D1Bitmap1> GetCachedBitmap();
    virtual void SetCachedBitmap(ComPtr<ID2D1Bitmap1> bitmap);
    virtual void ReleaseCachedBitmap();
    virtual ComPtr<ID2D1Bitmap1> GetCachedSecondBitmap();
    virtual void SetCachedSecondBitmap(ComPtr<ID2D1Bitmap1> bitmap);
    virtual void ReleaseCachedSecondBitmap();

    virtual std::shared_ptr<CImageProperty> GetImagePropertyAt(const CTimeStamp& time) const;
    virtual int GetBlendMode() const;
    virtual int GetOpacityAt(const CTimeStamp& time) const;
    // The base answers the zero matrix; the image kinds identity when they cannot place.
    virtual D2D1_MATRIX_4X4_F GetPlacementMatrix(SIZE outputSize, const CTimeStamp& time) const;
    virtual D2D1_MATRIX_4X4_F GetTransformMatrix(SIZE outputSize, const CTimeStamp& time) const;
    virtual D2D1_MATRIX_4X4_F GetCoverMatrix(SIZE outputSize, const CTimeStamp& time) const;
    virtual LayerRenderState GetRenderState(SIZE outputSize, const CTimeStamp& time) const;
    // The render state the layer would have with a picture of that size in place of its own.
    virtual LayerRenderState GetRenderStateFor(SIZE image, SIZE outputSize,
                                               const CTimeStamp& time) const;
    virtual std::shared_ptr<CTransitionProperty> GetInTransition() const;
    virtual std::shared_ptr<CTransitionProperty> GetOutTransition() const;
    virtual std::vector<std::shared_ptr<CPropertyLayer>> GetFilterLayers() const;

    virtual void SetSelectable(int selectable) { m_selectable = selectable; }
    virtual int IsSelectable() const { return m_selectable; }
    virtual void SetSelected(int selected) { m_selected = selected; }
    virtual int IsSelected() const { return m_selected; }
    virtual void SetName(const CString& name) { m_name = name; }
    virtual CString GetName() const { return m_name; }
    virtual int IsTextLayer() const { return 0; }
    virtual int IsOverlayLayer() const { return 0; }
    virtual int IsAnnotationLayer() const { return 0; }
    virtual void SetElement(const std::shared_ptr<CTElement>& element) { m_element = element; }
    virtual std::shared_ptr<CTElement> GetElement() const { return m_element; }
    virtual CTextInfo* GetTextInfo() const { return nullptr; }
    virtual void SetTimeRange(const CTimeStamp& begin, const CTimeStamp& duration);
    virtual CTimeStamp GetBegin() const { return m_begin; }
    virtual CTimeStamp GetDuration() const { return m_duration; }
    // Initial layout: the fit of the media to the display area and the picture's top-left
    // corner on it. Nothing in the base.
    virtual void SetZoom(int numerator, int denominator, SIZE mediaSize);
    virtual void GetZoom(int& numerator, int& denominator) const;
    virtual void SetOffset(POINT offset, SIZE canvasSize);
    // The base keeps no image: the handles are dropped.
    virtual void SetImage(const CDIBPtr& image, int awaitingFrame, int flags);
    virtual CDIBPtr GetImage(int flags) const;
    virtual int HasFrame() const { return 0; }
    virtual void SetSecondImage(const CDIBPtr& image, int flags);
    virtual CDIBPtr GetSecondImage() const;
    virtual int IsStillImageLayer() const { return 0; }
    // The caption drawn into a new bitmap; none for every other kind.
    virtual ComPtr<ID2D1Bitmap1> RenderText(LayerRenderContext& context);

    // Drops the cached primary bitmap, so that the next GetBitmap makes it again.
    void InvalidateCachedBitmap();
    // Replaces the snapping points (the scene's SetLayerAlignPoints).
    void SetAlignPoints(std::vector<D2D1_POINT_2F> points) { m_alignPoints = std::move(points); }

private:
    ComPtr<ID2D1Bitmap1> m_cachedBitmap;
    ComPtr<ID2D1Bitmap1> m_cachedSecondBitmap;
    mutable std::mutex m_bitmapLock;       // guards m_cachedBitmap
    mutable std::mutex m_secondBitmapLock; // guards m_cachedSecondBitmap
    int m_selectable = 1;
    int m_selected = 0;
    CTimeStamp m_begin{0, 0, 0, 30};
    CTimeStamp m_duration{0, 0, 0, 30};
    CString m_name;
    std::shared_ptr<CTElement> m_element;
    std::vector<D2D1_POINT_2F> m_alignPoints;
};
