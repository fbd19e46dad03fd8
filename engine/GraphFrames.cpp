#include "engine/GraphFrames.h"

#include "platform/win/ParallelRows.h"

#include <algorithm>

namespace QorVE::impl {

int CellDecoderThreads(GraphKind kind, size_t layers, int cores) {
    if (kind == GraphKind::Preview || layers == 0 || cores <= static_cast<int>(layers))
        return 1;
    const int count = static_cast<int>(layers);
    return 1 + (cores - count) / count;
}

GraphFrames::GraphFrames(const std::vector<LayerSpec>& layers, PictureSize box, double frameRate,
                         double origin, size_t ahead, GraphKind kind)
    : frameRate_(frameRate > 0 ? frameRate : 30), origin_(origin) {
    const double rate = frameRate_;
    const CellDecoding decoding{CellDecoderThreads(kind, layers.size(), rfpar::UsableCores()),
                                kind == GraphKind::Produce};
    for (const LayerSpec& layer : layers) {
        workers_.push_back(std::make_unique<LayerWorker>(
            layer, box,
            [rate, origin](int64_t n) { return origin + static_cast<double>(n) / rate; }, ahead,
            decoding));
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
