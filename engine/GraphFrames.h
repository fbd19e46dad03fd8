// The frame sets of a graph: one worker per layer, frame n at origin + n / frame rate.
#pragma once

#include "engine/LayerWorker.h"

#include <memory>
#include <vector>

namespace QorVE::impl {

class GraphFrames {
public:
    GraphFrames(const std::vector<LayerSpec>& layers, PictureSize box, double frameRate,
                double origin, size_t ahead);
    size_t LayerCount() const { return workers_.size(); }
    double TimeOf(int64_t n) const { return origin_ + static_cast<double>(n) / frameRate_; }
    void Restart(int64_t first);
    // The pictures of every layer at frame n, in layer order.
    std::vector<LayerPictures> Take(int64_t n);

private:
    double frameRate_;
    double origin_;
    std::vector<std::unique_ptr<LayerWorker>> workers_;
};

} // namespace QorVE::impl
