/*
 * Turns an image of one pixel layout into a new image of another, a row at a time. Each public
 * converter only names the depth it reads, the layout it makes, a serial or parallel loop and a
 * row kernel; Convert does the rest. It checks the source, has MakeTarget obtain a same-sized
 * buffer from the factory, then lets the loop call the kernel per row. The kernels keep no state,
 * so rows can be done in any order or at once. An empty handle is the single sign of failure.
 */
#include "imaging/DedicatedConverters.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/RowLoop.h"
#include "imaging/VectorRows.h"

#include <cstring>

namespace {

// Views a row's bytes as 16-bit samples without copying, in the machine's byte order; an index on
// the result therefore counts samples, not bytes.
inline const WORD* Words(const BYTE* p) {
    return reinterpret_cast<const WORD*>(p);
}
inline WORD* Words(BYTE* p) {
    return reinterpret_cast<WORD*>(p);
}
// Narrows by truncation, not rounding: 0x12FF gives 0x12. It undoes Widen exactly, so an 8-bit
// sample survives a trip through 16 bits.
inline BYTE High(WORD v) {
    return static_cast<BYTE>(v >> 8);
}
// Fills the low byte with zero, so 255 becomes 65280 and not 65535. The shift is done in int, so
// no bits are lost before the cast.
inline WORD Widen(BYTE v) {
    return static_cast<WORD>(v << 8);
}

// The layouts MakeTarget can build; a new one needs its own case there, or the conversion ends
// with an empty handle.
enum class Target { Bgr24, Bgra32, Rgba64, Gray16, Gray8 };

// Gets a new buffer of the source's size; null pixels mean that the factory supplies the memory.
// The local shared_ptr keeps the factory alive during the call. Without a factory the result is
// empty.
CDIBPtr MakeTarget(const CDIB& src, Target target) {
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    const int w = src.GetWidth(), h = src.GetHeight();
    switch (target) {
    case Target::Bgr24:
        return factory->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
    case Target::Bgra32:
        return factory->GetDIB(w, h, 32, 0, nullptr, nullptr, FALSE, 0);
    case Target::Rgba64:
        return factory->GetDIB(w, h, 64, 0, nullptr, nullptr, FALSE, 0);
    // The TRUE argument is what marks these 16 bits as one grey sample; depth alone does not say
    // so.
    case Target::Gray16:
        return factory->GetDIB(w, h, 16, 0, nullptr, nullptr, TRUE, 0);
    // An 8-bit image needs a colour table, and GetGrayDIB supplies the grey one.
    case Target::Gray8:
        return factory->GetGrayDIB(w, h, nullptr);
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return CDIBPtr();
}

// Converts row by row with kernel(sourceRow, targetRow, width); parallel selects the
// thread-0-reports loop.
template <typename Kernel>
CDIBPtr Convert(const CDIBPtr& source, int sourceBits, Target target,
                ImageProgressCallback progress, void* user, bool parallel, Kernel kernel) {
    // The null test must come first because the other two dereference the handle. Checking the
    // depth here is what lets the kernels index a fixed number of bytes per pixel without tests of
    // their own.
    if (!source || source->GetBitCount() != sourceBits || !source->GetBits())
        return CDIBPtr();
    CDIBPtr result = MakeTarget(source.Deref(), target);
    if (!result)
        return CDIBPtr();
    // Both spans point into buffers owned elsewhere; source and result stay alive until the loop
    // has ended.
    const RowSpan in = RowsOf(source.Deref());
    const RowSpan out = RowsOf(result.Deref());
    const int width = source->GetWidth();
    // Captures by reference and may run on several threads at once under the parallel loop. That
    // works because a call writes just its own target row; a kernel with shared mutable state
    // would break it.
    auto body = [&](int y) { kernel(in.Row(y), out.Row(y), width); };
    const int height = source->GetHeight();
    const bool done = parallel ? RunRowsParallel(height, progress, user, body)
                               : RunRowsSerial(height, progress, user, body);
    // A stopped loop leaves some rows unwritten, so the partial image is dropped with the local
    // handle and the caller never sees it.
    if (!done)
        return CDIBPtr();
    return result;
}

} // namespace

// The row work is done by the kernel from VectorRows, called with the same source row, target row
// and width as the lambdas below.
CDIBPtr ConvertBGR24ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 24, Target::Bgra32, progress, user, false, rfrows::Bgr24ToBgra32);
}

// Weighs the three channels into one 16-bit sample in floating point, so it does not go through
// Widen.
CDIBPtr ConvertBGR24ToGray16(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 24, Target::Gray16, progress, user, false,
                   [](const BYTE* __restrict s, BYTE* __restrict dBytes, int width) {
                       WORD* d = Words(dBytes);
                       for (int x = 0; x < width; ++x) {
                           // The weights add up to 257, not 256, which stretches 0..255 over the
                           // whole 16-bit range and keeps the sum within a WORD. The cast drops
                           // the fraction: blue 10, green 20, red 30 give 282.7 + 3032.6 + 2313 =
                           // 5628.3, stored as 5628.
                           const double grey =
                               s[3 * x + 1] * 151.63 + s[3 * x] * 28.27 + s[3 * x + 2] * 77.1;
                           d[x] = static_cast<WORD>(grey);
                       }
                   });
}

// The channel order turns round as well as the depth: bytes start with blue, 16-bit samples with
// red. Blue 1, green 2, red 3 become 768, 512, 256.
CDIBPtr ConvertBGR24ToRGBA64(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 24, Target::Rgba64, progress, user, false,
                   [](const BYTE* __restrict s, BYTE* __restrict dBytes, int width) {
                       WORD* d = Words(dBytes);
                       for (int x = 0; x < width; ++x) {
                           d[4 * x] = Widen(s[3 * x + 2]);
                           d[4 * x + 1] = Widen(s[3 * x + 1]);
                           d[4 * x + 2] = Widen(s[3 * x]);
                           // The source has no alpha, so the pixel is made opaque with the full
                           // 16-bit maximum, above the 65280 that Widen(255) would give.
                           d[4 * x + 3] = 65535;
                       }
                   });
}

// Alpha has no place in the target, so a trip through 24 bits does not preserve it.
CDIBPtr ConvertBGRA32ToBGR24(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 32, Target::Bgr24, progress, user, false, rfrows::Bgra32ToBgr24);
}

// Swaps red and blue like the 24-bit converter, but keeps the source's alpha.
CDIBPtr ConvertBGRA32ToRGBA64(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 32, Target::Rgba64, progress, user, false,
                   [](const BYTE* __restrict s, BYTE* __restrict dBytes, int width) {
                       WORD* d = Words(dBytes);
                       for (int x = 0; x < width; ++x) {
                           d[4 * x] = Widen(s[4 * x + 2]);
                           d[4 * x + 1] = Widen(s[4 * x + 1]);
                           d[4 * x + 2] = Widen(s[4 * x]);
                           // Alpha is scaled like a colour, so an opaque 255 arrives as 65280;
                           // ConvertRGBA64ToBGRA32 brings it back to 255.
                           d[4 * x + 3] = Widen(s[4 * x + 3]);
                       }
                   });
}

// Takes the first byte of each pixel, blue, as the grey level and reads no other channel: blue 10,
// green 200, red 30 give 10. Rows run in parallel.
CDIBPtr ConvertBGRA32ToGray8(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 32, Target::Gray8, progress, user, true,
                   [](const BYTE* __restrict s, BYTE* __restrict d, int width) {
                       for (int x = 0; x < width; ++x)
                           d[x] = s[4 * x];
                   });
}

// Keeps the high byte of all four samples and puts blue first again, the reverse of
// ConvertBGRA32ToRGBA64.
CDIBPtr ConvertRGBA64ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 64, Target::Bgra32, progress, user, false,
                   [](const BYTE* __restrict sBytes, BYTE* __restrict d, int width) {
                       const WORD* s = Words(sBytes);
                       for (int x = 0; x < width; ++x) {
                           d[4 * x] = High(s[4 * x + 2]);
                           d[4 * x + 1] = High(s[4 * x + 1]);
                           d[4 * x + 2] = High(s[4 * x]);
                           d[4 * x + 3] = High(s[4 * x + 3]);
                       }
                   });
}

// Stricter than the other two readers of 64-bit images: the pixel format must match, not just the
// depth. Rows run in parallel, and alpha is dropped.
CDIBPtr ConvertRGBA64ToBGR24(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    // Needs its own null test, because the format is read before Convert makes its checks.
    if (!source || source->GetPixelFormat() != PF_RGBA64)
        return CDIBPtr();
    return Convert(source, 64, Target::Bgr24, progress, user, true,
                   [](const BYTE* __restrict sBytes, BYTE* __restrict d, int width) {
                       const WORD* s = Words(sBytes);
                       for (int x = 0; x < width; ++x) {
                           d[3 * x] = High(s[4 * x + 2]);
                           d[3 * x + 1] = High(s[4 * x + 1]);
                           d[3 * x + 2] = High(s[4 * x]);
                       }
                   });
}

// Source and target samples have the same range, so the weights add up to 1 and no scaling takes
// place.
CDIBPtr ConvertRGBA64ToGray16(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 64, Target::Gray16, progress, user, false,
                   [](const BYTE* __restrict sBytes, BYTE* __restrict dBytes, int width) {
                       const WORD* s = Words(sBytes);
                       WORD* d = Words(dBytes);
                       for (int x = 0; x < width; ++x) {
                           const double grey =
                               s[4 * x + 1] * 0.59 + s[4 * x] * 0.3 + s[4 * x + 2] * 0.11;
                           // Truncates: a pure red of 65535 weighs 19660.5 and is stored as 19660.
                           d[x] = static_cast<WORD>(grey);
                       }
                   });
}

// One high byte serves all three channels, so the result is neutral grey; the low byte is lost.
CDIBPtr ConvertGray16ToBGR24(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 16, Target::Bgr24, progress, user, false,
                   [](const BYTE* __restrict sBytes, BYTE* __restrict d, int width) {
                       const WORD* s = Words(sBytes);
                       for (int x = 0; x < width; ++x) {
                           const BYTE v = High(s[x]);
                           d[3 * x] = v;
                           d[3 * x + 1] = v;
                           d[3 * x + 2] = v;
                       }
                   });
}

// As the 24-bit form, with alpha set to opaque since grey carries none.
CDIBPtr ConvertGray16ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 16, Target::Bgra32, progress, user, false,
                   [](const BYTE* __restrict sBytes, BYTE* __restrict d, int width) {
                       const WORD* s = Words(sBytes);
                       for (int x = 0; x < width; ++x) {
                           const BYTE v = High(s[x]);
                           d[4 * x] = v;
                           d[4 * x + 1] = v;
                           d[4 * x + 2] = v;
                           d[4 * x + 3] = 255;
                       }
                   });
}

// Copies the sample at full precision into the three colours; nothing is narrowed or widened here.
CDIBPtr ConvertGray16ToRGBA64(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 16, Target::Rgba64, progress, user, false,
                   [](const BYTE* __restrict sBytes, BYTE* __restrict dBytes, int width) {
                       const WORD* s = Words(sBytes);
                       WORD* d = Words(dBytes);
                       for (int x = 0; x < width; ++x) {
                           d[4 * x] = s[x];
                           d[4 * x + 1] = s[x];
                           d[4 * x + 2] = s[x];
                           d[4 * x + 3] = 65535;
                       }
                   });
}

// Uses the pixel byte itself as the grey level and does not consult the source's colour table, so
// the bytes must already be grey values.
CDIBPtr ConvertGray8ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 8, Target::Bgra32, progress, user, false,
                   [](const BYTE* __restrict s, BYTE* __restrict d, int width) {
                       for (int x = 0; x < width; ++x) {
                           d[4 * x] = s[x];
                           d[4 * x + 1] = s[x];
                           d[4 * x + 2] = s[x];
                           d[4 * x + 3] = 255;
                       }
                   });
}

// Levels that differ only in the low byte merge: 0x1200 and 0x12FF both become 0x12.
CDIBPtr ConvertGray16ToGray8(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 16, Target::Gray8, progress, user, false,
                   [](const BYTE* __restrict sBytes, BYTE* __restrict d, int width) {
                       const WORD* s = Words(sBytes);
                       for (int x = 0; x < width; ++x)
                           d[x] = High(s[x]);
                   });
}

// White 255 becomes 65280 here, whereas ConvertBGR24ToGray16 spreads its input over the wider
// range.
CDIBPtr ConvertGray8ToGray16(const CDIBPtr& source, ImageProgressCallback progress, void* user) {
    return Convert(source, 8, Target::Gray16, progress, user, false,
                   [](const BYTE* __restrict s, BYTE* __restrict dBytes, int width) {
                       WORD* d = Words(dBytes);
                       for (int x = 0; x < width; ++x)
                           d[x] = Widen(s[x]);
                   });
}
