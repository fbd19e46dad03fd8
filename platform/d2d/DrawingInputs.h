// The inputs that effects read whole, kept for the rest of one drawing: the bands of a drawing
// each evaluate the image for their own rows, and an effect that may read any pixel of its
// input for any output pixel would otherwise render that whole input again for every band.
//
// Threads: a drawing makes one DrawingInputs and marks each thread that renders a band of it
// with a Use; Find may then run on all of them at once.
#pragma once

#include "platform/d2d/Raster.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rfd2d {

class DrawingInputs {
public:
    DrawingInputs() = default;
    DrawingInputs(const DrawingInputs&) = delete;
    DrawingInputs& operator=(const DrawingInputs&) = delete;

    // Makes inputs the current drawing's on this thread while it lives (null: none).
    class Use {
    public:
        explicit Use(DrawingInputs* inputs);
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use();

    private:
        DrawingInputs* previous_;
    };

    // The drawing this thread renders for, or null.
    static DrawingInputs* Current();

    // Input index of node over rect: rendered by render on the first call of this drawing,
    // the same pixels on every later one. Calls for the same key wait for the first.
    const FloatImage& Find(const void* node, unsigned index, const RectL& rect,
                           const std::function<void(FloatImage&)>& render);
    // How many inputs were rendered for this drawing.
    std::size_t Count() const;

private:
    struct Slot {
        const void* node;
        unsigned index;
        RectL rect;
        std::once_flag rendered;
        FloatImage image;
    };
    mutable std::mutex mutex_; // guards slots_, not the images
    std::vector<std::unique_ptr<Slot>> slots_;
};

// Fills out from what kept holds of its rectangle, transparent black elsewhere.
void CopyKept(const FloatImage& kept, FloatImage& out);

} // namespace rfd2d
