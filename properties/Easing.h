// The easing curves of animation ranges and behaviour phases, and the interpolations built on
// them. Easing ids are stored in project and preset files.
#pragma once

#include "properties/MotionEffect.h"

#include <memory>

class CImageProperty;

using EasingFunction = double (*)(double t);

// The curve of an easing id 0 to 32, or null for any other id. The table is filled once, under
// a once-guard, and only read afterwards: lookups from any thread are safe.
EasingFunction GetEasingFunction(int easingId);

// f(t) x (b - a) + a with f the curve; a when a equals b, a at t <= 0, b at t >= 1. An id
// without a curve interpolates linearly.
float InterpolateValue(float a, float b, float t, int easingId);

// start itself at t <= 0 and end itself at t >= 1; otherwise a new property with start's values
// and the opacity, transform and crop interpolated. Empty when either input is empty.
std::shared_ptr<CImageProperty>
InterpolateImageProperty(const std::shared_ptr<CImageProperty>& start,
                         const std::shared_ptr<CImageProperty>& end, float t, int easingId);

// A copy of to at t >= 1; otherwise the interpolated key with keyframe 0.
MotionEffect InterpolateMotionEffect(const MotionEffect& from, const MotionEffect& to, float t,
                                     int easingId);
