// A channel-wise kernel's results for every 8-bit premultiplied input, so that drawing it over
// an 8-bit bitmap is a lookup per channel instead of a conversion to floats, the kernel and a
// conversion back. The table is the kernel's own output for inputs (x, x, x, a), loaded and
// stored as a drawing loads and stores them, so its results have the drawing's bits.
#pragma once

#include "platform/d2d/PixelShader.h"

#include <memory>
#include <vector>

namespace rfd2d {

class ChannelTable {
public:
    // The table of the kernel under those constants; shared by every caller asking the same,
    // and kept for the next few that do.
    static std::shared_ptr<const ChannelTable> Of(D2D1PixelShaderKernel kernel,
                                                  const std::vector<BYTE>& constants);

    // count BGRA8 premultiplied pixels from in to out (which may be in).
    void ApplyBgra8(const BYTE* in, LONG count, BYTE* out) const;
    // count BGRA8 premultiplied pixels from in to premultiplied RGBA floats.
    void ApplyToFloats(const BYTE* in, LONG count, float* out) const;

private:
    ChannelTable(D2D1PixelShaderKernel kernel, const std::vector<BYTE>& constants);
    // Entry [a][x]: the output for input (x, x, x, a), as BGRA bytes and as RGBA floats.
    std::vector<BYTE> m_bytes;
    std::vector<float> m_floats;
};

} // namespace rfd2d
