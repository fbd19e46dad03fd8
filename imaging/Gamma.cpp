/*
 * Corrects an image by one of two routes that share a CGammaTable set once per call. Depths up to
 * 8 bits copy the pixel bytes unchanged and differ only in their colour table; 16 and 24 bits are
 * looked up row by row. A wrong record class, an unsupported depth or a failed allocation gives an
 * empty result.
 */
#include "imaging/Gamma.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/GammaTable.h"
#include "imaging/PixelFormat.h"

#include <cstring>

CGamma::CGamma() {
    supportedFormats = {PF_GRAY1, PF_PALETTE1, PF_GRAY4,  PF_PALETTE4,
                        PF_GRAY8, PF_PALETTE8, PF_RGB555, PF_BGR24};
}

CDIBPtr CGamma::Apply(const CDIBPtr& input, CFilterParams& params) {
    auto* p = dynamic_cast<CGammaParams*>(&params);
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!p || !input || !factory)
        return CDIBPtr();
    const CDIB& src = input.Deref();
    const int bits = src.GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        return CDIBPtr();
    CGammaTable table;
    // Values above 1 brighten: at gamma 2, byte 64 becomes 127 and the 5-bit value 8 becomes 15.
    table.SetGamma(p->gamma);

    if (bits <= 8) {
        // The pixels stay; the corrected colours become the table.
        std::vector<RGBQUAD> colors = p->palette;
        if (colors.empty())
            colors.assign(src.GetPalette(), src.GetPalette() + src.GetPaletteSize());
        else
            table.ApplyToPalette(colors.data(), static_cast<int>(colors.size()));
        CDIBPtr target =
            factory->GetDIB(src.GetWidth(), src.GetHeight(), bits, static_cast<int>(colors.size()),
                            colors.data(), nullptr, FALSE, 0);
        if (!target)
            return CDIBPtr();
        std::memcpy(target->GetBits(), src.GetBits(), src.GetImageSize());
        return target;
    }

    // In place, in and out below are the same row; this works because each value is read before
    // its own slot is written and no other slot is needed.
    CDIBPtr target = input;
    if (!p->inPlace) {
        target = factory->GetDIB(src.GetWidth(), src.GetHeight(), bits, src.GetPaletteSize(),
                                 src.GetPalette(), nullptr, FALSE, 0);
        if (!target)
            return CDIBPtr();
    }
    for (int y = 0; y < src.GetHeight(); ++y) {
        const BYTE* in = src.GetRow(y);
        BYTE* out = target->GetRow(y);
        // Smaller depths have returned and others were refused, so anything but 16 is 24 here.
        if (bits == 16)
            table.Apply555(reinterpret_cast<const WORD*>(in), reinterpret_cast<WORD*>(out),
                           src.GetWidth());
        else
            table.Apply24(in, out, src.GetWidth());
    }
    return target;
}
