/*
 * Turns engine layers and cells into plain values, and answers from these which source second a
 * cell shows at a timeline second. Odd input is settled while copying: negative durations become
 * 0, an unusable speed becomes 1, and freezes are sorted, an order the time functions rely on. To
 * get a source second, the freezes already passed are taken out of the local time, the rest is
 * scaled by the speed, limited to the source length if one is known, and added to the in point.
 */
#include "engine/GraphSpec.h"

#include "engine/MediaFile.h"
#include "engine/TimeTolerance.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {
namespace {

// Rounds to the nearest quarter turn, halves upward, and wraps full turns: 100 and 45 give 90,
// while 350 rounds to four quarters and gives 0.
int NormalRotation(UINT degrees) {
    const int quarter = static_cast<int>(std::lround(degrees / 90.0)) % 4;
    return quarter * 90;
}

std::shared_ptr<CellSpec> CopyCell(layer::QorVECell* cell, int depth) {
    auto spec = std::make_shared<CellSpec>();
    spec->cell = ComPtr<layer::QorVECell>(cell);
    spec->begin = TimeStampToSeconds(cell->GetBegin());
    spec->duration = std::max(0.0, TimeStampToSeconds(cell->GetDuration()));
    const double speed = cell->GetSpeed();
    spec->speed = std::isfinite(speed) && speed > 0 ? speed : 1.0;
    spec->rotation = NormalRotation(cell->GetRotation());
    // Without media the kind and path keep their defaults, so HasPicture and HasSound both answer
    // false.
    if (const layer::QorVECellMedia* media = cell->GetCellMedia()) {
        spec->kind = media->GetKind();
        spec->path = WidePathToUtf8(media->GetPath());
        spec->inPoint = std::max(0.0, TimeStampToSeconds(media->GetInPoint()));
        spec->sourceDuration = std::max(0.0, TimeStampToSeconds(media->GetDuration()));
    }
    for (const layer::QorVEFreezeFrame& f : cell->GetFreezeFrames()) {
        const double length = TimeStampToSeconds(f.length);
        if (length > 0)
            spec->freezes.push_back({TimeStampToSeconds(f.position), length});
    }
    std::sort(spec->freezes.begin(), spec->freezes.end(),
              [](const FreezeSpan& a, const FreezeSpan& b) { return a.position < b.position; });
    // An attached cell is the mask of its owner; a mask of a mask is not used.
    if (depth == 0) {
        if (layer::QorVECell* attached = cell->GetAttachedCell())
            spec->mask = CopyCell(attached, 1);
    }
    return spec;
}

} // namespace

bool CellSpec::HasPicture() const {
    return !path.empty() &&
           (kind == layer::kMediaKindVideo || kind == layer::kMediaKindVideoWithGain ||
            kind == layer::kMediaKindOverlay || kind == layer::kMediaKindStillImage);
}

bool CellSpec::HasSound() const {
    return !path.empty() && (kind == layer::kMediaKindVideo || kind == layer::kMediaKindAudio ||
                             kind == layer::kMediaKindVideoWithGain);
}

// Both ends move earlier by kEdge, so cells that meet neither overlap nor leave a gap: if one ends
// and the next begins at 5, a t just under 5 but within kEdge of it belongs to the next cell
// alone.
bool CellSpec::Covers(double t) const {
    return t >= begin - kEdge && t < begin + duration - kEdge;
}

// Example: begin 10, speed 2, in point 3, a freeze at 2 lasting 1. Second 14 is local 4, less 1
// frozen is 3, times 2 is 6, so source second 9; second 12.5 lies in the freeze and gives nullopt.
std::optional<double> CellSpec::SourceTime(double t) const {
    const double local = std::max(0.0, t - begin);
    double frozenBefore = 0;
    for (const FreezeSpan& f : freezes) {
        if (local < f.position - kEdge)
            break;
        if (local < f.position + f.length - kEdge)
            return std::nullopt;
        frozenBefore += f.length;
    }
    double source = (local - frozenBefore) * speed;
    if (sourceDuration > 0)
        source = std::min(source, sourceDuration);
    return inPoint + source;
}

double CellSpec::PictureTime(double t) const {
    const double local = std::max(0.0, t - begin);
    double frozenBefore = 0;
    for (const FreezeSpan& f : freezes) {
        if (local < f.position - kEdge)
            break;
        if (local < f.position + f.length - kEdge) {
            // A freeze's position includes the freezes before it, which come off before scaling.
            // In the SourceTime example, second 12.5 holds (2 - 0) * 2 = 4, so source second 7.
            const double held = std::max(0.0, f.position - frozenBefore) * speed;
            return inPoint + (sourceDuration > 0 ? std::min(held, sourceDuration) : held);
        }
        frozenBefore += f.length;
    }
    // Has a value here: the same walk over the freezes has just found t outside them.
    return *SourceTime(t);
}

std::vector<LayerSpec> CopyLayers(const std::vector<layer::QorVELayer*>& layers) {
    std::vector<LayerSpec> out;
    out.reserve(layers.size());
    for (layer::QorVELayer* l : layers) {
        // A null layer, or one without cells, still gets an entry, so indexes in the copy match
        // those of the input.
        LayerSpec spec;
        if (l && l->HasCellList()) {
            for (layer::QorVECell* cell : l->GetCells()) {
                // A mask cell plays through the cell it is attached to, not on its own.
                if (cell && !cell->IsAttached())
                    spec.cells.push_back(CopyCell(cell, 0));
            }
        }
        out.push_back(std::move(spec));
    }
    return out;
}

double GraphEnd(const std::vector<LayerSpec>& layers) {
    double end = 0;
    for (const LayerSpec& l : layers) {
        for (const auto& c : l.cells)
            end = std::max(end, c->begin + c->duration);
    }
    return end;
}

} // namespace QorVE::impl
