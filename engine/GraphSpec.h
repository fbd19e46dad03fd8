// A play or produce graph copied out of the engine options once, so that the decoding threads
// read plain values while the document may already be building the next graph.
#pragma once

#include "engine_api/Cell.h"
#include "engine_api/ComPtr.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QorVE::impl {

struct FreezeSpan {
    double position = 0; // seconds from the cell's begin on the timeline
    double length = 0;
};

struct CellSpec {
    int kind = layer::kMediaKindNone;
    std::string path; // UTF-8
    double begin = 0; // timeline seconds
    double duration = 0;
    double inPoint = 0;        // source seconds
    double sourceDuration = 0; // 0: to the end of the file
    double speed = 1.0;
    int rotation = 0; // clockwise: 0, 90, 180, 270
    std::vector<FreezeSpan> freezes;
    ComPtr<layer::QorVECell> cell; // for the gain callback
    std::shared_ptr<const CellSpec> mask;

    bool HasPicture() const;
    bool HasSound() const;
    bool Covers(double t) const;
    // The source second shown at timeline second t (inside the cell), or nullopt while a
    // freeze holds the picture.
    std::optional<double> SourceTime(double t) const;
    // As SourceTime, but a freeze answers the held position.
    double PictureTime(double t) const;
};

struct LayerSpec {
    std::vector<std::shared_ptr<const CellSpec>> cells;
};

// Copies the layers (and the cells' attached mask cells) out of the engine objects.
std::vector<LayerSpec> CopyLayers(const std::vector<layer::QorVELayer*>& layers);
// The end of the last cell, for graphs whose duration was not given.
double GraphEnd(const std::vector<LayerSpec>& layers);

} // namespace QorVE::impl
