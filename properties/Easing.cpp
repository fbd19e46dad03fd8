/*
 * Turns a position t between two keys into interpolated values. An id picks a curve from a table
 * of plain functions, InterpolateValue applies that curve to one float, and the image and motion
 * interpolations call it once per field with the same t and id. The table is shared by all callers
 * and filled on the first lookup. The curves cover t from 0 to 1; InterpolateValue returns the end
 * values itself, so a curve need not land exactly on 1.
 */
#include "properties/Easing.h"

#include "properties/ImageProperty.h"

#include <array>
#include <cmath>
#include <mutex>

namespace {

// The constants are the file format's own: curves stored by id must keep their values.
constexpr double kP = 3.1415926545;

// Multiplies n times, so the sign of x survives an odd power: Pow(t - 1, 3) runs from -1 to 0,
// which the curves that add 1 rely on. An n of 0 gives 1.
double Pow(double x, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= x;
    return r;
}

// The halves meet at 0.5: (2^8 - 1) / 510 on the left, 1 - 0.5 on the right. At t = 1 the formula
// gives about 0.998, not 1.
double ExponentialInOut(double t) {
    return t < 0.5 ? (std::exp2(16 * t) - 1) / 510 : 1 - 0.5 * std::exp2(-16 * (t - 0.5));
}

// Starts at 0, ends at 1 and overshoots between: at t = 2/9 the cosine is -1 and the result about
// 1.37.
double ElasticOut(double t) {
    return 1 - std::cos(4.5 * kP * t) * Pow(t - 1, 4);
}

constexpr int kEasingCount = 33;

std::array<EasingFunction, kEasingCount> g_easings{};
std::once_flag g_easingsFilled;

void FillEasings() {
    // The position in this list is the stored id, so a new curve belongs at the end, with
    // kEasingCount raised; an insertion would shift every later id. Too short a list would leave
    // null entries.
    g_easings = {
        ExponentialInOut,
        [](double t) { return t; },
        [](double t) { return std::sin(1.5707963 * t); },
        [](double t) { return std::sin(1.5707963 * (t - 1)) + 1; },
        [](double t) { return (std::sin(3.1415926 * (t - 0.5)) + 1) * 0.5; },
        [](double t) { return t * t; },
        [](double t) { return (2 - t) * t; },
        [](double t) { return t < 0.5 ? 2 * t * t : (4 - 2 * t) * t - 1; },
        [](double t) { return Pow(t, 3); },
        [](double t) { return Pow(t - 1, 3) + 1; },
        [](double t) { return t < 0.5 ? 4 * Pow(t, 3) : 4 * Pow(t - 1, 3) + 1; },
        [](double t) { return Pow(t, 4); },
        [](double t) { return 1 - Pow(t - 1, 4); },
        [](double t) { return t < 0.5 ? 8 * Pow(t, 4) : 1 - 8 * Pow(t - 1, 4); },
        [](double t) { return Pow(t, 5); },
        [](double t) { return Pow(t - 1, 5) + 1; },
        [](double t) { return t < 0.5 ? 16 * Pow(t, 5) : 16 * Pow(t - 1, 5) + 1; },
        [](double t) { return (std::exp2(8 * t) - 1) / 255; },
        [](double t) { return 1 - std::exp2(-8 * t); },
        ExponentialInOut,
        [](double t) { return 1 - std::sqrt(1 - t); },
        [](double t) { return std::sqrt(t); },
        [](double t) {
            // Splitting at 0.5 keeps both square roots on non-negative arguments; each half gives
            // 0.5 there.
            return t < 0.5 ? 0.5 * (1 - std::sqrt(1 - 2 * t)) : 0.5 * (std::sqrt(2 * t - 1) + 1);
        },
        [](double t) { return (2.70158 * t - 1.70158) * t * t; },
        [](double t) {
            const double u = t - 1;
            // Rises above 1 before settling: at t = 0.5, u is -0.5 and the result about 1.088.
            return (2.70158 * u + 1.70158) * u * u + 1;
        },
        [](double t) {
            if (t < 0.5)
                return 2 * t * t * (7 * t - 2.5);
            const double u = t - 1;
            return 2 * u * u * (7 * u + 2.5) + 1;
        },
        [](double t) { return std::sin(4.5 * kP * t) * Pow(t, 4); },
        ElasticOut,
        [](double t) {
            if (t < 0.45)
                return std::sin(9 * kP * t) * 8 * Pow(t, 4);
            // A steep bridge between the two swings, from about 0.06 at t = 0.45 through 0.5 to
            // about 0.94.
            if (t < 0.55)
                return 0.5 + 0.75 * std::sin(4 * kP * t);
            return 1 - std::sin(9 * kP * t) * 8 * Pow(t - 1, 4);
        },
        [](double t) { return std::fabs(std::sin(3.5 * kP * t)) * std::exp2(6 * (t - 1)); },
        [](double t) { return 1 - std::fabs(std::cos(3.5 * kP * t)) * std::exp2(-6 * t); },
        [](double t) {
            return t < 0.5 ? std::fabs(std::sin(7 * kP * t)) * 8 * std::exp2(8 * (t - 1))
                           : 1 - std::fabs(std::sin(7 * kP * t)) * 8 * std::exp2(-8 * t);
        },
        ElasticOut,
    };
}

// Drops the fraction toward zero: an opacity blended to 127.5 becomes 127.
int Truncate(float value) {
    return static_cast<int>(value);
}

} // namespace

EasingFunction GetEasingFunction(int easingId) {
    std::call_once(g_easingsFilled, FillEasings);
    if (easingId < 0 || easingId >= kEasingCount)
        return nullptr;
    return g_easings[static_cast<size_t>(easingId)];
}

// With curve 5, going from 10 to 20 at t = 0.5 gives 0.25 x 10 + 10 = 12.5. Overshooting curves
// can return values outside a to b, and nothing here clamps them.
float InterpolateValue(float a, float b, float t, int easingId) {
    if (a == b)
        return a;
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const EasingFunction curve = GetEasingFunction(easingId);
    // Ids come from files; one without a curve moves at a steady pace rather than jumping.
    const double f = curve ? curve(static_cast<double>(t)) : static_cast<double>(t);
    const float span = b - a;
    return static_cast<float>(f * static_cast<double>(span) + static_cast<double>(a));
}

// At the ends the caller receives the input object itself, not a copy, so changing the result
// there changes the key.
std::shared_ptr<CImageProperty>
InterpolateImageProperty(const std::shared_ptr<CImageProperty>& start,
                         const std::shared_ptr<CImageProperty>& end, float t, int easingId) {
    if (!start || !end)
        return {};
    if (t <= 0)
        return start;
    if (t >= 1)
        return end;
    // A value of start's controller; it carries start's id rather than spending a new one on
    // every frame the canvas evaluates.
    auto result = std::make_shared<CImageProperty>(*start);
    const auto blend = [&](float from, float to) {
        return InterpolateValue(from, to, t, easingId);
    };
    result->m_opacity =
        Truncate(blend(static_cast<float>(start->m_opacity), static_cast<float>(end->m_opacity)));
    const CImageTransform& a = start->m_transform;
    const CImageTransform& b = end->m_transform;
    CImageTransform& out = result->m_transform;
    out.xrotatevalue = blend(a.xrotatevalue, b.xrotatevalue);
    out.yrotatevalue = blend(a.yrotatevalue, b.yrotatevalue);
    out.zrotatevalue = blend(a.zrotatevalue, b.zrotatevalue);
    out.xoffset = blend(a.xoffset, b.xoffset);
    out.yoffset = blend(a.yoffset, b.yoffset);
    out.xscale = blend(a.xscale, b.xscale);
    out.yscale = blend(a.yscale, b.yscale);
    out.cropleft = blend(a.cropleft, b.cropleft);
    out.croptop = blend(a.croptop, b.croptop);
    out.cropright = blend(a.cropright, b.cropright);
    out.cropbottom = blend(a.cropbottom, b.cropbottom);
    return result;
}

// At t <= 0 the values are those of from, but keyframe is still 0; only the t >= 1 return keeps a
// key's own keyframe.
MotionEffect InterpolateMotionEffect(const MotionEffect& from, const MotionEffect& to, float t,
                                     int easingId) {
    if (t >= 1)
        return to;
    const auto blend = [&](float a, float b) { return InterpolateValue(a, b, t, easingId); };
    MotionEffect out;
    out.keyframe = 0;
    out.xscale = blend(from.xscale, to.xscale);
    out.yscale = blend(from.yscale, to.yscale);
    out.xrotate = blend(from.xrotate, to.xrotate);
    out.yrotate = blend(from.yrotate, to.yrotate);
    out.zrotate = blend(from.zrotate, to.zrotate);
    out.opacity = Truncate(blend(static_cast<float>(from.opacity), static_cast<float>(to.opacity)));
    return out;
}
