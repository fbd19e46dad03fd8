// How far apart two engine times in seconds may lie and still count as the same instant: frame
// times computed as n / rate land a hair before or after a cell edge, far less than a sample.
#pragma once

namespace QorVE::impl {

inline constexpr double kEdge = 1e-6;

} // namespace QorVE::impl
