/*
 * Holds the three steps a repair is built from: one filter turns an image into grey detail around
 * a middle value, one adds such detail to a fill, and one overwrites a stroke with pixels from
 * just outside it. The first two must agree on the middle value, 128 for bytes and 32768 for
 * words, since one adds it and the other subtracts it. The third turns stroke points into rays and
 * copies pixels along them in ray order. Each Apply checks its parameter record and image depth
 * before any pixel work and returns an empty pointer on failure.
 */
#include "develop/RepairFilters.h"

#include "imaging/Crop.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/RowLoop.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.1415926499999998;
// The half angles are in radians and count to each side of a fan's direction, so a cap spans 200
// degrees, a straight stretch 2 and a bent one 30.
constexpr double kCapHalfAngle = 1.74532925; // 100 degrees
constexpr double kHalfPi = 1.5707963249999999;
constexpr double kStraightHalfAngle = 0.0174532925; // 1 degree
constexpr double kBentHalfAngle = 0.2617993875;     // 15 degrees

// The row templates know just these two layouts, three bytes or four words to a pixel; other
// depths must be turned away before they run.
bool IsColourDepth(const CDIB& dib) {
    return dib.GetBitCount() == 24 || dib.GetBitCount() == 64;
}

CDIBPtr ImageShapedLike(const CDIB& src) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    return factory->GetDIB(src.GetWidth(), src.GetHeight(), src.GetBitCount(), src.GetPaletteSize(),
                           src.GetPalette(), nullptr, FALSE, 0);
}

template <class Sample>
inline Sample Clamped(int value, int maximum) {
    return Sample(std::clamp(value, 0, maximum));
}

// Samples of one pixel: 3 bytes, or 4 words of which the first 3 are colour.
template <class Sample, int Step>
void ExtractRow(const BYTE* in, BYTE* out, int width, int level, int middle, int maximum) {
    const auto* s = reinterpret_cast<const Sample*>(in);
    auto* o = reinterpret_cast<Sample*>(out);
    for (int x = 0; x < width; ++x, s += Step, o += Step) {
        // The three channels collapse to their mean, so the texture carries brightness but no
        // colour. Samples 90, 120 and 150 give 120; with level 100 the byte texture holds 120 -
        // 100 + 128 = 148. Differences that do not fit around the middle are cut off at 0 or the
        // maximum.
        const int g = (int(s[0]) + s[1] + s[2]) / 3;
        const Sample t = Clamped<Sample>(g - level + middle, maximum);
        o[0] = o[1] = o[2] = t;
        if constexpr (Step == 4)
            o[3] = s[3];
    }
}

// texturePick: the sample of a texture pixel that holds its value (blue).
template <class Sample, int Step, int TexturePick>
void RepairRow(const BYTE* texture, const BYTE* fill, BYTE* out, int width, int middle,
               int maximum) {
    const auto* t = reinterpret_cast<const Sample*>(texture);
    const auto* f = reinterpret_cast<const Sample*>(fill);
    auto* o = reinterpret_cast<Sample*>(out);
    for (int x = 0; x < width; ++x, t += Step, f += Step, o += Step) {
        // One channel is enough because ExtractRow writes the same value to all three. A texture
        // byte of 148 means +20, so a fill of 100 becomes 120 and a fill of 240 stops at 255.
        const int d = int(t[TexturePick]) - middle;
        for (int c = 0; c < 3; ++c)
            o[c] = d > 0 ? Sample(std::min(int(f[c]) + d, maximum))
                         : Sample(std::max(int(f[c]) + d, 0));
        // The fourth sample comes from the fill, not from the texture or the filter's input.
        if constexpr (Step == 4)
            o[3] = f[3];
    }
}

// The rays of one fan about direction alpha: angles alpha + phi for phi from -half by step
// while below half.
void AddFan(std::vector<COutsideIn::Ray>& rays, POINT from, double alpha, double half, double step,
            bool withOpposite) {
    // The angle is computed from k each time instead of being summed up, so rounding errors do not
    // build up over a long fan. The step must be above 0 or the loop would not end; StrokeRays
    // sees to that by refusing a radius that is not positive.
    for (long k = 0;; ++k) {
        const double phi = -half + double(k) * step;
        if (!(phi < half))
            break;
        const double ux = std::cos(alpha + phi), uy = std::sin(alpha + phi);
        rays.push_back({from, ux, uy});
        if (withOpposite)
            rays.push_back({from, -ux, -uy});
    }
}

// Tests the five points from m - 2 to m + 2 for an exactly vertical or horizontal run. The caller
// must keep m at least 2 and at least 3 below the point count, or the indices leave the vector.
bool SameXOrSameY(const std::vector<POINT>& p, std::size_t m) {
    bool sameX = true, sameY = true;
    for (std::size_t j = m - 2; j <= m + 2; ++j) {
        sameX = sameX && p[j].x == p[m - 2].x;
        sameY = sameY && p[j].y == p[m - 2].y;
    }
    return sameX || sameY;
}

struct RefillGeometry {
    int width, height; // of the input
    RECT rect;         // the output's rectangle in the input, rows from the top
    int outWidth, outHeight;
    int pixelBytes;
};

// Walks each ray outward from its point, copying the pixel at the source distance of each
// step into the step's place, until a place or a source leaves the output or the input.
void CastRays(const std::vector<COutsideIn::Ray>& rays, double radius, const CDIB& in, CDIB& out,
              const RefillGeometry& g) {
    // The steps run from the stroke point to just short of the radius: 12.5 gives 13 steps, 0 to
    // 12.
    const int n = int(std::ceil(radius));
    std::vector<double> distance(std::size_t(std::max(n, 0)));
    // Sources lie in a band one pixel deep that starts at the radius. For radius 12.5, step 0
    // reads at 12.5, step 4 at 13.0, and step 8 onwards at 13.5.
    for (int i = 0; i < n; ++i)
        distance[std::size_t(i)] = radius + std::min(i * 0.125, 1.0);
    // Storage rows count from the bottom, so the output's row 0 is the rectangle's lowest row.
    // With height 100 and rect.bottom 60 the offset is 40: a point 59 rows from the top is storage
    // row 40 and lands in output row 0.
    const int rowOffset = g.height - g.rect.bottom;
    for (const COutsideIn::Ray& r : rays) {
        for (int i = 0; i < n; ++i) {
            const int u = int(std::trunc(i * r.ux)) + r.from.x - g.rect.left;
            const int v = int(std::trunc(i * r.uy)) + r.from.y - rowOffset;
            // A ray whose start lies outside the output ends at once, even if it would enter
            // later.
            if (u < 0 || u >= g.outWidth || v < 0 || v >= g.outHeight)
                break;
            const double d = distance[std::size_t(i)];
            const int sx = int(std::trunc(d * r.ux)) + r.from.x;
            const int sy = int(std::trunc(d * r.uy)) + r.from.y;
            if (sx < 0 || sx >= g.width || sy < 0 || sy >= g.height)
                break;
            // Whole pixels are copied, alpha included. They are read from the input and not from
            // the output, so filled pixels do not feed later ones. Where rays cross, the later one
            // wins, which makes the order of the rays part of the result.
            std::memcpy(out.GetRow(v) + std::size_t(u) * g.pixelBytes,
                        in.GetRow(sy) + std::size_t(sx) * g.pixelBytes, std::size_t(g.pixelBytes));
        }
    }
}

// The variant without a stroke: the disc of radius 0.4 x the input's diagonal about the input's
// centre takes the mean colour of the output pixels outside it.
void FillCentralDisc(const CDIB& in, CDIB& out, const RECT& rect) {
    const double cx = in.GetWidth() / 2.0 - rect.left;
    const double cy = in.GetHeight() / 2.0 - rect.top;
    // A 400 x 300 image has a diagonal of 500 and so a disc of radius 200, which reaches the left
    // and right edges and passes the top and bottom but leaves the corners, 250 away, outside.
    const double radius = 0.4 * in.GetDiagonal();
    const int w = out.GetWidth(), h = out.GetHeight();
    auto inside = [&](int x, int row) {
        // The centre is measured from the top while rows are stored from the bottom, hence the
        // flip of row.
        const double dx = x - cx, dy = (h - 1 - row) - cy;
        return dx * dx + dy * dy < radius * radius;
    };
    unsigned long long sum[3] = {}, count = 0;
    for (int row = 0; row < h; ++row) {
        const BYTE* p = out.GetRow(row);
        for (int x = 0; x < w; ++x, p += 3)
            if (!inside(x, row)) {
                sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
                ++count;
            }
    }
    // The work rectangle can lie wholly inside the disc; there is then no mean to take and the
    // output stays as it was.
    if (count == 0)
        return;
    const BYTE mean[3] = {BYTE(sum[0] / count), BYTE(sum[1] / count), BYTE(sum[2] / count)};
    for (int row = 0; row < h; ++row) {
        BYTE* p = out.GetRow(row);
        for (int x = 0; x < w; ++x, p += 3)
            if (inside(x, row))
                std::memcpy(p, mean, 3);
    }
}

} // namespace

CExtractTexture::CExtractTexture() {
    supportedFormats = {PF_BGR24, PF_RGBA64};
}

CDIBPtr CExtractTexture::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CExtractTextureParams*>(&params);
    if (!p || !in) {
        LogWarning("develop", "texture: no input or not its parameter record");
        return CDIBPtr();
    }
    currentInput = in;
    const CDIB& src = in.Deref();
    CDIBPtr output = ImageShapedLike(src);
    if (!output || !IsColourDepth(src)) {
        LogWarning("develop", "texture: no %d-bit output for a %dx%d image", src.GetBitCount(),
                   src.GetWidth(), src.GetHeight());
        ReleaseIntermediate();
        return CDIBPtr();
    }
    const bool wide = src.GetBitCount() == 64;
    const int width = src.GetWidth(), level = p->level;
    CDIB& dst = output.Deref();
    // A false result from the row loop discards the partly written output.
    const bool done =
        RunRowsParallel(src.GetHeight(), params.progress, params.progressUser, [&](int y) {
            if (wide)
                ExtractRow<WORD, 4>(src.GetRow(y), dst.GetRow(y), width, level, 32768, 65535);
            else
                ExtractRow<BYTE, 3>(src.GetRow(y), dst.GetRow(y), width, level, 128, 255);
        });
    ReleaseIntermediate();
    return done ? output : CDIBPtr();
}

CRepair::CRepair() {
    supportedFormats = {PF_BGR24, PF_RGBA64};
}

CDIBPtr CRepair::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const CRepairParams*>(&params);
    if (!p || !in) {
        LogWarning("develop", "repair: no input or not its parameter record");
        return CDIBPtr();
    }
    currentInput = in;
    const CDIB& src = in.Deref();
    const int width = src.GetWidth(), height = src.GetHeight();
    // Both are read at the output's rows and columns.
    auto fits = [&](const CDIBPtr& image) {
        // Larger images are accepted because only the output's rows and columns are read; smaller
        // ones would be read past their end. A null image fails here too, before either pointer is
        // dereferenced below.
        return image && image->GetBitCount() == src.GetBitCount() && image->GetWidth() >= width &&
               image->GetHeight() >= height;
    };
    CDIBPtr output = ImageShapedLike(src);
    if (!output || !IsColourDepth(src) || !fits(p->textureImage) || !fits(p->blurredImage)) {
        LogWarning("develop",
                   "repair: a %dx%d %d-bit image needs a texture and a fill of its depth and at "
                   "least its size",
                   width, height, src.GetBitCount());
        ReleaseIntermediate();
        return CDIBPtr();
    }
    const bool wide = src.GetBitCount() == 64;
    const CDIB& texture = p->textureImage.Deref();
    const CDIB& fill = p->blurredImage.Deref();
    CDIB& dst = output.Deref();
    const bool done = RunRowsParallel(height, params.progress, params.progressUser, [&](int y) {
        if (wide)
            RepairRow<WORD, 4, 2>(texture.GetRow(y), fill.GetRow(y), dst.GetRow(y), width, 32768,
                                  65535);
        else
            RepairRow<BYTE, 3, 0>(texture.GetRow(y), fill.GetRow(y), dst.GetRow(y), width, 128,
                                  255);
    });
    ReleaseIntermediate();
    return done ? output : CDIBPtr();
}

COutsideIn::COutsideIn() {
    supportedFormats = {PF_BGR24, PF_RGBA64};
}

std::vector<COutsideIn::Ray> COutsideIn::StrokeRays(const std::vector<POINT>& p, double radius) {
    std::vector<Ray> rays;
    if (p.empty() || !(radius > 0))
        return rays;
    // The constants multiply out to very nearly 2, so the step is about 1 / radius and
    // neighbouring rays are about one pixel apart at the stroke's edge. Radius 20 gives a step of
    // 0.05 and 126 rays for a full circle.
    const double step = (0.31830987732601135 / (2.0 * radius)) * 6.2831852999999995;
    const std::size_t count = p.size();
    // The start cap needs a third point for its direction, so shorter strokes get one full circle
    // about their first point.
    if (count < 3) {
        AddFan(rays, p[0], 0.0, kPi, step, false);
        return rays;
    }
    auto direction = [&](std::size_t to, std::size_t from) {
        return std::atan2(double(p[to].y - p[from].y), double(p[to].x - p[from].x));
    };
    // Both caps point away from the stroke, from the third point to the first and from the last
    // but one to the last. They come before the side fans, which therefore overwrite them where
    // they meet.
    AddFan(rays, p[0], direction(0, 2), kCapHalfAngle, step, false);
    AddFan(rays, p[count - 1], direction(count - 1, count - 2), kCapHalfAngle, step, false);
    // The sum is on the left because count is unsigned and count - 3 could wrap. Strokes of three
    // or four points have no pass here and get their caps alone.
    for (std::size_t m = 2; m + 3 <= count; ++m) {
        // The direction across the four-interval chord is turned by a quarter circle to face the
        // stroke's side; the opposite rays serve the other side. At radius 20 a straight stretch
        // gets 1 ray per side and a bent one 11.
        const double normal = direction(m - 2, m + 2) - kHalfPi;
        const double half = SameXOrSameY(p, m) ? kStraightHalfAngle : kBentHalfAngle;
        AddFan(rays, p[m], normal, half, step, true);
    }
    return rays;
}

CDIBPtr COutsideIn::Apply(const CDIBPtr& in, CFilterParams& params) {
    const auto* p = dynamic_cast<const COutsideInParams*>(&params);
    if (!p || !in) {
        LogWarning("develop", "outside-in: no input or not its parameter record");
        return CDIBPtr();
    }
    currentInput = in;
    const CDIB& src = in.Deref();
    const RECT& rect = p->workRect;
    // An empty or inverted work rectangle stands for the whole image.
    const bool whole = rect.left >= rect.right || rect.top >= rect.bottom;
    CDIBPtr output;
    if (whole) {
        if (const std::shared_ptr<CDIBFactory> factory = GetDIBFactory())
            output = factory->Duplicate(in);
    } else {
        CCrop crop;
        CCropParams cut;
        cut.cropRect = rect;
        output = crop.Run(in, cut);
    }
    // The output begins as a copy of the input's pixels, so places that no ray reaches keep their
    // original content.
    if (!output || !IsColourDepth(src)) {
        LogWarning("develop", "outside-in: no output for a %dx%d %d-bit image", src.GetWidth(),
                   src.GetHeight(), src.GetBitCount());
        ReleaseIntermediate();
        return CDIBPtr();
    }
    CDIB& dst = output.Deref();
    const RECT area = whole ? RECT{0, 0, src.GetWidth(), src.GetHeight()} : rect;
    if (p->variant) {
        // Points count from the top; row H - 1 - y is their storage row.
        std::vector<POINT> points;
        // Points outside the image are dropped before any direction is taken, so the points on
        // either side of a gap become neighbours in StrokeRays.
        points.reserve(p->strokePoints.size());
        for (const POINT& q : p->strokePoints)
            if (q.x >= 0 && q.x < src.GetWidth() && q.y >= 0 && q.y < src.GetHeight())
                points.push_back({q.x, src.GetHeight() - 1 - q.y});
        // A brush size of 0 or less yields no rays and leaves the plain copy as the result.
        const double radius = p->brushSize * 0.5;
        const RefillGeometry g{src.GetWidth(), src.GetHeight(), area,
                               dst.GetWidth(), dst.GetHeight(), src.GetBitCount() / 8};
        CastRays(StrokeRays(points, radius), radius, src, dst, g);
    } else if (src.GetBitCount() == 24) {
        // FillCentralDisc steps through pixels of three bytes, which is why this branch is limited
        // to 24 bits; a 64-bit image comes back as the copy made above.
        FillCentralDisc(src, dst, area);
    }
    ReleaseIntermediate();
    return output;
}
