// CRFCropTool: the canvas tool whose resize handles move the edges of the visible part of the
// image (the crop of the element's image property) instead of scaling the layer. The body and
// the knob still move and rotate the layer, arrow keys nudge it and Ctrl+wheel scales it.
#pragma once

#include "canvas/RFMoveTool.h"

// UI thread only, as the move tool.
class CRFCropTool : public CRFMoveTool {
public:
    CRFCropTool();
    ~CRFCropTool() override;

    void DrawOverlay(const std::shared_ptr<CDirect2DContextWrapper>& context) override;
    // The outline, then the crop rectangle.
    void SyncWithSelection() override;
    bool BeginDrag(UINT flags, CPoint point) override;
    D2DQuad ApplyHandleDelta(const D2DQuad& outline, CPoint delta) override;

    // The crop in image pixels the tool started from, and the one of the last step.
    const RECT& GetCropRect() const { return m_cropRect; }
    const RECT& GetStepCropRect() const { return m_stepCrop; }

    // The delta turned into the layer's frame, kept at the ratio unless free (with dominance
    // from the snap offset or the outline), held within the image and the opposite edge
    // (except for the body), turned back and truncated.
    CPoint ConstrainCropDelta(double ratio, CPoint delta, bool free, bool fromSnap) const;
    // How far the dragged edges may move inward (size) and outward to the image border (room).
    void GetCropLimits(POINT& size, POINT& room) const;
    RECT ComputeCropRect(const D2DQuad& placed) const;

protected:
    D2D1_POINT_2F ComputeCentre(const D2DQuad& placed) const override;
    ImageTransformValues ComputeTransformValues(const D2DQuad& placed) const override;
    void ComputeStep(UINT flags, CPoint canvasPoint) override;
    CPoint ConstrainStepDelta(CPoint delta, bool shift, double ratio) const override;
    CPoint ConstrainSnapOffset(CPoint offset, bool shift, double ratio) const override;
    CPoint LimitSnappedDelta(CPoint delta, bool shift) const override;
    bool SkipsStep(CPoint canvasPoint) const override;
    void PreviewStep() override;
    void CommitStep() override;

private:
    // The image's crop, from the property at the playhead.
    void ReadCropRect();
    bool IsMirroredHorizontally() const;
    bool IsMirroredVertically() const;
    // Resize handles (outside a nudge) edit the crop; the body, the knob and nudges the
    // transform.
    bool EditsCrop() const;

    RECT m_cropRect{0, 0, 0, 0};
    RECT m_stepCrop{0, 0, 0, 0};
};
