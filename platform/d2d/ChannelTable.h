// A channel-wise kernel's results for every 8-bit premultiplied input, so that drawing it over
// an 8-bit bitmap is a lookup per channel instead of a conversion to floats, the kernel and a
// conversion back. The table is the kernel's own output for inputs (x, x, x, a), loaded and
// stored as a drawing loads and stores them, so its results have the drawing's bits.
#pragma once

#include "platform/d2d/PixelShader.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace rfd2d {

class ChannelTable {
public:
    // The table of the kernel under those constants; shared by every caller asking the same,
    // and kept for the next few that do.
    static std::shared_ptr<const ChannelTable> Of(D2D1PixelShaderKernel kernel,
                                                  const std::vector<BYTE>& constants);
    // One table for two drawn one after the other: second's results over the bytes first
    // stores, so that one pass gives the bytes (and the floats) the two passes give.
    static std::shared_ptr<const ChannelTable> Then(std::shared_ptr<const ChannelTable> first,
                                                    std::shared_ptr<const ChannelTable> second);

    // count BGRA8 premultiplied pixels from in to out (which may be in).
    void ApplyBgra8(const BYTE* in, LONG count, BYTE* out) const;
    // count BGRA8 premultiplied pixels from in to premultiplied RGBA floats.
    void ApplyToFloats(const BYTE* in, LONG count, float* out) const;

    // For tests: the lookups pixel by pixel, as the vector rows must give them.
    void ApplyBgra8PixelByPixel(const BYTE* in, LONG count, BYTE* out) const;

    ChannelTable(const ChannelTable&) = delete;
    ChannelTable& operator=(const ChannelTable&) = delete;

private:
    ChannelTable(D2D1PixelShaderKernel kernel, const std::vector<BYTE>& constants);
    ChannelTable(std::shared_ptr<const ChannelTable> first,
                 std::shared_ptr<const ChannelTable> second);
    // The entries of full alpha, as BGRA bytes and RGBA floats, and the lookups of their
    // colour channels by nibbles (see ApplyOpaqueAvx512).
    void SetOpaqueRow(const BYTE* bytes, const float* floats);
    // Entry [a][x]: the output for input (x, x, x, a). Video pictures are opaque, and a placed
    // or faded layer takes a few other alphas: each row is made when a pixel first needs it.
    struct AlphaRow {
        BYTE bytes[1024];
        float floats[1024];
    };
    const BYTE* BytesOf(BYTE alpha) const {
        return alpha == 255 ? m_opaqueBytes.data() : RowOf(alpha).bytes;
    }
    const float* FloatsOf(BYTE alpha) const {
        return alpha == 255 ? m_opaqueFloats.data() : RowOf(alpha).floats;
    }
    const AlphaRow& RowOf(BYTE alpha) const;
    // The output for transparent black, entry 0 of its row: a layer drawn over part of its
    // frame is mostly that.
    UINT32 TransparentPixel() const;
    // Row alpha of a table of two: second's entries for the bytes first stores.
    void ComposeRow(BYTE alpha, BYTE* bytes, float* floats) const;

    D2D1PixelShaderKernel m_kernel = nullptr;
    std::vector<BYTE> m_constants;
    std::shared_ptr<const ChannelTable> m_first, m_second;

    std::vector<BYTE> m_opaqueBytes;
    std::vector<float> m_opaqueFloats;
    // [channel B, G, R][high nibble][low nibble], each run of 16 four times over (one for each
    // 128-bit lane); one channel's only when the three are alike.
    std::vector<BYTE> m_nibbles;
    bool m_channelsAlike = false;

    // Rows below full alpha once made (read without the lock), owned by m_made.
    mutable std::array<std::atomic<const AlphaRow*>, 255> m_rows{};
    mutable std::mutex m_rowsMutex;
    mutable std::vector<std::unique_ptr<const AlphaRow>> m_made;
};

} // namespace rfd2d
