#include "platform/d2d/ChannelTable.h"

#include "platform/d2d/FastRows.h"
#include "platform/d2d/Raster.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace rfd2d {

namespace {

struct Kept {
    D2D1PixelShaderKernel kernel;
    std::vector<BYTE> constants;
    std::shared_ptr<const ChannelTable> table;
};

// A chain is made anew for every frame of a preview: its tables outlive it here.
constexpr std::size_t kKept = 8;

} // namespace

std::shared_ptr<const ChannelTable> ChannelTable::Of(D2D1PixelShaderKernel kernel,
                                                     const std::vector<BYTE>& constants) {
    static std::mutex mutex;
    static std::deque<Kept> kept;
    const std::lock_guard lock(mutex);
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
        return k.kernel == kernel && k.constants == constants;
    });
    if (it != kept.end())
        return it->table;
    std::shared_ptr<const ChannelTable> table(new ChannelTable(kernel, constants));
    kept.push_front({kernel, constants, table});
    if (kept.size() > kKept)
        kept.pop_back();
    return table;
}

ChannelTable::ChannelTable(D2D1PixelShaderKernel kernel, const std::vector<BYTE>& constants)
    : m_bytes(256 * 256 * 4), m_floats(256 * 256 * 4) {
    const RectL all{0, 0, 256, 256};
    FloatImage in(all);
    BYTE row[256 * 4];
    for (LONG a = 0; a < 256; ++a) {
        for (int x = 0; x < 256; ++x)
            std::fill_n(row + 4 * x, 3, BYTE(x)), row[4 * x + 3] = BYTE(a);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, row, 256, in.At(0, a));
    }
    const D2D1ShaderImage view{in.Data(), ToRectL(all), in.Stride(), ToRectL(all)};
    D2D1ShaderArgs args;
    args.inputs = &view;
    args.inputCount = 1;
    args.constants = constants.data();
    args.constantSize = UINT32(constants.size());
    args.output = ToRectL(all);
    for (LONG a = 0; a < 256; ++a) {
        float* out = m_floats.data() + std::size_t(a) * 256 * 4;
        kernel(args, a, out);
        ClampToUnit(out, 256 * 4);
        StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, out, 256, m_bytes.data() + std::size_t(a) * 256 * 4);
    }
}

void ChannelTable::ApplyBgra8(const BYTE* in, LONG count, BYTE* out) const {
    for (LONG i = 0; i < count; ++i, in += 4, out += 4) {
        const BYTE* const t = m_bytes.data() + std::size_t(in[3]) * 256 * 4;
        const BYTE b = t[4 * in[0]], g = t[4 * in[1] + 1], r = t[4 * in[2] + 2], a = t[3];
        out[0] = b, out[1] = g, out[2] = r, out[3] = a;
    }
}

void ChannelTable::ApplyToFloats(const BYTE* in, LONG count, float* out) const {
    for (LONG i = 0; i < count; ++i, in += 4, out += 4) {
        const float* const t = m_floats.data() + std::size_t(in[3]) * 256 * 4;
        const float r = t[4 * in[2]], g = t[4 * in[1] + 1], b = t[4 * in[0] + 2], a = t[3];
        out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
}

} // namespace rfd2d
