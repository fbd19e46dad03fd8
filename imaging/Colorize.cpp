/*
 * Tints a picture by replacing each pixel with a table colour chosen by its brightness. Apply
 * gives ApplyLibraryCore two callbacks, one that creates the 24-bit output and one that fills it
 * row by row. The table is computed once per run, so the cost per pixel is a lookup and a
 * three-byte copy.
 */
#include "imaging/Colorize.h"

#include "imaging/ColorSpace.h"
#include "imaging/DIBFactory.h"
#include "imaging/LibraryFilterSupport.h"
#include "platform/win/Log.h"

#include <cstring>

// Dividing by 256 keeps the last entry just below white: with saturation 0, entry 255 is 254 in
// all three channels.
std::array<BYTE, 768> ColorizeTable(const CColorizeParams& params) {
    std::array<BYTE, 768> table{};
    const float hue = float(params.hue) * 0.01f;
    const float saturation = float(params.saturation) * 0.01f;
    for (int i = 0; i < 256; ++i)
        HSLToRGB8(hue, saturation, float(i) / 256.0f, table[3 * i + 2], table[3 * i + 1],
                  table[3 * i]);
    return table;
}

CDIBPtr CColorize::Apply(const CDIBPtr& in, CFilterParams& params) {
    // Without a factory the output carries a null image.
    const auto newOutput = [](const CDIB& src) {
        const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
        return LibraryFilterOutput{factory ? factory->GetDIB(src.GetWidth(), src.GetHeight(), 24, 0,
                                                             nullptr, nullptr, FALSE, 0)
                                           : CDIBPtr(),
                                   0, src.GetHeight()};
    };
    return ApplyLibraryCore<CColorizeParams>(
        *this, in, params, newOutput,
        [&](const CDIB& src, const LibraryFilterOutput& out, const CColorizeParams& p) {
            const int bits = src.GetBitCount();
            if (bits != 8 && bits != 24) {
                LogWarning("imaging", "colorize: %d-bit input, 8 or 24 bits needed", bits);
                return false;
            }
            const std::array<BYTE, 768> table = ColorizeTable(p);
            const int w = src.GetWidth(), h = src.GetHeight();
            for (int i = 0; i < h; ++i) {
                const BYTE* s = src.GetRow(i);
                BYTE* o = out.image->GetRow(i);
                if (bits == 24) {
                    for (int j = 0; j < w; ++j, s += 3, o += 3) {
                        // The weights add up to 1000 and the 500 rounds, so white gives exactly
                        // 255 and the index stays inside the table. Pure red gives 76745 / 1000 =
                        // 76.
                        const unsigned luma =
                            (s[1] * 587u + s[2] * 299u + s[0] * 114u + 500u) / 1000u;
                        std::memcpy(o, &table[3 * luma], 3);
                    }
                } else {
                    // An 8-bit pixel is taken as the brightness itself; the image's colour table
                    // is not consulted.
                    for (int j = 0; j < w; ++j, o += 3)
                        std::memcpy(o, &table[3 * s[j]], 3);
                }
                // A false result from the progress report ends the run before the remaining rows
                // are filled.
                if (!ReportProgress(p, i, h))
                    return false;
            }
            return true;
        });
}
