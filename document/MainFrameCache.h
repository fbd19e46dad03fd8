// The main frame's cache of full frames, which preview composition, the canvas, snapshots and
// the transitions' boundary-frame decode read, and the canvas repaint it asks for.
#pragma once

#include "document/MediaFrameCacheManager.h"

#include <functional>
#include <memory>

// Frames are fitted into 1920 x 1920; the capacity is the budget over one such frame.
inline constexpr int kMainFrameCacheSide = 1920;
inline constexpr double kMainFrameCacheFrameBytes = 1920.0 * 1920.0 * 4.0;

// Makes the cache (replacing one made before) and holds it; the main frame calls this when it is
// created and keeps the answer. engine: the instance that decodes video (not owned).
std::shared_ptr<CMediaFrameCacheManager> CreateMainFrameCache(QorVE::IQorVideoEngine* engine);
// As above with a given budget (tests).
std::shared_ptr<CMediaFrameCacheManager> CreateMainFrameCache(QorVE::IQorVideoEngine* engine,
                                                              const CFrameCacheBudget& budget);
// The held cache, empty before CreateMainFrameCache and after ReleaseMainFrameCache. Any thread.
std::shared_ptr<CMediaFrameCacheManager> GetMainFrameCache();
// Empties and lets go of the held cache (the main frame, when it is destroyed).
void ReleaseMainFrameCache();

// What repaints the canvas pane and its view without erasing; the main frame sets it, null
// clears it. Called from worker threads, so it must only invalidate.
void SetCanvasRepaintCallback(std::function<void()> repaint);
void InvalidateCanvas();
