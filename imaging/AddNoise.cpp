/*
 * Adds seeded random noise to 24-bit pixels. Apply allocates an output of the input's shape and
 * hands both to the kernel through the member wrapper, and a kernel result of 0 turns into a null
 * image. The kernel walks the rows in storage order and takes its draws from one generator, so the
 * number and order of draws decide the picture.
 */
#include "imaging/AddNoise.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/RuntimeRandom.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

inline BYTE Clamp255(int v) {
    return BYTE(std::clamp(v, 0, 255));
}

} // namespace

int AddNoise24(const CImageFilter*, const BITMAPINFOHEADER* outputHeader, BYTE* outputBits,
               const BITMAPINFOHEADER* inputHeader, const BYTE* inputBits,
               const CAddNoiseParams& params) {
    if (!outputHeader || !outputBits || !inputHeader || !inputBits)
        return 0;
    if (inputHeader->biBitCount != 24) {
        LogWarning("imaging", "AddNoise24: %d-bit input, 24 bits needed", inputHeader->biBitCount);
        return 0;
    }
    // Reseeding on each call is what makes a run repeatable.
    rfrand::Seed(std::uint32_t(std::clamp(params.seed, 1, 999)));
    const int density = std::clamp(params.density, 1, 1000);
    const int d = std::clamp(params.range, 1, 255);
    // Scales a draw to a signed offset. With range 32, s is 511, and a draw of 0 to 32767 gives
    // -32 to 32.
    const int s = 32767 / (2 * d);
    // Raising a tint of 0 to 1 avoids a division by zero.
    const int tR = 32767 / std::max<int>(params.TintRed(), 1);
    const int tG = 32767 / std::max<int>(params.TintGreen(), 1);
    const int tB = 32767 / std::max<int>(params.TintBlue(), 1);
    const int refR = GetRValue(params.referenceColor);
    const int refG = GetGValue(params.referenceColor);
    const int refB = GetBValue(params.referenceColor);
    const auto noise = [&] { return rfrand::Next() / s - d; };

    const int width = std::abs(inputHeader->biWidth);
    const int height = std::abs(inputHeader->biHeight);
    // Rows are padded to four bytes: a width of 5 takes 15 bytes of pixels and a stride of 16.
    const std::size_t stride = ((std::size_t(width) * 24 + 31) / 32) * 4;
    for (int i = 0; i < height; ++i) {
        const BYTE* in = inputBits + std::size_t(i) * stride;
        BYTE* out = outputBits + std::size_t(i) * stride;
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            const int B = in[0], G = in[1], R = in[2];
            const int l = params.limitToColor
                              ? 3 * (std::abs(refR - R) + std::abs(refG - G) + std::abs(refB - B))
                              : 0;
            // A draw of 0 to 32767 gives 0 to 1023 here, so density 500 changes about half the
            // pixels. Distance from the reference colour adds to it: 10 off in each channel adds
            // 90, which makes a change less likely.
            if (rfrand::Next() / 32 + l > density) {
                std::memcpy(out, in, 3);
                continue;
            }
            if (params.monochrome) {
                // Gray output is built from the red channel alone, with a single draw.
                const BYTE v = Clamp255(R + noise());
                out[0] = out[1] = out[2] = v;
                continue;
            }
            // Red, green, blue is the draw order, and reordering these lines would change the
            // image for a given seed.
            int r = R + noise();
            int g = G + noise();
            int b = B + noise();
            if (params.useTint) {
                r += rfrand::Next() / tR;
                g += rfrand::Next() / tG;
                b += rfrand::Next() / tB;
            }
            out[0] = Clamp255(b);
            out[1] = Clamp255(g);
            out[2] = Clamp255(r);
        }
        if (params.progress && !params.progress(params.progressUser, UINT(i), UINT(height)))
            return 0;
    }
    return 1;
}

bool CAddNoise::AddNoise24(const BITMAPINFOHEADER* outputHeader, BYTE* outputBits,
                           const BITMAPINFOHEADER* inputHeader, const BYTE* inputBits,
                           const CAddNoiseParams& params) const {
    return ::AddNoise24(this, outputHeader, outputBits, inputHeader, inputBits, params) != 0;
}

CDIBPtr CAddNoise::Apply(const CDIBPtr& in, CFilterParams& params) {
    auto* p = dynamic_cast<CAddNoiseParams*>(&params);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!p || !in || !factory)
        return CDIBPtr();
    currentInput = in;
    const CDIB& src = in.Deref();
    CDIBPtr output = factory->GetDIB(src.GetWidth(), src.GetHeight(), src.GetBitCount(),
                                     src.GetPaletteSize(), src.GetPalette(), nullptr, FALSE, 0);
    // A cancelled or refused run may leave rows unwritten, so the output is dropped rather than
    // returned.
    if (output && !AddNoise24(&output->GetBitmapInfo()->bmiHeader, output->GetBits(),
                              &src.GetBitmapInfo()->bmiHeader, src.GetBits(), *p))
        output.DropRef();
    ReleaseIntermediate();
    return output;
}
