#include "engine/GraphFrames.h"

namespace QorVE::impl {

GraphFrames::GraphFrames(const std::vector<LayerSpec>& layers, PictureSize box, double frameRate,
                         double origin, size_t ahead)
    : frameRate_(frameRate > 0 ? frameRate : 30), origin_(origin) {
    const double rate = frameRate_;
    for (const LayerSpec& layer : layers) {
        workers_.push_back(std::make_unique<LayerWorker>(
            layer, box,
            [rate, origin](int64_t n) { return origin + static_cast<double>(n) / rate; }, ahead));
    }
}

void GraphFrames::Restart(int64_t first) {
    for (auto& w : workers_)
        w->Restart(first);
}

std::vector<LayerPictures> GraphFrames::Take(int64_t n) {
    std::vector<LayerPictures> out;
    out.reserve(workers_.size());
    for (auto& w : workers_)
        out.push_back(w->Take(n));
    return out;
}

} // namespace QorVE::impl
