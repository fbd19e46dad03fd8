/*
 * Warps an image by walking the output pixels and carrying each back to a source position, so the
 * output gets no holes. Corners are normalised to the frame with y upwards; SquareToQuad turns
 * them into a 3 x 3 map and Adjugate inverts it. Apply stores the corners in cornerX and cornerY
 * first, because IsValidQuad and ComputeQuadToSquare read them from there, and then lets Warp fill
 * the new image. The free point functions use the same maps without a filter object.
 */
#include "imaging/PerspectiveCorrection.h"

#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/WarpRows.h"
#include "platform/win/Log.h"

#include <cmath>

namespace {

// pi in single precision, as a double.
constexpr double kSinglePi = 3.1415927410125732;
// Positions this close to a whole pixel are that pixel: the map's rounding would otherwise move
// an identity warp's truncated positions one pixel down.
constexpr double kWholePixel = 1e-7;

// The projective map from the unit square's corners (0,0), (1,0), (1,1), (0,1) to the four
// corners, as a row-major 3 x 3 matrix over (u, v, 1); false when the corners have none.
bool SquareToQuad(const double (&x)[4], const double (&y)[4], double (&t)[9]) {
    // dx3 and dy3 measure how far the corners are from a parallelogram. When both are zero, as for
    // the unit square itself (0 - 1 + 1 - 0), g and h stay 0 and the map is affine.
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dx3 = x[0] - x[1] + x[2] - x[3];
    const double dy1 = y[1] - y[2], dy2 = y[3] - y[2], dy3 = y[0] - y[1] + y[2] - y[3];
    double g = 0, h = 0;
    if (dx3 != 0.0 || dy3 != 0.0) {
        const double det = dx1 * dy2 - dx2 * dy1;
        if (det == 0.0)
            return false;
        g = (dx3 * dy2 - dx2 * dy3) / det;
        h = (dx1 * dy3 - dx3 * dy1) / det;
    }
    t[0] = x[1] - x[0] + g * x[1];
    t[1] = x[3] - x[0] + h * x[3];
    t[2] = x[0];
    t[3] = y[1] - y[0] + g * y[1];
    t[4] = y[3] - y[0] + h * y[3];
    t[5] = y[0];
    t[6] = g;
    t[7] = h;
    t[8] = 1.0;
    const double d = t[0] * (t[4] * t[8] - t[5] * t[7]) - t[1] * (t[3] * t[8] - t[5] * t[6]) +
                     t[2] * (t[3] * t[7] - t[4] * t[6]);
    // A zero determinant means the corners collapse, for example onto one line, and the map could
    // not be inverted. The finite test also refuses NaN and infinity from the divisions above.
    return d != 0.0 && std::isfinite(d);
}

// The inverse of t up to a factor, by adjugate.
void Adjugate(const double (&t)[9], double (&m)[9]) {
    // No division by the determinant is needed: Apply3x3 divides two rows of the matrix by the
    // third, which cancels any common factor.
    m[0] = t[4] * t[8] - t[5] * t[7];
    m[1] = t[2] * t[7] - t[1] * t[8];
    m[2] = t[1] * t[5] - t[2] * t[4];
    m[3] = t[5] * t[6] - t[3] * t[8];
    m[4] = t[0] * t[8] - t[2] * t[6];
    m[5] = t[2] * t[3] - t[0] * t[5];
    m[6] = t[3] * t[7] - t[4] * t[6];
    m[7] = t[1] * t[6] - t[0] * t[7];
    m[8] = t[0] * t[4] - t[1] * t[3];
}

void Apply3x3(const double (&m)[9], double u, double v, double* X, double* Y) {
    const double d = m[6] * u + m[7] * v + m[8];
    *X = (m[0] * u + m[1] * v + m[2]) / d;
    *Y = (m[3] * u + m[4] * v + m[5]) / d;
}

// Corners normalised by the size: x / width, 1 - y / height (y upwards).
bool NormalisedSquareToQuad(SIZE size, const double (&cx)[4], const double (&cy)[4],
                            double (&t)[9]) {
    // Both sizes are divisors below.
    if (size.cx == 0 || size.cy == 0)
        return false;
    double x[4], y[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = cx[k] / size.cx;
        y[k] = 1.0 - cy[k] / size.cy;
    }
    return SquareToQuad(x, y, t);
}

bool CornerMap(SIZE size, const POINT (&corners)[4], double (&t)[9]) {
    double cx[4], cy[4];
    for (int k = 0; k < 4; ++k)
        cx[k] = corners[k].x, cy[k] = corners[k].y;
    return NormalisedSquareToQuad(size, cx, cy, t);
}

LONG RoundHalfUp(double v) {
    return static_cast<LONG>(std::trunc(v + 0.5));
}

// A vertical edge gets the fixed steep slope 1000 instead of a division by zero.
double Slope(double x1, double y1, double x2, double y2) {
    return x1 == x2 ? 1000.0 : (y2 - y1) / (x2 - x1);
}

double SnapToWholePixel(double v) {
    // For example 2.99999999 becomes 3, where the later cast to int would give 2, and -0.00000001
    // becomes zero and so still counts as inside the image.
    const double whole = std::nearbyint(v);
    return std::fabs(v - whole) < kWholePixel ? whole : v;
}

} // namespace

void PerspectiveMapPoints(SIZE size, const POINT (&corners)[4], POINT* points, int count) {
    double t[9];
    if (!CornerMap(size, corners, t))
        return;
    const double w = size.cx, h = size.cy;
    for (int i = 0; i < count; ++i) {
        double X, Y;
        // The unit square's v runs downwards like the image's y, but the resulting Y runs upwards,
        // hence the flip in h - Y * h.
        Apply3x3(t, points[i].x / w, points[i].y / h, &X, &Y);
        points[i] = POINT{RoundHalfUp(X * w), RoundHalfUp(h - Y * h)};
    }
}

void PerspectiveUnmapPoints(SIZE size, const POINT (&corners)[4], POINT* points, int count) {
    double t[9], m[9];
    if (!CornerMap(size, corners, t))
        return;
    Adjugate(t, m);
    const double w = size.cx, h = size.cy;
    for (int i = 0; i < count; ++i) {
        double X, Y;
        // Here the flip is on the input: quadrilateral points are turned to y upwards first, and
        // the inverse map gives a v that already runs downwards.
        Apply3x3(m, points[i].x / w, 1.0 - points[i].y / h, &X, &Y);
        points[i] = POINT{RoundHalfUp(X * w), RoundHalfUp(Y * h)};
    }
}

void PerspectiveMapCoordinates(SIZE size, const double (&cornerX)[4], const double (&cornerY)[4],
                               double* xs, double* ys, int count) {
    double t[9];
    if (!NormalisedSquareToQuad(size, cornerX, cornerY, t))
        return;
    const double w = size.cx, h = size.cy;
    for (int i = 0; i < count; ++i) {
        double X, Y;
        // The arrays are overwritten in place, so a caller that still needs the image positions
        // must keep a copy.
        Apply3x3(t, xs[i] / w, ys[i] / h, &X, &Y);
        xs[i] = X * w;
        ys[i] = h - Y * h;
    }
}

CPerspectiveCorrection::CPerspectiveCorrection() {
    supportedFormats = {PF_GRAY8, PF_BGR24, PF_BGRA32, PF_RGBA64};
    alphaMode = 2;
}

// Takes the angle between the lines of each two neighbouring edges from their slopes, as atan2(s2
// - s1, s1 x s2 + 1), adds half a turn when the corners' x order asks for it, and refuses the
// quadrilateral once an angle reaches kSinglePi. atan2 alone cannot reach it, since double pi lies
// just below; a shifted angle does when its atan2 part is zero or positive. The full frame has
// slopes 0, 1000, 0, 1000 and gives about 1.57, -1.57, 1.57, -1.57, so it passes.
bool CPerspectiveCorrection::IsValidQuad() const {
    const double* x = cornerX;
    const double* y = cornerY;
    const double s12 = Slope(x[0], y[0], x[1], y[1]);
    const double s23 = Slope(x[1], y[1], x[2], y[2]);
    const double s34 = Slope(x[2], y[2], x[3], y[3]);
    const double s41 = Slope(x[3], y[3], x[0], y[0]);
    const double a1 = std::atan2(s23 - s12, s23 * s12 + 1) + (x[1] < x[2] ? kSinglePi : 0.0);
    if (a1 >= kSinglePi)
        return false;
    const double a2 = std::atan2(s34 - s23, s34 * s23 + 1) + (x[2] < x[1] ? kSinglePi : 0.0);
    if (a2 >= kSinglePi)
        return false;
    const double a3 = std::atan2(s41 - s34, s41 * s34 + 1) + (x[3] > x[0] ? kSinglePi : 0.0);
    if (a3 >= kSinglePi)
        return false;
    const double a4 = std::atan2(s12 - s41, s12 * s41 + 1) + (x[3] < x[0] ? kSinglePi : 0.0);
    return a4 < kSinglePi;
}

bool CPerspectiveCorrection::ComputeQuadToSquare(double (&m)[9]) const {
    double t[9];
    if (!SquareToQuad(cornerX, cornerY, t))
        return false;
    Adjugate(t, m);
    return true;
}

CDIBPtr CPerspectiveCorrection::Apply(const CDIBPtr& in, CFilterParams& base) {
    // The cast is unchecked: the caller must pass a CPerspectiveCorrectionParams.
    const auto& params = static_cast<const CPerspectiveCorrectionParams&>(base);
    if (!in)
        return CDIBPtr();
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    const RECT& frame = params.referenceRect;
    // Held as doubles so that the integer corner points divide to fractions.
    const double Wr = frame.right - frame.left, Hr = frame.bottom - frame.top;
    if (!factory || params.cornerPoints.size() < 4 || Wr == 0 || Hr == 0) {
        LogWarning("imaging", "perspective: %zu corners in a %g x %g frame refused",
                   params.cornerPoints.size(), Wr, Hr);
        return CDIBPtr();
    }
    currentInput = in;
    // Normalises to the frame and turns y upwards: the frame's top-left point (0, 0) becomes (0,
    // 1). This must come before the quadrilateral test and the matrix, which read these members.
    for (int k = 0; k < 4; ++k) {
        cornerX[k] = params.cornerPoints[std::size_t(k)].x / Wr;
        cornerY[k] = 1.0 - params.cornerPoints[std::size_t(k)].y / Hr;
    }
    if (!params.skipQuadCheck && !IsValidQuad())
        return factory->Duplicate(in); // currentInput stays until the base releases it
    const CDIB& src = in.Deref();
    double m[9];
    CDIBPtr output;
    if (!ComputeQuadToSquare(m)) {
        LogWarning("imaging", "perspective: the corners span no quadrilateral");
    } else {
        // The output size comes from outputRect when it is in use, else from outputSize when both
        // its sides are non-zero, else from the source.
        SIZE size = src.GetSize();
        if (params.useOutputRect)
            size = SIZE{params.outputRect.right - params.outputRect.left,
                        params.outputRect.bottom - params.outputRect.top};
        else if (params.outputSize.cx != 0 && params.outputSize.cy != 0)
            size = params.outputSize;
        // The size is checked before anything is allocated. The output takes the source's depth
        // and palette, so 8-bit indices keep their meaning.
        if (IsOutputSizeAllowed(size.cx, size.cy, src.GetBitCount()))
            output = factory->GetDIB(size.cx, size.cy, src.GetBitCount(), src.GetPaletteSize(),
                                     src.GetPalette(), nullptr, FALSE, 0);
        // A refused or cancelled warp drops the image, so the caller gets an empty handle rather
        // than a partly written picture.
        if (output && !Warp(src, output.Deref(), params, m))
            output.DropRef();
    }
    currentInput.DropRef();
    return output;
}

bool CPerspectiveCorrection::Warp(const CDIB& in, const CDIB& out,
                                  const CPerspectiveCorrectionParams& params,
                                  const double (&m)[9]) {
    const bool keep = params.keepSourceOutside != 0;
    // With keepSourceOutside every position is moved inside the source, so there is no outer edge
    // left to smooth.
    const bool smoothing = params.smoothEdges != 0 && !keep;
    const CWarpRows warp(in, params.backgroundColor, params.transparentBackground,
                         params.interpolation, smoothing, params.nearestOnTransparent != 0);
    if (!warp.Ready()) {
        LogWarning("imaging", "perspective of a %d-bit image refused", in.GetBitCount());
        return false;
    }
    // Positions outside the source go to the sampler only with smoothing on and an interpolation
    // other than 0 and 1; otherwise they become background.
    const bool sampleOutside = params.interpolation != 0 && params.interpolation != 1 && smoothing;
    const int Ws = in.GetWidth(), Hs = in.GetHeight();
    const int Wo = out.GetWidth(), Ho = out.GetHeight();
    // Rows count from the bottom here, so the default oy lines up the top edges when the heights
    // differ: with Hs = 100 and Ho = 60, oy is 40, and an identity warp takes output row 0 from
    // source row 40 and row 59 from row 99.
    double Wf = Ws, Hf = Hs, ox = 0, oy = Hs - Ho, sx0 = 0, syb = Hs;
    if (params.useOutputRect) {
        // With an output rectangle the frame replaces the source size as the unit. ox and oy place
        // the output inside the frame, and sx0 and syb turn frame positions into positions within
        // sourceRect; the bottoms are used because rows count upwards.
        const RECT& frame = params.referenceRect;
        Wf = frame.right - frame.left;
        Hf = frame.bottom - frame.top;
        ox = params.outputRect.left;
        oy = Hf - params.outputRect.bottom;
        sx0 = -params.sourceRect.left;
        syb = params.sourceRect.bottom;
    }
    const int bytes = warp.PixelBytes();
    const auto span = [&](int y, int first, int last) {
        // The pointer already stands at column first, while tile slots count from 0, hence x -
        // first below.
        BYTE* o = out.GetRow(y) + std::ptrdiff_t(bytes) * first;
        const double v = (y + oy) / Hf;
        WarpTile tile;
        for (int x = first; x < last; ++x) {
            double U, V;
            Apply3x3(m, (x + ox) / Wf, v, &U, &V);
            double sx = SnapToWholePixel(U * Wf + sx0);
            double sy = SnapToWholePixel(syb - V * Hf);
            bool insideX = sx >= 0 && sx < Ws, insideY = sy >= 0 && sy < Hs;
            // An axis that falls outside takes the output pixel's own coordinate, limited to the
            // last column or row; the other axis keeps its mapped value. In a source 100 wide,
            // output column 120 reads column 99.
            if (keep) {
                if (!insideX)
                    sx = std::min(x, Ws - 1);
                if (!insideY)
                    sy = std::min(y, Hs - 1);
                insideX = insideY = true;
            }
            if (insideX && insideY)
                tile.Sample(x - first, sx, sy, int(sx), int(sy));
            else if (sampleOutside)
                tile.Sample(x - first, sx, sy, 0, 0);
            else
                tile.Background(x - first);
        }
        warp.WriteTile(tile, last - first, o);
    };
    const auto report = [&](int done) {
        if (!params.progress)
            return true;
        // Scales the finished rows into the caller's share of the task and rounds: 50 of 200 rows
        // in the share 0.5 to 1 give 62.5, reported as 63. An answer of 0 makes this false, which
        // asks for a cancel.
        const double share =
            (double(done) / Ho * (params.progressTo - params.progressFrom) + params.progressFrom) *
            100.0;
        return params.progress(params.progressUser, UINT(std::lround(share)), 100) != 0;
    };
    return warp.RunRows(Ho, Wo, span, report);
}
