// The kernels of the transitions that move the picture. Each is an inverse mapping: for every
// output pixel it finds, in closed form, the place of the picture seen there and takes a bilinear
// sample of it, or transparency. Every kernel gives the source unchanged at progress 0, except
// where the pairing of the two clips has the incoming side start from nothing (Stretch and Fold
// with "Left" 0, the arriving face of Cube, CircleStretch with "Left" 1).
//
// Coordinates are those of the picture (W by H pixels, pixel centres at +0.5), computed in double
// precision so that a large picture keeps its sample positions exact to far below a pixel.
#include "effects/D2DTransitionEffects.h"
#include "effects/D2DTransitionGeometry.h"
#include "effects/PixelShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

struct Picture {
    LONG left, top;
    double w, h;
};

Picture PictureOf(const D2D1ShaderImage& in) {
    const D2D1_RECT_L& b =
        in.bounds.right > in.bounds.left && in.bounds.bottom > in.bounds.top ? in.bounds : in.rect;
    return {b.left, b.top, double(std::max<LONG>(1, b.right - b.left)),
            double(std::max<LONG>(1, b.bottom - b.top))};
}

double Constant(const D2D1ShaderArgs& args, UINT32 slot) {
    if (args.constantSize < (slot + 1) * 4)
        return 0.0;
    float v;
    std::memcpy(&v, args.constants + 4 * slot, 4);
    return std::isnan(v) ? 0.0 : std::clamp(double(v), 0.0, 1.0);
}

// Where an output pixel looks into the picture, and what it does to the sample there.
struct Hit {
    double sx = 0, sy = 0;
    float colour = 1.f, alpha = 1.f;
};

// The bilinear sample at picture position (sx, sy); transparency off the picture.
void SampleAt(const D2D1ShaderImage& in, const Picture& pic, const Hit& hit, float* o) {
    if (!(hit.sx >= 0 && hit.sx <= pic.w && hit.sy >= 0 && hit.sy <= pic.h)) {
        o[0] = o[1] = o[2] = o[3] = 0.f;
        return;
    }
    // Clamped to the outer pixel centres: the picture's edge is where the mapping puts it, not
    // half a pixel of fade, so that two pictures meeting on one edge leave no seam.
    const double fx = std::clamp(hit.sx - 0.5, 0.0, pic.w - 1);
    const double fy = std::clamp(hit.sy - 0.5, 0.0, pic.h - 1);
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const float ax = float(fx - x0), ay = float(fy - y0);
    const LONG ix = pic.left + LONG(x0), iy = pic.top + LONG(y0);
    const D2D1_VECTOR_4F a = in.Load(ix, iy), b = in.Load(ix + 1, iy), c = in.Load(ix, iy + 1),
                         d = in.Load(ix + 1, iy + 1);
    auto mix = [&](float p, float q, float r, float s) {
        const float top = p + (q - p) * ax, bottom = r + (s - r) * ax;
        return top + (bottom - top) * ay;
    };
    o[0] = mix(a.x, b.x, c.x, d.x) * hit.colour;
    o[1] = mix(a.y, b.y, c.y, d.y) * hit.colour;
    o[2] = mix(a.z, b.z, c.z, d.z) * hit.colour;
    o[3] = std::max(0.f, mix(a.w, b.w, c.w, d.w)) * hit.alpha;
}

// One row through map(u, v, hit) → whether the pixel centre (u, v) sees the picture; with
// identity set the row is the source's.
template <class Map>
void WarpRow(const D2D1ShaderArgs& args, LONG y, float* row, bool identity, Map&& map) {
    const D2D1ShaderImage& in = args.inputs[0];
    const Picture pic = PictureOf(in);
    const double v = double(y - pic.top) + 0.5;
    for (LONG x = args.output.left; x < args.output.right; ++x, row += 4) {
        if (identity) {
            const D2D1_VECTOR_4F s = in.Load(x, y);
            row[0] = s.x, row[1] = s.y, row[2] = s.z, row[3] = s.w;
            continue;
        }
        Hit hit;
        if (map(double(x - pic.left) + 0.5, v, pic, &hit))
            SampleAt(in, pic, hit, row);
        else
            row[0] = row[1] = row[2] = row[3] = 0.f;
    }
}

double HalfDiagonal(const Picture& pic) {
    return 0.5 * std::hypot(pic.w, pic.h);
}

// The perspective view of a plane through the point base with the unit directions across (its
// picture x) and down (its picture y): where the ray from the eye through the screen point (X, Y)
// meets it, in the plane's own coordinates. False when the plane turns its back to the eye or
// the ray misses it.
bool ViewPlane(double X, double Y, double focal, const double base[3], const double across[3],
               const double normal[3], double* a, double* b) {
    const double eye[3] = {0, 0, -focal};
    const double toEye = normal[0] * (eye[0] - base[0]) + normal[1] * (eye[1] - base[1]) +
                         normal[2] * (eye[2] - base[2]);
    if (!(toEye > 0))
        return false;
    const double d[3] = {X, Y, focal};
    const double nd = normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2];
    if (!(nd < 0))
        return false;
    const double t = -toEye / nd;
    const double hit[3] = {eye[0] + t * d[0] - base[0], eye[1] + t * d[1] - base[1],
                           eye[2] + t * d[2] - base[2]};
    *a = hit[0] * across[0] + hit[1] * across[1] + hit[2] * across[2];
    *b = hit[1];
    return true;
}

// The jigsaw: the piece that owns picture position (sx, sy), or -1 off the picture. Each inner
// edge carries one round tab, owned by the piece on the side that the edge's parity picks.
int PuzzleOwner(double sx, double sy, const Picture& pic) {
    if (!(sx >= 0 && sx <= pic.w && sy >= 0 && sy <= pic.h))
        return -1;
    constexpr int C = kD2DPuzzleColumns, R = kD2DPuzzleRows;
    const double cw = pic.w / C, ch = pic.h / R;
    const int i = std::min(C - 1, int(sx / cw)), j = std::min(R - 1, int(sy / ch));
    const double r2 = std::pow(kD2DPuzzleTab * std::min(cw, ch), 2);
    auto near = [&](double cx, double cy) {
        return (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) < r2;
    };
    // Vertical edge left of column e in row j: owned by column e - 1 when e + j is even.
    auto vertical = [&](int e) { return j * C + ((e + j) % 2 == 0 ? e - 1 : e); };
    // Horizontal edge above row e in column i: owned by row e when i + e is even.
    auto horizontal = [&](int e) { return ((i + e) % 2 == 0 ? e : e - 1) * C + i; };
    if (i > 0 && near(i * cw, (j + 0.5) * ch))
        return vertical(i);
    if (i < C - 1 && near((i + 1) * cw, (j + 0.5) * ch))
        return vertical(i + 1);
    if (j > 0 && near((i + 0.5) * cw, j * ch))
        return horizontal(j);
    if (j < R - 1 && near((i + 0.5) * cw, (j + 1) * ch))
        return horizontal(j + 1);
    return j * C + i;
}

// One piece's place at a progress: its turn about its cell's centre and its move.
struct PiecePlace {
    double cx, cy, cos, sin, dx, dy;
};

// The pieces fly one after another, each on its own path: away along the run's direction
// (dirX, dirY), drifting across it and turning.
void PlacePieces(double t, double dirX, double dirY, const Picture& pic, PiecePlace* places) {
    constexpr int C = kD2DPuzzleColumns, R = kD2DPuzzleRows;
    const double cw = pic.w / C, ch = pic.h / R;
    const double away = (dirX != 0 ? pic.w : pic.h) + 2 * std::max(cw, ch);
    for (int k = 0; k < C * R; ++k) {
        const double delay = kD2DPuzzleSpread * std::fmod(k * 0.6180339887498949, 1.0);
        const double tk = std::clamp((t - delay) / (1 - kD2DPuzzleSpread), 0.0, 1.0);
        const double e = tk * tk;
        const double turn = e * (k % 2 ? 1 : -1) * (1 + k % 3) * kPi / 4;
        const double drift = e * (k % 3 - 1) * 0.5;
        PiecePlace& p = places[k];
        p.cx = (k % C + 0.5) * cw;
        p.cy = (k / C + 0.5) * ch;
        p.cos = std::cos(turn);
        p.sin = std::sin(turn);
        p.dx = e * away * dirX + drift * cw * dirY;
        p.dy = e * away * dirY + drift * ch * dirX;
    }
}

void PuzzleRow(const D2D1ShaderArgs& args, LONG y, float* row, double t, double dirX, double dirY) {
    PiecePlace places[kD2DPuzzleColumns * kD2DPuzzleRows];
    PlacePieces(t, dirX, dirY, PictureOf(args.inputs[0]), places);
    WarpRow(args, y, row, t <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        // The later piece lies on top.
        for (int k = kD2DPuzzleColumns * kD2DPuzzleRows - 1; k >= 0; --k) {
            const PiecePlace& p = places[k];
            const double qx = u - p.cx - p.dx, qy = v - p.cy - p.dy;
            const double sx = p.cx + qx * p.cos + qy * p.sin;
            const double sy = p.cy - qx * p.sin + qy * p.cos;
            if (PuzzleOwner(sx, sy, pic) == k) {
                hit->sx = sx, hit->sy = sy;
                return true;
            }
        }
        return false;
    });
}

} // namespace

// Insert: the picture shrinks to nothing into its top-left corner, scaled by 1 - p.
void D2DEffectInsertKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0), s = 1 - p;
    WarpRow(args, y, row, p <= 0, [&](double u, double v, const Picture&, Hit* hit) {
        if (!(s > 0))
            return false;
        hit->sx = u / s, hit->sy = v / s;
        return true;
    });
}

// DepositUp: the picture slides up by p × H.
void D2DEffectDepositUpKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0);
    WarpRow(args, y, row, p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        hit->sx = u, hit->sy = v + p * pic.h;
        return true;
    });
}

// Fold: a page turned over the picture's vertical centre line, seen s × W wide against its side.
// With "Left" 1 (s = (1 + cos pπ) / 2) the right half lifts and turns by pπ about the centre
// line, squeezed and darkened by cos pπ, while the left half lies flat; with "Left" 0 (s = (1 +
// cos (1 - p)π) / 2) the left half comes down by (1 - p)π onto the flat right half. So at p = 0.5
// each side is its own flat half, where the other side's plain picture meets it, and the fold
// runs on across the cut. Beyond that (a side without a partner) the flat half is squeezed into
// what is left, darkened by the same part. The fold's transform gives the same area.
void D2DEffectFoldKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0);
    const bool left = Constant(args, 1) > 0.5;
    const double turn = (left ? p : 1 - p) * kD2DTransitionFoldPi;
    const double s = std::cos(turn) * 0.5 + 0.5;
    WarpRow(args, y, row, left && p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        if (!(s > 0))
            return false;
        const double half = pic.w / 2;
        // Measured from the side the page lies against, the mapping is the same for both.
        const double d = left ? u : pic.w - u;
        double from;
        if (s < 0.5) {
            if (d > s * pic.w)
                return false;
            from = d / (2 * s);
            hit->colour = float(2 * s);
        } else if (d <= half) {
            from = d;
        } else {
            const double lifted = std::cos(turn);
            if (!(lifted > 0) || d > half + half * lifted)
                return false;
            from = half + (d - half) / lifted;
            hit->colour = float(lifted);
        }
        hit->sx = left ? from : pic.w - from, hit->sy = v;
        return true;
    });
}

// Flip: the picture turns about its vertical centre line in perspective, by pπ up to edge-on at
// p = 0.5, then back the other way (-(1 - p)π) so that p = 1 shows it unturned again.
void D2DEffectFlipKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0);
    const double angle = p <= 0.5 ? kPi * p : -kPi * (1 - p);
    const double c = std::cos(angle), s = std::sin(angle);
    WarpRow(args, y, row, p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        const double focal = kD2DTransitionFocalLength * pic.w;
        const double X = u - pic.w / 2, Y = v - pic.h / 2;
        const double denominator = focal * c - X * s;
        if (p == 0.5 || !(denominator > 0))
            return false;
        const double a = X * focal / denominator;
        const double b = Y * (focal + a * s) / focal;
        hit->sx = a + pic.w / 2, hit->sy = b + pic.h / 2;
        return true;
    });
}

// Cube: a cube W deep behind the picture turns by p × 90° to the left; with "Left" 1 the face
// shown is the front one, which leaves, with "Left" 0 the right one, which arrives.
void D2DEffectCubeKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const bool left = Constant(args, 0) > 0.5;
    const double p = Constant(args, 1);
    const double phi = p * kPi / 2, c = std::cos(phi), s = std::sin(phi);
    WarpRow(args, y, row, left && p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        const double half = pic.w / 2;
        const double normal[3] = {left ? -s : c, 0, left ? -c : -s};
        const double across[3] = {left ? c : s, 0, left ? -s : c};
        const double base[3] = {half * normal[0], 0, half + half * normal[2]};
        double a, b;
        if (!ViewPlane(u - half, v - pic.h / 2, kD2DTransitionFocalLength * pic.w, base, across,
                       normal, &a, &b))
            return false;
        hit->sx = a + half, hit->sy = b + pic.h / 2;
        return true;
    });
}

// Skew: the picture is sheared so that its bottom moves right by p × W while its width narrows
// to (1 - p) × W.
void D2DEffectSkewKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0), s = 1 - p;
    WarpRow(args, y, row, p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        if (!(s > 0))
            return false;
        hit->sx = (u - p * pic.w * v / pic.h) / s, hit->sy = v;
        return true;
    });
}

// RoundZoom: the picture zooms by 1 + p toward its centre, seen through a circle that shrinks
// from half the diagonal to nothing.
void D2DEffectRoundZoomKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0), zoom = 1 + p;
    WarpRow(args, y, row, p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        const double dx = u - pic.w / 2, dy = v - pic.h / 2;
        if (!(std::hypot(dx, dy) < HalfDiagonal(pic) * (1 - p)))
            return false;
        hit->sx = pic.w / 2 + dx / zoom, hit->sy = pic.h / 2 + dy / zoom;
        return true;
    });
}

// Ripple: rings of wavelength L = max(4, min(W, H) / 8) travel out from the centre with the
// front at p × half the diagonal and move every point along its radius by
// A sin(2π (r - front) / L), A = 0.03 min(W, H) sin pπ, the sample held inside the picture.
// The picture stays whole for the first half and fades out over the second, min(1, 2 (1 - p)):
// the two clips run it at p and 1 - p with the incoming one on top, so one of them is always
// opaque and the frame never thins.
void D2DEffectRippleKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0);
    const float keep = float(std::min(1.0, 2 * (1 - p)));
    WarpRow(args, y, row, p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        const double wave = std::max(4.0, std::min(pic.w, pic.h) / 8);
        const double amplitude = 0.03 * std::min(pic.w, pic.h) * std::sin(kPi * p);
        const double dx = u - pic.w / 2, dy = v - pic.h / 2, r = std::hypot(dx, dy);
        const double moved = r + amplitude * std::sin(2 * kPi * (r - p * HalfDiagonal(pic)) / wave);
        const double scale = r > 0 ? moved / r : 0;
        // Held at the picture's edge: a ring pushing outward must not open a hole there.
        hit->sx = std::clamp(pic.w / 2 + dx * scale, 0.0, pic.w);
        hit->sy = std::clamp(pic.h / 2 + dy * scale, 0.0, pic.h);
        hit->colour = hit->alpha = keep;
        return true;
    });
}

// PuzzleIn: the jigsaw's pieces fly out to the right ("Left" 0) or the left ("Left" 1) as p rises,
// so that a falling progress brings them into place.
void D2DEffectPuzzleInKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    PuzzleRow(args, y, row, Constant(args, 0), Constant(args, 1) > 0.5 ? -1 : 1, 0);
}

// PuzzleOut: the pieces fall out of the frame, one after another.
void D2DEffectPuzzleOutKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    PuzzleRow(args, y, row, Constant(args, 0), 0, 1);
}

// Stretch: with "Left" 1 the picture is squeezed against the left side into (1 - p) × W; with
// "Left" 0 it grows from the right side over p × W, so the two meet at x = (1 - p) × W.
void D2DEffectStretchKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0);
    const bool left = Constant(args, 1) > 0.5;
    WarpRow(args, y, row, left && p <= 0, [&](double u, double v, const Picture& pic, Hit* hit) {
        const double edge = pic.w * (1 - p);
        // Half-open at the seam, so that a pixel centre on it belongs to one side only.
        if (left ? !(u < edge) : !(u >= edge && p > 0))
            return false;
        hit->sx = left ? u / (1 - p) : (u - edge) / p, hit->sy = v;
        return true;
    });
}

// CircleStretch: a circle of radius ρ = (1 - p) × half the diagonal R about the centre; d is the
// distance from the centre to the picture's edge along the pixel's ray. With "Left" 0 the
// picture along each ray is squeezed radially into the part inside the circle (source radius
// r × d / min(ρ, d), so p = 0 leaves it as it is); with "Left" 1 it is stretched from the
// circle over the rest of the ray (source radius d (r - ρ) / (d - ρ)). A pixel belongs to one
// side by whether its centre lies inside the circle, so the two meet on it exactly.
void D2DEffectCircleStretchKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const double p = Constant(args, 0);
    const bool outward = Constant(args, 1) > 0.5;
    WarpRow(args, y, row, !outward && p <= 0,
            [&](double u, double v, const Picture& pic, Hit* hit) {
                const double rho = HalfDiagonal(pic) * (1 - p);
                const double dx = u - pic.w / 2, dy = v - pic.h / 2, r = std::hypot(dx, dy);
                // d / r: how far the ray runs to the edge per unit of radius.
                const double toEdge = std::min(dx != 0 ? pic.w / 2 / std::fabs(dx) : HUGE_VAL,
                                               dy != 0 ? pic.h / 2 / std::fabs(dy) : HUGE_VAL);
                double scale;
                if (outward) {
                    if (!(r >= rho))
                        return false;
                    const double d = r * toEdge;
                    scale = r > 0 && d > rho ? toEdge * (r - rho) / (d - rho) : 0;
                } else {
                    if (!(r < rho))
                        return false;
                    scale = r > 0 ? std::max(1.0, r * toEdge / rho) : 1;
                }
                hit->sx = pic.w / 2 + dx * scale, hit->sy = pic.h / 2 + dy * scale;
                return true;
            });
}
