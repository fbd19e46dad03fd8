// The frame sets of a graph: one worker per layer, frame n at origin + n / frame rate.
//
// Threads: the constructor starts one decoding thread per layer (LayerWorker; a produce's cell
// decoders add threads of their own, see CellDecoderThreads) and the destructor joins them,
// waiting for each one's current picture. Take and Restart belong to one consumer
// thread at a time (a job's own thread, or whoever holds LayerPlayer's videoMutex_: its video
// reader and its Seek); they must not run concurrently with each other or with the destructor.
#pragma once

#include "engine/LayerWorker.h"

#include <memory>
#include <vector>

namespace QorVE::impl {

// What a graph's frames are for: a preview plays them as they come, a produce renders them as
// fast as the cores allow.
enum class GraphKind { Preview, Produce };

// Decoding threads for each cell of a graph of `layers` layers on `cores` cores. Each layer
// already decodes on a worker of its own, so a preview keeps one thread per cell (its frames
// come at the play rate, and the editor's other work needs the cores); a produce shares the
// cores beyond one per layer's worker out among the layers.
int CellDecoderThreads(GraphKind kind, size_t layers, int cores);

class GraphFrames {
public:
    // Each cell decodes on CellDecoderThreads(kind, layers, usable cores) threads; a produce's
    // pictures keep their decoded planes for the encoder.
    GraphFrames(const std::vector<LayerSpec>& layers, PictureSize box, double frameRate,
                double origin, size_t ahead, GraphKind kind);
    size_t LayerCount() const { return workers_.size(); }
    double TimeOf(int64_t n) const { return origin_ + static_cast<double>(n) / frameRate_; }
    // Drops every layer's decoded pictures and has the workers go on from frame first. Does
    // not block on decoding (it takes each worker's lock only briefly).
    void Restart(int64_t first);
    // The pictures of every layer at frame n, in layer order. Blocks until every worker has
    // decoded frame n; asking for a frame behind a worker restarts that worker from it.
    std::vector<LayerPictures> Take(int64_t n);

private:
    double frameRate_;
    double origin_;
    std::vector<std::unique_ptr<LayerWorker>> workers_;
};

} // namespace QorVE::impl
