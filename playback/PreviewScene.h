// Scene building for the preview: the fit of a picture on the display area, and the scene of a
// document taken on the UI thread and completed on the graph thread.
#pragma once

#include "canvas/LayerDescription.h"
#include "document/ClipFit.h"
#include "document/FrameCacheKey.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

class CRFLayer;
class CRFMultiLayerManager;
class CTDocument;

// A 32-bit picture with every pixel 0; empty without a size or memory.
CDIBPtr BlankImage(int width, int height);

// A still picture whose decoding the graph thread does: the layer at (group, index) of the
// taken scene gets it.
struct PendingStill {
    int group = 0;
    int index = 0;
    CFrameKey key;
    CString path;
    SIZE working{0, 0};
    SIZE media{0, 0};
};

// The scene of a document as the UI thread took it: track groups and layers made and laid out
// (the layout writes go to the elements there), placeholder pictures for stills that are not in
// the frame cache yet.
struct ScenePlan {
    std::shared_ptr<CRFMultiLayerManager> scene;
    std::vector<PendingStill> stills;
    // The document had no track but its first.
    bool empty = true;
};

// UI thread. Null without a document.
std::shared_ptr<ScenePlan> TakeScenePlan(const CTDocument& document, SIZE display);
// Any thread; touches no document object. The cached or decoded picture of a still (reduced
// pictures enter the frame cache), or a blank one of the working size.
CDIBPtr LoadStillPicture(const PendingStill& still);

// An overlay layer covers the display area with its picture, centred.
void FitOverlayLayer(CRFLayer& layer, SIZE display);
