/*
 * Computes the colours of device pixels for brushes, one row at a time, as four floats a pixel.
 * Prepare has to run before ShadeRow: it stores either the premultiplied colour or the mapping
 * from device to brush space, and for bitmaps and images also a float copy of the source. ShadeRow
 * for a solid colour repeats the stored one; the others map each pixel centre into brush space.
 * There the pixel brushes sample through TiledSampler, while the gradients reduce the point to one
 * position and look it up in their stop collection. Extend serves both paths.
 */
#include "platform/d2d/Brushes.h"

#include <algorithm>
#include <cmath>

namespace rfd2d {

void BrushState::PrepareMapping(const D2D1_MATRIX_3X2_F& world) {
    // The brush transform comes first and the world second, so the inverse takes a device point
    // out of the world before the brush. A transform that cannot be inverted, such as a scale of
    // 0, leaves a default Projective instead of the mapping of an earlier drawing.
    const Projective toDevice = Projective::From3x2(transform).Then(Projective::From3x2(world));
    if (!toDevice.Invert(&deviceToBrush))
        deviceToBrush = Projective{};
}

void CSolidColorBrush::Prepare(const D2D1_MATRIX_3X2_F&, const RectL&) {
    PremultipliedColor(color_, state_.opacity, premultiplied_);
}

void CSolidColorBrush::ShadeRow(LONG, LONG x0, LONG x1, float* out) {
    for (LONG i = 0; i < x1 - x0; ++i)
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = premultiplied_[c];
}

namespace {
// Brings v into lo..hi. Over 0..1, wrap turns 2.25 into 0.25, -0.25 into 0.75 and exactly 1 into
// 0; mirror turns 1.25 into 0.75. An empty range gives lo, which also keeps the divisions below
// from a zero size.
float Extend(float v, float lo, float hi, D2D1_EXTEND_MODE mode) {
    const float size = hi - lo;
    if (size <= 0)
        return lo;
    switch (mode) {
    case D2D1_EXTEND_MODE_WRAP:
        return lo + (v - lo) - size * std::floor((v - lo) / size);
    case D2D1_EXTEND_MODE_MIRROR: {
        // One period of a mirror is there and back, twice the size. fmod keeps the sign of its
        // input, so -0.25 over 0..1 stays -0.25, becomes 1.75 here and folds back to 0.25.
        float t = std::fmod(v - lo, 2 * size);
        if (t < 0)
            t += 2 * size;
        return lo + (t < size ? t : 2 * size - t);
    }
    // Clamping is left to the callers: v passes through, and the sampler's taps or the end tests
    // of ColorAt hold it at the edge.
    default:
        return v;
    }
}
} // namespace

void TiledSampler::Shade(const BrushState& state, const FloatImage& image, const RectL& tile,
                         LONG y, LONG x0, LONG x1, float* out) const {
    const SampleFn sample = SamplerFor(interpolation);
    const float opacity = std::clamp(state.opacity, 0.f, 1.f);
    for (LONG x = x0; x < x1; ++x) {
        float* o = out + 4 * (x - x0);
        double u, v, w;
        // The half pixel asks for the pixel's centre, and the division by w brings the mapped
        // point back from homogeneous coordinates.
        state.deviceToBrush.Map(x + 0.5, y + 0.5, &u, &v, &w);
        float bx = float(u / w), by = float(v / w);
        bx = Extend(bx, float(tile.l), float(tile.r), extendX);
        by = Extend(by, float(tile.t), float(tile.b), extendY);
        // Clamped axes repeat the edge pixels, as the sampler's clamped taps do.
        if (tile.Empty()) {
            o[0] = o[1] = o[2] = o[3] = 0.f;
            continue;
        }
        sample(image, tile, bx, by, o);
        for (int c = 0; c < 4; ++c)
            o[c] *= opacity;
    }
}

void CBitmapBrush::Prepare(const D2D1_MATRIX_3X2_F& world, const RectL&) {
    state_.PrepareMapping(world);
    ComPtr<IRfImageSource> src;
    // Without a usable bitmap the old copy is dropped, so nothing from an earlier Prepare is
    // sampled.
    if (!bitmap_ || FAILED(bitmap_.As(&src))) {
        pixels_ = FloatImage();
        return;
    }
    pixels_ = FloatImage(src->Bounds());
    src->Render(pixels_);
}

void CBitmapBrush::ShadeRow(LONG y, LONG x0, LONG x1, float* out) {
    sampler_.Shade(state_, pixels_, pixels_.Rect(), y, x0, x1, out);
}

CImageBrush::CImageBrush(ID2D1Factory1* factory, ID2D1Image* image,
                         const D2D1_IMAGE_BRUSH_PROPERTIES& p)
    : state_(factory), image_(image), source_(p.sourceRectangle) {
    sampler_.extendX = p.extendModeX;
    sampler_.extendY = p.extendModeY;
    sampler_.interpolation = p.interpolationMode;
}

void CImageBrush::Prepare(const D2D1_MATRIX_3X2_F& world, const RectL&) {
    state_.PrepareMapping(world);
    ComPtr<IRfImageSource> src;
    // The tile is both the part of the image that gets rendered and the period of its repetition.
    // It keeps its place in the image: with a tile from 10 to 20, wrap takes brush x 0 to 10.
    tile_ = OuterPixels(source_);
    if (!image_ || FAILED(image_.As(&src)) || tile_.Empty()) {
        // The tile is emptied even when only the image is at fault, because Shade tests the tile
        // to decide on transparent output.
        tile_ = {};
        pixels_ = FloatImage();
        return;
    }
    pixels_ = FloatImage(tile_);
    src->Render(pixels_);
}

void CImageBrush::ShadeRow(LONG y, LONG x0, LONG x1, float* out) {
    sampler_.Shade(state_, pixels_, tile_, y, x0, x1, out);
}

CGradientStopCollection::CGradientStopCollection(ID2D1Factory1* factory,
                                                 const D2D1_GRADIENT_STOP* stops, UINT32 count,
                                                 D2D1_EXTEND_MODE extend)
    : factory_(factory), stops_(stops, stops + (stops ? count : 0)), extend_(extend) {
    // A stable sort keeps stops of equal position in the order given, and that order decides which
    // colour lies on which side of a hard edge.
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
}

void CGradientStopCollection::ColorAt(float t, float* out) const {
    if (stops_.empty()) {
        out[0] = out[1] = out[2] = out[3] = 0.f;
        return;
    }
    // The extend mode works over 0..1, not over the span of the stops. With stops at 0.2 and 0.8,
    // a wrapped 1.1 becomes 0.1 and takes the first colour.
    t = Extend(t, 0.f, 1.f, extend_);
    D2D1_COLOR_F c = stops_.front().color;
    if (t >= stops_.back().position) {
        c = stops_.back().color;
    } else if (t > stops_.front().position) {
        for (std::size_t i = 1; i < stops_.size(); ++i) {
            // Earlier stops failed this test, so t lies above a.position and the first match
            // closes the interval. Stops at 0.2 and 0.6 with t = 0.3 give k = 0.25.
            if (t <= stops_[i].position) {
                const auto& a = stops_[i - 1];
                const auto& b = stops_[i];
                const float span = b.position - a.position;
                const float k = span > 0 ? (t - a.position) / span : 1.f;
                c = {a.color.r + (b.color.r - a.color.r) * k,
                     a.color.g + (b.color.g - a.color.g) * k,
                     a.color.b + (b.color.b - a.color.b) * k,
                     a.color.a + (b.color.a - a.color.a) * k};
                break;
            }
        }
    }
    // Stops are blended with straight alpha and multiplied only here. Opacity is 1 because the
    // brushes apply their own afterwards.
    PremultipliedColor(c, 1.f, out);
}

void CLinearGradientBrush::ShadeRow(LONG y, LONG x0, LONG x1, float* out) {
    const float dx = properties_.endPoint.x - properties_.startPoint.x;
    const float dy = properties_.endPoint.y - properties_.startPoint.y;
    const float len2 = dx * dx + dy * dy;
    const float opacity = std::clamp(state_.opacity, 0.f, 1.f);
    for (LONG x = x0; x < x1; ++x) {
        double u, v, w;
        state_.deviceToBrush.Map(x + 0.5, y + 0.5, &u, &v, &w);
        const float px = float(u / w) - properties_.startPoint.x;
        const float py = float(v / w) - properties_.startPoint.y;
        // Projects the point onto the line from start to end: from (10, 0) to (110, 0), brush x 60
        // gives 50 * 100 / 10000 = 0.5. Coinciding points give 0 everywhere.
        const float t = len2 > 0 ? (px * dx + py * dy) / len2 : 0.f;
        float* o = out + 4 * (x - x0);
        stops_->ColorAt(t, o);
        for (int c = 0; c < 4; ++c)
            o[c] *= opacity;
    }
}

float CRadialGradientBrush::PositionAt(float x, float y) const {
    const float rx = properties_.radiusX, ry = properties_.radiusY;
    // Written as a negation so that a NaN radius is caught along with zero and negative ones.
    if (!(rx > 0.f) || !(ry > 0.f))
        return 1.f;
    // In the space where the ellipse is the unit circle: the point P, the origin O.
    const double px = (x - properties_.center.x) / rx, py = (y - properties_.center.y) / ry;
    double ox = properties_.gradientOriginOffset.x / rx,
           oy = properties_.gradientOriginOffset.y / ry;
    const double o2 = ox * ox + oy * oy;
    // Keeps the origin's direction but limits its length to about 0.999, so a below stays at or
    // under about -0.002 and the division by -a holds.
    if (o2 >= 0.998) {
        const double k = std::sqrt(0.998 / o2);
        ox *= k;
        oy *= k;
    }
    // P = O + t (Q - O) with |Q| = 1: (|O|^2 - 1) t^2 + 2 (O.d) t + |d|^2 = 0, d = P - O.
    const double dx = px - ox, dy = py - oy;
    const double a = ox * ox + oy * oy - 1.0;
    const double b = ox * dx + oy * dy;
    const double c = dx * dx + dy * dy;
    if (c <= 0.0)
        return 0.f;
    // With a negative and c positive the roots have opposite signs, and this is the positive one.
    // For an origin at the centre a = -1 and b = 0, so t is the distance: radii of 50 and a point
    // 25 away give 0.5.
    const double t = (b + std::sqrt(std::max(0.0, b * b - a * c))) / -a;
    return float(t);
}

void CRadialGradientBrush::ShadeRow(LONG y, LONG x0, LONG x1, float* out) {
    const float opacity = std::clamp(state_.opacity, 0.f, 1.f);
    for (LONG x = x0; x < x1; ++x) {
        double u, v, w;
        state_.deviceToBrush.Map(x + 0.5, y + 0.5, &u, &v, &w);
        float* o = out + 4 * (x - x0);
        stops_->ColorAt(PositionAt(float(u / w), float(v / w)), o);
        for (int c = 0; c < 4; ++c)
            o[c] *= opacity;
    }
}

} // namespace rfd2d
