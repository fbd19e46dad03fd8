/*
 * Makes the tool object for a kind; the caller owns it and gets null for any other kind.
 */
#include "canvas/RFCropTool.h"
#include "canvas/RFLayerViewTool.h"
#include "canvas/RFMoveTool.h"

std::unique_ptr<CRFLayerViewTool> MakeCanvasTool(int kind) {
    switch (kind) {
    case CRFLayerViewTool::kMoveTool:
        return std::make_unique<CRFMoveTool>();
    case CRFLayerViewTool::kCropTool:
        return std::make_unique<CRFCropTool>();
    default:
        return nullptr;
    }
}
