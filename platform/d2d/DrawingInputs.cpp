/*
 * Finds a kept input by node, index and rectangle under a lock, then renders it outside that lock
 * on first use, so threads that want different inputs do not wait for each other's rendering.
 */
#include "platform/d2d/DrawingInputs.h"

#include "platform/win/ParallelRows.h"

#include <cstring>

namespace rfd2d {
namespace {

thread_local DrawingInputs* t_current = nullptr;

} // namespace

DrawingInputs::Use::Use(DrawingInputs* inputs) : previous_(t_current) {
    t_current = inputs;
}

// Putting back the earlier pointer lets uses nest, so they must end in reverse order on the thread
// that made them.
DrawingInputs::Use::~Use() {
    t_current = previous_;
}

DrawingInputs* DrawingInputs::Current() {
    return t_current;
}

const FloatImage& DrawingInputs::Find(const void* node, unsigned index, const RectL& rect,
                                      const std::function<void(FloatImage&)>& render) {
    Slot* slot = nullptr;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : slots_)
            if (s->node == node && s->index == index && s->rect == rect) {
                slot = s.get();
                break;
            }
        if (!slot) {
            // The vector holds pointers because its growth must not move a slot whose image
            // another thread is reading.
            slots_.push_back(std::unique_ptr<Slot>(new Slot{node, index, rect, {}, {}}));
            slot = slots_.back().get();
        }
    }
    // If render throws, the flag stays unset and the next caller starts again with a new image.
    std::call_once(slot->rendered, [&] {
        slot->image = FloatImage(rect);
        render(slot->image);
    });
    return slot->image;
}

std::size_t DrawingInputs::Count() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

void CopyKept(const FloatImage& kept, FloatImage& out) {
    const RectL area = out.Rect().Intersect(kept.Rect());
    if (area.Empty())
        return out.Clear();
    if (!(area == out.Rect()))
        out.ClearOutside(area);
    rfpar::ForEach(area.t, area.b, LONG(16), [&](LONG y) {
        // Four floats a pixel: a row 10 pixels wide copies 160 bytes.
        std::memcpy(out.At(area.l, y), kept.At(area.l, y),
                    std::size_t(area.Width()) * 4 * sizeof(float));
    });
}

} // namespace rfd2d
