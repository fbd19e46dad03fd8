// FFmpeg pictures of any format and size converted into 32-bit BGRA rows of any width.
#pragma once

#include "engine/FfmpegHolders.h"

#include <cstdint>
#include <vector>

namespace QorVE::impl {

// Where converted rows go: the top row and the step in bytes from a row to the one below it,
// negative for bottom-up pictures. The rows must hold width x 4 bytes each, and nothing after
// them may be written.
struct BgraRows {
    uint8_t* top = nullptr;
    int step = 0;
    int width = 0;
    int height = 0;
};

class BgraConverter {
public:
    // The picture scaled to rows.width x rows.height, read by its matrix and range tags
    // (untagged: MatrixForHeight); false (logged) when it cannot be.
    bool Convert(const AVFrame& picture, const BgraRows& rows);
    // Whether the converted rows of a picture of this format have full alpha everywhere: the
    // format carries no alpha (nor a palette, whose entries may).
    static bool GivesFullAlpha(const AVFrame& picture);

private:
    SwsPtr sws_;
    std::vector<uint8_t> scratch_; // padded rows for widths the converters' stores overrun
};

} // namespace QorVE::impl
