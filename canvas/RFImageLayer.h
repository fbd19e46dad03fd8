// CRFImageLayer: the layer of a still image, and the base of the other picture kinds: two
// image stores, each under its own lock, and the geometry read from the element's image
// property.
#pragma once

#include "canvas/RFLayer.h"
#include "platform/win/CriticalSection.h"

class CDIBAndCachedVersions;
class CPropertyController;

class CRFImageLayer : public CRFLayer {
public:
    CRFImageLayer();
    ~CRFImageLayer() override;

    // Uploads the picture once and keeps the bitmap until a new image is stored.
    ComPtr<ID2D1Bitmap1> GetBitmap(LayerRenderContext& context) override;
    ComPtr<ID2D1Bitmap1> GetSecondBitmap(LayerRenderContext& context) override;
    std::shared_ptr<CImageProperty> GetImagePropertyAt(const CTimeStamp& time) const override;
    int GetBlendMode() const override;
    int GetOpacityAt(const CTimeStamp& time) const override;
    D2D1_MATRIX_4X4_F GetPlacementMatrix(SIZE outputSize, const CTimeStamp& time) const override;
    D2D1_MATRIX_4X4_F GetTransformMatrix(SIZE outputSize, const CTimeStamp& time) const override;
    // The transform at the scale at which the cropped picture covers the output's diagonal at
    // any rotation.
    D2D1_MATRIX_4X4_F GetCoverMatrix(SIZE outputSize, const CTimeStamp& time) const override;
    // Both kinds' state for the picture they show.
    LayerRenderState GetRenderState(SIZE outputSize, const CTimeStamp& time) const final;
    LayerRenderState GetRenderStateFor(SIZE image, SIZE outputSize,
                                       const CTimeStamp& time) const override;
    std::shared_ptr<CTransitionProperty> GetInTransition() const override;
    std::shared_ptr<CTransitionProperty> GetOutTransition() const override;
    std::vector<std::shared_ptr<CPropertyLayer>> GetFilterLayers() const override;
    // Picture kinds keep their fixed name.
    void SetName(const CString&) override {}
    CString GetName() const override { return L"ImageLayer"; }
    // On the element's base image property; nothing when it has none.
    void SetZoom(int numerator, int denominator, SIZE mediaSize) override;
    void GetZoom(int& numerator, int& denominator) const override;
    void SetOffset(POINT offset, SIZE canvasSize) override;
    // The image becomes the store's source and the cached bitmap is dropped.
    void SetImage(const CDIBPtr& image, int awaitingFrame, int flags) override;
    CDIBPtr GetImage(int flags) const override;
    int HasFrame() const override;
    void SetSecondImage(const CDIBPtr& image, int flags) override;
    CDIBPtr GetSecondImage() const override;
    int IsStillImageLayer() const override { return 1; }

protected:
    // The element's property controller, null without element or controller.
    CPropertyController* Controller() const;
    // The display image's size, 0 by 0 without one.
    SIZE DisplayImageSize() const;
    // The image drawn as frames are: read in place where it can be (else through a pooled
    // bitmap), without alpha preparation.
    static ComPtr<ID2D1Bitmap1> UploadFrame(LayerRenderContext& context, const CDIBPtr& image);
    // The image uploaded once for caching: alpha prepared, no pool.
    static ComPtr<ID2D1Bitmap1> UploadStill(LayerRenderContext& context, const CDIBPtr& image);

private:
    mutable CRITICAL_SECTION m_imageLock;       // guards m_image and m_awaitingFrame
    mutable CRITICAL_SECTION m_secondImageLock; // guards m_secondImage
    std::shared_ptr<CDIBAndCachedVersions> m_image;
    std::shared_ptr<CDIBAndCachedVersions> m_secondImage;
    int m_awaitingFrame = 0;
};

// A video clip's layer: a new frame on every call, uploaded through the wrapper's pool.
class CRFMovingImageLayer : public CRFImageLayer {
public:
    ComPtr<ID2D1Bitmap1> GetBitmap(LayerRenderContext& context) override;
    CString GetName() const override { return L"MovingImageLyaer"; }
    int IsStillImageLayer() const override { return 0; }
};

// An overlay-library clip: the element's video and, as the second image, its mask video. Its
// geometry is its own (zoom and offset), not the element's.
class CRFOverlayLayer : public CRFMovingImageLayer {
public:
    // The mask frame, uploaded through the pool; none while no mask frame has arrived.
    ComPtr<ID2D1Bitmap1> GetSecondBitmap(LayerRenderContext& context) override;
    // The overlay library item's blend mode.
    int GetBlendMode() const override;
    int GetOpacityAt(const CTimeStamp&) const override { return 100; }
    // Scale by the zoom (corrected for a frame of another size than the media), then the offset.
    D2D1_MATRIX_4X4_F GetTransformMatrix(SIZE outputSize, const CTimeStamp& time) const override;
    LayerRenderState GetRenderStateFor(SIZE image, SIZE outputSize,
                                       const CTimeStamp& time) const override;
    std::shared_ptr<CTransitionProperty> GetInTransition() const override { return {}; }
    std::shared_ptr<CTransitionProperty> GetOutTransition() const override { return {}; }
    CString GetName() const override { return L"OverlayLayer"; }
    int IsOverlayLayer() const override { return 1; }
    void SetZoom(int numerator, int denominator, SIZE mediaSize) override;
    void GetZoom(int& numerator, int& denominator) const override;
    void SetOffset(POINT offset, SIZE canvasSize) override;

private:
    // The zoom for a picture of that size.
    float EffectiveZoom(SIZE image) const;
    D2D1_MATRIX_4X4_F TransformFor(SIZE image) const;

    SIZE m_mediaSize{0, 0};
    int m_zoomNumerator = 1;
    int m_zoomDenominator = 1;
    POINT m_offset{0, 0};
};
