// What the playback controller needs of the canvas view it presents into. The canvas view
// implements it; tests implement it with a recording target.
#pragma once

#include "document/TimeStamp.h"

#include <memory>

class CRFLayerRenderer;

class IPreviewPresenter {
public:
    virtual ~IPreviewPresenter() = default;

    // The renderer the view paints the scene through (given once, at Attach).
    virtual void SetLayerRenderer(std::shared_ptr<CRFLayerRenderer> renderer) = 0;
    // The ready flag, set and cleared under the view's own lock: while it is clear the view
    // neither paints nor handles the mouse. Any thread.
    virtual void SetReady(int ready) = 0;
    // Queues a repaint of the whole view; any thread.
    virtual void Invalidate(bool erase) = 0;
    // Paints the view now and returns when it is painted (the show commands' synchronous
    // paint). Any thread; a thread other than the view's blocks until the view's thread painted.
    virtual void PaintNow() = 0;
    // The time the view shows instead of the playhead while the flag is set.
    virtual void SetDisplayTimeOverride(int flag, const CTimeStamp& time) = 0;
    // Queued to the view's thread after a graph selected a layer: the active tool syncs with
    // the selection and its snapping targets are refreshed.
    virtual void PostToolSync() = 0;
    // Queued to the view's thread after a scene build: the layer outlines are laid out anew.
    virtual void PostLayoutView() = 0;
};
