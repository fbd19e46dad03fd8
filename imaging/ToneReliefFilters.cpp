/*
 * Computes five image effects: partial inversion, thresholding, a fixed convolution, relief
 * shading and a window-based paint look. Solarize, threshold and oil paint hand ApplyLibraryCore a
 * row kernel, which reads the source rows, writes the output rows and returns false when it
 * refuses the format. Crosshatch only fills a convolution record and lets CConvolve do the work.
 * Emboss runs its own sequence: gray conversion, relief into a new 8-bit image, then possibly a
 * conversion back to the input's format.
 */
#include "imaging/ToneReliefFilters.h"

#include "imaging/Convolution.h"
#include "imaging/DIBFactory.h"
#include "imaging/LibraryFilterSupport.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/RowLoop.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Equal-weight mean, rounded down: 10, 20, 31 gives 61 / 3 = 20. Channel order does not matter
// here.
inline int Mean3(const BYTE* p) {
    return (p[0] + p[1] + p[2]) / 3;
}

// True means the caller must stop. The kernels that ask step three bytes per pixel, so another
// depth would be misread.
bool Refuse24(const CDIB& src, const char* name) {
    if (src.GetBitCount() == 24)
        return false;
    LogWarning("imaging", "%s: %d-bit input refused", name, src.GetBitCount());
    return true;
}

} // namespace

// A pixel whose mean equals the threshold stays unchanged in both modes. With threshold 128 and
// invertAbove set, (200, 100, 90) has mean 130 and becomes (55, 155, 165).
CDIBPtr CSolarize::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<CSolarizeParams>(
        *this, in, params, NewOutputLike,
        [](const CDIB& src, const LibraryFilterOutput& out, const CSolarizeParams& p) {
            if (Refuse24(src, "solarize"))
                return false;
            const int t = std::clamp(p.threshold, 0, 255);
            const bool above = p.invertAbove != 0;
            const int width = src.GetWidth();
            return RunRowsSerial(src.GetHeight(), p.progress, p.progressUser, [&](int y) {
                const BYTE* s = src.GetRow(y);
                BYTE* d = out.image->GetRow(y);
                // x is a byte offset, not a pixel index, so it runs to three times the width.
                for (int x = 0; x < 3 * width; x += 3) {
                    const int a = Mean3(s + x);
                    const bool invert = above ? a > t : a < t;
                    for (int c = 0; c < 3; ++c)
                        d[x + c] = invert ? BYTE(255 - s[x + c]) : s[x + c];
                }
            });
        });
}

// Both formats share one rule: brightness above the threshold passes, equal or below turns black.
// The threshold is not clamped, so a negative one passes every pixel and 255 or more blackens the
// whole image.
CDIBPtr CThreshold::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<CThresholdParams>(
        *this, in, params, NewOutputLike,
        [](const CDIB& src, const LibraryFilterOutput& out, const CThresholdParams& p) {
            const int format = src.GetPixelFormat();
            if (format != PF_BGR24 && format != PF_GRAY8) {
                LogWarning("imaging", "threshold: format %d refused", format);
                return false;
            }
            const int width = src.GetWidth(), height = src.GetHeight();
            const int t = p.threshold;
            const bool keep = p.keepColor != 0;
            const auto row = [&](int y) {
                const BYTE* s = src.GetRow(y);
                BYTE* d = out.image->GetRow(y);
                if (format == PF_GRAY8) {
                    for (int x = 0; x < width; ++x)
                        d[x] = s[x] > t ? (keep ? s[x] : BYTE(255)) : BYTE(0);
                    return;
                }
                for (int x = 0; x < 3 * width; x += 3) {
                    const bool dark = Mean3(s + x) <= t;
                    for (int c = 0; c < 3; ++c)
                        d[x + c] = dark ? BYTE(0) : keep ? s[x + c] : BYTE(255);
                }
            };
            // Rows in one contiguous share per thread; the calling thread's share is part 0,
            // and it reports after its rows whose index is a multiple of 10.
            const int parts = std::clamp(rfpar::ThreadCount(), 1, std::max(height, 1));
            const int fromP = int(p.progressFrom * 100), toP = int(p.progressTo * 100);
            // A stop request shared by the parts. It carries no other data, so relaxed ordering is
            // enough; each part looks at it before starting a row and finishes the row it has
            // begun.
            std::atomic<bool> keepGoing{true};
            rfpar::ForEachPart(parts, [&](int part) {
                // Each part ends where the next begins, so no row is skipped or done twice: 10
                // rows in 3 parts give 0-3, 3-6 and 6-10. The 64-bit product keeps height times
                // part from overflowing.
                const int first = int(std::int64_t(height) * part / parts);
                const int last = int(std::int64_t(height) * (part + 1) / parts);
                for (int y = first; y < last; ++y) {
                    if (!keepGoing.load(std::memory_order_relaxed))
                        return;
                    row(y);
                    if (part != 0 || y % 10 != 0)
                        continue;
                    // Part 0's own advance stands for the whole image, mapped into the fromP to
                    // toP range. With 50 rows in its share and a range of 0 to 100, row 10 reports
                    // 11 / 50, or 22.
                    const int percent =
                        fromP + int(std::lround(double(y - first + 1) / double(last - first) *
                                                double(toP - fromP)));
                    if (!ReportProgress(p, percent, 100))
                        keepGoing.store(false, std::memory_order_relaxed);
                }
            });
            return keepGoing.load();
        });
}

// The 25 weights are listed row by row. The pattern is the same when flipped in either direction,
// so the storage order of rows does not affect it.
const std::vector<int>& CCrosshatch::Kernel() {
    static const std::vector<int> kernel{1, 0,  -1, 0, 1, 0, 0, 1, 0, 0,  -1, 1, 1,
                                         1, -1, 0,  0, 1, 0, 0, 1, 0, -1, 0,  1};
    return kernel;
}

CDIBPtr CCrosshatch::Apply(const CDIBPtr& in, CFilterParams& params) {
    CConvolve convolve;
    CConvolveParams record;
    record.kernel = Kernel();
    record.progress = params.progress;
    record.progressUser = params.progressUser;
    return convolve.Run(in, record);
}

namespace {

// Values fixed for the whole image: the light vector, the height of the surface normal and the
// shade of flat ground.
struct EmbossLight {
    int lx, ly, lz, nz;
    BYTE background;
};

// The defaults 135, 45 and 3 give lx -127, ly 127, lz 180, nz 510 and background 180. A larger
// depth lowers nz, which tilts the normals more and strengthens the relief.
EmbossLight LightOf(const CEmbossParams& p) {
    constexpr double kRadians = 0.017453292519943295;
    const double azimuth = p.azimuth * kRadians, elevation = p.elevation * kRadians;
    EmbossLight l;
    l.lx = int(std::cos(azimuth) * std::cos(elevation) * 255.9);
    l.ly = int(std::sin(azimuth) * std::cos(elevation) * 255.9);
    l.lz = int(std::sin(elevation) * 255.9);
    l.nz = 1530 / std::max(p.depth, 1);
    l.background = BYTE(l.lz & 0xFF);
    return l;
}

// One inner row of the relief from the gray rows below, at and above it.
void EmbossRow(const BYTE* below, const BYTE* row, const BYTE* above, BYTE* out, int width,
               const EmbossLight& l) {
    out[0] = out[width - 1] = l.background;
    for (int x = 1; x < width - 1; ++x) {
        // Left column minus right column, and below that upper row minus lower row. Each
        // difference lies within -765 to 765.
        const int nx =
            (below[x - 1] + row[x - 1] + above[x - 1]) - (below[x + 1] + row[x + 1] + above[x + 1]);
        const int ny =
            (above[x - 1] + above[x] + above[x + 1]) - (below[x - 1] + below[x] + below[x + 1]);
        // Flat ground would shade to lz anyway. The shortcut also keeps the square root below from
        // being zero when a depth above 1530 makes nz 0.
        if (nx == 0 && ny == 0) {
            out[x] = l.background;
            continue;
        }
        // Dot product of normal and light, then divided by the normal's length; a negative value
        // faces away from the light and turns black. With the default light, nx -30 and ny 0 give
        // 95610 / 510.88, so 187, a little brighter than the background's 180.
        const int d = l.nz * l.lz + ny * l.ly + nx * l.lx;
        out[x] =
            d < 0
                ? BYTE(0)
                : BYTE(std::min(255.0, std::trunc(d / std::sqrt(double(nx) * nx + double(ny) * ny +
                                                                double(l.nz) * l.nz))));
    }
}

// Palette entry i is gray level i, so a shade written as an index shows as that brightness. The
// result is empty if there is no factory.
CDIBPtr GrayRampImage(int width, int height) {
    std::array<RGBQUAD, 256> ramp{};
    for (int i = 0; i < 256; ++i)
        ramp[std::size_t(i)] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    return factory ? factory->GetDIB(width, height, 8, 256, ramp.data(), nullptr, FALSE, 0)
                   : CDIBPtr();
}

} // namespace

// Returns an empty pointer for a missing input, a record of another type, a failed gray conversion
// or a cancel.
CDIBPtr CEmboss::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CEmbossParams*>(&params);
    if (!p || !in)
        return CDIBPtr();
    const int inputFormat = in->GetPixelFormat();
    const CDIBPtr gray = inputFormat == PF_GRAY8 ? in : ConvertDIB(in, PF_GRAY8);
    if (!gray) {
        LogWarning("imaging", "emboss: no gray image of format %d", inputFormat);
        return CDIBPtr();
    }
    currentInput = gray;
    const CDIB& src = gray.Deref();
    const int width = src.GetWidth(), height = src.GetHeight();
    CDIBPtr out = GrayRampImage(width, height);
    if (out) {
        const EmbossLight light = LightOf(*p);
        // The outer rows lack a neighbour on one side, so they take the flat shade. With a height
        // of 1 both passes fill the same row.
        for (const int edge : {0, height - 1}) {
            BYTE* row = out->GetRow(edge);
            std::fill(row, row + width, light.background);
        }
        for (int y = 1; y < height - 1; ++y) {
            EmbossRow(src.GetRow(y - 1), src.GetRow(y), src.GetRow(y + 1), out->GetRow(y), width,
                      light);
            // Leaves by break rather than return, so that ReleaseIntermediate still runs after a
            // cancel.
            if (!ReportProgress(*p, y + 1, height)) {
                out.DropRef();
                break;
            }
        }
    }
    ReleaseIntermediate();
    // Converts back only if a gray copy had to be made; an input that was already 8-bit gray is
    // returned in that form.
    if (out && gray.IsDifferent(in) && p->restoreFormat == 1)
        out = ConvertDIB(out, inputFormat);
    return out;
}

// Pixels up to radius rows away feed each result, so a band needs that many extra rows. A negative
// radius counts as 0, as in Apply.
int COilPaint::GetBandOverlap(int, const CFilterParams& params) const {
    const auto* p = dynamic_cast<const COilPaintParams*>(&params);
    return p ? std::max(p->radius, 0) : 0;
}

namespace {

// Turns the wanted number of classes into a right shift of an 8-bit brightness, rounding up to a
// power of two: 16 gives shift 4 and 16 classes, 20 gives shift 3 and 32 classes.
int OilPaintShift(int levels) {
    if (levels >= 256)
        return 5;
    constexpr std::array<int, 8> kClasses{2, 4, 8, 16, 32, 64, 128, 255};
    for (int i = 0; i < 8; ++i)
        if (levels <= kClasses[std::size_t(i)])
            return 7 - i;
    return 0;
}

// The boost of one channel: the larger step while it is far from the end it moves to. The
// sum wraps modulo 256.
void BoostChannel(BYTE& v, int e, int large, int small) {
    // With e = 1 and steps 10 and 5, 130 becomes 140, 150 becomes 155 and 190 stays.
    if ((v < 140 && e > 0) || (v > 100 && e < 0))
        v = BYTE(v + large * e);
    else if ((v < 180 && e > 0) || (v > 60 && e < 0))
        v = BYTE(v + small * e);
}

// Histogram of the current window: pixels per class and the channel totals of those pixels, all
// starting at zero.
struct ClassSums {
    std::vector<int> count, b, g, r;
    explicit ClassSums(int classes) : count(classes), b(classes), g(classes), r(classes) {}
};

} // namespace

// Slides a window of up to 2r + 1 pixels square along each row, updating its histogram by one
// column out and one in instead of recounting. Each output pixel is the mean colour of the fullest
// class.
CDIBPtr COilPaint::Apply(const CDIBPtr& in, CFilterParams& params) {
    return ApplyLibraryCore<COilPaintParams>(
        *this, in, params, NewOutputLike,
        [](const CDIB& src, const LibraryFilterOutput& out, const COilPaintParams& p) {
            if (Refuse24(src, "oil paint"))
                return false;
            if (src.GetBitmapInfo()->bmiHeader.biCompression != BI_RGB) {
                LogWarning("imaging", "oil paint: a compressed input refused");
                return false;
            }
            const int width = src.GetWidth(), height = src.GetHeight();
            const int r = std::max(p.radius, 0);
            const int shift = OilPaintShift(p.levels);
            const int classes = 256 >> shift;
            std::vector<BYTE> cls(std::size_t(width) * std::size_t(height));
            for (int y = 0; y < height; ++y) {
                const BYTE* s = src.GetRow(y);
                for (int x = 0; x < width; ++x) {
                    const BYTE* px = s + 3 * x;
                    // Red, green and blue weigh 2, 5 and 1 eighths, so the result stays within
                    // 255. Blue 40, green 100, red 200 give 940 >> 3 = 117, and shift 4 puts that
                    // in class 7.
                    cls[std::size_t(y) * width + x] =
                        BYTE(((2 * px[2] + 5 * px[1] + px[0]) >> 3) >> shift);
                }
            }
            const int e = p.colorBoost;
            return RunRowsSerial(height, p.progress, p.progressUser, [&](int y) {
                ClassSums sums(classes);
                const int y0 = std::max(y - r, 0), y1 = std::min(y + r, height - 1);
                // Adds or removes one window column. Both uses cover the same rows y0 to y1, so a
                // removal exactly undoes the earlier addition.
                const auto column = [&](int x, int sign) {
                    for (int yy = y0; yy <= y1; ++yy) {
                        const BYTE* px = src.GetRow(yy) + 3 * x;
                        const int c = cls[std::size_t(yy) * width + x];
                        sums.count[c] += sign;
                        sums.b[c] += sign * px[0];
                        sums.g[c] += sign * px[1];
                        sums.r[c] += sign * px[2];
                    }
                };
                for (int x = 0; x <= std::min(r, width - 1); ++x)
                    column(x, 1);
                BYTE* d = out.image->GetRow(y);
                for (int x = 0; x < width; ++x) {
                    // The strict comparison lets the darkest class win a tie.
                    int best = 0;
                    for (int c = 1; c < classes; ++c)
                        if (sums.count[c] > sums.count[best])
                            best = c;
                    // At least 1, since the window always holds the pixel itself, so the divisions
                    // below never meet zero.
                    const int n = sums.count[best];
                    BYTE b = BYTE(sums.b[best] / n), g = BYTE(sums.g[best] / n),
                         rr = BYTE(sums.r[best] / n);
                    if (e != 0) {
                        // Only one channel is boosted: blue if strictly the largest, else red if
                        // above green, else green, which includes grays.
                        if (b > g && b > rr)
                            BoostChannel(b, e, 10, 5);
                        else if (rr > g)
                            BoostChannel(rr, e, 6, 3);
                        else
                            BoostChannel(g, e, 3, 1);
                    }
                    d[3 * x] = b;
                    d[3 * x + 1] = g;
                    d[3 * x + 2] = rr;
                    // Moves the window from x to x + 1 after the pixel is written; the checks skip
                    // columns outside the image, which were never added.
                    if (x - r >= 0)
                        column(x - r, -1);
                    if (x + r + 1 < width)
                        column(x + r + 1, 1);
                }
            });
        });
}
