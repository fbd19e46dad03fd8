// The kernels that move the picture, frame by frame against references computed here in double
// precision from each look's geometry: affine looks invert their forward matrix, the perspective
// looks solve each view ray against the turned plane, the puzzle inverts each piece's own
// transform.
#include "EffectsTestSupport.h"
#include "effects/D2DTransitionClasses.h"
#include "effects/D2DTransitionGeometry.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// A 2-D affine map x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5.
struct Affine {
    double m[6];
    Affine Inverse() const {
        const double det = m[0] * m[4] - m[1] * m[3];
        const double a = m[4] / det, b = -m[1] / det, d = -m[3] / det, e = m[0] / det;
        return {{a, b, -(a * m[2] + b * m[5]), d, e, -(d * m[2] + e * m[5])}};
    }
    void Apply(double x, double y, double* ox, double* oy) const {
        *ox = m[0] * x + m[1] * y + m[2];
        *oy = m[3] * x + m[4] * y + m[5];
    }
    Affine Then(const Affine& o) const { // o after this
        return {{o.m[0] * m[0] + o.m[1] * m[3], o.m[0] * m[1] + o.m[1] * m[4],
                 o.m[0] * m[2] + o.m[1] * m[5] + o.m[2], o.m[3] * m[0] + o.m[4] * m[3],
                 o.m[3] * m[1] + o.m[4] * m[4], o.m[3] * m[2] + o.m[4] * m[5] + o.m[5]}};
    }
};
Affine Translate(double x, double y) {
    return {{1, 0, x, 0, 1, y}};
}
Affine Rotate(double a) {
    return {{std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0}};
}

// What the look shows at an output position: the picture position seen, a factor on the colour
// and on alpha, and which part of the look (a puzzle piece) it belongs to.
struct Seen {
    bool in = false;
    double sx = 0, sy = 0, colour = 1, alpha = 1;
    int part = 0;
};
using LookFn = std::function<Seen(double p, bool left, double u, double v, double w, double h)>;

Seen ByInverse(const Affine& forward, double u, double v) {
    Seen s{true};
    forward.Inverse().Apply(u, v, &s.sx, &s.sy);
    return s;
}

// The 3 × 3 solve of eye + t d = base + a across + b down (down = +y) by Cramer's rule.
bool SolveRay(const double d[3], const double eye[3], const double base[3], const double across[3],
              double* t, double* a, double* b) {
    const double rhs[3] = {base[0] - eye[0], base[1] - eye[1], base[2] - eye[2]};
    auto det = [](const double* c0, const double* c1, const double* c2) {
        return c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) - c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
               c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
    };
    const double na[3] = {-across[0], -across[1], -across[2]};
    const double nb[3] = {0, -1, 0};
    const double D = det(d, na, nb);
    if (std::fabs(D) < 1e-12)
        return false;
    *t = det(rhs, na, nb) / D;
    *a = det(d, rhs, nb) / D;
    *b = det(d, na, rhs) / D;
    return *t > 0;
}

// The view of a plane turned about the vertical axis, seen by an eye at the focal distance.
Seen Perspective(double u, double v, double w, double h, const double base[3],
                 const double across[3], bool twoSided) {
    const double focal = kD2DTransitionFocalLength * w;
    const double eye[3] = {0, 0, -focal};
    const double d[3] = {u - w / 2, v - h / 2, focal};
    // The outward normal: across × down turned to point at the viewer when unturned.
    const double normal[3] = {across[2], 0, -across[0]};
    const double facing = normal[0] * (eye[0] - base[0]) + normal[2] * (eye[2] - base[2]);
    Seen s;
    if (!twoSided && !(facing > 0))
        return s;
    double t, a, b;
    if (!SolveRay(d, eye, base, across, &t, &a, &b))
        return s;
    s.in = true;
    s.sx = a + w / 2;
    s.sy = b + h / 2;
    return s;
}

// Whether (dx, dy) lies within r of the origin; the box test first spares the hypot of the
// many positions far from a tab, with the same answer.
bool Within(double dx, double dy, double r) {
    return std::fabs(dx) < r && std::fabs(dy) < r && std::hypot(dx, dy) < r;
}

// The jigsaw's owner of a picture position: the cell, unless a tab of any inner edge covers it.
int Owner(double x, double y, double w, double h) {
    const int C = kD2DPuzzleColumns, R = kD2DPuzzleRows;
    if (x < 0 || x > w || y < 0 || y > h)
        return -1;
    const double cw = w / C, ch = h / R, r = kD2DPuzzleTab * std::min(cw, ch);
    for (int j = 0; j < R; ++j)
        for (int i = 1; i < C; ++i)
            if (Within(x - i * cw, y - (j + 0.5) * ch, r))
                return j * C + ((i + j) % 2 == 0 ? i - 1 : i);
    for (int j = 1; j < R; ++j)
        for (int i = 0; i < C; ++i)
            if (Within(x - (i + 0.5) * cw, y - j * ch, r))
                return ((i + j) % 2 == 0 ? j : j - 1) * C + i;
    return std::min(R - 1, int(y / ch)) * C + std::min(C - 1, int(x / cw));
}

constexpr int kPuzzlePieces = kD2DPuzzleColumns * kD2DPuzzleRows;

// The pieces' inverse transforms of one frame, the same for each of its pixels: worked out
// once a frame (and thread) instead of once a sample.
const std::array<Affine, kPuzzlePieces>& PuzzleInverses(double p, double dirX, double dirY,
                                                        double w, double h) {
    struct Frame {
        bool made = false;
        std::array<double, 5> key;
        std::array<Affine, kPuzzlePieces> inverse;
    };
    thread_local Frame frame;
    const std::array<double, 5> key{p, dirX, dirY, w, h};
    if (frame.made && frame.key == key)
        return frame.inverse;
    const int C = kD2DPuzzleColumns;
    const double cw = w / C, ch = h / kD2DPuzzleRows;
    for (int k = 0; k < kPuzzlePieces; ++k) {
        const double delay = kD2DPuzzleSpread * std::fmod(k * 0.6180339887498949, 1.0);
        const double e = std::pow(std::clamp((p - delay) / (1 - kD2DPuzzleSpread), 0.0, 1.0), 2);
        const double cx = (k % C + 0.5) * cw, cy = (k / C + 0.5) * ch;
        const double away = (dirX != 0 ? w : h) + 2 * std::max(cw, ch);
        const double drift = e * (k % 3 - 1) * 0.5;
        const Affine piece = Translate(-cx, -cy)
                                 .Then(Rotate(e * (k % 2 ? 1 : -1) * (1 + k % 3) * kPi / 4))
                                 .Then(Translate(cx + e * away * dirX + drift * cw * dirY,
                                                 cy + e * away * dirY + drift * ch * dirX));
        frame.inverse[std::size_t(k)] = piece.Inverse();
    }
    frame.made = true;
    frame.key = key;
    return frame.inverse;
}

Seen Puzzle(double p, double dirX, double dirY, double u, double v, double w, double h) {
    const auto& inverse = PuzzleInverses(p, dirX, dirY, w, h);
    for (int k = kPuzzlePieces - 1; k >= 0; --k) {
        Seen s{true};
        inverse[std::size_t(k)].Apply(u, v, &s.sx, &s.sy);
        if (Owner(s.sx, s.sy, w, h) == k) {
            s.part = k;
            return s;
        }
    }
    return {};
}

struct Look {
    const char* name;
    int type;
    bool hasLeft;
    LookFn fn;
};

double HalfDiagonal(double w, double h) {
    return 0.5 * std::hypot(w, h);
}

const std::vector<Look>& Looks() {
    static const std::vector<Look> looks = {
        {"Insert", 3, false,
         [](double p, bool, double u, double v, double, double) {
             return p >= 1 ? Seen{} : ByInverse({{1 - p, 0, 0, 0, 1 - p, 0}}, u, v);
         }},
        {"DepositUp", 4, false,
         [](double p, bool, double u, double v, double, double h) {
             return ByInverse(Translate(0, -p * h), u, v);
         }},
        {"Skew", 7, false,
         [](double p, bool, double u, double v, double w, double h) {
             return p >= 1 ? Seen{} : ByInverse({{1 - p, p * w / h, 0, 0, 1, 0}}, u, v);
         }},
        {"Fold", 8, true,
         [](double p, bool left, double u, double v, double w, double) {
             // A page over the centre line: the flat half against the side, the other half
             // turned by the angle and seen squeezed and darkened by its cosine; past edge-on
             // (a side alone) the flat half squeezed into what is left.
             const double angle = (left ? p : 1 - p) * kD2DTransitionFoldPi;
             const double s = std::cos(angle) * 0.5 + 0.5;
             if (s <= 0)
                 return Seen{};
             // Forward maps of the picture's x, mirrored for the side against the right.
             const double half = w / 2;
             Affine forward;
             Seen seen;
             if (s < 0.5) {
                 forward = {{2 * s, 0, 0, 0, 1, 0}};
                 seen.colour = 2 * s;
                 seen.part = 0;
             } else if ((left ? u : w - u) <= half) {
                 forward = {{1, 0, 0, 0, 1, 0}};
                 seen.part = 0;
             } else {
                 const double c = std::cos(angle);
                 forward = {{c, 0, half * (1 - c), 0, 1, 0}};
                 seen.colour = c;
                 seen.part = 1;
             }
             const double x = left ? u : w - u;
             const Seen mapped = ByInverse(forward, x, v);
             if (!(mapped.sx <= (s < 0.5 ? half : w)))
                 return Seen{};
             seen.in = true;
             seen.sx = left ? mapped.sx : w - mapped.sx, seen.sy = mapped.sy;
             return seen;
         }},
        {"RoundZoom", 9, false,
         [](double p, bool, double u, double v, double w, double h) {
             if (!(std::hypot(u - w / 2, v - h / 2) < HalfDiagonal(w, h) * (1 - p)))
                 return Seen{};
             const double z = 1 + p;
             return ByInverse({{z, 0, w / 2 * (1 - z), 0, z, h / 2 * (1 - z)}}, u, v);
         }},
        {"Ripple", 26, false,
         [](double p, bool, double u, double v, double w, double h) {
             const double wave = std::max(4.0, std::min(w, h) / 8);
             const double amp = 0.03 * std::min(w, h) * std::sin(kPi * p);
             const double r = std::hypot(u - w / 2, v - h / 2);
             const double moved = r + amp * std::sin(2 * kPi * (r - p * HalfDiagonal(w, h)) / wave);
             Seen s{true};
             s.sx = std::clamp(r > 0 ? w / 2 + (u - w / 2) * moved / r : w / 2, 0.0, w);
             s.sy = std::clamp(r > 0 ? h / 2 + (v - h / 2) * moved / r : h / 2, 0.0, h);
             s.colour = s.alpha = std::min(1.0, 2 * (1 - p));
             return s;
         }},
        {"PuzzleIn", 20, true,
         [](double p, bool left, double u, double v, double w, double h) {
             return Puzzle(p, left ? -1 : 1, 0, u, v, w, h);
         }},
        {"PuzzleOut", 21, false,
         [](double p, bool, double u, double v, double w, double h) {
             return Puzzle(p, 0, 1, u, v, w, h);
         }},
        {"Stretch", 22, true,
         [](double p, bool left, double u, double v, double w, double) {
             const double edge = w * (1 - p);
             if (left ? !(u < edge) : !(u >= edge && p > 0))
                 return Seen{};
             return left ? ByInverse({{1 - p, 0, 0, 0, 1, 0}}, u, v)
                         : ByInverse({{p, 0, edge, 0, 1, 0}}, u, v);
         }},
        {"CircleStretch", 27, true,
         [](double p, bool outward, double u, double v, double w, double h) {
             const double rho = HalfDiagonal(w, h) * (1 - p);
             const double r = std::hypot(u - w / 2, v - h / 2);
             // The picture's edge along the ray: where the ray leaves the rectangle.
             double edge = HUGE_VAL;
             if (u != w / 2)
                 edge = std::min(edge, r * (w / 2) / std::fabs(u - w / 2));
             if (v != h / 2)
                 edge = std::min(edge, r * (h / 2) / std::fabs(v - h / 2));
             Seen s{true};
             double sr;
             if (outward) {
                 if (!(r >= rho))
                     return Seen{};
                 sr = edge > rho ? edge * (r - rho) / (edge - rho) : 0;
             } else {
                 if (!(r < rho))
                     return Seen{};
                 sr = r == 0 ? 0 : r * edge / std::min(rho, edge);
             }
             s.sx = r > 0 ? w / 2 + (u - w / 2) * sr / r : w / 2;
             s.sy = r > 0 ? h / 2 + (v - h / 2) * sr / r : h / 2;
             return s;
         }},
        {"Flip", 24, false,
         [](double p, bool, double u, double v, double w, double h) {
             if (p == 0.5)
                 return Seen{};
             const double angle = p < 0.5 ? kPi * p : -kPi * (1 - p);
             const double base[3] = {0, 0, 0};
             const double across[3] = {std::cos(angle), 0, std::sin(angle)};
             return Perspective(u, v, w, h, base, across, true);
         }},
        {"Cube", 28, true,
         [](double p, bool leaving, double u, double v, double w, double h) {
             // The cube's centre lies half its width behind the picture; it turns left by p × 90°.
             const double phi = p * kPi / 2, half = w / 2;
             // The front face's left edge and the right face's front edge, turned about the
             // cube's vertical axis.
             // In the (x, z) plane, z into the screen: a turn to the left.
             const Affine turn = Rotate(-phi);
             double ex, ez, ax, az, bx, bz;
             if (leaving) {
                 turn.Apply(-half, -half, &ex, &ez); // front face, left edge
                 turn.Apply(half, -half, &bx, &bz);  // front face, right edge
             } else {
                 turn.Apply(half, -half, &ex, &ez); // right face, front edge
                 turn.Apply(half, half, &bx, &bz);  // right face, back edge
             }
             ax = (bx - ex) / w;
             az = (bz - ez) / w;
             // The face's centre as its base, its picture x across it.
             const double base[3] = {(ex + bx) / 2, 0, half + (ez + bz) / 2};
             const double across[3] = {ax, 0, az};
             return Perspective(u, v, w, h, base, across, false);
         }},
    };
    return looks;
}

struct Picture {
    long w, h;
    bool eightBit;
    std::vector<double> px;
    // Transparent off the pixel grid.
    void At(long x, long y, double* o) const {
        for (int c = 0; c < 4; ++c)
            o[c] = x < 0 || y < 0 || x >= w || y >= h ? 0.0 : px[std::size_t(y * w + x) * 4 + c];
    }
    // The bilinear sample at a picture position, pixel centres at +0.5, held at the outer
    // pixels' centres.
    void Sample(double sx, double sy, double* o) const {
        const double fx = std::clamp(sx - 0.5, 0.0, double(w - 1));
        const double fy = std::clamp(sy - 0.5, 0.0, double(h - 1));
        const double x0 = std::floor(fx), y0 = std::floor(fy);
        const double ax = fx - x0, ay = fy - y0;
        double a[4], b[4], c[4], d[4];
        At(long(x0), long(y0), a);
        At(long(x0) + 1, long(y0), b);
        At(long(x0), long(y0) + 1, c);
        At(long(x0) + 1, long(y0) + 1, d);
        for (int k = 0; k < 4; ++k)
            o[k] = (a[k] * (1 - ax) + b[k] * ax) * (1 - ay) + (c[k] * (1 - ax) + d[k] * ax) * ay;
    }
};

// Fine detail: every pixel differs from its neighbours, with transparent and semi-transparent
// ones among them.
Picture MakePicture(long w, long h, bool eightBit) {
    Picture p{w, h, eightBit, std::vector<double>(std::size_t(w * h) * 4)};
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double a = (x * 3 + y * 5) % 7 == 0 ? 1.0 : double((x * 37 + y * 59) % 256) / 255.0;
            if ((x + 2 * y) % 11 == 3)
                a = 0;
            double* o = &p.px[std::size_t(y * w + x) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = a * std::fmod(double(x) / double(w) * (c + 1) +
                                         double(y) / double(h) * (3 - c) * 0.5,
                                     1.0);
            o[3] = a;
            if (eightBit) {
                o[3] = std::round(o[3] * 255) / 255;
                for (int c = 0; c < 3; ++c)
                    o[c] = std::min(o[3], std::round(o[c] * 255) / 255);
            } else {
                for (int c = 0; c < 4; ++c)
                    o[c] = double(float(o[c]));
            }
        }
    return p;
}

class TransitionWarpKernelsTest : public EffectsTest {
public:
    ComPtr<ID2D1Bitmap1> Upload(const Picture& pic) {
        if (pic.eightBit) {
            std::vector<BYTE> bytes(pic.px.size());
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = BYTE(std::lround(pic.px[i] * 255));
            return MakeBitmap(UINT32(pic.w), UINT32(pic.h), DXGI_FORMAT_B8G8R8A8_UNORM,
                              bytes.data(), UINT32(pic.w * 4));
        }
        std::vector<float> f(pic.px.begin(), pic.px.end());
        return MakeBitmap(UINT32(pic.w), UINT32(pic.h), DXGI_FORMAT_R32G32B32A32_FLOAT, f.data(),
                          UINT32(pic.w * 16));
    }
    // The frame, in a buffer that the next render overwrites.
    const std::vector<double>& Render(int type, const Picture& pic, ID2D1Bitmap1* source, float p,
                                      bool left) {
        m_frame.clear();
        auto t = CreateD2DTransitionOfType(type);
        t->SetProgress(p);
        t->SetDirection(left ? 1 : 0);
        const auto chain = t->CreateEffect(wrapper);
        EXPECT_TRUE(chain);
        if (!chain)
            return m_frame;
        ComPtr<ID2D1Effect> last = chain->Link(source, nullptr);
        ComPtr<ID2D1Image> output;
        last->GetOutput(&output);
        ComPtr<ID2D1Bitmap1> target =
            MakeBitmap(UINT32(pic.w), UINT32(pic.h),
                       pic.eightBit ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R32G32B32A32_FLOAT);
        context->SetTarget(target.Get());
        Frame([&] {
            context->Clear(D2D1::ColorF(0, 0, 0, 0));
            context->DrawImage(output.Get());
        });
        context->SetTarget(nullptr);
        ReadChannels(target.Get(), m_frame);
        return m_frame;
    }

private:
    std::vector<double> m_frame;
};

// What the reference expects of one output pixel.
struct Expected {
    enum { Inside, Outside, Edge } kind;
    double value[4]; // inside: the sample; edge: the largest of the footprint's samples
};

Expected Expect(const Look& look, const Picture& pic, double p, bool left, long x, long y) {
    const double w = double(pic.w), h = double(pic.h);
    const double offsets[5][2] = {{0, 0}, {-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}};
    Expected e{Expected::Inside, {0, 0, 0, 0}};
    double centre[4] = {0, 0, 0, 0};
    int inside = 0, firstPart = -2;
    bool samePart = true;
    for (int k = 0; k < 5; ++k) {
        Seen s = look.fn(p, left, x + 0.5 + offsets[k][0], y + 0.5 + offsets[k][1], w, h);
        s.in = s.in && s.sx >= 0 && s.sx <= w && s.sy >= 0 && s.sy <= h;
        const int part = s.in ? s.part : -1;
        if (k == 0)
            firstPart = part;
        samePart = samePart && part == firstPart;
        if (!s.in)
            continue;
        ++inside;
        double v[4];
        pic.Sample(s.sx, s.sy, v);
        for (int c = 0; c < 3; ++c)
            v[c] *= s.colour;
        v[3] *= s.alpha;
        for (int c = 0; c < 4; ++c) {
            if (k == 0)
                centre[c] = v[c];
            e.value[c] = std::max(e.value[c], v[c]);
        }
    }
    if (inside == 0)
        e.kind = Expected::Outside;
    else if (inside < 5 || !samePart)
        e.kind = Expected::Edge;
    else
        std::copy(centre, centre + 4, e.value);
    return e;
}

// Compares one frame; returns the number of wrong channels (reporting the first few).
int Compare(const Look& look, const Picture& pic, const std::vector<double>& out, double p,
            bool left, const std::string& what, long rowStep) {
    if (out.size() != pic.px.size())
        return 1;
    const double tol = pic.eightBit ? 1.0 / 255 + 1e-6 : 1e-5;
    std::atomic<int> wrong{0};
    rfpar::ForEach(0L, (pic.h + rowStep - 1) / rowStep, 1L, [&](long row) {
        const long y = row * rowStep;
        for (long x = 0; x < pic.w; ++x) {
            const Expected e = Expect(look, pic, p, left, x, y);
            const double* o = &out[std::size_t(y * pic.w + x) * 4];
            for (int c = 0; c < 4; ++c) {
                bool ok = std::isfinite(o[c]) && o[c] >= 0 && o[c] <= o[3] + tol;
                if (e.kind == Expected::Outside)
                    ok = ok && o[c] == 0;
                else if (e.kind == Expected::Inside)
                    ok = ok && std::fabs(o[c] - e.value[c]) <= tol;
                else
                    ok = ok && o[c] <= e.value[c] + tol;
                if (!ok && ++wrong <= 3)
                    ADD_FAILURE() << look.name << " " << what << " p " << p << " pixel (" << x
                                  << ", " << y << ") channel " << c << ": " << o[c]
                                  << (e.kind == Expected::Outside  ? " outside"
                                      : e.kind == Expected::Inside ? " inside, expected "
                                                                   : " on the edge, at most ")
                                  << e.value[c];
            }
        }
    });
    return wrong.load();
}

// A 30-frame run and its end.
std::vector<float> Frames(int every = 1) {
    std::vector<float> f;
    for (int k = 0; k <= 30; k += every)
        f.push_back(float(k) / 30.f);
    if (f.back() != 1.f)
        f.push_back(1.f);
    return f;
}

// every: the frames taken; rowStep: the rows compared.
void RunLooks(TransitionWarpKernelsTest& test, const Picture& pic, int every, long rowStep) {
    ComPtr<ID2D1Bitmap1> source = test.Upload(pic);
    const std::string what =
        std::to_string(pic.w) + "x" + std::to_string(pic.h) + (pic.eightBit ? " 8-bit" : " float");
    for (const Look& look : Looks())
        for (bool left : {false, true}) {
            if (left && !look.hasLeft && every > 1)
                continue;
            int wrong = 0;
            for (float p : Frames(every))
                wrong += Compare(look, pic, test.Render(look.type, pic, source.Get(), p, left),
                                 double(p), left, what + (left ? " left" : ""), rowStep);
            EXPECT_EQ(wrong, 0) << look.name << " " << what << (left ? " left" : "");
        }
}

} // namespace

TEST_F(TransitionWarpKernelsTest, EveryFrameOfEveryLookOnSmallPictures) {
    const struct { long w, h; } sizes[] = {{1, 1}, {2, 1}, {3, 5}, {37, 23}, {64, 48}};
    for (const auto& size : sizes)
        for (bool eightBit : {true, false})
            RunLooks(*this, MakePicture(size.w, size.h, eightBit), 1, 1);
}

TEST_F(TransitionWarpKernelsTest, FullHdFrames) {
    RunLooks(*this, MakePicture(1920, 1080, true), 7, 13);
}

// Progress 0 gives the source exactly, in the direction that starts from the whole picture.
TEST_F(TransitionWarpKernelsTest, ProgressZeroKeepsTheSource) {
    for (bool eightBit : {true, false}) {
        const Picture pic = MakePicture(19, 7, eightBit);
        ComPtr<ID2D1Bitmap1> source = Upload(pic);
        for (const Look& look : Looks()) {
            // The incoming sides that grow from nothing start empty instead.
            const bool left = look.type == 27 ? false : look.hasLeft;
            EXPECT_EQ(Render(look.type, pic, source.Get(), 0.f, left), pic.px) << look.name;
        }
    }
}

// Fold's picture stays inside the area its class's transform keeps.
TEST_F(TransitionWarpKernelsTest, FoldStaysInsideItsTransform) {
    const Picture pic = MakePicture(60, 9, true);
    ComPtr<ID2D1Bitmap1> source = Upload(pic);
    for (bool left : {false, true})
        for (float p : Frames()) {
            auto t = CreateD2DTransitionOfType(8);
            t->SetProgress(p);
            t->SetDirection(left ? 1 : 0);
            // The renderer's extent for the incoming side.
            const double half = pic.w * 0.5;
            t->SetExtent(int(half - (std::cos((1 - double(p)) * kPi) * half - 0.5)));
            ASSERT_TRUE(t->CreateEffect(wrapper));
            const D2D1_MATRIX_3X2_F m = t->GetTransform();
            const double x0 = m._31, x1 = m._11 * pic.w + m._31;
            const auto out = Render(8, pic, source.Get(), p, left);
            for (long y = 0; y < pic.h; ++y)
                for (long x = 0; x < pic.w; ++x)
                    if (out[std::size_t(y * pic.w + x) * 4 + 3] > 0) {
                        EXPECT_GE(x + 1, x0 - 1) << "p " << p << " left " << left;
                        EXPECT_LE(x, x1 + 1) << "p " << p << " left " << left;
                    }
        }
}

// The two sides of the paired types meet on one geometry: where one side leaves the frame
// uncovered, the other covers it.
TEST_F(TransitionWarpKernelsTest, PairedSidesJoinWithoutAGap) {
    Picture pic = MakePicture(50, 30, true);
    for (std::size_t i = 3; i < pic.px.size(); i += 4) { // opaque, so coverage is alpha
        for (int c = 0; c < 3; ++c)
            pic.px[i - 3 + c] = pic.px[i - 3 + c] * 0 + 0.5;
        pic.px[i] = 1;
    }
    ComPtr<ID2D1Bitmap1> source = Upload(pic);
    // Stretch: outgoing "Left" 1, incoming 0; Cube: the leaving and the arriving face.
    for (int type : {22, 28})
        for (float p : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
            const auto out = Render(type, pic, source.Get(), p, true);
            const auto in = Render(type, pic, source.Get(), p, false);
            int gaps = 0;
            for (long y = 1; y < pic.h - 1; ++y)
                for (long x = 1; x < pic.w - 1; ++x) {
                    const std::size_t i = std::size_t(y * pic.w + x) * 4 + 3;
                    const double cover = out[i] + in[i] * (1 - out[i]);
                    if (cover < 1 - 2.0 / 255 && type == 22)
                        ++gaps;
                    if (type == 28 && cover < 1 - 2.0 / 255 && out[i] + in[i] > 0) {
                        // Inside the cube's silhouette the two faces leave no hole: a pixel
                        // with both neighbours covered is covered.
                        const double l = out[i - 4] + in[i - 4], r = out[i + 4] + in[i + 4];
                        if (l > 0.99 && r > 0.99)
                            ++gaps;
                    }
                }
            EXPECT_EQ(gaps, 0) << "type " << type << " p " << p;
        }
}
