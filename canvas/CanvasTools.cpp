#include "canvas/RFLayerViewTool.h"

// The move and crop tools are made here once they exist; until then no kind has a tool.
std::unique_ptr<CRFLayerViewTool> MakeCanvasTool(int) {
    return nullptr;
}
