// The playback controller's share of keeping the canvas in step: layer geometry after a change
// of the display area, the layers' snapping points, the active tool and its snapping targets.
#include "canvas/LayerOutline.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerView.h"
#include "canvas/RFLayerViewTool.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TimelineItems.h"
#include "imaging/DIB.h"
#include "playback/PreviewPresenter.h"
#include "playback/PreviewScene.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/ImageProperty.h"

#include <algorithm>

namespace {

SIZE DisplaySize() {
    const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting();
    const CCanvasDimensionSettings canvas = settings ? *settings : CCanvasDimensionSettings{};
    return SIZE{canvas.width, canvas.height};
}

// Without a document or playhead this gives a fixed stamp, the same one RefreshLayers reads image
// properties at.
CTimeStamp PlayheadTime() {
    const CTDocument* document = GetCurrentDocument();
    if (document && document->GetPlayhead())
        return document->GetPlayhead()->GetTime();
    return CTimeStamp(0, 0, 0, 30);
}

} // namespace

CRFLayerView* CRFEditablePreviewController::CanvasView() const {
    // Null when there is no view or it is of another type, so callers test the result.
    return dynamic_cast<CRFLayerView*>(m_view.get());
}

void CRFEditablePreviewController::RefreshLayers() {
    if (!m_scene)
        return;
    const SIZE display = DisplaySize();
    const int W = display.cx;
    const int H = display.cy;
    bool changed = false;
    for (const std::shared_ptr<CRFLayer>& layer : m_scene->GetAllLayers()) {
        if (!layer)
            continue;
        // Dropped before the skips below, so text and overlay layers lose their cached bitmap too.
        layer->SetCachedBitmap(nullptr);
        if (layer->IsTextLayer())
            continue;
        const CDIBPtr image = layer->GetImage(0);
        if (!image)
            continue;
        const int w = image->GetWidth();
        const int h = image->GetHeight();
        if (w < 1 || h < 1)
            continue;
        // Overlays are fitted by their own function. They do not set the changed flag, and
        // LayoutView passes over them anyway.
        if (layer->IsOverlayLayer()) {
            FitOverlayLayer(*layer, display);
            continue;
        }
        int num = 10000;
        int den = 10000;
        // 10000 over 10000 is full size. A zero denominator is put back to that, since MulDiv
        // answers -1 for it.
        layer->GetZoom(num, den);
        if (den == 0)
            num = den = 10000;
        const std::shared_ptr<CImageProperty> property =
            layer->GetImagePropertyAt(CTimeStamp(0, 0, 0, 30));
        const POINT current{property ? property->m_internalOffsetX : 0,
                            property ? property->m_internalOffsetY : 0};
        // Centres the zoomed image. On a canvas 1920 wide, an image 1000 wide at 5000/10000 shows
        // as 500 and gets offset 710; one 2400 wide at full size gets -240 and sticks out equally
        // on both sides.
        const POINT offset{(W - MulDiv(w, num, den)) / 2, (H - MulDiv(h, num, den)) / 2};
        // Layers already centred are left alone, and the view is laid out once after the loop
        // instead of once per layer.
        if (offset.x != current.x || offset.y != current.y) {
            layer->SetOffset(offset, display);
            changed = true;
        }
    }
    if (changed)
        LayoutView();
}

// For picture layers, places the image's four corners on the canvas as they are at the playhead,
// maps them to the window and derives the snapping points from them. The points are therefore in
// window coordinates and go stale when the view's mapping changes.
void CRFEditablePreviewController::LayoutView() {
    CRFLayerView* view = CanvasView();
    if (!m_scene || !view)
        return;
    const SIZE display = DisplaySize();
    const CTimeStamp time = PlayheadTime();
    for (const std::shared_ptr<CRFLayer>& layer : m_scene->GetAllLayers()) {
        if (!layer || layer->IsTextLayer() || layer->IsOverlayLayer())
            continue;
        const CDIBPtr image = layer->GetImage(0);
        if (!image)
            continue;
        const SIZE size = image->GetSize();
        D2D1_POINT_2F corners[4];
        LayerOutlineOnCanvas(*layer, D2D1_RECT_F{0, 0, float(size.cx), float(size.cy)}, size,
                             display, time, corners);
        for (D2D1_POINT_2F& corner : corners)
            corner = view->CanvasToWindowF(corner);
        layer->SetAlignPoints(OutlineAlignPoints(corners));
    }
}

void CRFEditablePreviewController::SetTool(int kind) {
    CRFLayerView* view = CanvasView();
    // The view holds a plain pointer to the tool, so it is cleared before the assignment to m_tool
    // destroys the old one.
    if (view)
        view->SetTool(nullptr);
    m_tool = MakeCanvasTool(kind);
    if (view) {
        view->SetTool(m_tool.get());
        if (m_tool)
            m_tool->Attach(view);
        view->CenterCanvas();
    }
    // Comes last because it asks the view for its current tool, which has to be the new one by
    // then.
    RefreshToolAlignees();
}

void CRFEditablePreviewController::RefreshToolAlignees() {
    CRFLayerView* view = CanvasView();
    CRFLayerViewTool* tool = view ? view->GetTool() : nullptr;
    if (!tool || !m_scene)
        return;
    // Only the move and crop tools are given snapping targets.
    if (tool->GetKind() != CRFLayerViewTool::kMoveTool &&
        tool->GetKind() != CRFLayerViewTool::kCropTool)
        return;
    std::vector<std::shared_ptr<CRFImageAlignee>> alignees;
    for (const std::shared_ptr<CRFLayer>& layer : m_scene->GetLayersAtPlayhead())
        if (layer && !layer->IsTextLayer() && !layer->IsOverlayLayer())
            alignees.push_back(layer);
    // The view itself joins as a target when it can act as one, after the layers at the playhead.
    // It is added even if no layer qualified.
    if (std::shared_ptr<CRFImageAlignee> canvas =
            std::dynamic_pointer_cast<CRFImageAlignee>(m_view))
        alignees.push_back(std::move(canvas));
    tool->SetAlignees(std::move(alignees));
}

void CRFEditablePreviewController::RefreshElementLayer(const std::shared_ptr<CTElement>& element) {
    if (!m_scene)
        return;
    const LayerAddress address = m_scene->FindLayerOfElement(element);
    // A negative group or layer means that the element has no layer in the scene, so there is
    // nothing to redraw.
    if (address.Group() < 0 || address.Layer() < 0)
        return;
    if (const std::shared_ptr<CRFLayer> layer = m_scene->GetLayerAt(address))
        layer->InvalidateCachedBitmap();
}

void CRFEditablePreviewController::SelectElementLayer(const std::shared_ptr<CTElement>& element) {
    if (m_scene)
        m_scene->SelectLayerOfElement(element);
}
